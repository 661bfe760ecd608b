// The fake provider over cpp-httplib: one server thread, handlers on the library's pool.

#include "vesk_testing/fake_http.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "vesk_base/unique_fd.h"
#include "vesk_testing/wait.h"

namespace vesk_testing {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  // Lowercases ASCII letters only. Strings of different lengths never compare equal.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// httplib adds the peer's address and port to the headers it hands over; no client sent them.
bool added_by_server(std::string_view name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

}  // namespace

int closed_loopback_port() {
  // The port field stays zero from value-initialisation, so bind takes a port the system picks and
  // getsockname reads it back. The socket closes when fd goes out of scope, leaving nothing
  // listening.
  const vesk_base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("no free loopback port");
  return ntohs(a.sin_port);
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  // Linear scan that returns the first match, or nullopt when no header has that name.
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

std::vector<std::string> RecordedRequest::header_names() const {
  std::vector<std::string> names;
  for (const auto& h : headers) names.push_back(h.first);
  return names;
}

struct FakeHttp::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Set once listen_after_bind returns, whether the loop failed to start or was stopped.
  std::atomic<bool> loop_ended{false};

  std::mutex mutex;  // guards requests, replies and stopping
  std::condition_variable released;
  std::vector<RecordedRequest> requests;
  std::deque<ScriptedReply> replies;
  bool stopping = false;

  void handle(const httplib::Request& req, httplib::Response& res) {
    // The request is recorded before any reply is chosen, so hung and unscripted requests also
    // appear in requests().
    RecordedRequest recorded{req.method, req.path, {}, req.body};
    for (const auto& [name, value] : req.headers)
      if (!added_by_server(name)) recorded.headers.emplace_back(name, value);
    std::optional<ScriptedReply> next;
    {
      std::unique_lock lock(mutex);
      requests.push_back(std::move(recorded));
      // Replies are consumed first in, first out. For example, reply_json("a") then reply_hang()
      // makes the first request get "a" and the second hang.
      if (!replies.empty()) {
        next = std::move(replies.front());
        replies.pop_front();
      }
      if (next && next->hang) {
        // The wait releases the mutex while blocked, so other handlers and requests() keep
        // working. On release the response is left untouched.
        released.wait(lock, [&] { return stopping; });
        return;
      }
    }
    // An empty queue gives 500 with "no scripted reply".
    if (!next) {
      res.status = 500;
      res.set_content("no scripted reply", "text/plain");
      return;
    }
    res.status = next->status;
    for (const auto& [name, value] : next->headers) res.set_header(name.c_str(), value);
    res.set_content(next->body, next->content_type);
  }
};

FakeHttp::FakeHttp() : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  // The handler captures impl by reference. Impl is heap-owned by impl_, so its address stays
  // fixed for the server's life.
  const auto handler = [&impl](const httplib::Request& req, httplib::Response& res) { impl.handle(req, res); };
  // The ".*" pattern matches every path, but only these four methods are routed.
  impl.server.Post(".*", handler);
  impl.server.Get(".*", handler);
  impl.server.Put(".*", handler);
  impl.server.Delete(".*", handler);
  // One request per connection: nothing waits on an idle keep-alive connection at the end.
  impl.server.set_keep_alive_max_count(1);
  // A port of zero or below means binding failed.
  impl.port = impl.server.bind_to_any_port("127.0.0.1");
  if (impl.port <= 0) throw std::runtime_error("the fake HTTP server could not bind a loopback port");
  // The socket listens from here on: requests wait in its backlog until the loop accepts them.
  impl.thread = std::thread([&impl] {
    impl.server.listen_after_bind();
    impl.loop_ended = true;
  });
  // A stop before the loop has started would be missed, and the join would wait for ever.
  wait_until([&impl] { return impl.server.is_running() || impl.loop_ended; }, std::chrono::hours(1));
  if (impl.loop_ended) {
    // The destructor never runs when the constructor throws, so the thread must be joined here.
    // Destroying a joinable std::thread would terminate the process.
    impl.thread.join();
    throw std::runtime_error("the fake HTTP server did not start");
  }
}

FakeHttp::~FakeHttp() {
  {
    std::lock_guard lock(impl_->mutex);
    // Hung handlers are released before server.stop(), so none stays blocked on the condition
    // variable once the server stops.
    impl_->stopping = true;
  }
  impl_->released.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int FakeHttp::port() const noexcept { return impl_->port; }

std::string FakeHttp::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

void FakeHttp::reply(ScriptedReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->replies.push_back(std::move(reply));
}

// The content type keeps its application/json default, and no extra headers are sent.
void FakeHttp::reply_json(std::string body, int status) {
  ScriptedReply r;
  r.status = status;
  r.body = std::move(body);
  reply(std::move(r));
}

void FakeHttp::reply_hang() {
  ScriptedReply r;
  r.hang = true;
  reply(std::move(r));
}

std::vector<RecordedRequest> FakeHttp::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t FakeHttp::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

}  // namespace vesk_testing
