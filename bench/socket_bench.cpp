// Round trips on the control socket: a small read on one connection, and the one-shot client's
// new connection per request; hello shows what the code check adds to a request.

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "vesk_platform/peer.h"
#include "vesk_server/answerer.h"
#include "vesk_proto/client.h"
#include "vesk_server/server.h"

namespace {

namespace fs = std::filesystem;
using vesk_server::proto::Request;
using vesk_server::proto::Response;

class OkAnswerer final : public vesk_server::Answerer {
 public:
  Response handle(Request) override { return Response::ok(); }
  std::optional<Response> watch(vesk_server::ReplySender) override { return std::nullopt; }
};

// A server in a temporary folder, serving for the life of the benchmark.
class BenchServer {
 public:
  BenchServer() {
    std::string pattern = (fs::temp_directory_path() / "vesk-bench-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    auto server = vesk_server::Server::bind(dir_ / "veskd.sock");
    if (!server) throw std::runtime_error(server.error().message);
    path_ = server->path();
    // The programs beside this benchmark: a real check that answers false.
    server->with_code_check(vesk_platform::peer::own_installed_programs());
    stop_.emplace(server->stop_handle());
    thread_ = std::thread([s = std::move(*server)]() mutable { std::move(s).serve(std::make_shared<OkAnswerer>()); });
  }
  ~BenchServer() {
    stop_->stop();
    thread_.join();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path dir_;
  fs::path path_;
  std::optional<vesk_server::StopHandle> stop_;
  std::thread thread_;
};

int connect_to(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  return fd;
}

// Sends one line and reads until the reply's newline.
bool round_trip(int fd, std::string_view line) {
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return false;
  char buf[512];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    if (std::memchr(buf, '\n', static_cast<std::size_t>(n)) != nullptr) return true;
  }
}

void one_connection(benchmark::State& state, std::string_view line) {
  BenchServer server;
  int fd = connect_to(server.path());
  for (auto _ : state) {
    if (!round_trip(fd, line)) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}

void BM_ReadOnOneConnection(benchmark::State& state) { one_connection(state, "{\"op\":\"top\",\"limit\":5}\n"); }
BENCHMARK(BM_ReadOnOneConnection)->UseRealTime();

void BM_HelloOnOneConnection(benchmark::State& state) { one_connection(state, "{\"op\":\"hello\"}\n"); }
BENCHMARK(BM_HelloOnOneConnection)->UseRealTime();

void BM_ReadOnANewConnectionEach(benchmark::State& state) {
  BenchServer server;
  const Request top = Request::Top{.limit = 5};
  for (auto _ : state) {
    auto reply = vesk_server::request(server.path(), top, std::chrono::seconds(5));
    if (!reply) {
      state.SkipWithError(reply.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadOnANewConnectionEach)->UseRealTime();

}  // namespace
