// The uninstall plan and run against a temporary home, a fake service manager and a fake keychain.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "vesk_platform/keychain_fake.h"
#include "vesk_store/uninstall.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_store::uninstall {
namespace {

namespace fs = std::filesystem;

// The System under test is built from fakes. Commands are recorded rather than run, the keychain
// is in memory, HOME points at home_, and the system-wide link lives under the temporary root.
class UninstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = root_ / "home";
    fs::create_directories(home_);
    system_.run = [this](const std::vector<std::string>& argv) -> std::optional<int> {
      commands_.push_back(argv);
      // Only an is-active query for running_label_'s service reports 0. Every other command,
      // including the disables the run sends, gets 3. The argument vector is systemctl, --user,
      // is-active, --quiet and the service, which is why index 2 is checked.
      return running_label_ && argv.back() == *running_label_ + ".service" && argv[2] == "is-active" ? 0 : 3;
    };
    system_.keychain = &keychain_;
    system_.home_variable = [this] { return std::optional<fs::path>(home_); };
    system_.system_command_link = root_ / "usr-local-bin" / "veskd";
  }

  // Creates the parent directories and a file of exactly `bytes` bytes, so the sizes expected in
  // the plan are known in advance.
  static void write(const fs::path& p, std::size_t bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
  }
  // The target need not exist, so links can point at bundle paths that are not present on this
  // machine.
  static void link(const fs::path& target, const fs::path& at) {
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
  }

  // One Keychain item per service of kKeychainItems, in that order. The plan lists them even when
  // the keychain holds none of them, which is why every expected plan ends with these.
  std::vector<Item> keychain_items() {
    std::vector<Item> items;
    for (const auto& [service, account] : kKeychainItems) items.push_back(Item::Keychain{service});
    return items;
  }

  vesk_testing::TempDir tmp_{"vesk-uninstall"};
  const fs::path root_ = tmp_.path();
  fs::path home_;
  System system_;
  vesk_platform::keychain::FakeKeychain keychain_;
  std::vector<std::vector<std::string>> commands_;
  std::optional<std::string> running_label_;
};

TEST_F(UninstallTest, PlanListsWhatExistsWithSizesInOrder) {
  const fs::path data = home_ / "Library/Application Support/vesk";
  write(data / "user.db", 100);
  write(data / "engine.db", 40);
  write(data / "frames.noindex/1/0.heic", 7);
  write(data / "frames.noindex/1/1.heic", 8);
  fs::create_directories(data / "state");
  write(data / "unknown.txt", 1000);  // goes with the directory, not listed on its own
  write(home_ / "Library/Logs/vesk/veskd.log", 12);
  write(home_ / "Library/LaunchAgents/com.vesk.veskd.plist", 3);
  link("/Applications/vesk.app/Contents/MacOS/vesk-daemon", home_ / ".local/bin/veskd");
  link("/opt/vesk.app/Contents/MacOS/vesk-daemon", system_.system_command_link);
  running_label_ = "com.qiv.qivd";  // either label's agent counts as loaded

  // The frames directory's 15 is 7 + 8 from its two files. The data directory itself counts 0 even
  // though unknown.txt holds 1000 bytes. The agent is marked loaded because the other label
  // reports active.
  std::vector<Item> expected = {
      Item::Path{data / "user.db", 100},
      Item::Path{data / "engine.db", 40},
      Item::Path{data / "frames.noindex", 15},
      Item::Path{data / "state", 0},
      Item::Path{data, 0},
      Item::Path{home_ / "Library/Logs/vesk", 12},
      Item::LaunchAgent{home_ / "Library/LaunchAgents/com.vesk.veskd.plist", true},
      Item::Path{system_.system_command_link, 0},
      Item::Path{home_ / ".local/bin/veskd", 0},
  };
  for (const Item& k : keychain_items()) expected.push_back(k);
  EXPECT_EQ(plan(home_, system_), expected);
  // The plan queries at least two services. The first query is for the vesk label.
  ASSERT_GE(commands_.size(), 2u);
  EXPECT_EQ(commands_[0], (std::vector<std::string>{kSystemctl, "--user", "is-active", "--quiet",
                                                    "com.vesk.veskd.service"}));
}

