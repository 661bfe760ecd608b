// The panic line, from real crashes of a real process: where, never what.
#include <csignal>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "vesk_daemon/panic.h"

namespace vesk_daemon {
namespace {

constexpr const char* kSecret = "SCREEN-TEXT-4711";

[[noreturn]] __attribute__((noinline)) void throw_secret() { throw std::runtime_error(kSecret); }

class Panic : public ::testing::Test {
 protected:
  // Each crash runs in a freshly started copy of this test program.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The whole of standard error must be this one line.
std::string only_line(const std::string& location_pattern) {
  return "^\\[veskd\\] panicked at " + location_pattern +
         " \\(message withheld: it may carry screen content\\)\n$";
}

TEST_F(Panic, AnUncaughtExceptionNamesItsTypeAndWithholdsItsMessage) {
  EXPECT_EXIT(
      {
        install_panic_hook();
        // Out of a noexcept frame, so that nothing on the way (the test framework included) catches it.
        [&]() noexcept { throw_secret(); }();
      },
      ::testing::KilledBySignal(SIGABRT), only_line("an uncaught exception of type std::runtime_error"));
}

TEST_F(Panic, AnExceptionOnAnotherThreadEndsTheProcessTheSameWay) {
  EXPECT_EXIT(
      {
        install_panic_hook();
        std::thread([] { throw std::logic_error(kSecret); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), only_line("an uncaught exception of type std::logic_error"));
}

TEST_F(Panic, AFaultNamesTheSignalAndTheAddress) {
  EXPECT_EXIT(
      {
        install_panic_hook();
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
      },
      ::testing::KilledBySignal(SIGSEGV), only_line("signal SIGSEGV, address 0x0, instruction 0x[0-9a-f]+"));
}

TEST_F(Panic, EachFatalSignalIsReportedOnceAndStillEndsTheProcess) {
  for (int sig : {SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    const std::string name = sig == SIGABRT ? "SIGABRT" : sig == SIGBUS ? "SIGBUS" : sig == SIGFPE ? "SIGFPE" : "SIGILL";
    EXPECT_EXIT(
        {
          install_panic_hook();
          std::raise(sig);
        },
        ::testing::KilledBySignal(sig), only_line("signal " + name + "[^\n]*"))
        << name;
  }
}

TEST(PanicLine, ALongLocationIsCutSoTheLineStillEnds) {
  char out[96];
  const std::string location(500, 'x');
  const std::size_t n = format_panic_line(location, out, sizeof out);
  const std::string line(out, n);
  EXPECT_EQ(n, sizeof out);
  EXPECT_TRUE(line.starts_with("[veskd] panicked at xxx"));
  EXPECT_TRUE(line.ends_with(" (message withheld: it may carry screen content)\n"));
  EXPECT_EQ(std::string(out, format_panic_line("src/a.cpp:12:5", out, sizeof out)),
            "[veskd] panicked at src/a.cpp:12:5 (message withheld: it may carry screen content)\n");
}

}  // namespace
}  // namespace vesk_daemon
