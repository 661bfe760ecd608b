// The accept loop: one thread per connection, up to the limit.

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "server/connection.h"
#include "server/stop_signal.h"
#include "vesk_server/server.h"

namespace vesk_server {
namespace {

// Out of descriptors or memory: accepting again at once would only spin until something is freed.
bool short_of_resources(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM || err == ENOBUFS; }

constexpr auto kResourcePause = std::chrono::milliseconds(100);

}  // namespace

void Server::serve(std::shared_ptr<Answerer> answerer) && {
  Server server(std::move(*this));
  auto context = std::make_shared<detail::ServingContext>();
  context->answerer = std::move(answerer);
  context->check = server.check_;
  context->limits = server.limits_;

  pollfd waiting[2] = {{server.listener_.get(), POLLIN, 0}, {server.stop_->event.get(), POLLIN, 0}};
  for (;;) {
    if (::poll(waiting, 2, -1) < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(kResourcePause);
      continue;
    }
    if (waiting[1].revents != 0) return;
    if (waiting[0].revents == 0) continue;

    vesk_base::UniqueFd socket(::accept4(server.listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!socket) {
      if (short_of_resources(errno)) std::this_thread::sleep_for(kResourcePause);
      continue;
    }
    if (context->live.load() >= context->limits.max_connections) {
      detail::turn_away(std::move(socket));
      continue;
    }
    detail::start_connection(context, std::move(socket));
  }
}

}  // namespace vesk_server
