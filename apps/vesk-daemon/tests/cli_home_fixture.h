// A temporary HOME whose main database exists, as after the daemon's first start, for the tests
// that run the daemon's commands as the user does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "run_program.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"
#include "vesk_testing/temp_home.h"

namespace vesk_daemon_test {

inline std::int64_t wall_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The daemon program with these arguments after its name; `input`, when given, is its whole input.
inline ProgramRun veskd(std::vector<std::string> args, const std::optional<std::string>& input = {}) {
  args.insert(args.begin(), VESK_DAEMON_BINARY);
  return run_program(args, input);
}

class CliHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user");
    ASSERT_TRUE(key) << key.error().message();
    key_.emplace(std::move(*key));
    ASSERT_TRUE(store());
  }

  // The writer, opened afresh: the command under test runs between two of these.
  std::optional<vesk_store::Store> store() {
    auto opened = vesk_store::Store::open_default(*key_, wall_now_ms());
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    if (!opened) return std::nullopt;
    return std::move(*opened);
  }

  vesk_testing::TempHome home_;
  std::optional<vesk_store::key::SqlKey> key_;
};

}  // namespace vesk_daemon_test
