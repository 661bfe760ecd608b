#pragma once
// What the socket tests share beyond vesk_testing: a fake answerer and code check, a server
// running on a thread of its own, and a raw client connection.

#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_base/unique_fd.h"
#include "vesk_platform/peer.h"
#include "vesk_server/answerer.h"
#include "vesk_server/server.h"
#include "vesk_proto/socket_path.h"
#include "vesk_testing/raw_client.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/temp_home.h"
#include "vesk_testing/wait.h"

namespace vesk_test {

namespace fs = std::filesystem;
using vesk_base::UniqueFd;
using vesk_server::proto::Request;
using vesk_server::proto::Response;
using vesk_testing::TempDir;
using vesk_testing::TempHome;
using vesk_testing::wait_until;

// Answers every request with `ok` naming its op; keeps what it was asked and the watch senders.
class FakeAnswerer final : public vesk_server::Answerer {
 public:
  Response handle(Request request) override {
    std::lock_guard lock(mutex_);
    handled_.push_back(std::string(request.wire_name()));
    if (reply_) return *reply_;
    return Response::ok(std::string(request.wire_name()));
  }

  std::optional<Response> watch(vesk_server::ReplySender sender) override {
    std::lock_guard lock(mutex_);
    ++watches_;
    if (keep_watchers_) watchers_.push_back(std::move(sender));
    if (!first_watch_reply_) return std::nullopt;
    return *first_watch_reply_;
  }

  std::vector<std::string> handled() const {
    std::lock_guard lock(mutex_);
    return handled_;
  }
  int watches() const {
    std::lock_guard lock(mutex_);
    return watches_;
  }
  // Sends to every watcher; gives the number that took it.
  int publish(const Response& reply) {
    std::lock_guard lock(mutex_);
    int took = 0;
    for (const auto& w : watchers_) took += w.send(reply.clone()) ? 1 : 0;
    return took;
  }
  std::vector<vesk_server::ReplySender> watchers() const {
    std::lock_guard lock(mutex_);
    return watchers_;
  }
  void drop_watchers() {
    std::lock_guard lock(mutex_);
    watchers_.clear();
  }
  void set_reply(Response reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }
  void set_first_watch_reply(std::optional<Response> reply) {
    std::lock_guard lock(mutex_);
    first_watch_reply_ = std::move(reply);
  }
  void set_keep_watchers(bool keep) {
    std::lock_guard lock(mutex_);
    keep_watchers_ = keep;
  }

 private:
  // Guards every field below: connection threads call in while the test looks.
  mutable std::mutex mutex_;
  std::vector<std::string> handled_;
  std::optional<Response> reply_;
  std::optional<Response> first_watch_reply_ = Response::ok("subscribed");
  std::vector<vesk_server::ReplySender> watchers_;
  bool keep_watchers_ = true;
  int watches_ = 0;
};

// A code check whose answer the test sets; counts how often it is asked.
class FakeCheck final : public vesk_platform::peer::CodeCheck {
 public:
  enum class Answer { trusted, untrusted, fails };

  std::expected<bool, vesk_base::IoError> is_trusted_code(int) const override {
    ++calls_;
    switch (answer_.load()) {
      case Answer::trusted: return true;
      case Answer::untrusted: return false;
      case Answer::fails: return std::unexpected(vesk_base::IoError{std::errc::bad_file_descriptor, "no peer token"});
    }
    return false;
  }
  void set(Answer answer) { answer_ = answer; }
  int calls() const { return calls_.load(); }

 private:
  std::atomic<Answer> answer_{Answer::untrusted};
  mutable std::atomic<int> calls_{0};
};

// A server bound at the default socket path of the current HOME, serving on its own thread.
class RunningServer {
 public:
  explicit RunningServer(std::shared_ptr<const vesk_platform::peer::CodeCheck> check,
                         vesk_server::ServerLimits limits = {},
                         std::shared_ptr<FakeAnswerer> answerer = std::make_shared<FakeAnswerer>())
      : answerer_(std::move(answerer)) {
    auto path = vesk_server::default_socket_path();
    if (!path) throw std::runtime_error(path.error().message);
    auto server = vesk_server::Server::bind(*path);
    if (!server) throw std::runtime_error(server.error().message);
    path_ = *path;
    server->with_code_check(std::move(check)).with_limits(limits);
    stop_.emplace(server->stop_handle());
    thread_ = std::thread([s = std::move(*server), a = answerer_]() mutable { std::move(s).serve(a); });
  }
  ~RunningServer() {
    stop_->stop();
    thread_.join();
  }
  const fs::path& path() const { return path_; }
  FakeAnswerer& answerer() { return *answerer_; }
  // The CPU time used so far by the thread that runs the accept loop.
  std::chrono::nanoseconds accept_loop_cpu() {
    clockid_t clock{};
    timespec ts{};
    if (::pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 || ::clock_gettime(clock, &ts) != 0)
      throw std::runtime_error("no thread CPU clock");
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }

 private:
  std::shared_ptr<FakeAnswerer> answerer_;
  fs::path path_;
  std::optional<vesk_server::StopHandle> stop_;
  std::thread thread_;
};

using vesk_testing::connect_to;
using vesk_testing::RawClient;

inline std::string ok_line(std::string_view state) { return Response::ok(std::string(state)).serialize(); }
inline std::string error_line(std::string_view message) { return Response::error(std::string(message)).serialize(); }

}  // namespace vesk_test
