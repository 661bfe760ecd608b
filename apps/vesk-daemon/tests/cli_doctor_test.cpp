// The doctor's report against a scripted daemon in a temporary HOME: the daemon section with its
// session-start probe, the tier wording, the sections read from the database and the agents' files,
// and the requests it sends (reads only; the probe names no work scope).
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include "cli/doctor/report_parts.h"
#include "doctor_fixture.h"
#include "vesk_daemon/cli/doctor.h"
#include "vesk_embed/hosted.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_testing/fake_daemon.h"

namespace {

using namespace vesk_daemon_test;
using vesk_daemon::cli::diagnostics::DoctorSources;
using vesk_daemon::cli::diagnostics::doctor_report::LocalFacts;
using vesk_daemon::cli::diagnostics::doctor_report::Tiers;
using vesk_server::proto::Request;
using vesk_server::proto::TierState;

// Section titles double as delimiters for section(): each later title starts with a newline
// because a blank line separates sections, while the daemon title is the report's very first line
// and has none, which is why the no-HOME test can compare the whole output with it.
constexpr std::string_view kDaemonTitle = "\u2500\u2500 daemon \u2500\u2500\n";
constexpr std::string_view kProjectsTitle = "\n\u2500\u2500 projects (derived, not stored) \u2500\u2500\n";
constexpr std::string_view kAnswerTitle = "\n\u2500\u2500 answer generation \u2500\u2500\n";
constexpr std::string_view kClusteringTitle = "\n\u2500\u2500 clustering \u2500\u2500\n";
constexpr std::string_view kRegistrationTitle = "\n\u2500\u2500 registration \u2500\u2500\n";

// The daemon's replies in the order the doctor asks: status, inject, status.
struct Script {
  // Reply to the first status request. It has no default, so every script names it, and it decides
  // whether the doctor goes on to probe at all.
  Response first;
  // Defaults of an empty inject reply and an empty status. Cases that stop after the first status
  // never reach these.
  Response inject = Response::Inject{};
  Response second = Response::Status{};
};

// Each test builds its home through the fixture, optionally starts a fake daemon, then calls run()
// to produce the report in-process.
class Doctor : public DoctorHome {
 protected:
  // ok mirrors whether doctor() returned a value. error stays empty on success, so `<<
  // report.error` prints nothing when a test passes.
  struct Report {
    bool ok = false;
    std::string out;
    std::string error;
  };

  // The report with the probe taking `probe_ms` on the monotonic clock and the session's lock
  // state `lock` (none: no login manager answers).
  Report run(std::int64_t probe_ms = 12, std::optional<bool> lock = false) {
    // Held by shared pointer so every copy of the monotonic lambda stored in DoctorSources
    // advances the same count.
    auto ticks = std::make_shared<int>(0);
    DoctorSources sources{
        .lock_state = [lock] { return lock; },
        .now_ms = [] { return kDoctorNow; },
        .monotonic =
            [ticks, probe_ms] {
              // Every second reading is the end of a timed request.
              const auto start = std::chrono::steady_clock::time_point(std::chrono::hours(1));
              // Even readings return a fixed start and odd readings return start plus probe_ms, so
              // each pair of readings measures exactly probe_ms. For example, with probe_ms 12 the
              // first reading is at one hour and the second at one hour plus 12 ms, giving "12
              // ms". This relies on the doctor reading the clock in start/end pairs.
              return (*ticks)++ % 2 == 0 ? start : start + std::chrono::milliseconds(probe_ms);
            },
    };
    std::ostringstream out;
    // The stream is kept whether or not the doctor succeeds, so tests can inspect the partial
    // report of a failed run, such as the missing-database case.
    const auto result = vesk_daemon::cli::diagnostics::doctor(sources, out);
    // error() is only touched when the result holds an error; on success the text is empty.
    return Report{result.has_value(), out.str(), result ? "" : result.error().text()};
  }

  std::unique_ptr<vesk_testing::FakeDaemon> start_daemon(Script script) {
    // Counts status requests across handler calls so the first status can be told apart from later
    // ones.
    auto statuses = std::make_shared<std::atomic<int>>(0);
    return std::make_unique<vesk_testing::FakeDaemon>(
        [script = std::make_shared<Script>(std::move(script)), statuses](const Request& request) -> Response {
          // Every inject request gets the same scripted reply, in whatever position it arrives.
          if (request.is<Request::Inject>()) return script->inject;
          // Any request other than inject or status gets an error reply. The request log compared
          // in the tests also shows whether one was sent.
          if (!request.is<Request::Status>()) return Response::error("unexpected request");
          // The first status gets script->first, and the second and any later status get
          // script->second.
          return (*statuses)++ == 0 ? script->first : script->second;
        });
  }

