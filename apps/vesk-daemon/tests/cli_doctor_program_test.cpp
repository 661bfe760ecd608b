// `vesk-daemon doctor` as the user runs it, in a temporary HOME: the whole report and exit status
// for a healthy installation and for the usual faults, and that the run changes nothing there.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <memory>

#include "doctor_fixture.h"
#include "run_program.h"
#include "vesk_daemon/cli/agent_files.h"
#include "vesk_daemon/clock.h"
#include "vesk_testing/fake_daemon.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"

namespace {

using namespace vesk_daemon_test;
using vesk_server::proto::Request;

class DoctorProgram : public DoctorHome {
 protected:
  ProgramRun doctor() { return run_program({VESK_DAEMON_BINARY, "doctor"}); }

  fs::path hook_program() const { return install_dir() / "vesk-hook"; }

  // The agents' files as `install --apply` leaves them, with another tool's hook beside ours.
  void register_agents(bool with_hook) {
    std::string session_start = R"({"hooks":[{"command":"echo vesk-hook was here","type":"command"}]})";
    if (with_hook)
      session_start += fmt::format(R"(,{{"hooks":[{{"command":{},"type":"command"}}]}})",
                                   nlohmann::json(vesk_daemon::cli::hook_command(hook_program())).dump());
    put_file(home() / ".claude/settings.json", R"({"hooks":{"SessionStart":[)" + session_start + "]}}\n");
    put_file(home() / ".claude.json", R"({"mcpServers":{"vesk":{"command":"/opt/vesk/vesk-mcp"}}})");
    put_file(home() / ".codex/config.toml", "\n[mcp_servers.vesk]\ncommand = \"/opt/vesk/vesk-mcp\"\nargs = []\n");
  }

  // The launch agent's unit and the command link, as the installer leaves them.
  void install_unit_and_link() {
    put_file(home() / ".config/systemd/user/com.vesk.veskd.service", "[Service]\nExecStart=/opt/vesk/vesk-daemon\n");
    fs::create_directories(home() / ".local/bin");
    fs::create_symlink(program(), home() / ".local/bin/veskd");
  }
};

Response::Status daemon_status() {
  auto s = healthy_status();
  s.injection_enabled = true;
  s.injections_today = 6;
  s.skips = {{"unchanged", 40}, {"locked", 2}};
  return s;
}

// What the doctor says where no login manager answers the lock query, as on this test's machine.
const std::string kNoLockDetection =
    "  lock detection unavailable \u2014 no login manager answers, so the screen counts as unlocked\n";

// The report's daemon section for daemon_status(); `timed` is the probe's row with its verdict.
std::string daemon_rows(const std::string& timed) {
  return "\u2500\u2500 daemon \u2500\u2500\n"
         "  running, capture UP\n  screen recording yes   accessibility yes\n" +
         kNoLockDetection + kHealthyCountsToActive + "  injection on   6 served\n" +
         timed +
         "                  real traffic: 0 over budget, worst 18 ms\n"
         "                  every real session start this daemon served was inside the budget\n"
         "  skipped    40  unchanged\n"
         "  stopped    2x  locked\n";
}

const std::string kProjects =
    "\n\u2500\u2500 projects (derived, not stored) \u2500\u2500\n"
    "  2 session(s) today, floor-run 5 \u00b7 min-shared 2\n"
    "  2 entities, 2 session(s)\n"
    "      vesk  (repo)\n"
    "      ada  (person)\n";

std::string answer_rows(const std::string& tier) {
  return "\n\u2500\u2500 answer generation \u2500\u2500\n"
         "  " + tier + "\n"
         "  endpoint  http://127.0.0.1:9/v1/chat/completions\n"
         "  model     local-model\n"
         "  credential  in the encrypted store\n";
}

std::string clustering_rows(const std::string& embeddings, const std::string& relations,
                            const std::string& profile) {
  return "\n\u2500\u2500 clustering \u2500\u2500\n"
         "  local co-occurrence  ON \u2014 projects work with no network\n"
         "  cloud embeddings     " + embeddings + "\n"
         "  relations            " + relations + "\n"
         "    0 relation(s) extracted so far\n"
         "  profile              " + profile + "\n";
}

std::string registration_rows(const char* hook) {
  return std::string("\n\u2500\u2500 registration \u2500\u2500\n") + "  claude hook (SessionStart)  " + hook +
         "\n"
         "  claude mcp  (pull)          yes\n"
         "  codex mcp   (pull)          yes\n";
}

// The probe's elapsed time is measured: its figure is replaced by "N", and its verdict, which a
// busy machine may push over the budget, by the one the measured figure calls for.
std::string with_probe_figure(std::string out, const std::string& in_budget_verdict) {
  const std::string head = "  session start   ";
  const auto at = out.find(head);
  if (at == std::string::npos) return out;
  const auto digits = at + head.size();
  const auto end = out.find(" ms", digits);
  const long elapsed = std::stol(out.substr(digits, end - digits));
  out.replace(digits, end - digits, "N");
  const std::string over = "OVER \u2014 a real session start times out and injects NOTHING";
  if (elapsed > 60) {
    const auto verdict = out.find(over);
    if (verdict != std::string::npos) out.replace(verdict, over.size(), in_budget_verdict);
  }
  return out;
}

TEST_F(DoctorProgram, ReportsEachStateOfTheInstallationAndChangesNothing) {
  const std::string ok_probe =
      "  session start   N ms / 60 ms budget, 4 token(s), 14 byte(s)\n"
      "                  ok\n";
  const std::string unknown = "unknown \u2014 the daemon did not answer";
  const std::string answers_on = "ON \u2014 questions and matched screen text leave this machine";
  const std::string off = "OFF (nothing leaves this machine)";
  const std::string no_relate_key =
      "on, but no credential is set \u2014 `veskd relate-key` (nothing leaves this machine until then)";
  const std::string socket = (home() / "Library/Application Support/vesk/state/veskd.sock").string();
  // No system bus, so no login manager: the lock state is unknown, whatever machine runs the test.
  const vesk_testing::TempDir no_bus("vesk-doctor-no-bus");
  vesk_testing::ScopedEnv system_bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (no_bus / "none").string());
  struct Case {
    const char* name;
    bool daemon;
    bool unit_and_link;
    bool hook;
    std::string expected;  // the report; "<error>" stands for the transport error's text
  };
  const std::string healthy_clustering = clustering_rows(
      "OFF (nothing leaves this machine)\n    turning it on splits coarse clusters; it never creates them",
      no_relate_key, off);
  const std::vector<Case> cases = {
      {"healthy", true, true, true,
       daemon_rows(ok_probe) + kProjects + answer_rows(answers_on) +
           "  usage limits are enforced by the Vesk-managed service\n" + healthy_clustering +
           registration_rows("yes")},
      {"a daemon running without its unit or link", true, false, true,
       daemon_rows(ok_probe) + kProjects + answer_rows(answers_on) +
           "  usage limits are enforced by the Vesk-managed service\n" + healthy_clustering +
           registration_rows("yes")},
      {"the session-start hook missing", true, true, false,
       daemon_rows(ok_probe) + kProjects + answer_rows(answers_on) +
           "  usage limits are enforced by the Vesk-managed service\n" + healthy_clustering +
           registration_rows("NO")},
      {"no daemon", false, true, true,
       "\u2500\u2500 daemon \u2500\u2500\n  NOT reachable (<error>)\n  socket: " + socket + "\n" + kNoLockDetection +
           kProjects + answer_rows(unknown) + clustering_rows(unknown, unknown, unknown) + registration_rows("yes")},
  };

