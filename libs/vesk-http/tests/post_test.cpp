// The POST against the in-process fake provider: what goes out, what comes back, what is refused.

#include "vesk_http/post.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <thread>
#include <vector>

#include "vesk_base/unique_fd.h"

#include "vesk_testing/fake_http.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/wait.h"

namespace vesk_http {
namespace {

using vesk_testing::FakeHttp;
using vesk_testing::ScriptedReply;

Request request_to(const FakeHttp& fake, std::string path = "/v1/things") {
  Request r;
  r.url = fake.url(path);
  r.headers = {{"Content-Type", "application/json"}, {"x-api-key", " key with blanks "}};
  r.body = R"({"a":"\u00e9","b":[1,2]})";
  r.timeout_secs = 30;
  return r;
}

TEST(Post, SendsExactlyTheBodyAndHeadersGiven) {
  FakeHttp fake;
  fake.reply_json(R"({"ok":true})");
  const Request r = request_to(fake);
  auto reply = post(r);
  ASSERT_TRUE(reply) << reply.error().name;
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, R"({"ok":true})");

  const auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/v1/things");
  EXPECT_EQ(seen[0].body, r.body);
  // (An HTTP server reads a header value without the blanks around it: see the raw test below.)
  EXPECT_EQ(seen[0].header("x-api-key"), "key with blanks");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  // Only the transport's own headers beside ours: no Accept, Expect or User-Agent of libcurl's.
  EXPECT_EQ(seen[0].header_names(), (std::vector<std::string>{"Content-Length", "Content-Type", "Host", "x-api-key"}));
}

// One connection on a loopback port, read byte for byte up to the end of its headers and answered
// with an empty JSON object: what an HTTP server library would normalise away stays visible.
class RawOnce {
 public:
  RawOnce() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_.get(), 1) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("raw listener");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      vesk_base::UniqueFd conn(::accept(listener_.get(), nullptr, nullptr));
      char buf[4096];
      while (raw_.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(conn.get(), buf, sizeof buf);
        if (n <= 0) return;
        raw_.append(buf, static_cast<std::size_t>(n));
      }
      const std::string_view reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
      (void)::send(conn.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
    });
  }
  ~RawOnce() {
    ::shutdown(listener_.get(), SHUT_RDWR);  // ends an accept that no request came to
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/raw"; }
  // The request line and headers; read only after the request has finished.
  const std::string& head() const { return raw_; }

 private:
  vesk_base::UniqueFd listener_;
  int port_ = 0;
  std::string raw_;
  std::thread thread_;
};

TEST(Post, HeaderValuesGoOutByteForByte) {
  RawOnce raw;
  Request r;
  r.url = raw.url();
  r.headers = {{"x-api-key", " key with blanks "}};
  r.body = "{}";
  ASSERT_TRUE(post(r));
  EXPECT_NE(raw.head().find("\r\nx-api-key:  key with blanks \r\n"), std::string::npos) << raw.head();
}

TEST(Post, ErrorStatusesAreRepliesWithTheirReasonAndHeaders) {
  FakeHttp fake;
  ScriptedReply slow_down;
  slow_down.status = 429;
  slow_down.body = "busy";
  slow_down.headers = {{"x-ratelimit-reset", "1700000000"}};
  fake.reply(slow_down);
  auto reply = post(request_to(fake));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 429);
  EXPECT_FALSE(reply->success());
  EXPECT_EQ(reply->reason, "Too Many Requests");
  EXPECT_EQ(reply->header("X-RateLimit-Reset"), "1700000000");
  EXPECT_EQ(reply->header("absent"), std::nullopt);
  EXPECT_EQ(reply->body, "busy");
}

TEST(Post, RedirectsAreNeverFollowed) {
  FakeHttp fake;
  for (int status : {301, 302, 307, 308}) {
    SCOPED_TRACE(status);
    ScriptedReply moved;
    moved.status = status;
    moved.body = "moved";
    moved.headers = {{"Location", fake.url("/elsewhere")}};
    fake.reply(moved);
    fake.reply_json("{}");  // would answer the redirected request, if one were made
    const auto before = fake.request_count();
    auto reply = post(request_to(fake));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), (Failure{FailureKind::Reach, "redirect"}));
    EXPECT_EQ(fake.request_count(), before + 1);
    EXPECT_EQ(fake.requests().back().path, "/v1/things");
    // Take the unused reply back off the queue for the next round.
    ASSERT_TRUE(post(request_to(fake, "/drain")));
  }
}