  // The text between two section titles.
  static std::string section(const std::string& out, std::string_view title, std::string_view next) {
    // When the title is absent, the result is a "<no ...>" marker rather than an empty string, so
    // a failed EXPECT_EQ names the missing section.
    const auto begin = out.find(title);
    if (begin == std::string::npos) return "<no " + std::string(title) + ">";
    // An empty `next` means the section runs to the end of the output. Otherwise `next` is
    // searched for only after this title, so an earlier occurrence cannot end the section.
    const auto end = next.empty() ? std::string::npos : out.find(next, begin + title.size());
    // The length counts from just past the title to the start of `next`. If `next` is not found,
    // the section takes the rest of the output.
    return out.substr(begin + title.size(), end == std::string::npos ? std::string::npos : end - begin - title.size());
  }
};

// Takes the status by value and returns the copy with injection switched on, which is what makes
// the doctor send the session-start probe.
Response::Status with_injection(Response::Status s) {
  s.injection_enabled = true;
  return s;
}

// Sets only the three injection counters that the doctor reads from the second status; every other
// field keeps its default.
Response::Status served(std::uint64_t today, std::uint64_t over, std::uint64_t worst) {
  Response::Status s;
  s.injections_today = today;
  s.injections_over_budget = over;
  s.injection_worst_ms = worst;
  return s;
}

// A package id is set only when a body is present, so `nullopt` models a reply with nothing to
// inject. The report's byte count is the body length: "## context" gives 10 bytes.
Response inject_body(std::optional<std::string> body, std::uint64_t tokens) {
  Response::Inject i;
  i.enabled = true;
  i.tokens = tokens;
  i.package_id = body ? std::optional<std::string>("pkg") : std::nullopt;
  i.body = std::move(body);
  return i;
}

TEST_F(Doctor, TheDaemonSectionShowsTheStatusAndTimesOneSessionStart) {
  // Each case gives the daemon's scripted replies, the probe's simulated duration, the rows
  // expected after the fixture's healthy rows, and the exact requests the daemon should log.
  struct Case {
    const char* name;
    Script script;
    std::int64_t probe_ms;
    std::string expected;  // after the today rows
    std::vector<std::string> requests;
  };
  // The full sequence when the probe runs: a status, the inject probe, then a second status for
  // real-traffic counters. When injection is off, only the first status is sent.
  const std::vector<std::string> three = {R"({"op":"status"})", R"({"op":"inject"})", R"({"op":"status"})"};
  // Worked limits: 60 ms prints "ok" and 61 ms prints "OVER", so the budget is inclusive. The
  // probe's own timing decides the verdict regardless of the counters. When all three counters are
  // zero, the "no session start" row replaces the real-traffic rows, but a non-zero worst time
  // alone is enough to print them. An error reply to the probe ends the section with no second
  // status, and a second reply that is not a status drops the real-traffic rows.
  const std::vector<Case> cases = {
      {"injection off: no probe",
       {healthy_status()},
       12,
       "  injection OFF   0 served\n  no captures skipped\n",
       {R"({"op":"status"})"}},
      {"a body in budget",
       {with_injection(healthy_status()), inject_body("## context", 3), served(4, 0, 41)},
       12,
       "  injection on   0 served\n"
       "  session start   12 ms / 60 ms budget, 3 token(s), 10 byte(s)\n"
       "                  ok\n"
       "                  real traffic: 0 over budget, worst 41 ms\n"
       "                  every real session start this daemon served was inside the budget\n"
       "  no captures skipped\n",
       three},
      {"exactly the budget is in it",
       {with_injection(healthy_status()), inject_body("x", 1), served(1, 0, 60)},
       60,
       "  injection on   0 served\n"
       "  session start   60 ms / 60 ms budget, 1 token(s), 1 byte(s)\n"
       "                  ok\n"
       "                  real traffic: 0 over budget, worst 60 ms\n"
       "                  every real session start this daemon served was inside the budget\n"
       "  no captures skipped\n",
       three},
      {"61 ms is over, whatever the daemon's counters say",
       {with_injection(healthy_status()), inject_body("x", 1), served(1, 0, 5)},
       61,
       "  injection on   0 served\n"
       "  session start   61 ms / 60 ms budget, 1 token(s), 1 byte(s)\n"
       "                  OVER \u2014 a real session start times out and injects NOTHING\n"
       "                  real traffic: 0 over budget, worst 5 ms\n"
       "                  every real session start this daemon served was inside the budget\n"
       "  no captures skipped\n",
       three},
      {"an absent body is empty, and real starts went over",
       {with_injection(healthy_status()), inject_body(std::nullopt, 0), served(9, 2, 310)},
       7,
       "  injection on   0 served\n"
       "  session start   7 ms / 60 ms budget, 0 token(s), 0 byte(s)\n"
       "                  in budget, but empty \u2014 this scope has no session-anchored evidence\n"
       "                  real traffic: 2 over budget, worst 310 ms\n"
       "                  OVER \u2014 that many real session starts injected NOTHING\n"
       "  no captures skipped\n",
       three},
      {"no session start asked yet",
       {with_injection(healthy_status()), inject_body("", 0), served(0, 0, 0)},
       3,
       "  injection on   0 served\n"
       "  session start   3 ms / 60 ms budget, 0 token(s), 0 byte(s)\n"
       "                  in budget, but empty \u2014 this scope has no session-anchored evidence\n"
       "                  no session start has asked this daemon yet\n"
       "  no captures skipped\n",
       three},
      {"worst time alone counts as traffic",
       {with_injection(healthy_status()), inject_body("x", 1), served(0, 0, 12)},
       3,
       "  injection on   0 served\n"
       "  session start   3 ms / 60 ms budget, 1 token(s), 1 byte(s)\n"
       "                  ok\n"
       "                  real traffic: 0 over budget, worst 12 ms\n"
       "                  every real session start this daemon served was inside the budget\n"
       "  no captures skipped\n",
       three},
      {"the probe answered with something else",
       {with_injection(healthy_status()), Response::error("busy"), served(1, 0, 1)},
       3,
       "  injection on   0 served\n  session start   the daemon answered something else\n  no captures skipped\n",
       {R"({"op":"status"})", R"({"op":"inject"})"}},
      {"the second status is no status: nothing more",
       {with_injection(healthy_status()), inject_body("x", 1), Response::ok()},
       3,
       "  injection on   0 served\n"
       "  session start   3 ms / 60 ms budget, 1 token(s), 1 byte(s)\n"
       "                  ok\n"
       "  no captures skipped\n",
       three},
  };
  // A fresh fake daemon per case, released at the end of the iteration, keeps each case's request
  // log separate.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto daemon = start_daemon(c.script);
    const auto report = run(c.probe_ms);
    // The daemon section ends where the projects title begins. kHealthyRows comes from the fixture
    // and precedes every case's own rows.
    EXPECT_EQ(section(report.out, kDaemonTitle, kProjectsTitle), kHealthyRows + c.expected);
    EXPECT_EQ(daemon->requests(), c.requests);
  }
}

