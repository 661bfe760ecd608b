// The control socket's request handler: every request it does not serve yet is answered with an
// error naming it, so a client learns at once what this daemon cannot do.
#include <fmt/format.h>

#include <mutex>

#include "vesk_daemon/socket_answerer.h"

namespace vesk_daemon::socket {
namespace {

class SocketAnswerer final : public vesk_server::Answerer {
 public:
  explicit SocketAnswerer(SocketAnswererParts parts)
      : serving_(std::move(parts.serving)), writes_(std::move(parts.writes)), shared_(std::move(parts.shared)) {}

  vesk_server::proto::Response handle(vesk_server::proto::Request request) override {
    return not_served(request.wire_name());
  }

  std::optional<vesk_server::proto::Response> watch(vesk_server::ReplySender) override {
    // The sender goes with this call, so the stream ends after this one reply.
    return not_served("watch");
  }

 private:
  static vesk_server::proto::Response not_served(std::string_view op) {
    return vesk_server::proto::Response::error(fmt::format("{} is not served by this daemon yet", op));
  }

  // The serving connection: one connection thread at a time.
  vesk_base::Guarded<vesk_store::StoreReader> serving_;
  // The write queue's sending end, shared by the connection threads.
  vesk_base::Guarded<WriteSender> writes_;
  std::shared_ptr<SharedState> shared_;
};

}  // namespace

std::shared_ptr<vesk_server::Answerer> make_socket_answerer(SocketAnswererParts parts) {
  return std::make_shared<SocketAnswerer>(std::move(parts));
}

}  // namespace vesk_daemon::socket
