// The daemon as a real process in a private home: its start-up lines in order, the control socket
// and its hello, the single-instance locks, the key rule for existing databases, private files,
// the installation identity, a socket that cannot be bound, the capture gates, and the answer
// state that the start names and the doctor reports.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "daemon_process.h"
#include "vesk_base/unique_fd.h"
#include "run_program.h"
#include "vesk_answer/hosted/credential.h"
#include "vesk_platform/x11_test_server.h"
#include "vesk_proto/client.h"
#include "vesk_store/config.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"
#include "vesk_testing/wait.h"

namespace vesk_daemon::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Lines of the log facade ("[veskd] info: ...") depend on the file system the test runs on
// (extended attributes noted once); the status lines are what the start-up promises.
std::vector<std::string> status_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const auto& line : lines) {
    if (!line.starts_with("[veskd] info: ") && !line.starts_with("[veskd] warn: ")) kept.push_back(line);
  }
  return kept;
}

// Every entry under a folder with its size, modification time and mode: what "nothing changed" means.
std::map<std::string, std::tuple<std::uintmax_t, std::int64_t, unsigned>> tree_of(const fs::path& root) {
  std::map<std::string, std::tuple<std::uintmax_t, std::int64_t, unsigned>> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0) continue;  // gone while listed: absent from the map
    tree[entry.path().string()] = {S_ISREG(st.st_mode) ? static_cast<std::uintmax_t>(st.st_size) : 0,
                                   st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec, st.st_mode};
  }
  return tree;
}

class DaemonProcessTest : public ::testing::Test {
 protected:
  fs::path data_dir() const { return home_.data_dir(); }
  fs::path state_dir() const { return data_dir() / "state"; }
  fs::path socket_path() const { return state_dir() / "veskd.sock"; }

  std::unique_ptr<DaemonProcess> start(DaemonProcess::Options options) {
    auto process = std::make_unique<DaemonProcess>(logs_ / ("daemon-" + std::to_string(++runs_) + ".txt"), options);
    EXPECT_TRUE(process->started());
    return process;
  }

  // A run of the given arguments to its end: its exit status and its lines.
  std::pair<std::optional<int>, std::vector<std::string>> run_to_end(DaemonProcess::Options options) {
    auto process = start(std::move(options));
    const auto status = process->wait_exit();
    return {status, process->lines()};
  }

  bool answers_hello() const {
    auto reply = vesk_server::request(socket_path(), vesk_server::proto::Request::Hello{}, 5s);
    return reply && std::holds_alternative<vesk_server::proto::Response::Hello>(reply->kind);
  }

  // The main database opened beside the daemon, with the key the daemon keeps in the file keychain.
  vesk_store::Store open_store() {
    auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user");
    EXPECT_TRUE(key) << key.error().message();
    auto store = vesk_store::Store::open(data_dir() / "user.db", *key, 1);
    EXPECT_TRUE(store) << store.error().message();
    return std::move(*store);
  }

  vesk_testing::TempHome home_;
  vesk_testing::TempDir logs_{"vesk-daemon-logs"};
  int runs_ = 0;
};

TEST_F(DaemonProcessTest, ATimedRunStartsInOrderAndStopsWithItsTotals) {
  const auto [status, lines] = run_to_end(DaemonProcess::args({"2"}));
  ASSERT_EQ(status, 0) << ::testing::PrintToString(lines);

  const auto kept = status_lines(lines);
  const std::vector<std::string> expected_prefixes = {
      "[veskd] starting",
      "[veskd] store " + (data_dir() / "user.db").string(),
      "[veskd] ",  // the number of built-in blocklist rules
      "[veskd] ranking cache warm: 0 node(s) in ",
      "[veskd] socket " + socket_path().string(),
      "[veskd] answer generation: unconfigured",
      "[veskd] waiting for setup: nothing is captured until onboarding is done",
      "[veskd] finish setup in the application: run " + (fs::path(VESK_DAEMON_BINARY).parent_path() / "vesk").string() +
          " on this display and follow its setup window (its menu also has \"Set up Vesk\u2026\")",
      "[veskd] screen-recording permission is NOT granted",
      "[veskd] running for 2s",
      "[veskd] growth: db ",
      "[veskd] stored 0 frame(s), skipped 0",
      "[veskd] graph: 0 node write(s), 0 sighting(s), 0 node(s) ranked, 0 frame(s) forgotten by L2",
  };
  ASSERT_EQ(kept.size(), expected_prefixes.size()) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(kept[i].starts_with(expected_prefixes[i])) << kept[i];
  EXPECT_TRUE(kept[2].ends_with(" blocklist rule(s)")) << kept[2];
  EXPECT_EQ(kept[1], expected_prefixes[1]);
  EXPECT_EQ(kept[4], expected_prefixes[4]);
}