// The down status carries five skip reasons with counts. The expected rows show them in the given
// order: blocklist_app and unchanged as "skipped N", the others as "stopped Nx". The count 12345
// shows a number wider than the column still printed in full.
TEST_F(Doctor, StatusRowsFollowTheDaemonsState) {
  Response::Status down = healthy_status();
  down.capturing = false;
  down.inhibitors = {"paused_by_user", "locked"};
  down.onboarded = false;
  down.accessibility = false;
  down.skips = {{"blocklist_app", 31}, {"locked", 4}, {"idle_stopped", 12345}, {"permission_missing", 1}, {"unchanged", 7}};
  // Still capturing, but with an inhibitor set and screen recording off. The expected rows show
  // that inhibitors are listed only while capture is down.
  Response::Status up_with_inhibitors = healthy_status();
  up_with_inhibitors.inhibitors = {"idle"};
  up_with_inhibitors.screen_recording = false;
  struct Case {
    const char* name;
    Response reply;
    std::string expected;
    std::optional<bool> lock = false;
  };
  // A reply that is not a status yields a single "unexpected reply" row with no disk, today or
  // injection rows. A lock state of `nullopt` adds the lock-detection row even while the daemon is
  // running.
  const std::vector<Case> cases = {
      {"held down, before setup, without accessibility",
       down,
       "  running, capture down\n"
       "  held down by: paused_by_user, locked\n"
       "  WAITING FOR SETUP \u2014 nothing is captured until onboarding is completed\n"
       "    (open the vesk menu and choose Set Up, or press Alt+Space)\n"
       "  screen recording yes   accessibility NO\n"
       "    (no document URL is recorded and url_host rules cannot be enforced)\n" +
           kHealthyCountsToActive + "  injection OFF   0 served\n"
       "  skipped    31  blocklist_app\n"
       "  stopped    4x  locked\n"
       "  stopped 12345x  idle_stopped\n"
       "  stopped    1x  permission_missing\n"
       "  skipped     7  unchanged\n"},
      {"capturing: inhibitors are not shown",
       up_with_inhibitors,
       "  running, capture UP\n"
       "  screen recording NO   accessibility yes\n" +
           kHealthyCountsToActive + "  injection OFF   0 served\n"
       "  no captures skipped\n"},
      {"a reply of another kind skips disk and today", Response::ok("fine"),
       "  unexpected reply: Ok { state: Some(\"fine\") }\n"},
      {"no login manager answers the lock query",
       healthy_status(),
       "  running, capture UP\n"
       "  screen recording yes   accessibility yes\n"
       "  lock detection unavailable \u2014 no login manager answers, so the screen counts as unlocked\n" +
           kHealthyCountsToActive + "  injection OFF   0 served\n"
       "  no captures skipped\n",
       std::nullopt},
  };
  // Injection is off in every reply here, so only the first status is ever requested and the
  // script's other replies are never used.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts its own fake daemon for the run below.
    auto daemon = start_daemon({c.reply});
    EXPECT_EQ(section(run(12, c.lock).out, kDaemonTitle, kProjectsTitle), c.expected);
  }
}