TEST(Post, ReplyBodiesAreBounded) {
  FakeHttp fake;
  Request r = request_to(fake);
  r.max_reply_bytes = 1000;

  fake.reply_json(std::string(1000, 'x'));
  auto at_bound = post(r);
  ASSERT_TRUE(at_bound);
  EXPECT_EQ(at_bound->body.size(), 1000u);

  fake.reply_json(std::string(1001, 'x'));
  auto over = post(r);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), (Failure{FailureKind::TooLarge, "a reply larger than 1000 bytes"}));

  // Headers are bounded too: 64 KiB in all.
  ScriptedReply big_headers;
  big_headers.body = "{}";
  big_headers.headers = {{"x-padding", std::string(70'000, 'h')}};
  fake.reply(big_headers);
  auto headers_over = post(r);
  ASSERT_FALSE(headers_over);
  EXPECT_EQ(headers_over.error(), (Failure{FailureKind::TooLarge, "headers larger than 65536 bytes"}));

  // A large error body still gives its status: nobody reads it as data.
  fake.reply_json(std::string(5'000'000, 'e'), 503);
  auto error_status = post(r);
  ASSERT_TRUE(error_status);
  EXPECT_EQ(error_status->status, 503);
  EXPECT_EQ(error_status->body, std::string(1000, 'e'));
}

TEST(Post, AProviderThatNeverAnswersTimesOut) {
  FakeHttp fake;
  fake.reply_hang();
  Request r = request_to(fake);
  r.timeout_secs = 1;
  auto reply = post(r);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), (Failure{FailureKind::Exchange, "timeout"}));
}

// The descriptors of this process connected to `port` on the loopback address.
std::vector<int> connected_to(int port) {
  std::vector<int> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 && peer.sin_family == AF_INET &&
        ntohs(peer.sin_port) == port)
      out.push_back(fd);
  }
  return out;
}

TEST(Post, TheConnectionIsCloseOnExec) {
  FakeHttp fake;
  fake.reply_hang();
  Request r = request_to(fake);
  r.timeout_secs = 60;
  std::vector<int> fds;
  std::thread client([&] { (void)post(r); });
  EXPECT_TRUE(vesk_testing::wait_until([&] {
    fds = connected_to(fake.port());
    return !fds.empty();
  }));
  for (int fd : fds) EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
  // Shut the connection from this side: the request ends at once instead of at its time-out.
  for (int fd : fds) ::shutdown(fd, SHUT_RDWR);
  client.join();
}

TEST(Post, FailuresBeforeAReplyNameWhatFailed) {
  FakeHttp fake;
  const std::string dead = "http://127.0.0.1:" + std::to_string(vesk_testing::closed_loopback_port()) + "/v1";
  struct Case {
    std::string url;
    Failure failure;
  };
  const std::vector<Case> cases = {
      {dead, {FailureKind::Reach, "connect"}},
      // https to a server that speaks plain http: the TLS handshake is made, and fails.
      {"https://127.0.0.1:" + std::to_string(fake.port()) + "/v1", {FailureKind::Reach, "tls"}},
      // A key never crosses a network in the clear, and only http and https are spoken.
      {"http://example.com/v1", {FailureKind::Reach, "address"}},
      {"http://10.0.0.1/v1", {FailureKind::Reach, "address"}},
      {"ftp://127.0.0.1/v1", {FailureKind::Reach, "address"}},
      {"file:///etc/passwd", {FailureKind::Reach, "address"}},
      {"not a url", {FailureKind::Reach, "address"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Request r = request_to(fake);
    r.url = c.url;
    auto reply = post(r);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), c.failure);
  }
}

TEST(Post, AnUnknownNameIsANameResolutionFailure) {
  vesk_testing::ScopedEnv no_proxy[] = {{"https_proxy", std::nullopt}, {"HTTPS_PROXY", std::nullopt},
                                        {"all_proxy", std::nullopt}, {"ALL_PROXY", std::nullopt}};
  Request r;
  r.url = "https://provider.invalid/v1";  // the .invalid domain never resolves
  r.timeout_secs = 60;
  auto reply = post(r);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), (Failure{FailureKind::Reach, "name resolution"}));
}

TEST(Post, HeadersWithControlCharactersAreNeverSent) {
  FakeHttp fake;
  const std::vector<std::string> values = {"key\r\nX-Injected: 1", "key\n", std::string("k\0y", 3), "key\x7f",
                                           "k\u0085y"};
  for (const auto& value : values) {
    Request r = request_to(fake);
    r.headers.push_back({"x-api-key", value});
    auto reply = post(r);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), (Failure{FailureKind::Reach, "header"}));
  }
  Request bad_name = request_to(fake);
  bad_name.headers.push_back({"x-api-key: a", "b"});
  EXPECT_FALSE(post(bad_name));
  EXPECT_EQ(fake.request_count(), 0u);
}

TEST(Post, LoopbackRequestsBypassTheEnvironmentsProxy) {
  FakeHttp fake;
  fake.reply_json("{}");
  const std::string dead_proxy = "http://127.0.0.1:" + std::to_string(vesk_testing::closed_loopback_port());
  vesk_testing::ScopedEnv proxies[] = {{"http_proxy", dead_proxy}, {"HTTPS_PROXY", dead_proxy},
                                       {"ALL_PROXY", dead_proxy}, {"no_proxy", std::nullopt}, {"NO_PROXY", std::nullopt}};
  auto reply = post(request_to(fake));
  ASSERT_TRUE(reply) << reply.error().name;
  EXPECT_EQ(fake.request_count(), 1u);
}

}  // namespace
}  // namespace vesk_http
