// The watch stream: the capture state now, then every change the main loop pushes.
#include "socket/socket_answerer.h"
#include "vesk_daemon/screen_permission.h"
#include "vesk_proto/replies_status.h"

namespace vesk_daemon::socket {

std::optional<Response> SocketAnswerer::watch(vesk_server::ReplySender sender) {
  Response::Capture first;
  first.capturing = shared->capture.capturing.load(std::memory_order_relaxed);
  first.displays = shared->capture.live_displays.load(std::memory_order_relaxed);
  first.reason = std::string(vesk_server::proto::kCaptureSubscribed);
  first.permitted = screen_recording_permitted();
  // A poisoned list drops the sender: the connection gets this one reply and its stream ends.
  if (auto watchers = shared->watchers.lock()) (*watchers)->push_back(std::move(sender));
  return Response(std::move(first));
}

}  // namespace vesk_daemon::socket