// No daemon is started. The store is created and closed first so the database sections can still
// print and the report succeeds.
TEST_F(Doctor, WithoutADaemonTheSocketIsNamedAndTheLockExplained) {
  onboarded();
  close_store();
  // The expected socket path sits under the temporary home; the report must name it in full.
  const std::string socket = (home() / "Library/Application Support/vesk/state/veskd.sock").string();
  const std::string locked_rows =
      "  the screen is locked \u2014 veskd waits for a UI session before it\n"
      "  opens the store, and binds this socket after that. Unlock and\n"
      "  it starts on its own; nothing is lost while it waits.\n";
  const std::string unknown_row =
      "  lock detection unavailable \u2014 no login manager answers, so the screen counts as unlocked\n";
  // The three lock states give three endings after the socket row: nothing when unlocked, the
  // waiting explanation when locked, and the unavailable row when no login manager answers.
  const std::pair<std::optional<bool>, std::string> locks[] = {
      {false, ""}, {true, locked_rows}, {std::nullopt, unknown_row}};
  for (const auto& [lock, lock_rows] : locks) {
    SCOPED_TRACE(lock ? (*lock ? "locked" : "unlocked") : "no login manager");
    const auto report = run(12, lock);
    EXPECT_TRUE(report.ok) << report.error;
    const std::string daemon = section(report.out, kDaemonTitle, kProjectsTitle);
    const std::string head = "  NOT reachable (";
    // The parenthesised reason after "NOT reachable (" is left unchecked; only its prefix is
    // fixed.
    ASSERT_EQ(daemon.substr(0, head.size()), head) << daemon;
    // Everything after the first ")\n" must be exactly the socket row plus the lock rows.
    const std::string rest = daemon.substr(daemon.find(")\n") + 2);
    EXPECT_EQ(rest, "  socket: " + socket + "\n" + lock_rows);
    // Every tier is unknown; the database's sections still print.
    EXPECT_EQ(section(report.out, kAnswerTitle, kClusteringTitle),
              "  unknown \u2014 the daemon did not answer\n"
              "  endpoint  http://127.0.0.1:9/v1/chat/completions\n"
              "  model     local-model\n"
              "  credential  Vesk account access not provisioned\n");
    EXPECT_EQ(section(report.out, kClusteringTitle, kRegistrationTitle),
              "  local co-occurrence  ON \u2014 projects work with no network\n"
              "  cloud embeddings     unknown \u2014 the daemon did not answer\n"
              "  relations            unknown \u2014 the daemon did not answer\n"
              "    0 relation(s) extracted so far\n"
              "  profile              unknown \u2014 the daemon did not answer\n");
  }
}