TEST_F(DaemonProcessTest, TheSocketAnswersHelloAndTheHandlerAnswersStatus) {
  auto daemon = start(DaemonProcess::Options());
  ASSERT_TRUE(vesk_testing::wait_until([&] { return answers_hello(); })) << daemon->stderr_text();

  auto reply = vesk_server::request(socket_path(), vesk_server::proto::Request::Hello{}, 5s);
  ASSERT_TRUE(reply);
  const auto& hello = std::get<vesk_server::proto::Response::Hello>(reply->kind);
  EXPECT_EQ(hello.protocol, vesk_server::proto::kProtocolVersion);
  EXPECT_EQ(hello.daemon_version, vesk_server::proto::kDaemonVersion);

  auto status = vesk_server::request(socket_path(), vesk_server::proto::Request::Status{}, 5s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->is<vesk_server::proto::Response::Status>()) << status->debug();
  EXPECT_TRUE(vesk_testing::wait_until([&] { return daemon->has_line("[veskd] running until killed"); }))
      << daemon->stderr_text();
  daemon->kill();
}

TEST_F(DaemonProcessTest, ASecondDaemonIsRefusedWithTheLockTextAndChangesNothing) {
  auto first = start(DaemonProcess::Options());
  ASSERT_TRUE(vesk_testing::wait_until([&] { return answers_hello(); })) << first->stderr_text();
  // Held still, the first daemon changes nothing either: whatever changes is the second one's doing.
  first->pause();
  const auto before = tree_of(home_.path());

  const auto [status, lines] = run_to_end(DaemonProcess::args({"0"}));
  EXPECT_EQ(status, 1);
  const std::string lock = (state_dir() / "veskd.lock").string();
  EXPECT_EQ(status_lines(lines),
            (std::vector<std::string>{
                "[veskd] starting",
                "[veskd] another veskd is already running (lock held on " + lock + ").",
                "Two writers would corrupt the ranking cache and drop frames; refusing to start.",
                "Stop the other one with: systemctl --user stop com.vesk.veskd.service",
            }));
  EXPECT_EQ(tree_of(home_.path()), before);
  first->resume();
  EXPECT_TRUE(answers_hello()) << "the first daemon serves on";
  first->kill();
}