  // Two sessions today that share two entities; onboarded, with the service credential.
  onboarded();
  credential(vesk_store::config::service::kServiceAccess);
  const auto vesk = node("repo", "vesk");
  const auto ada = node("person", "ada");
  // The program reads the real clock: the sessions are of this moment, and so of today.
  const std::int64_t now = vesk_daemon::now_ms();
  session_with({vesk, ada}, now);
  session_with({vesk, ada}, now);
  close_store();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home() / ".config");
    fs::remove_all(home() / ".local");
    if (c.unit_and_link) install_unit_and_link();
    register_agents(c.hook);
    std::unique_ptr<vesk_testing::FakeDaemon> daemon;
    if (c.daemon) {
      auto statuses = std::make_shared<std::atomic<int>>(0);
      daemon = std::make_unique<vesk_testing::FakeDaemon>([statuses](const Request& request) -> Response {
        if (request.is<Request::Inject>()) {
          Response::Inject reply;
          reply.enabled = true;
          reply.body = "## vesk\n- ada\n";
          reply.package_id = "pkg-1";
          reply.tokens = 4;
          return reply;
        }
        if ((*statuses)++ == 0) return daemon_status();
        Response::Status second = daemon_status();
        second.injection_worst_ms = 18;
        return second;
      });
    }
    const auto before = content_digests(home());

    const auto run = doctor();

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string expected = c.expected;
    if (const auto at = expected.find("<error>"); at != std::string::npos) {
      // The connect error's text is the system's; it stands between the parentheses.
      const auto open = run.out.find("NOT reachable (");
      const auto close = run.out.find(")\n", open);
      ASSERT_NE(open, std::string::npos) << run.out;
      expected.replace(at, 7, run.out.substr(open + 15, close - open - 15));
    }
    EXPECT_EQ(with_probe_figure(run.out, "ok"), expected);
    // It only reads: no file in HOME changed, no unit was loaded, the probe named no work scope.
    EXPECT_EQ(content_digests(home()), before);
    EXPECT_FALSE(fs::exists(tools_ / "systemctl.log"));
    if (daemon) {
      EXPECT_EQ(daemon->requests(),
                (std::vector<std::string>{R"({"op":"status"})", R"({"op":"inject"})", R"({"op":"status"})"}));
    }
  }
}

TEST_F(DoctorProgram, StopsWithAnErrorWhereTheReportCannotGoOn) {
  struct Case {
    const char* name;
    std::optional<std::string> home;
    bool database;
    std::string out_starts;
    std::string err;
  };
  const std::string database = (home() / "Library/Application Support/vesk/user.db").string();
  const std::string missing = database + " does not exist yet: the daemon creates it when it first starts";
  const std::vector<Case> cases = {
      {"no HOME", std::nullopt, false, "\u2500\u2500 daemon \u2500\u2500\n", "[veskd] HOME is not set\n"},
      {"no database yet", home().string(), false, "", "[veskd] " + missing + "\n"},
      {"a database whose key is gone", home().string(), true, "",
       "[veskd] " + database + " exists but its key \"vesk.store.user\" is missing from the keychain.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.database) {
      onboarded();
      close_store();
      fs::remove_all(home_.keychain_dir());
    }
    vesk_testing::ScopedEnv home_variable("HOME", c.home);
    const auto before = content_digests(home());
    const auto run = doctor();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    if (!c.out_starts.empty()) {
      EXPECT_EQ(run.out, c.out_starts);
    }
    if (c.home && !c.database) {
      // The projects section shows the error; the report stops at the answer section.
      EXPECT_NE(run.out.find("  unavailable (" + missing + ")\n"), std::string::npos) << run.out;
      EXPECT_TRUE(run.out.ends_with("  model     local-model\n")) << run.out;
    }
    EXPECT_EQ(content_digests(home()), before);
  }
}

}  // namespace
