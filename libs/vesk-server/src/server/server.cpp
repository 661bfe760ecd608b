#include "vesk_server/server.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

#include "server/stop_signal.h"

namespace vesk_server {

void StopHandle::stop() const {
  if (signal_ && signal_->event) ::eventfd_write(signal_->event.get(), 1);
}

Server::Server(std::filesystem::path path, int listener)
    : path_(std::move(path)),
      listener_(listener),
      check_(vesk_platform::peer::own_installed_programs()),
      stop_(std::make_shared<StopHandle::Signal>()) {}

Server::Server(Server&& other) noexcept
    : path_(std::move(other.path_)),
      listener_(std::exchange(other.listener_, -1)),
      check_(std::move(other.check_)),
      limits_(other.limits_),
      stop_(std::move(other.stop_)) {}

Server& Server::operator=(Server&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    listener_ = std::exchange(other.listener_, -1);
    check_ = std::move(other.check_);
    limits_ = other.limits_;
    stop_ = std::move(other.stop_);
  }
  return *this;
}

Server::~Server() { release(); }

void Server::release() {
  if (listener_ < 0) return;
  ::unlink(path_.c_str());  // failure ignored: the next bind removes a stale socket anyway
  ::close(std::exchange(listener_, -1));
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