// Reading the cases, the wording is chosen as follows. A missing report or an unlisted tier gives
// "unknown". A disabled tier gives OFF, even before setup. When answers is not ready, it is
// "unconfigured" without an endpoint and "unavailable" with one, even before setup. An enabled and
// ready tier is held while setup is pending and otherwise gets the caller's ON text. Other tiers
// that are not ready read "credential set" or "no credential". The profile tier uses the relations
// credential.
TEST(DoctorTiers, TheWordingFollowsTheFirstRuleThatHolds) {
  struct Case {
    const char* name;
    std::optional<std::vector<TierState>> reported;
    LocalFacts local;
    const char* tier;
    std::string expected;
  };
  // Every local fact is false: no endpoint, no credentials, setup finished.
  const LocalFacts none;
  // The same credentials and endpoint as `keys`, plus setup still pending. Comparing the two
  // isolates the effect of setup.
  const LocalFacts pending{.answer_endpoint = true, .setup_pending = true, .answers_credential = true,
                           .embeddings_credential = true, .relations_credential = true};
  const LocalFacts keys{.answer_endpoint = true, .answers_credential = true, .embeddings_credential = true,
                        .relations_credential = true};
  // Builds a daemon report that lists a single tier with the given switches, so any other tier
  // name is "not listed".
  const auto only = [](const char* name, bool enabled, bool ready) {
    return std::optional<std::vector<TierState>>({{name, enabled, ready}});
  };
  const std::string off = "OFF (nothing leaves this machine)";
  const std::vector<Case> cases = {
      {"no daemon", std::nullopt, none, "embeddings", "unknown \u2014 the daemon did not answer"},
      {"not listed", only("answers", true, true), none, "profile", "unknown \u2014 the daemon did not answer"},
      {"setup pending, enabled and ready", only("relations", true, true), pending, "relations",
       "on, but held until setup is finished"},
      {"setup pending, disabled", only("relations", false, true), pending, "relations", off},
      {"disabled", only("relations", false, true), keys, "relations", off},
      {"enabled and ready", only("relations", true, true), none, "relations", "ON-TEXT"},
      {"answers not ready, even with a credential", only("answers", true, false), keys, "answers",
       "on, but Vesk-managed service access is unavailable"},
      // The daemon started up saying "answer generation: unconfigured"; setup would not change it.
      {"answers not ready before setup", only("answers", true, false), pending, "answers",
       "on, but Vesk-managed service access is unavailable"},
      {"answers without an endpoint", only("answers", true, false), LocalFacts{.answers_credential = true},
       "answers", "unconfigured \u2014 no answer endpoint: set VESK_ANSWER_PROXY_URL (nothing leaves this machine)"},
      {"answers without an endpoint before setup", only("answers", true, false),
       LocalFacts{.setup_pending = true}, "answers",
       "unconfigured \u2014 no answer endpoint: set VESK_ANSWER_PROXY_URL (nothing leaves this machine)"},
      {"answers switched off without an endpoint", only("answers", false, false), LocalFacts{.setup_pending = true},
       "answers", off},
      {"answers ready before setup", only("answers", true, true), pending, "answers",
       "on, but held until setup is finished"},
      {"credential set", only("embeddings", true, false), keys, "embeddings",
       "on \u2014 a credential is set and the next pass will use it"},
      {"profile uses the relation credential", only("profile", true, false),
       LocalFacts{.relations_credential = true}, "profile",
       "on \u2014 a credential is set and the next pass will use it"},
      {"embeddings without a credential", only("embeddings", true, false),
       LocalFacts{.relations_credential = true}, "embeddings",
       "on, but no credential is set \u2014 `veskd embed-key` (nothing leaves this machine until then)"},
      {"relations without a credential", only("relations", true, false), LocalFacts{.embeddings_credential = true},
       "relations", "on, but no credential is set \u2014 `veskd relate-key` (nothing leaves this machine until then)"},
      {"profile without a credential", only("profile", true, false), none, "profile",
       "on, but no credential is set \u2014 `veskd relate-key` (nothing leaves this machine until then)"},
  };
  for (const Case& c : cases) {
    // "ON-TEXT" is a marker that shows when the enabled-and-ready wording was chosen.
    const Tiers tiers{c.reported, c.local};
    EXPECT_EQ(tiers.line(c.tier, "ON-TEXT"), c.expected) << c.name;
  }
}

