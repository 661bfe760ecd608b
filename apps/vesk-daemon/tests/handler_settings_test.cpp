// Settings, switches and onboarding written through the daemon, over the socket with a trusted
// client: each reply, what it stored, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "handler_fixture.h"
#include "writes_seed.h"

namespace vesk_daemon::testing {
namespace {

using Stored = std::vector<std::pair<std::string, std::optional<std::string>>>;

class SettingsWritesTest : public HandlerTest {
 protected:
  std::optional<std::string> stored(const std::string& key) {
    auto store = reader();
    auto value = store.config_get(key);
    EXPECT_TRUE(value) << value.error().message();
    return value ? *value : std::nullopt;
  }
  void expect_stored(const Stored& values) {
    for (const auto& [key, value] : values) EXPECT_EQ(stored(key), value) << key;
  }
  std::optional<std::string> credential(std::string_view service) {
    auto store = reader();
    auto secret = store.stored_provider_credential(service);
    EXPECT_TRUE(secret);
    return secret ? *secret : std::nullopt;
  }
};

struct SettingCase {
  const char* name;
  Request request;
  Response reply;
  Stored stored;
};

TEST_F(SettingsWritesTest, EachSwitchAnswersItsStateAndStoresItsValue) {
  const std::vector<SettingCase> cases = {
      {"pause without end", Request::SetCapture{true, std::nullopt}, Response::ok("stopped"),
       {{"capture.paused", "indefinite"}}},
      {"pause with end", Request::SetCapture{true, 1'765'000'900'000}, Response::ok("stopped"),
       {{"capture.paused", "1765000900000"}}},
      {"resume ignores the end", Request::SetCapture{false, 42}, Response::ok("stopped"), {{"capture.paused", "off"}}},
      {"context off without end", Request::SetInjection{false, std::nullopt}, Response::ok("off"),
       {{"injection.enabled", "false"}, {"injection.paused_until_ms", ""}}},
      {"context on with end", Request::SetInjection{true, 5000}, Response::ok("on"),
       {{"injection.enabled", "true"}, {"injection.paused_until_ms", "5000"}}},
      {"tier answers off", Request::SetTier{"answers", false}, Response::ok("off"), {{"answer.enabled", "false"}}},
      {"tier relations on", Request::SetTier{"relations", true}, Response::ok("on"), {{"relations.enabled", "true"}}},
      {"tier named in the singular", Request::SetTier{"answer", true}, Response::error("no such tier: answer"),
       {{"answer.enabled", "false"}}},
      {"tier name with a capital", Request::SetTier{"Profile", false}, Response::error("no such tier: Profile"),
       {{"profile.enabled", std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send(c.request), c.reply);
    expect_stored(c.stored);
  }
}

struct CredentialCase {
  const char* service;
  std::string secret;
  Response reply;
  const char* stored_under;  // nullptr: nothing stored
  const char* stored;
};

TEST_F(SettingsWritesTest, CredentialsAreStoredTrimmedUnderTheirServiceOrRefused) {
  const std::string device = "vk." + std::string(64, 'a');
  const std::vector<CredentialCase> cases = {
      {"relate", "   ", Response::error("the credential is empty"), nullptr, nullptr},
      // The form of a device credential is judged before emptiness.
      {"vesk", "   ", Response::error("unknown credential service"), nullptr, nullptr},
      {"vesk", "sk-not-a-device-credential", Response::error("unknown credential service"), nullptr, nullptr},
      {"answer", "sk-1", Response::error("Answers are provided by Vesk. Provider keys are not accepted."), nullptr,
       nullptr},
      {"Relate", "sk-1", Response::error("unknown credential service"), nullptr, nullptr},
      {"relate", "  sk-relate  ", Response::ok("saved"), "vesk.relate.provider", "sk-relate"},
      {"embed", "\tsk-embed\n", Response::ok("saved"), "vesk.embed.provider", "sk-embed"},
      {"vesk", " " + device + " ", Response::ok("saved"), "vesk.service.access", device.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.service) + " [" + c.secret + "]");
    EXPECT_EQ(send(Request::SetProviderCredential{c.service, c.secret}), c.reply);
    if (c.stored_under) {
      EXPECT_EQ(credential(c.stored_under), c.stored);
    }
  }
  for (const char* service : {"vesk.answer.provider", "answer"}) EXPECT_EQ(credential(service), std::nullopt);
}

struct PolicyCase {
  std::uint8_t daily_limit;
  std::uint16_t retry_minutes;
  std::optional<std::uint8_t> quiet_start;
  std::optional<std::uint8_t> quiet_end;
  bool accepted;
};

TEST_F(SettingsWritesTest, DeliveryPolicyRangesAreCheckedBeforeAnythingIsWritten) {
  const std::vector<PolicyCase> cases = {
      {20, 5, std::nullopt, std::nullopt, true},   {20, 1440, 22, 7, true},
      {21, 60, std::nullopt, std::nullopt, false}, {2, 4, std::nullopt, std::nullopt, false},
      {2, 1441, std::nullopt, std::nullopt, false}, {2, 60, 22, std::nullopt, false},
      {2, 60, std::nullopt, 7, false},              {2, 60, 24, 7, false},
      {2, 60, 22, 24, false},                       {0, 60, 9, 9, true},
      {3, 30, std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.daily_limit) << " " << c.retry_minutes << " "
                                      << (c.quiet_start ? int(*c.quiet_start) : -1) << " "
                                      << (c.quiet_end ? int(*c.quiet_end) : -1));
    const auto before = stored("delivery.human.daily_limit");
    const auto reply = send(Request::SetDeliveryPolicy{false, c.daily_limit, c.retry_minutes, true, c.quiet_start,
                                                       c.quiet_end});
    if (!c.accepted) {
      EXPECT_EQ(reply, Response::error("invalid delivery policy"));
      EXPECT_EQ(stored("delivery.human.daily_limit"), before);
      continue;
    }
    EXPECT_EQ(reply, Response::ok("delivery policy updated"));
    auto hour = [](std::optional<std::uint8_t> h) { return h ? std::to_string(*h) : std::string(); };
    expect_stored({{"delivery.human.enabled", "false"},
                   {"delivery.human.daily_limit", std::to_string(c.daily_limit)},
                   {"delivery.hold.retry_minutes", std::to_string(c.retry_minutes)},
                   {"delivery.human.reopened", "true"},
                   {"delivery.human.quiet_start_hour", hour(c.quiet_start)},
                   {"delivery.human.quiet_end_hour", hour(c.quiet_end)}});
  }
}

TEST_F(SettingsWritesTest, AFailedPolicyWriteLeavesTheOldPolicyWhole) {
  ASSERT_EQ(send(Request::SetDeliveryPolicy{true, 2, 60, true, 22, 7}), Response::ok("delivery policy updated"));
  // The fourth of the six keys can no longer be written.
  on_loop([](Daemon& d) {
    WriteSeed seed(d.store);
    for (const char* event : {"INSERT", "UPDATE"}) {
      ASSERT_TRUE(seed.sql().exec(std::string("CREATE TRIGGER refuse_") + event + " BEFORE " + event +
                                  " ON config WHEN NEW.key = 'delivery.human.reopened' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
  });
  const auto reply = send(Request::SetDeliveryPolicy{false, 9, 120, false, std::nullopt, std::nullopt});
  EXPECT_TRUE(error_text(reply).starts_with("could not write delivery policy: ")) << reply.debug();
  expect_stored({{"delivery.human.enabled", "true"},
                 {"delivery.human.daily_limit", "2"},
                 {"delivery.hold.retry_minutes", "60"},
                 {"delivery.human.reopened", "true"},
                 {"delivery.human.quiet_start_hour", "22"},
                 {"delivery.human.quiet_end_hour", "7"}});
}

TEST_F(SettingsWritesTest, OnboardingStoresItsTimeAndEveryTierEvenWhenAllAreOff) {
  EXPECT_EQ(send(Request::CompleteOnboarding{false, false, false, false}), Response::ok("not capturing yet"));
  expect_stored({{"onboarding.completed_at_ms", std::to_string(clock_.wall_ms())},
                 {"answer.enabled", "false"},
                 {"embeddings.enabled", "false"},
                 {"relations.enabled", "false"},
                 {"profile.enabled", "false"}});
  EXPECT_EQ(send(Request::CompleteOnboarding{true, false, true, false}), Response::ok("not capturing yet"));
  expect_stored({{"answer.enabled", "true"}, {"embeddings.enabled", "false"}, {"relations.enabled", "true"},
                 {"profile.enabled", "false"}});
}

TEST_F(SettingsWritesTest, PauseAndOnboardingReachTheCaptureStateMachine) {
  using vesk_capture::lifecycle::Inhibitor;
  auto held_by = [this](Inhibitor inhibitor) {
    return on_loop([inhibitor](Daemon& d) { return d.lifecycle.is_set(inhibitor); });
  };
  ASSERT_EQ(send(Request::SetCapture{true, std::nullopt}), Response::ok("stopped"));
  EXPECT_TRUE(held_by(Inhibitor::PausedByUser));
  ASSERT_EQ(send(Request::SetCapture{false, std::nullopt}), Response::ok("stopped"));
  EXPECT_FALSE(held_by(Inhibitor::PausedByUser));

  on_loop([](Daemon& d) { d.feed(vesk_capture::lifecycle::Event::Kind::SetupRequired); });
  ASSERT_TRUE(held_by(Inhibitor::WaitingForSetup));
  ASSERT_EQ(send(Request::CompleteOnboarding{false, true, true, true}), Response::ok("not capturing yet"));
  EXPECT_FALSE(held_by(Inhibitor::WaitingForSetup));
}

}  // namespace
}  // namespace vesk_daemon::testing
