// Turns the platform's sleep notices into lifecycle events.

#include <utility>

#include "vesk_base/log.h"
#include "vesk_capture/lifecycle_events.h"

namespace vesk_capture::events {

std::unique_ptr<vesk_platform::sleep_watch::Watcher> spawn_sleep_watcher(EventSender sender,
                                                                         vesk_platform::sleep_watch::Options options) {
  using vesk_platform::sleep_watch::Signal;
  auto handler = [sender = std::move(sender)](Signal signal) {
    // A receiver that is gone is no reason to stop watching.
    (void)sender(signal == Signal::sleeping ? lifecycle::Event(lifecycle::Event::Kind::SystemSlept)
                                            : lifecycle::Event(lifecycle::Event::Kind::SystemWoke));
  };
  auto watcher = vesk_platform::sleep_watch::start(std::move(handler), std::move(options));
  if (!watcher) {
    vesk_base::log::warn("sleep watcher not started", {{"error", watcher.error().message}});
    return nullptr;
  }
  return std::move(*watcher);
}

std::unique_ptr<vesk_platform::sleep_watch::Watcher> spawn_sleep_watcher(
    vesk_base::channel::Sender<lifecycle::Event> sender, vesk_platform::sleep_watch::Options options) {
  return spawn_sleep_watcher(EventSender([sender = std::move(sender)](lifecycle::Event event) mutable {
                               return sender.send(event).has_value();
                             }),
                             std::move(options));
}

}  // namespace vesk_capture::events
