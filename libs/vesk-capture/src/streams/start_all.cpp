// Starting a stream for every display the X server still has.

#include <algorithm>
#include <string>

#include "vesk_base/log.h"
#include "vesk_capture/stream.h"
#include "vesk_capture/windows_list.h"
#include "vesk_platform/x11_connection.h"
#include "vesk_platform/x11_monitors.h"
#include "vesk_platform/x11_window_list.h"

namespace vesk_capture::stream::imp {

std::expected<std::vector<Stream>, StreamError> start_all(const std::vector<displays::Display>& displays,
                                                          FrameSender sender, const exclusion::BundleTest& excluded,
                                                          const CaptureSource& source) {
  // Like the sender, the test is only needed while starting: each stream keeps its own sender.
  FrameSender own_sender = std::move(sender);
  auto connection = vesk_platform::x11::Connection::open(source.x_display);
  if (!connection) return std::unexpected(StreamError::start("cannot open the X display"));
  auto monitors = vesk_platform::x11::list_monitors(*connection);
  if (!monitors) return std::unexpected(StreamError::start("cannot read the X display's monitors"));
  auto window_source = vesk_platform::x11::x11_window_source(source.x_display);
  const windowlist::WindowSnapshot windows = windowlist::snapshot(*window_source);

  std::vector<Stream> streams;
  for (const displays::Display& display : displays) {
    const bool present = std::any_of(monitors->begin(), monitors->end(),
                                     [&](const vesk_platform::x11::Monitor& m) { return m.id == display.id; });
    if (!present) continue;

    std::vector<std::uint32_t> left_out;
    for (const windows::WindowInfo& w : windows.windows) {
      const std::optional<std::string_view> bundle_id =
          w.bundle_id ? std::optional<std::string_view>(*w.bundle_id) : std::nullopt;
      if (excluded && excluded(bundle_id)) left_out.push_back(w.number);
    }
    const std::size_t count = left_out.size();
    auto stream = Stream::start(display, std::move(left_out), own_sender, source);
    if (!stream) {
      for (Stream& started : streams) std::move(started).stop();
      return std::unexpected(stream.error());
    }
    vesk_base::log::info("capture started",
                         {{"display", std::to_string(display.id)}, {"excluded", std::to_string(count)}});
    streams.push_back(std::move(*stream));
  }
  return streams;
}

}  // namespace vesk_capture::stream::imp
