// The fake daemon's answerer and its serving thread.
#include "vesk_testing/fake_daemon.h"

#include <mutex>
#include <stdexcept>

#include "vesk_server/answerer.h"
#include "vesk_proto/socket_path.h"

namespace vesk_testing {

namespace proto = vesk_server::proto;

// Held through a shared_ptr by both FakeDaemon and the answerer on the serving thread, so it lives
// until the last of them lets go. The script is read without the mutex and is set only in the
// constructor.
struct FakeDaemon::State {
  Script script;
  // Guards requests, watchers and greeting.
  mutable std::mutex mutex;
  std::vector<std::string> requests;
  std::vector<vesk_server::ReplySender> watchers;
  std::optional<proto::Response> greeting;
};

namespace {

class ScriptedAnswerer final : public vesk_server::Answerer {
 public:
  explicit ScriptedAnswerer(std::shared_ptr<FakeDaemon::State> state) : state_(std::move(state)) {}

  // The request is recorded under the lock and the script is called after it is released. A script
  // that calls requests(), publish() or set_watch_greeting() then does not block on the
  // non-recursive mutex.
  proto::Response handle(proto::Request request) override {
    {
      std::lock_guard lock(state_->mutex);
      state_->requests.push_back(request.serialize());
    }
    return state_->script(request);
  }
  // The sender is registered and the greeting read under one lock. A concurrent set_watch_greeting
  // is therefore seen wholly before or wholly after this stream joins.
  std::optional<proto::Response> watch(vesk_server::ReplySender sender) override {
    std::lock_guard lock(state_->mutex);
    state_->watchers.push_back(std::move(sender));
    return state_->greeting;
  }

 private:
  std::shared_ptr<FakeDaemon::State> state_;
};

class TrustEveryone final : public vesk_platform::peer::CodeCheck {
 public:
  // The pid argument is ignored: every peer is trusted.
  std::expected<bool, vesk_base::IoError> is_trusted_code(int) const override { return true; }
};

}  // namespace

// The socket path is resolved and bound before path_ is set, and either failure throws with the
// error's message. The stop handle is taken before the server is moved into the thread, since the
// server is gone from this scope afterwards.
FakeDaemon::FakeDaemon(Script script) : state_(std::make_shared<State>()) {
  state_->script = std::move(script);
  auto path = vesk_server::default_socket_path();
  if (!path) throw std::runtime_error(path.error().message);
  auto server = vesk_server::Server::bind(*path);
  if (!server) throw std::runtime_error(server.error().message);
  path_ = *path;
  server->with_code_check(std::make_shared<TrustEveryone>());
  stop_ = std::make_unique<vesk_server::StopHandle>(server->stop_handle());
  thread_ = std::thread([s = std::move(*server), a = std::make_shared<ScriptedAnswerer>(state_)]() mutable {
    std::move(s).serve(a);
  });
}

// stop_ is set whenever construction succeeded, because the constructor throws otherwise. Stopping
// first lets serve return so the join can finish.
FakeDaemon::~FakeDaemon() {
  stop_->stop();
  thread_.join();
}

std::vector<std::string> FakeDaemon::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

void FakeDaemon::set_watch_greeting(std::optional<proto::Response> greeting) {
  std::lock_guard lock(state_->mutex);
  state_->greeting = std::move(greeting);
}

// Each watcher whose send reports failure is dropped, and the survivors are counted. Three streams
// with one closed gives 2. Sends run while the lock is held.
std::size_t FakeDaemon::publish(const proto::Response& event) {
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->watchers, [&](const vesk_server::ReplySender& s) { return !s.send(event); });
  return state_->watchers.size();
}

}  // namespace vesk_testing
