// Refusal warnings: a few per connection and window, then one count of those held back.

#include <algorithm>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "vesk_base/log.h"
#include "vesk_server/warning_gate.h"

namespace vesk_test {
namespace {

using namespace std::chrono_literals;
using vesk_server::WarningGate;

// The gate allows 2 warnings per 10 s window. The window opens with the first warning written, and
// the count of those held back is reported with the first warning of the next window.
TEST(WarningGate, AFewPerWindowThenTheCountOfTheRestWhenTheNextWindowOpens) {
  struct Step {
    std::chrono::seconds at;
    bool write;
    std::size_t suppressed;  // reported with this warning
  };
  // Trace: the warnings at 0 s and 1 s are written, and those at 2 s and 9 s are held back. At 10
  // s a new window opens, so that warning is written and carries 2. The one at 11 s is written and
  // the one at 12 s is held. At 100 s a new window opens and its warning carries 1.
  const Step steps[] = {
      {0s, true, 0},  {1s, true, 0},  {2s, false, 0}, {9s, false, 0},
      // The window closes 10 s after it opened, with the first warning.
      {10s, true, 2}, {11s, true, 0}, {12s, false, 0},
      // A long quiet spell: the next warning opens a new window.
      {100s, true, 1},
  };
  WarningGate gate(2, 10s);
  // A default `time_point` serves as the start; the gate only sees the times passed to `admit`.
  const WarningGate::Clock::time_point start{};
  for (const auto& step : steps) {
    const auto verdict = gate.admit(start + step.at);
    EXPECT_EQ(verdict.write, step.write) << "at " << step.at.count() << " s";
    EXPECT_EQ(verdict.suppressed, step.suppressed) << "at " << step.at.count() << " s";
  }
  EXPECT_EQ(gate.take_suppressed(), 0u);
  // The second warning of the window opened at 100 s is written, so the one at 102 s is held.
  gate.admit(start + 101s);
  EXPECT_FALSE(gate.admit(start + 102s).write);
  EXPECT_EQ(gate.take_suppressed(), 1u) << "what is left is handed out at the end";
  EXPECT_EQ(gate.take_suppressed(), 0u) << "and only once";
}

// Counts non-overlapping occurrences anywhere in `text`, not only at the start of a line.
std::size_t count_lines(const std::string& text, std::string_view start) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(start, at)) != std::string::npos; at += start.size()) ++n;
  return n;
}

TEST(Warnings, AFloodOfRefusedWritesFromOneConnectionWritesAFewWarnings) {
  struct Case {
    FakeCheck::Answer answer;
    std::string reply;
    const char* warning;
    const char* stderr_start;
  };
  const Case cases[] = {
      {FakeCheck::Answer::untrusted,
       error_line("vesk cannot accept changes from this connection. If vesk was updated while it was running, quit it "
                  "and open it again."),
       "refused a write from a peer that is not vesk", "[veskd] refused a write: the peer is not signed as vesk"},
      {FakeCheck::Answer::fails, error_line("could not verify this connection"),
       "could not verify the peer, refusing the write", "[veskd] refused a write: the peer could not be verified"},
  };
  // All 200 refused writes go out in one send on one connection.
  constexpr int kFlood = 200;
  for (const auto& c : cases) {
    vesk_base::log::Capture log;
    TempHome home;
    auto check = std::make_shared<FakeCheck>();
    check->set(c.answer);
    vesk_server::ServerLimits limits;
    // Three warnings per hour put the whole flood inside one window.
    limits.warnings_per_window = 3;
    limits.warning_window = std::chrono::hours(1);
    RunningServer server(check, limits);
    auto warnings = [&](std::string_view message) {
      const auto records = log.records();
      return std::count_if(records.begin(), records.end(), [&](const auto& r) {
        return r.level == vesk_base::log::Level::warn && r.message == message;
      });
    };

    ::testing::internal::CaptureStderr();
    {
      RawClient client(server.path());
      std::string flood;
      for (int i = 0; i < kFlood; ++i) flood += R"({"op":"reset_learned_policy"})" "\n";
      client.send(flood);
      // Every refused write still gets its reply; only the warnings are limited.
      for (int i = 0; i < kFlood; ++i) ASSERT_EQ(client.line(), c.reply) << "reply " << i;
      // Another connection has its own share.
      RawClient other(server.path());
      // This second connection has its own gate, so its single refusal is logged in full.
      other.send(R"({"op":"reset_learned_policy"})" "\n");
      ASSERT_EQ(other.line(), c.reply);
    }
    // The count of what was held back comes when the flooding connection ends.
    EXPECT_TRUE(wait_until([&] {
      for (const auto& r : log.records())
        if (r.message == "suppressed repeated warnings from one connection" && r.field("suppressed") &&
            *r.field("suppressed") == std::to_string(kFlood - 3))
          return true;
      return false;
    })) << c.warning;
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Four stderr lines are expected: three from the flood and one from the other connection. The
    // suppression record starts differently and is not counted.
    EXPECT_EQ(count_lines(err, c.stderr_start), 4u) << err;
    EXPECT_EQ(warnings(c.warning), 4) << "three of the flood and one of the other connection";
    EXPECT_EQ(warnings("suppressed repeated warnings from one connection"), 1);
    // No refused write reached the answerer in either case.
    EXPECT_TRUE(server.answerer().handled().empty());
  }
}

}  // namespace
}  // namespace vesk_test
