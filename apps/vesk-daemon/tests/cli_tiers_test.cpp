// The tier commands as the user runs them: the real program in a temporary HOME, with no daemon,
// with a daemon that answers, and with one that holds its lock without answering.
#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli_home_fixture.h"
#include "vesk_base/unique_fd.h"
#include "vesk_daemon/cli/write_through.h"
#include "vesk_store/key.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/store.h"
#include "vesk_testing/fake_daemon.h"
#include "vesk_testing/temp_home.h"

namespace {

using vesk_server::proto::Request;
using vesk_server::proto::Response;
using vesk_daemon_test::veskd;
using vesk_daemon_test::wall_now_ms;

class TierCommandsTest : public vesk_daemon_test::CliHomeTest {
 protected:
  // The outer value must exist, so a failed read fails the test. An inner nullopt means the key
  // was never written, which is how these tests show that a command stored nothing.
  std::optional<std::string> config(std::string_view key) {
    auto value = store()->config_get(key);
    EXPECT_TRUE(value);
    return value ? *value : std::nullopt;
  }
};

// Only a lower-case --off given as the first option switches the tier. The bare tier, --OFF, the
// word off, and --off after another word each print the status and leave answer.enabled unwritten.
TEST_F(TierCommandsTest, OnlyAnExactFirstOptionSwitchesAnythingElseShowsTheStatus) {
  const std::string status =
      "answer generation: on\n"
      "Vesk access:       not provisioned\n"
      "\n  --on · --off\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"answers"},
                                              {"answers", "--OFF"},
                                              {"answers", "off"},
                                              {"answers", "status", "--off"}}) {
    const auto run = veskd(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, status) << args.back();
  }
  // The value is nullopt rather than "true": showing the status never writes the default.
  EXPECT_EQ(config("answer.enabled"), std::nullopt);

  const auto off = veskd({"answers", "--off"});
  EXPECT_EQ(off.status, 0) << off.err;
  EXPECT_EQ(off.out,
            "answer generation: off\n"
            "Asking a question now searches your memory and shows what it found,\n"
            "without sending anything to a model.\n");
  EXPECT_EQ(config("answer.enabled"), "false");
  // 23 characters is exactly the length of "answer generation: off" plus its newline.
  EXPECT_EQ(veskd({"answers"}).out.substr(0, 23), "answer generation: off\n");
}

// Upper-case FALSE does not switch the tier off. The 22 characters compared are "answer
// generation: on" and its newline.
TEST_F(TierCommandsTest, OnlyExactlyFalseSwitchesATierOff) {
  ASSERT_TRUE(store()->config_set("answer.enabled", "FALSE", wall_now_ms()));
  EXPECT_EQ(veskd({"answers"}).out.substr(0, 22), "answer generation: on\n");
}

TEST_F(TierCommandsTest, TheRelationsOnTextEndsWithTheNoKeyLineOnlyWithoutAKey) {
  const std::string no_key = "\nNo key yet — run `veskd relate-key`; until then nothing is sent.\n";
  // With no relations credential stored, the on text ends with the no-key line. Once one is
  // stored, the text ends at the preview hint instead.
  auto without = veskd({"relations", "--on"});
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_TRUE(without.out.starts_with("relation extraction: on\n\nThis changes what vesk can honestly say"));
  EXPECT_TRUE(without.out.ends_with("See exactly what would be sent:  veskd relations --preview\n" + no_key));
  EXPECT_EQ(config("relations.enabled"), "true");

  // A credential stored under this provider name is what the status then reports as being in the
  // encrypted store.
  ASSERT_TRUE(store()->set_provider_credential("vesk.relate.provider", "sk-test", wall_now_ms()));
  auto with = veskd({"relations", "--on"});
  EXPECT_TRUE(with.out.ends_with("veskd relations --preview\n")) << with.out;
  EXPECT_EQ(veskd({"relations"}).out,
            "relation extraction: on\n"
            "credential:          in the encrypted store\n"
            "\n  --on · --off · --preview (what would be sent) · --once (extract now and print it, store nothing)\n");
}

TEST_F(TierCommandsTest, EmbeddingsNameWhereTheKeyIsAndWhenTheSwitchTakesEffect) {
  // Without a key, the text says nothing will be sent yet. With a key, it says the switch waits
  // for the daemon's next start.
  EXPECT_EQ(veskd({"embeddings", "--on"}).out,
            "entity names to the cloud: on\nno key yet — run `veskd embed-key`; until then nothing is sent\n");
  ASSERT_TRUE(store()->set_provider_credential("vesk.embed.provider", "sk-test", wall_now_ms()));
  EXPECT_EQ(veskd({"embeddings", "--on"}).out, "entity names to the cloud: on\ntakes effect on the daemon's next start\n");
  // This credential is reported as being in the keychain, unlike the relations credential in the
  // encrypted store.
  EXPECT_EQ(veskd({"embeddings"}).out,
            "entity names to the cloud: on\n"
            "credential:                in the keychain\n"
            "\n  --on · --off · --preview (see exactly what would be sent)\n");
}

