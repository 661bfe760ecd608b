// The server object: its fields, moving it, and removing its socket file when it goes.

#include "vesk_server/server.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

#include "server/stop_signal.h"

namespace vesk_server {

void StopHandle::stop() const {
  if (signal_ && signal_->event) ::eventfd_write(signal_->event.get(), 1);
}

Server::Server(std::filesystem::path path, vesk_base::UniqueFd listener)
    : path_(std::move(path)),
      listener_(std::move(listener)),
      check_(vesk_platform::peer::own_installed_programs()),
      stop_(std::make_shared<StopHandle::Signal>()) {}

Server& Server::operator=(Server&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    listener_ = std::move(other.listener_);
    check_ = std::move(other.check_);
    limits_ = other.limits_;
    stop_ = std::move(other.stop_);
  }
  return *this;
}

Server::~Server() { release(); }

// The file goes first, so that no client connects to a socket that is about to close.
void Server::release() {
  if (!listener_) return;
  ::unlink(path_.c_str());  // failure ignored: the next bind removes a stale socket anyway
  listener_.reset();
}

Server& Server::with_code_check(std::shared_ptr<const vesk_platform::peer::CodeCheck> check) {
  check_ = check ? std::move(check) : vesk_platform::peer::own_installed_programs();
  return *this;
}

Server& Server::with_limits(ServerLimits limits) {
  limits_ = limits;
  return *this;
}

}  // namespace vesk_server
