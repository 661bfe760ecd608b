#pragma once
// One capture stream per display: a thread that grabs the display's pixels at a fixed interval,
// blacks out the windows that must not be recorded, and hands each frame to the stream output
// (which offers it to the frame channel without ever waiting).

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vesk_capture/displays.h"
#include "vesk_capture/exclusion.h"
#include "vesk_capture/frame_channel.h"
#include "vesk_capture/stream_output.h"
#include "vesk_capture/windows_list.h"

namespace vesk_capture::stream::imp {

class StreamError {
 public:
  enum class Kind { Start, AddOutput, NoDisplay };

  static StreamError start(std::string message) { return StreamError(Kind::Start, std::move(message)); }
  static StreamError add_output(std::string message) { return StreamError(Kind::AddOutput, std::move(message)); }
  static StreamError no_display() { return StreamError(Kind::NoDisplay, {}); }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  std::string text() const;   // the display text
  std::string debug() const;  // the variant's name with its message

 private:
  StreamError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

// Where streams grab from and how often.
struct CaptureSource {
  std::string x_display;  // empty: $DISPLAY
  std::chrono::nanoseconds interval = std::chrono::milliseconds(500);  // at most two frames a second
};

class Stream {
 public:
  // Starts grabbing `display` on its own thread; `excluded` are the window ids blacked out of every
  // frame until the exclusions are refreshed.
  static std::expected<Stream, StreamError> start(const displays::Display& display,
                                                  std::vector<std::uint32_t> excluded, FrameSender sender,
                                                  const CaptureSource& source = {});

  Stream(Stream&&) noexcept = default;
  Stream& operator=(Stream&&) noexcept = default;
  // A stream's thread cannot outlive its owner: dropping a stream stops it too.
  ~Stream();

  // Stops grabbing and waits for the capture thread to end; a frame being handed over finishes.
  void stop() &&;

  // Once per frame drained for this display: recomputes which windows on the display the test
  // excludes and puts a changed set in force. True when the frame must be skipped: the set changed
  // (the frame was taken under the old one), an excluded window covers at least 80% of the
  // display, or the last change could not be put in force.
  bool refresh_exclusions(const windowlist::WindowSnapshot& snapshot, const exclusion::WindowTest& excluded);

  const displays::Display& display() const { return display_; }
  std::uint32_t display_id() const { return display_.id; }
  const std::vector<std::uint32_t>& excluded() const { return excluded_; }  // ascending
  std::uint64_t dropped() const { return dropped_->load(std::memory_order_relaxed); }
  const std::shared_ptr<DroppedCounter>& dropped_counter() const { return dropped_; }
  // Monotonic-clock time of the last change of the excluded set; 0 until the first.
  std::int64_t last_filter_update_ns() const { return last_filter_update_ns_; }
  bool dropping() const { return dropping_; }

  struct Shared;

 private:
  Stream(displays::Display display, std::vector<std::uint32_t> excluded, std::shared_ptr<DroppedCounter> dropped,
         std::shared_ptr<Shared> shared, std::jthread thread);
  // Puts the set in force for every frame presented from now on; the time it took effect.
  std::expected<std::int64_t, StreamError> apply_exclusions(const std::vector<std::uint32_t>& windows);

  displays::Display display_;
  std::vector<std::uint32_t> excluded_;
  std::shared_ptr<DroppedCounter> dropped_;
  std::int64_t last_filter_update_ns_ = 0;
  bool dropping_ = false;
  std::shared_ptr<Shared> shared_;
  std::jthread thread_;  // last: joined before the rest goes
};

// Starts one stream per display that the X server still has, in the order given, each blacking
// out the windows whose application identifier the test excludes. Displays the server no longer
// has are skipped. When one stream fails to start, those already started are stopped first.
std::expected<std::vector<Stream>, StreamError> start_all(const std::vector<displays::Display>& displays,
                                                          FrameSender sender, const exclusion::BundleTest& excluded,
                                                          const CaptureSource& source = {});

// The monotonic clock in nanoseconds: frame presentation times and filter updates use it.
std::int64_t monotonic_ns();

}  // namespace vesk_capture::stream::imp
