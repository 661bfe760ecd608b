// The one-shot client against the real server and against a scripted fake daemon.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "vesk_proto/client.h"

namespace vesk_test {
namespace {

using namespace std::chrono_literals;
using Kind = vesk_server::TransportError::Kind;

sockaddr_un address_of(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// A listener whose one connection is handled by a script: what it received, what it answers.
class FakeDaemon {
 public:
  explicit FakeDaemon(const fs::path& path, int backlog = 16)
      : path_(path), fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    auto addr = address_of(path);
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_.get(), backlog) != 0)
      throw std::runtime_error("fake daemon cannot listen");
  }
  ~FakeDaemon() {
    if (thread_.joinable()) thread_.join();
  }

  // Accepts one connection on a thread, reads one line and hands it to `script`, which answers.
  void serve_one(std::function<void(int fd, const std::string& line)> script) {
    thread_ = std::thread([this, script = std::move(script)] {
      pollfd p{fd_.get(), POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) return;
      UniqueFd conn(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      std::string line;
      char c;
      while (::recv(conn.get(), &c, 1, 0) == 1) {
        line.push_back(c);
        if (c == '\n') break;
      }
      received_ = line;
      script(conn.get(), line);
    });
  }

  bool has_pending_connection() {
    pollfd p{fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, 100) == 1;
  }
  void join() { thread_.join(); }
  const std::string& received() const { return received_; }
  int fd() const { return fd_.get(); }

 private:
  fs::path path_;
  UniqueFd fd_;
  std::thread thread_;
  std::string received_;
};

void answer(int fd, std::string_view bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

class Client : public ::testing::Test {
 protected:
  TempHome home_;
  fs::path path_ = home_.path() / "d.sock";
  Request top_ = Request::Top{};
};

TEST_F(Client, ExchangesWithTheRealServer) {
  auto check = std::make_shared<FakeCheck>();
  RunningServer server(check);
  EXPECT_EQ(vesk_server::request(server.path(), top_, 5s), Response::ok("top"));
  EXPECT_EQ(vesk_server::request(server.path(), Request::Hello{}, 5s), Response::hello(false));

  server.answerer().set_reply(Response::error("store unavailable"));
  auto reply = vesk_server::request(server.path(), top_, 5s);
  ASSERT_TRUE(reply.has_value()) << "an error reply is a reply";
  EXPECT_EQ(*reply, Response::error("store unavailable"));
}

TEST_F(Client, TheRequestIsOneLineWithOneNewlineAtItsEnd) {
  FakeDaemon daemon(path_);
  daemon.serve_one([](int fd, const std::string&) { answer(fd, R"({"kind":"ok","state":null})" "\n"); });
  Request search = Request::Search{.query = "two\nlines\r", .limit = 3};
  auto reply = vesk_server::request(path_, search, 5s);
  daemon.join();
  ASSERT_TRUE(reply.has_value()) << reply.error().message;
  EXPECT_EQ(*reply, Response::ok());
  EXPECT_EQ(daemon.received(), search.serialize() + "\n");
  EXPECT_EQ(std::count(daemon.received().begin(), daemon.received().end(), '\n'), 1);
}

TEST_F(Client, RepliesThatAreNotRepliesAreFailures) {
  struct Case {
    const char* what;
    std::string bytes;
    Kind kind;
  };
  const Case cases[] = {
      {"closed without a reply", "", Kind::unexpected_eof},
      {"a reply cut short", R"({"kind":"ok")", Kind::unexpected_eof},
      {"not JSON", "hello\n", Kind::invalid_data},
      {"an unknown kind", R"({"kind":"nope"})" "\n", Kind::invalid_data},
      {"not UTF-8", "{\"kind\":\"error\",\"message\":\"\xFF\"}\n", Kind::invalid_data},
  };
  for (const auto& c : cases) {
    fs::remove(path_);
    FakeDaemon daemon(path_);
    daemon.serve_one([&](int fd, const std::string&) { answer(fd, c.bytes); });
    auto reply = vesk_server::request(path_, top_, 5s);
    daemon.join();
    ASSERT_FALSE(reply.has_value()) << c.what;
    EXPECT_EQ(reply.error().kind, c.kind) << c.what << ": " << reply.error().message;
  }
  // The reader's own text is passed on.
  fs::remove(path_);
  FakeDaemon daemon(path_);
  daemon.serve_one([&](int fd, const std::string&) { answer(fd, "hello\n"); });
  auto reply = vesk_server::request(path_, top_, 5s);
  daemon.join();
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().message, Response::deserialize("hello\n").error().text());
}

TEST_F(Client, ADaemonThatDoesNotAnswerRunsIntoTheTimeOut) {
  FakeDaemon daemon(path_);
  daemon.serve_one([](int, const std::string&) { std::this_thread::sleep_for(600ms); });
  const auto start = std::chrono::steady_clock::now();
  auto reply = vesk_server::request(path_, top_, 200ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().code, std::errc::resource_unavailable_try_again);
  EXPECT_GE(took, 150ms);
  EXPECT_LT(took, 1000ms);
}

TEST_F(Client, AOneNanosecondTimeOutIsStillATimeOut) {
  FakeDaemon daemon(path_);
  daemon.serve_one([](int, const std::string&) { std::this_thread::sleep_for(600ms); });
  const auto start = std::chrono::steady_clock::now();
  auto reply = vesk_server::request(path_, top_, 1ns);
  EXPECT_FALSE(reply.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms) << "never taken as no time-out at all";
}

TEST_F(Client, AZeroTimeOutSendsNothing) {
  FakeDaemon daemon(path_);
  auto reply = vesk_server::request(path_, top_, 0ns);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().kind, Kind::invalid_input);
  EXPECT_EQ(reply.error().message, "cannot set a 0 duration timeout");
  EXPECT_FALSE(daemon.has_pending_connection());
}