TEST_F(DaemonProcessTest, AnEarlierReleaseHoldingItsOwnLockAlsoBlocksTheStart) {
  fs::create_directories(state_dir());
  const auto lock_file = state_dir() / "qivd.lock";
  vesk_base::UniqueFd held(::open(lock_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(held);
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);

  const auto [status, lines] = run_to_end(DaemonProcess::args({"0"}));
  EXPECT_EQ(status, 1);
  const auto kept = status_lines(lines);
  ASSERT_EQ(kept.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_EQ(kept[1], "[veskd] another veskd is already running (lock held on " + lock_file.string() + ").");
  EXPECT_EQ(kept[3], "Stop the other one with: systemctl --user stop com.qiv.qivd.service");
  EXPECT_FALSE(fs::exists(data_dir() / "user.db"));
}

TEST_F(DaemonProcessTest, AMissingKeyForAnExistingDatabaseStopsTheStartAndMakesNoNewKey) {
  ASSERT_EQ(run_to_end(DaemonProcess::args({"0"})).first, 0);
  const auto database = data_dir() / "user.db";
  const auto database_before = tree_of(data_dir())[database.string()];
  // The user's key is gone (a new keychain, a restored backup): only the database file is left.
  fs::remove_all(home_.keychain_dir());

  const auto [status, lines] = run_to_end(DaemonProcess::args({"0"}));
  EXPECT_EQ(status, 1);
  const std::string all = ::testing::PrintToString(lines);
  EXPECT_NE(all.find(database.string()), std::string::npos) << all;
  EXPECT_NE(all.find("vesk.store.user"), std::string::npos) << all;
  EXPECT_EQ(tree_of(data_dir())[database.string()], database_before);
  EXPECT_FALSE(fs::exists(home_.keychain_dir()) && !fs::is_empty(home_.keychain_dir()))
      << "no key was made for the existing database";
}

TEST_F(DaemonProcessTest, NothingTheDaemonCreatesIsOpenToOthersWhateverTheInheritedMask) {
  ASSERT_EQ(run_to_end(DaemonProcess::args({"0"}).with_umask(0)).first, 0);
  ASSERT_TRUE(fs::exists(data_dir() / "user.db"));
  for (const auto& entry : fs::recursive_directory_iterator(home_.path() / "Library")) {
    struct stat st {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << entry.path() << " is " << std::oct << (st.st_mode & 0777);
  }
}

TEST_F(DaemonProcessTest, TheInstallationIdentityIsMadeOnceAndOnlyForTheBuiltInEndpoint) {
  ASSERT_EQ(run_to_end(DaemonProcess::args({"0"}).with_env("VESK_ANSWER_PROXY_URL", "http://127.0.0.1:9/v1/chat/completions")).first,
            0);
  EXPECT_EQ(open_store().stored_provider_credential(vesk_store::config::service::kServiceAccess).value(),
            std::nullopt);

  ASSERT_EQ(run_to_end(DaemonProcess::args({"0"})).first, 0);
  const auto identity = open_store().stored_provider_credential(vesk_store::config::service::kServiceAccess).value();
  ASSERT_TRUE(identity);
  ASSERT_EQ(identity->size(), 67u) << *identity;
  EXPECT_TRUE(identity->starts_with("vk.")) << *identity;
  EXPECT_EQ(identity->find_first_not_of("0123456789abcdef", 3), std::string::npos) << *identity;

  ASSERT_EQ(run_to_end(DaemonProcess::args({"0"})).first, 0);
  EXPECT_EQ(open_store().stored_provider_credential(vesk_store::config::service::kServiceAccess).value(), identity);
}

TEST_F(DaemonProcessTest, ASocketThatCannotBeBoundLeavesTheDaemonRunningWithoutOne) {
  fs::create_directories(state_dir());
  std::ofstream(socket_path()) << "not a socket";

  const auto [status, lines] = run_to_end(DaemonProcess::args({"0"}));
  EXPECT_EQ(status, 0) << ::testing::PrintToString(lines);
  const auto kept = status_lines(lines);
  const auto unavailable = std::find_if(kept.begin(), kept.end(), [](const std::string& line) {
    return line.starts_with("[veskd] control socket unavailable: ");
  });
  EXPECT_NE(unavailable, kept.end()) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const auto& l) { return l.starts_with("[veskd] socket "); }), 0);
  EXPECT_NE(std::find(kept.begin(), kept.end(), "[veskd] running for 0s"), kept.end());
}