TEST_F(UninstallTest, PlanOfABareDataDirectoryAndNothingElse) {
  write(home_ / "Library/Application Support/qiv/user.db", 5);
  std::vector<Item> expected = {
      Item::Path{home_ / "Library/Application Support/qiv/user.db", 5},
      Item::Path{home_ / "Library/Application Support/qiv", 0},
  };
  for (const Item& k : keychain_items()) expected.push_back(k);
  EXPECT_EQ(plan(home_, system_), expected);
  // Without an agent file, the plan asks the service manager nothing.
  EXPECT_TRUE(commands_.empty()) << "no agent file, no query";
}

TEST_F(UninstallTest, CommandLinksMustPointIntoTheBundle) {
  link("/usr/bin/some-other-veskd", home_ / ".local/bin/veskd");
  link("/opt/x/vesk.app/Contents/MacOS/veskd", system_.system_command_link);
  write(root_ / "plain", 1);
  auto paths = [](const std::vector<Item>& items) {
    std::vector<fs::path> out;
    for (const Item& i : items)
      if (i.is<Item::Path>()) out.push_back(i.get<Item::Path>().path);
    return out;
  };
  // Only the system-wide link points into a vesk.app bundle, so it is the only path offered. The
  // regular file at root_/plain is not considered.
  EXPECT_EQ(paths(plan(home_, system_)), (std::vector<fs::path>{system_.system_command_link}));

  // Planning for another home than HOME never offers the system-wide link.
  system_.home_variable = [this] { return std::optional<fs::path>(root_ / "someone-else"); };
  // Both a different HOME and an unset one drop the system-wide link.
  EXPECT_TRUE(paths(plan(home_, system_)).empty());
  system_.home_variable = [] { return std::optional<fs::path>(); };
  EXPECT_TRUE(paths(plan(home_, system_)).empty());
  // The same directory written with a trailing separator is the same home.
  system_.home_variable = [this] { return std::optional<fs::path>(home_.string() + "/"); };
  EXPECT_EQ(paths(plan(home_, system_)).size(), 1u);
}

TEST_F(UninstallTest, OwnCommandLinksPointAtTheDaemonProgramOrIntoTheBundle) {
  struct Case {
    const char* target;
    bool own;
  };
  // Links to a program named exactly vesk-daemon, or into the bundle's Contents/MacOS, are ours. A
  // similar name or a same-named program elsewhere is not.
  const Case cases[] = {
      {"/home/u/src/vesk/build/bin/vesk-daemon", true},
      {"/Applications/vesk.app/Contents/MacOS/veskd", true},
      {"/usr/bin/vesk-daemon-helper", false},
      {"/usr/bin/veskd", false},
  };
  for (const Case& c : cases) {
    // create_symlink fails if the link already exists, so each case starts from an empty .local.
    fs::remove_all(home_ / ".local");
    link(c.target, home_ / ".local/bin/veskd");
    EXPECT_EQ(is_own_command_link(home_ / ".local/bin/veskd"), c.own) << c.target;
  }
  // A regular file of that name is never ours.
  fs::remove_all(home_ / ".local");
  write(home_ / ".local/bin/veskd", 1);
  EXPECT_FALSE(is_own_command_link(home_ / ".local/bin/veskd"));
}

TEST_F(UninstallTest, RunRemovesAgentsThenPathsThenEveryKey) {
  const fs::path data = home_ / "Library/Application Support/vesk";
  write(data / "user.db", 10);
  write(data / "frames.noindex/a/b.heic", 10);
  write(home_ / "Library/LaunchAgents/com.vesk.veskd.plist", 3);
  keychain_.put("vesk.store.user", "vesk", "k1");
  keychain_.put("qiv.relate.provider", "default", "k2");
  keychain_.put("someone.else", "default", "k3");

  // The commands the plan issued are cleared, so only the run's commands are compared below.
  const std::vector<Item> the_plan = plan(home_, system_);
  commands_.clear();
  const std::vector<Item> removed = run(the_plan, system_);

  // The agent comes first, marked not loaded because no label reports active. The paths follow,
  // then the keychain services. The someone.else item is not in the list and survives.
  std::vector<Item> expected = {Item::LaunchAgent{home_ / "Library/LaunchAgents/com.vesk.veskd.plist", false},
                                Item::Path{data / "user.db", 10}, Item::Path{data / "frames.noindex", 10},
                                Item::Path{data, 0}};
  for (const Item& k : keychain_items()) expected.push_back(k);
  EXPECT_EQ(removed, expected);
  EXPECT_FALSE(fs::exists(data));
  EXPECT_FALSE(fs::exists(home_ / "Library/LaunchAgents/com.vesk.veskd.plist"));
  EXPECT_EQ(keychain_.size(), 1u) << "only the unrelated item is left";
  EXPECT_EQ(commands_, (std::vector<std::vector<std::string>>{
                           {kSystemctl, "--user", "disable", "--now", "--quiet", "com.vesk.veskd.service"},
                           {kSystemctl, "--user", "disable", "--now", "--quiet", "com.qiv.qivd.service"}}));
}