TEST_F(Client, TheConnectIsBoundedByTheTimeOutToo) {
  FakeDaemon daemon(path_, 0);  // never accepts
  std::vector<UniqueFd> queued;
  auto addr = address_of(path_);
  for (int i = 0; i < 64; ++i) {
    queued.emplace_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (::connect(queued.back().get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) break;  // the queue is full
  }
  const auto start = std::chrono::steady_clock::now();
  auto reply = vesk_server::request(path_, top_, 200ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().code, std::errc::resource_unavailable_try_again);
  EXPECT_LT(took, 1500ms);
}

TEST_F(Client, NoDaemonThere) {
  auto missing = vesk_server::request(path_, top_, 1s);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);

  { FakeDaemon gone(path_); }  // a socket file left behind
  auto refused = vesk_server::request(path_, top_, 1s);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, std::errc::connection_refused);
}

TEST_F(Client, PathsThatNoSocketAddressCanHold) {
  std::string nul = path_.string() + '\0' + "x";
  auto a = vesk_server::request(fs::path(nul), top_, 1s);
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error().message, "paths must not contain interior null bytes");
  auto b = vesk_server::request(home_.path() / std::string(120, 'x'), top_, 1s);
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error().message, "path must be shorter than SUN_LEN");
}

TEST_F(Client, ADaemonThatHangsUpAtOnceIsAFailureNotASignal) {
  for (int i = 0; i < 20; ++i) {
    fs::remove(path_);
    FakeDaemon daemon(path_);
    std::thread closer([&] { UniqueFd conn(::accept4(daemon.fd(), nullptr, nullptr, SOCK_CLOEXEC)); });
    auto reply = vesk_server::request(path_, Request::Search{.query = std::string(1 << 20, 'q')}, 5s);
    closer.join();
    EXPECT_FALSE(reply.has_value());
  }
}

}  // namespace
}  // namespace vesk_test
