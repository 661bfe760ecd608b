#pragma once
// Seconds since the user last pressed a key, moved the pointer or clicked, on the X display.

#include <atomic>
#include <memory>
#include <string>

namespace vesk_platform::idle {

class InputIdle {
 public:
  virtual ~InputIdle() = default;
  // Seconds since the last input event of any kind; not-a-number when it cannot be read.
  virtual double seconds_since_last_input() = 0;
};

// The XScreenSaver extension's idle time of the display named (empty: $DISPLAY). The display is
// opened on first use and again after its connection broke; a broken connection never ends the
// process. Thread-safe.
std::unique_ptr<InputIdle> xscreensaver_idle(std::string display_name = {});

// A value the test sets; thread-safe.
class FakeInputIdle final : public InputIdle {
 public:
  explicit FakeInputIdle(double seconds = 0.0) : seconds_(seconds) {}
  double seconds_since_last_input() override { return seconds_.load(); }
  void set(double seconds) { seconds_.store(seconds); }

 private:
  std::atomic<double> seconds_;
};

}  // namespace vesk_platform::idle
