#pragma once
// An HTTP server inside the test process, on a free loopback port, standing in for a hosted
// provider: it records every request (method, path, headers, body) and answers each with the
// next scripted reply, in order.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk_testing {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string path;
  HttpHeaders headers;  // as the client spelled them, in name order (names without case)
  std::string body;

  // The value of the first header of that name, names compared without case.
  std::optional<std::string> header(std::string_view name) const;
  // The header names, as spelled.
  std::vector<std::string> header_names() const;
};

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  HttpHeaders headers;
  // Accept the request and never answer it (until the server goes): a provider that hangs.
  bool hang = false;
};

// A loopback port on which nothing listens: bound and closed again at once (a provider that is
// down answers a connection on it with a refusal).
int closed_loopback_port();

class FakeHttp {
 public:
  // Listens on 127.0.0.1 at a port the system picks; throws when it cannot (tests only).
  FakeHttp();
  FakeHttp(const FakeHttp&) = delete;
  FakeHttp& operator=(const FakeHttp&) = delete;
  // Releases hanging requests, stops the server and joins its thread.
  ~FakeHttp();

  int port() const noexcept;
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(std::string_view path = "/") const;

  // Queues a reply; each request takes the next one. A request with none left gets status 500
  // and the body "no scripted reply", which no client mistakes for a success.
  void reply(ScriptedReply reply);
  void reply_json(std::string body, int status = 200);
  // The next request is accepted and never answered.
  void reply_hang();

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesk_testing