// One nine-node cluster over three sessions and six two-node clusters over two sessions each. Only
// the first five clusters print (the big one, then repo-0 to repo-3) with at most four labels
// each, so big-4 to big-8 and pairs 4 and 5 are absent.
TEST_F(Doctor, ProjectsShowTheFirstFiveClustersAndFourLabelsOfEach) {
  onboarded();
  // A cluster of nine nodes over three sessions, then six pairs over two sessions each.
  std::vector<vesk_types::NodeId> nine;
  for (int i = 0; i < 9; ++i) nine.push_back(node("file", "big-" + std::to_string(i)));
  // Three sessions here plus twelve from the pairs below give the "15 session(s) today" in the
  // expected header.
  for (int s = 0; s < 3; ++s) session_with(nine);
  for (int p = 0; p < 6; ++p) {
    const auto a = node("repo", "repo-" + std::to_string(p));
    const auto b = node("person", "person-" + std::to_string(p));
    session_with({a, b});
    session_with({a, b});
  }
  // The store is closed before the doctor runs so it reads the database from disk.
  close_store();
  auto daemon = start_daemon({healthy_status()});
  const auto report = run();
  std::string expected = "  15 session(s) today, floor-run 5 \u00b7 min-shared 2\n";
  expected += "  9 entities, 3 session(s)\n";
  for (int i = 0; i < 4; ++i) expected += "      big-" + std::to_string(i) + "  (file)\n";
  for (int p = 0; p < 4; ++p) {
    expected += "  2 entities, 2 session(s)\n";
    expected += "      repo-" + std::to_string(p) + "  (repo)\n";
    expected += "      person-" + std::to_string(p) + "  (person)\n";
  }
  EXPECT_EQ(section(report.out, kProjectsTitle, kAnswerTitle), expected);
}

// The first block never opens the store, so the database file does not exist yet.
TEST_F(Doctor, ProjectsWithoutRepeatsOrWithoutADatabase) {
  {
    auto daemon = start_daemon({healthy_status()});
    const auto report = run();
    // A missing database fails the report and its error is the same reason text. The output still
    // ends with the answer section, because section() with an empty `next` runs to the end.
    EXPECT_FALSE(report.ok);
    const std::string database = (home() / "Library/Application Support/vesk/user.db").string();
    const std::string why = database + " does not exist yet: the daemon creates it when it first starts";
    EXPECT_EQ(section(report.out, kProjectsTitle, ""),
              "  unavailable (" + why + ")\n" + std::string(kAnswerTitle) +
                  "  ON \u2014 questions and matched screen text leave this machine\n"
                  "  endpoint  http://127.0.0.1:9/v1/chat/completions\n"
                  "  model     local-model\n");
    EXPECT_EQ(report.error, why);
    // No key was made for the database that is not there.
    EXPECT_FALSE(fs::exists(home_.keychain_dir()) && !fs::is_empty(home_.keychain_dir()));
  }
  // A single entity seen in one session cannot repeat with anything, so no cluster forms.
  const auto lonely = node("file", "alone");
  session_with({lonely});
  close_store();
  auto daemon = start_daemon({healthy_status()});
  EXPECT_EQ(section(run().out, kProjectsTitle, kAnswerTitle),
            "  1 session(s) today, floor-run 5 \u00b7 min-shared 2\n"
            "  no clusters yet \u2014 entities have not repeated together\n");
}

