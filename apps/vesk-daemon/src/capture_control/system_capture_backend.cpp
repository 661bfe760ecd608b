// The capture backend of the real screen: the capture services' displays and streams.
#include <utility>

#include "vesk_capture/stream.h"
#include "vesk_daemon/capture_control/capture_backend.h"
#include "vesk_daemon/screen_permission.h"

namespace vesk_daemon {

namespace {

namespace stream = vesk_capture::stream::imp;

class SystemStream final : public LiveStream {
 public:
  explicit SystemStream(stream::Stream s) : stream_(std::move(s)) {}
  std::uint32_t display_id() const override { return stream_->display_id(); }
  bool refresh_exclusions(const vesk_capture::windowlist::WindowSnapshot& snapshot,
                          const vesk_capture::exclusion::WindowTest& excluded) override {
    return stream_->refresh_exclusions(snapshot, excluded);
  }
  std::int64_t last_filter_update_ns() const override { return stream_->last_filter_update_ns(); }
  std::uint64_t take_dropped() override { return stream_->dropped_counter()->exchange(0); }
  void stop() override {
    if (stream_) std::move(*stream_).stop();
    stream_.reset();
  }

 private:
  std::optional<stream::Stream> stream_;
};

class SystemBackend final : public CaptureBackend {
 public:
  bool permitted() override { return screen_recording_permitted(); }
  std::expected<std::vector<vesk_capture::displays::Display>, std::string> displays() override {
    auto found = vesk_capture::displays::enumerate();
    if (!found) return std::unexpected(found.error().text());
    return std::move(*found);
  }
  std::expected<std::vector<std::unique_ptr<LiveStream>>, std::string> start_all(
      const std::vector<vesk_capture::displays::Display>& displays, vesk_capture::stream::FrameSender sender,
      const vesk_capture::exclusion::BundleTest& excluded) override {
    auto started = stream::start_all(displays, std::move(sender), excluded);
    if (!started) return std::unexpected(started.error().text());
    std::vector<std::unique_ptr<LiveStream>> streams;
    for (auto& s : *started) streams.push_back(std::make_unique<SystemStream>(std::move(s)));
    return streams;
  }
};

}  // namespace

std::unique_ptr<CaptureBackend> CaptureBackend::system() { return std::make_unique<SystemBackend>(); }

}  // namespace vesk_daemon
