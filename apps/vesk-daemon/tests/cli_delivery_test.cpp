// The agent-context and delivery commands as the user runs them, in a temporary HOME.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli_home_fixture.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_engine_store/package.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"
#include "vesk_testing/fake_daemon.h"
#include "vesk_testing/temp_home.h"

namespace {

using vesk_server::proto::Request;
using vesk_server::proto::Response;
using vesk_daemon_test::veskd;
using vesk_daemon_test::wall_now_ms;

// Printed only by the forms that read the switch, not after a change.
const std::string kStatusTail =
    "\n(a session with no injection is not proof of \"off\": an unreachable daemon looks the same. The menu bar is "
    "the authority.)\n";
// Printed when injection is turned off, with or without a daemon.
const std::string kOffLine =
    "injection: off\nThe MCP pull surface stays registered and answerable. What is lost is the line telling the "
    "agent that search_memory exists, which rides on the injection.\n";

class DeliveryCommandsTest : public vesk_daemon_test::CliHomeTest {
 protected:
  // Opens the engine store with the key named "vesk.store.engine", which is created when absent.
  // On failure the EXPECTs record why and nullopt is returned.
  std::optional<vesk_engine_store::EngineStore> engine() {
    auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.engine");
    EXPECT_TRUE(key);
    auto opened = vesk_engine_store::EngineStore::open_default(*key);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    if (!opened) return std::nullopt;
    return std::move(*opened);
  }
};

TEST_F(DeliveryCommandsTest, InjectReadsTheStoredSwitchAndChangesItWithoutADaemon) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::optional<std::string> stored;
  };
  // The cases run in order in one HOME, so each sees what the one before stored. An unset switch
  // reads as on, and `--on --status` only reports. `--of` is rejected with exit 1 and nothing
  // stored. With both `--on` and `--off`, off is stored as "false". A plain `--on` then stores
  // "true" and prints no tail.
  const std::vector<Case> cases = {
      {{"inject"}, 0, "injection: on" + kStatusTail, std::nullopt},
      {{"inject", "--on", "--status"}, 0, "injection: on" + kStatusTail, std::nullopt},
      {{"inject", "--of"}, 1, "", std::nullopt},
      {{"inject", "--on", "--off"}, 0, kOffLine, "false"},
      {{"inject", "--status"}, 0, "injection: off" + kStatusTail, "false"},
      {{"inject", "--on"}, 0, "injection: on\n", "true"},
  };
  for (const auto& c : cases) {
    const auto run = veskd(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << run.err;
    EXPECT_EQ(run.out, c.out) << c.args.back();
    if (c.status == 1) {
      EXPECT_NE(run.err.find("usage: veskd inject [--on | --off | --status]"), std::string::npos);
    }
    EXPECT_EQ(store()->config_get("injection.enabled").value(), c.stored) << c.args.back();
  }
  // A stored "False" is not read as off, so the switch still reports on.
  ASSERT_TRUE(store()->config_set("injection.enabled", "False", wall_now_ms()));
  EXPECT_EQ(veskd({"inject"}).out, "injection: on" + kStatusTail);
}

TEST_F(DeliveryCommandsTest, InjectGoesThroughARunningDaemon) {
  {
    vesk_testing::FakeDaemon daemon([](const Request&) { return Response::ok("whatever"); });
    // With a daemon answering on the socket, the change goes to the daemon as a request, not
    // straight into the store.
    const auto run = veskd({"inject", "--off"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kOffLine);
    ASSERT_EQ(daemon.requests().size(), 1u);
    // Exactly one request is sent: SetInjection with false and no second value.
    EXPECT_EQ(Request::deserialize(daemon.requests()[0]).value(), Request(Request::SetInjection{false, std::nullopt}));
  }
  {
    vesk_testing::FakeDaemon daemon([](const Request&) { return Response::error("the write channel is poisoned"); });
    const auto run = veskd({"inject", "--on"});
    // A daemon error fails the command with exit 1 and passes its message to stderr.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the write channel is poisoned"), std::string::npos) << run.err;
  }
  // Neither daemon run wrote the switch itself, so it is still unset.
  EXPECT_EQ(store()->config_get("injection.enabled").value(), std::nullopt);
}

TEST_F(DeliveryCommandsTest, ContextPackagePrintsEverythingStoredAboutOnePackage) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"context-package"}, {"context-package", "  "}}) {
    const auto run = veskd(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("usage: veskd context-package <package-id>"), std::string::npos) << run.err;
  }
  vesk_engine_store::PackageManifest manifest;
  manifest.package_id = "pkg-1";
  manifest.scope_key_hash = "scope-x";
  manifest.compiler_version = "compiler-7";
  manifest.policy_version = "delivery-v1+base";
  manifest.created_at_ms = 1000;
  manifest.token_cost = 321;
  manifest.node_ids = {4, 9};
  manifest.omissions = {{"budget", 2}};
  // The fields are in the order the report prints them: item_kind, open_id, score_millis, rank,
  // tier, section, truncated.
  manifest.features = {{"node", 4, 900, 1, 0, 2, false}};
  const std::int64_t transitions[] = {77};
  ASSERT_TRUE(engine()->record_package_delivery_with_transitions(manifest, {false, 0, 1005}, transitions));

  // The id is not trimmed: " pkg-1", with its leading space, is looked up as given and not found.
  const auto missing = veskd({"context-package", " pkg-1"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no such delivered context package"), std::string::npos);

  const auto run = veskd({"context-package", "pkg-1"});
  EXPECT_EQ(run.status, 0) << run.err;
  // No scope row exists for "scope-x", so the scope is unavailable. With no expiry stored it reads
  // "never", and every empty list prints as [].
  EXPECT_EQ(run.out,
            "package              pkg-1\n"
            "scope hash           scope-x\n"
            "scope                unavailable (forgotten or not yet reconciled)\n"
            "compiler / policy    compiler-7 / delivery-v1+base\n"
            "created / expires    1000 / never\n"
            "token cost           321\n"
            "nodes                [4, 9]\n"
            "states               []\n"
            "frames               []\n"
            "session messages     []\n"
            "sightings            []\n"
            "contradictions       []\n"
            "transitions          [77]\n"
            "omissions            [(\"budget\", 2)]\n"
            "deliveries           [(\"agent\", 0, 1005)]\n"
            "features             [ItemFeature { item_kind: \"node\", open_id: 4, score_millis: 900, rank: 1, tier: 0, "
            "section: 2, truncated: false }]\n"
            "receipts             [(1, 0, 1005)]\n"
            "outcomes             []\n");
}

TEST_F(DeliveryCommandsTest, PolicyStatusShowsTheVersionAndTheLearnedSwitches) {
  // The extra argument is ignored. With no learned parameter, the report says every class may
  // interrupt.
  EXPECT_EQ(veskd({"policy-status", "extra"}).out,
            "policy version       delivery-v1+base\nparameters           none — every class may interrupt\n");
  // After a parameter of 0 is set at time 5000 from "proposal", the class is listed as hold. Only
  // the start of the version line is checked, because its tail may change once parameters exist.
  ASSERT_TRUE(engine()->set_policy("human.reopened.commitment", 0, "proposal", 5000));
  const auto run = veskd({"policy-status"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("policy version       delivery-v1+")) << run.out;
  EXPECT_NE(run.out.find("\n  human.reopened.commitment          hold (set 5000, proposal)\n"), std::string::npos)
      << run.out;
}

}  // namespace