TEST_F(Doctor, ClusteringCountsWhatWasEmbeddedReadAndExtracted) {
  onboarded();
  const auto a = node("repo", "vesk");
  const auto b = node("person", "ada");
  const auto seg = segment();
  std::vector<vesk_types::FrameId> frames;
  // Frame ages in ms before kDoctorNow. Frame 0 fails. Frames 1 to 4 stay pending: 600000 and
  // 300001 are older than five minutes and count, 300000 is exactly five minutes and does not, and
  // 1000 is recent. That gives "2 frame(s) stored but never read". Frames 5 to 7 are purged,
  // giving 3.
  const std::vector<std::int64_t> ages = {900'000, 600'000, 300'001, 300'000, 1'000, 900'000, 900'000, 900'000};
  for (const auto age : ages) frames.push_back(frame(seg, kDoctorNow - age));
  auto id = [&](std::size_t i) { return std::to_string(frames[i].value); };
  // One failed, two pending for longer than five minutes (exactly five is not), one pending
  // recently, three purged.
  sql("UPDATE frames SET ocr_state = 'done'");
  sql("UPDATE frames SET ocr_state = 'failed' WHERE id = " + id(0));
  sql("UPDATE frames SET ocr_state = 'pending' WHERE id IN (" + id(1) + ", " + id(2) + ", " + id(3) + ", " + id(4) + ")");
  sql("UPDATE frames SET ocr_state = 'purged' WHERE id IN (" + id(5) + ", " + id(6) + ", " + id(7) + ")");
  const vesk_embed::hosted::Config embed;
  ok(store().register_embedding_model(embed.model, "r1", 2, "l2", 0));
  // A second model with its own embedding of `a`. The expected "2 label(s)" counts only the hosted
  // config's model.
  ok(store().register_embedding_model("other-model", "r1", 2, "l2", 0));
  const std::vector<float> vector = {1.0F, 0.0F};
  ok(store().put_node_embedding(a, embed.model, vector, 0));
  ok(store().put_node_embedding(b, embed.model, vector, 0));
  ok(store().put_node_embedding(a, "other-model", vector, 0));
  // A hosted relation seen twice counts once; a relation of another extractor does not count.
  ok(store().upsert_edge_with_sighting(a, b, "uses", std::nullopt, frames[0], 0.9, "relations-hosted-2", 0));
  ok(store().upsert_edge_with_sighting(a, b, "uses", std::nullopt, frames[1], 0.9, "relations-hosted-2", 0));
  ok(store().upsert_edge_with_sighting(b, a, "knows", std::nullopt, frames[0], 0.9, "co-occurrence", 0));
  const std::vector<vesk_types::NodeId> cited = {a, b};
  // Written 12,600,000 ms before now, which is 3.5 h, and citing the two nodes, which matches
  // "citing 2 thing(s)".
  ok(store().write_profile("test-writer", "Works on vesk with ada.", cited, 0, kDoctorNow - 12'600'000));
  close_store();
  auto status = healthy_status();
  // Every tier is enabled and ready, so each clustering line takes its ON wording.
  status.tiers = {{"answers", true, true}, {"embeddings", true, true}, {"relations", true, true}, {"profile", true, true}};
  auto daemon = start_daemon({status});
  EXPECT_EQ(section(run().out, kClusteringTitle, kRegistrationTitle),
            "  local co-occurrence  ON \u2014 projects work with no network\n"
            "  cloud embeddings     ON \u2014 entity NAMES leave this machine on a timer\n"
            "    endpoint  " + embed.url + "  (" + embed.model + ")\n"
            "    2 label(s) embedded so far, 64 per pass\n"
            "    see exactly what would be sent:  veskd embeddings --preview\n"
            "    note: D8 portability covers the FORMAT and the local tier. Reproducing\n"
            "          these particular vectors needs the provider's key and their\n"
            "          continued willingness to serve this model version.\n"
            "\n  1 frame(s) captured but NOT read \u2014 OCR failed on them\n"
            "  2 frame(s) stored but never read \u2014 the reader was behind or the daemon stopped first\n"
            "  3 frame(s) lost their pixels before anything read them \u2014 that text does not exist anywhere now\n"
            "  relations            ON \u2014 RAW SCREEN TEXT leaves this machine on a timer\n"
            "    1 relation(s) extracted so far\n"
            "    see exactly what would be sent:  veskd relations --preview\n"
            "    while this is on, \"raw screen text never leaves\" is NOT true of vesk\n"
            "  profile              ON \u2014 entity NAMES leave; a model writes about you\n"
            "    written 3.5 h ago, citing 2 thing(s) \u2014 read it: veskd profile\n");
}