TEST_F(DaemonProcessTest, SetupADisplayAndAKeptPauseAreWhatCaptureLearnsBeforeTheFirstTurn) {
  if (!vesk_platform::x11::TestServer::available()) GTEST_SKIP() << "Xvfb is not installed";
  vesk_platform::x11::TestServer display;
  ASSERT_TRUE(display.name());

  ASSERT_EQ(run_to_end(DaemonProcess::args({"0"})).first, 0);
  {
    auto store = open_store();
    ASSERT_TRUE(store.config_set("onboarding.completed_at_ms", "1", 1));
    ASSERT_TRUE(store.config_set("capture.paused", "indefinite", 1));
  }

  const auto [status, lines] = run_to_end(DaemonProcess::args({"0"}).with_env("DISPLAY", *display.name()));
  ASSERT_EQ(status, 0) << ::testing::PrintToString(lines);
  const auto kept = status_lines(lines);
  auto has = [&](const std::string& line) { return std::find(kept.begin(), kept.end(), line) != kept.end(); };
  EXPECT_FALSE(has("[veskd] waiting for setup: nothing is captured until onboarding is done"));
  EXPECT_TRUE(std::none_of(kept.begin(), kept.end(), [](const auto& l) { return l.starts_with("[veskd] finish setup"); }));
  EXPECT_FALSE(has("[veskd] screen-recording permission is NOT granted"));
  EXPECT_TRUE(has("[veskd] capture is paused (indefinitely) \u2014 restored from the last session"))
      << ::testing::PrintToString(lines);
}

// Before setup, the start's "answer generation" line and the doctor's answer section tell one
// state: without an answer endpoint it is unconfigured (setup would not change that); with an
// endpoint and the service access stored it is a named answerer held until setup is finished.
TEST_F(DaemonProcessTest, BeforeSetupTheDoctorReportsTheAnswerStateTheStartNamed) {
  struct Case {
    const char* name;
    std::optional<std::string> endpoint;
    std::string start_line;
    std::string doctor_rows;
  };
  const std::string proxy = "http://127.0.0.1:9/v1/chat/completions";
  const std::vector<Case> cases = {
      {"no endpoint", std::nullopt, "[veskd] answer generation: unconfigured",
       "  unconfigured \u2014 no answer endpoint: set VESK_ANSWER_PROXY_URL (nothing leaves this machine)\n"
       "  endpoint  none (VESK_ANSWER_PROXY_URL is not set)\n"
       "  model     vesk-answer\n"},
      {"an endpoint with service access", proxy, "[veskd] answer generation: hosted-openai-compatible-1",
       "  on, but held until setup is finished\n"
       "  endpoint  " + proxy + "\n"
       "  model     vesk-answer\n"},
  };
  vesk_testing::ScopedEnv no_model("VESK_ANSWER_PROXY_MODEL", std::nullopt);
  vesk_testing::ScopedEnv no_earlier_model("QIV_ANSWER_PROXY_MODEL", std::nullopt);
  vesk_testing::ScopedEnv no_earlier_endpoint("QIV_ANSWER_PROXY_URL", std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vesk_testing::ScopedEnv endpoint("VESK_ANSWER_PROXY_URL", c.endpoint);
    ASSERT_EQ(run_to_end(DaemonProcess::args({"0"})).first, 0);
    if (c.endpoint) {
      auto store = open_store();
      ASSERT_TRUE(store.set_provider_credential("vesk.service.access",
                                                std::string(vesk_answer::hosted::kDevicePrefix) + std::string(64, 'a'), 1));
    }

    auto daemon = start(DaemonProcess::Options());
    ASSERT_TRUE(vesk_testing::wait_until([&] { return answers_hello(); })) << daemon->stderr_text();
    // Its standard error is read on a thread of its own: the lines may come after the socket answers.
    EXPECT_TRUE(vesk_testing::wait_until([&] { return daemon->has_line(c.start_line); })) << daemon->stderr_text();
    EXPECT_TRUE(vesk_testing::wait_until(
        [&] { return daemon->has_line("[veskd] waiting for setup: nothing is captured until onboarding is done"); }));

    const auto doctor = vesk_daemon_test::run_program({VESK_DAEMON_BINARY, "doctor"});
    EXPECT_EQ(doctor.status, 0) << doctor.out << doctor.err;
    const std::string title = "\u2500\u2500 answer generation \u2500\u2500\n";
    const auto at = doctor.out.find(title);
    ASSERT_NE(at, std::string::npos) << doctor.out;
    EXPECT_EQ(doctor.out.substr(at + title.size(), c.doctor_rows.size()), c.doctor_rows) << doctor.out;
    daemon->kill();
  }
}

}  // namespace
}  // namespace vesk_daemon::testing