TEST_F(TierCommandsTest, TheProfileStatusShowsTheNewestProfileAndItsAge) {
  EXPECT_EQ(veskd({"profile"}).out,
            "profile: on\ncredential:  none\n\nnothing written yet\n"
            "\n  --on · --off · --once (write one now, print it, store nothing)\n");
  // 90 × 60,000 ms is 5,400,000 ms, which is why the status prints the age as 1.5 h.
  const std::int64_t ninety_minutes_ago = wall_now_ms() - 90 * 60'000;
  {
    // The writer lives only inside this block, so it is released before the program runs.
    auto writer = store();
    vesk_store::knowledge::NewNode project;
    project.node_type = "project";
    project.label = "vesk";
    auto node = writer->upsert_node(project, ninety_minutes_ago);
    ASSERT_TRUE(node);
    const vesk_types::NodeId cited[] = {*node};
    // One cited node gives "citing 1 thing(s)". The 2 becomes the count of claims refused for
    // citing nothing observed.
    auto written = writer->write_profile("writer-1", "You work on vesk.", cited, 2, ninety_minutes_ago);
    // The call must both succeed and report that it wrote the profile.
    ASSERT_TRUE(written && *written);
  }
  const auto run = veskd({"profile"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "profile: on\ncredential:  none\n\nYou work on vesk.\n\n"
            "written 1.5 h ago by writer-1, citing 1 thing(s) in your graph\n"
            "2 claim(s) were refused at the time for citing nothing observed\n"
            "\nForgetting any of those things deletes this whole paragraph.\n"
            "\n  --on · --off · --once (write one now, print it, store nothing)\n");
}

// When a daemon answers, the command sends it exactly one set_tier request naming the tier and
// writes no config itself. An error reply, or a reply of the wrong kind, makes it exit 1 with that
// text.
TEST_F(TierCommandsTest, ARunningDaemonMakesTheChangeAndTheCommandWritesNothingItself) {
  struct Case {
    std::vector<std::string> args;
    Response reply;
    int status;
    std::string err_contains;
  };
  const std::vector<Case> cases = {
      {{"relations", "--off"}, Response::ok("relations off"), 0, ""},
      // The profile switch, too, goes through the daemon: it is the only writer.
      {{"profile", "--off"}, Response::ok(), 0, ""},
      {{"answers", "--off"}, Response::error("unknown tier"), 1, "unknown tier"},
      {{"embeddings", "--off"}, Response(Response::Capture{}), 1, "the daemon answered a write with Capture"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> sent;
    {
      // The requests are copied out before the fake daemon goes out of scope at the end of the
      // block.
      vesk_testing::FakeDaemon daemon([&](const Request&) { return c.reply; });
      const auto run = veskd(c.args);
      EXPECT_EQ(run.status, c.status) << run.err;
      // With an empty err_contains, find returns 0, so the check passes for whatever the error
      // output is.
      EXPECT_NE(run.err.find(c.err_contains), std::string::npos) << run.err;
      sent = daemon.requests();
    }
    ASSERT_EQ(sent.size(), 1u) << c.args[0];
    EXPECT_NE(sent[0].find("\"op\":\"set_tier\""), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("\"name\":\"" + c.args[0] + "\""), std::string::npos) << sent[0];
  }
  // The keys stay unwritten even after the ok replies, because the fake daemon stores nothing and
  // the command left the change to it.
  for (const auto* key : {"relations.enabled", "profile.enabled", "answer.enabled", "embeddings.enabled"}) {
    EXPECT_EQ(config(key), std::nullopt) << key;
  }
}

// The test holds the daemon's lock file with no daemon answering behind it. Every tier command
// must then fail with the busy text, print nothing, and leave each key unwritten.
TEST_F(TierCommandsTest, ADaemonThatHoldsItsLockWithoutAnsweringLeavesEverythingUnchanged) {
  const auto state_dir = home_.data_dir() / "state";
  std::filesystem::create_directories(state_dir);
  // O_CLOEXEC keeps the veskd child from inheriting this descriptor, so the lock stays with the
  // test process alone.
  vesk_base::UniqueFd lock(::open((state_dir / "veskd.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(lock);
  // LOCK_NB makes the test fail at once, instead of waiting, if something else already holds the
  // lock.
  ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
  for (const auto* tier : {"answers", "profile", "relations", "embeddings"}) {
    const auto run = veskd({tier, "--on"});
    EXPECT_EQ(run.status, 1) << tier;
    EXPECT_NE(run.err.find(vesk_daemon::kDaemonBusy), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << tier;
  }
  for (const auto* key : {"relations.enabled", "profile.enabled", "answer.enabled", "embeddings.enabled"}) {
    EXPECT_EQ(config(key), std::nullopt) << key;
  }
}

}  // namespace