TEST_F(UninstallTest, KeysStayWhenAnyPathCouldNotBeRemoved) {
  write(home_ / "Library/Application Support/vesk/user.db", 10);
  write(home_ / "Library/Logs/vesk/veskd.log", 1);
  keychain_.put("vesk.store.user", "vesk", "k1");
  const std::vector<Item> the_plan = plan(home_, system_);
  // Removing the logs directory behind the plan's back makes its removal fail during the run.
  fs::remove_all(home_ / "Library/Logs/vesk");  // gone before the run

  const std::vector<Item> removed = run(the_plan, system_);
  for (const Item& i : removed) EXPECT_FALSE(i.is<Item::Keychain>());
  // Only user.db and the data directory are reported removed, and no keychain removal is even
  // attempted.
  EXPECT_EQ(removed.size(), 2u);
  EXPECT_EQ(keychain_.removes(), 0);
  EXPECT_TRUE(keychain_.item("vesk.store.user", "vesk"));
}

TEST_F(UninstallTest, AKeychainRefusalLeavesOnlyThatServiceOut) {
  // The first keychain removal fails. The remaining services are still removed, and only the
  // failed one is missing from the result.
  keychain_.fail_next_remove(vesk_platform::keychain::status::auth_failed);
  const std::vector<Item> removed = run(plan(home_, system_), system_);
  std::vector<Item> expected = keychain_items();
  expected.erase(expected.begin());
  EXPECT_EQ(removed, expected);
  EXPECT_EQ(keychain_.removes(), 10);
}

// A symlinked log directory is planned with size 0. Removing it deletes the link, not the
// directory it points to.
TEST_F(UninstallTest, ALinkToADirectoryIsRemovedAsALink) {
  write(root_ / "elsewhere/keep.txt", 4);
  link(root_ / "elsewhere", home_ / "Library/Logs/vesk");
  const std::vector<Item> the_plan = plan(home_, system_);
  ASSERT_FALSE(the_plan.empty());
  EXPECT_EQ(the_plan.front(), (Item{Item::Path{home_ / "Library/Logs/vesk", 0}}));
  const std::vector<Item> removed = run(the_plan, system_);
  EXPECT_EQ(removed.front(), the_plan.front());
  EXPECT_FALSE(fs::exists(fs::symlink_status(home_ / "Library/Logs/vesk")));
  EXPECT_TRUE(fs::exists(root_ / "elsewhere/keep.txt"));
}

TEST_F(UninstallTest, SizeOnDiskCountsFilesAndSurvivesLinkCycles) {
  write(root_ / "d/a", 3);
  write(root_ / "d/sub/b", 4);
  link(root_ / "d", root_ / "d/sub/loop");
  link(root_ / "d/a", root_ / "d/file-link");  // a link to a file counts its target's length
  // d/a (3) + d/sub/b (4) + file-link counted as its target (3) = 10. The loop link back to d adds
  // nothing.
  EXPECT_EQ(size_on_disk(root_ / "d"), 10u);
  EXPECT_EQ(size_on_disk(root_ / "d/a"), 3u);
  EXPECT_EQ(size_on_disk(root_ / "missing"), 0u);
}

TEST(UninstallCommand, RunsTheArgumentVectorWithoutAShell) {
  // The semicolon and $(x) reach test literally, so the two arguments compare equal and it exits
  // 0. A mismatch exits 1, a missing program is non-zero, and an empty vector gives no status.
  EXPECT_EQ(run_command({"/usr/bin/test", "a;b $(x)", "=", "a;b $(x)"}), 0);
  EXPECT_EQ(run_command({"/usr/bin/test", "a", "=", "b"}), 1);
  EXPECT_NE(run_command({"/nonexistent/program"}), 0);
  EXPECT_EQ(run_command({}), std::nullopt);
}

}  // namespace
}  // namespace vesk_store::uninstall