// A credential is stored but onboarding is never completed, so setup stays pending. Enabled tiers
// are held whether or not they are ready, while the disabled embeddings tier reads OFF with its
// cluster note.
TEST_F(Doctor, BeforeSetupEveryEnabledTierIsHeld) {
  credential(vesk_store::config::service::kServiceAccess);
  close_store();
  auto status = healthy_status();
  // Relations is enabled but not ready and is still held, while answers is ready and held.
  // Embeddings is the only tier that reads OFF.
  status.tiers = {{"answers", true, true}, {"embeddings", false, false}, {"relations", true, false}, {"profile", true, true}};
  auto daemon = start_daemon({status});
  const auto report = run();
  // A pending setup does not fail the report.
  EXPECT_TRUE(report.ok) << report.error;
  EXPECT_EQ(section(report.out, kAnswerTitle, kClusteringTitle),
            "  on, but held until setup is finished\n"
            "  endpoint  http://127.0.0.1:9/v1/chat/completions\n"
            "  model     local-model\n"
            "  credential  in the encrypted store\n"
            "  usage limits are enforced by the Vesk-managed service\n");
  EXPECT_EQ(section(report.out, kClusteringTitle, kRegistrationTitle),
            "  SETUP NOT FINISHED \u2014 nothing outbound runs, whatever the switches say\n"
            "  local co-occurrence  ON \u2014 projects work with no network\n"
            "  cloud embeddings     OFF (nothing leaves this machine)\n"
            "    turning it on splits coarse clusters; it never creates them\n"
            "  relations            on, but held until setup is finished\n"
            "    0 relation(s) extracted so far\n"
            "  profile              on, but held until setup is finished\n"
            "    nothing written yet \u2014 the pass runs every 6 h\n");
}

// The hook counts only as a SessionStart command; a command that merely mentions the hook's name
// reads NO. For codex, a missing config file reads "not installed", and an existing file without
// the vesk entry reads NO with the rewrite note.
TEST_F(Doctor, RegistrationReadsTheAgentsFiles) {
  const std::string own_hook =
      R"({"hooks":{"SessionStart":[{"hooks":[{"command":"'/opt/vesk app/vesk-hook'","type":"command"}]}]}})";
  const std::string mentions_hook =
      R"({"hooks":{"SessionStart":[{"hooks":[{"command":"echo vesk-hook is not ours","type":"command"}]}]}})";
  struct Case {
    const char* name;
    std::optional<std::string> settings, claude_json, codex;
    std::string expected;
  };
  const std::string codex_no =
      "  codex mcp   (pull)          NO   \u2014 the ChatGPT app rewrites this file; re-run `veskd install --apply`\n";
  // In the unreadable-settings case, the malformed JSON still yields NO rather than an error, and
  // the empty codex file counts as present.
  const std::vector<Case> cases = {
      {"nothing installed", {}, {}, {},
       "  claude hook (SessionStart)  NO\n  claude mcp  (pull)          NO\n  codex               not installed\n"},
      {"everything registered", own_hook, R"({"mcpServers":{"vesk":{"command":"/opt/vesk-mcp"}}})",
       "[mcp_servers.vesk]\ncommand = \"/opt/vesk-mcp\"\n",
       "  claude hook (SessionStart)  yes\n  claude mcp  (pull)          yes\n  codex mcp   (pull)          yes\n"},
      {"another tool's entry naming the hook", mentions_hook, "{}", "model = \"o3\"\n",
       "  claude hook (SessionStart)  NO\n  claude mcp  (pull)          NO\n" + codex_no},
      {"unreadable settings", "{\"hooks\": vesk-hook", {}, "",
       "  claude hook (SessionStart)  NO\n  claude mcp  (pull)          NO\n" + codex_no},
  };
  // Onboarding once and closing the store lets every case produce a successful report.
  onboarded();
  close_store();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three agent locations are removed before each case so files written for an earlier case
    // cannot affect this one.
    fs::remove_all(home() / ".claude");
    fs::remove_all(home() / ".claude.json");
    fs::remove_all(home() / ".codex");
    if (c.settings) put_file(home() / ".claude/settings.json", *c.settings);
    if (c.claude_json) put_file(home() / ".claude.json", *c.claude_json);
    if (c.codex) put_file(home() / ".codex/config.toml", *c.codex);
    const auto report = run();
    EXPECT_TRUE(report.ok) << report.error;
    EXPECT_EQ(section(report.out, kRegistrationTitle, ""), c.expected);
  }
}

TEST_F(Doctor, WithoutHomeOnlyTheFirstLinePrints) {
  // HOME is unset for the rest of this test.
  vesk_testing::ScopedEnv no_home("HOME", std::nullopt);
  const auto report = run();
  EXPECT_FALSE(report.ok);
  // The report stops right after the daemon title, before the daemon is even contacted.
  EXPECT_EQ(report.out, kDaemonTitle);
  EXPECT_EQ(report.error, "HOME is not set");
}

}  // namespace
