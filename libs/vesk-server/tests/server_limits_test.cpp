// Bounds of the server: connections, descriptors, memory for threads.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "vesk_proto/client.h"

namespace vesk_test {
namespace {

constexpr const char* kTooMany = "too many connections; try again later";

class Limits : public ::testing::Test {
 protected:
  // Whether the server greets the client (a turned-away client is told why instead).
  bool greeted(RawClient& client) {
    client.send(R"({"op":"hello"})" "\n");
    return client.line(std::chrono::seconds(30)) == Response::hello(false).serialize();
  }

  TempHome home_;
  std::shared_ptr<FakeCheck> check_ = std::make_shared<FakeCheck>();
  RunningServer server_{check_};
};

TEST_F(Limits, AtMost256ConnectionsAtOnce) {
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 256; ++i) {
    clients.push_back(std::make_unique<RawClient>(server_.path()));
    ASSERT_TRUE(greeted(*clients.back())) << "connection " << i;
  }
  RawClient refused(server_.path());
  EXPECT_EQ(refused.line(), error_line(kTooMany));
  EXPECT_TRUE(refused.closed_without_more());

  clients.front().reset();
  EXPECT_TRUE(wait_until([&] {
    RawClient again(server_.path());
    return greeted(again);
  }));
}

TEST(LimitsOfConnections, AClientTurnedAwayIsToldWhy) {
  TempHome home;
  vesk_server::ServerLimits limits;
  limits.max_connections = 2;
  RunningServer server(std::make_shared<FakeCheck>(), limits);
  RawClient first(server.path()), second(server.path());
  for (RawClient* client : {&first, &second}) {
    client->send(R"({"op":"top"})" "\n");
    ASSERT_EQ(client->line(), ok_line("top"));
  }

  // Whether its request went out before the server closed or not, the one-shot client reads the
  // reason: a busy daemon is not mistaken for none.
  for (int i = 0; i < 20; ++i) {
    auto reply = vesk_server::request(server.path(), Request::Top{}, std::chrono::seconds(5));
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(*reply, Response::error(kTooMany));
  }
  EXPECT_EQ(server.answerer().handled().size(), 2u) << "nothing of a turned-away connection is read";
}

// A number from this process's status, such as "VmSize:" (in KiB) or "Threads:".
std::size_t status_value(std::string_view name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(name)) return std::stoull(line.substr(name.size()));
  return 0;
}

std::size_t mapped_bytes() { return status_value("VmSize:") * 1024; }

// The connections of earlier tests end on threads of their own (closing descriptors and freeing
// stacks as they go); a test that counts either waits until only the test and its server's
// accept loop are left.
bool earlier_connections_ended() {
  return wait_until([] { return status_value("Threads:") <= 2; });
}


TEST_F(Limits, OutOfDescriptorsTheAcceptLoopWaitsInsteadOfSpinning) {
  ASSERT_TRUE(earlier_connections_ended());
  std::vector<UniqueFd> sockets;
  for (int i = 0; i < 3; ++i) sockets.emplace_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(sockets.back().get() + 8);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<UniqueFd> fillers;
  for (UniqueFd fd; (fd = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)));) fillers.push_back(std::move(fd));

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, server_.path().c_str(), sizeof addr.sun_path - 1);
  for (const auto& fd : sockets) ASSERT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  // Only the accept loop's own thread is measured: a loop that waits between attempts uses next
  // to nothing, a spinning one takes whatever share of a core the machine leaves it.
  const auto before = server_.accept_loop_cpu();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto spent = server_.accept_loop_cpu() - before;
  EXPECT_LT(spent, std::chrono::milliseconds(25)) << "the accept loop spun while out of descriptors";

  fillers.clear();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const auto& fd : sockets) {
    const std::string line = R"({"op":"top"})" "\n";
    ASSERT_EQ(::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    pollfd p{fd.get(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 5000), 1) << "served once descriptors are free again";
  }
}


TEST_F(Limits, AThreadThatCannotStartClosesOnlyItsConnection) {
  ASSERT_TRUE(earlier_connections_ended());
  RawClient before(server_.path());
  ASSERT_TRUE(greeted(before));
  // Threads that ended earlier leave stacks for reuse; live connections take them up first.
  std::vector<std::unique_ptr<RawClient>> busy;
  for (int i = 0; i < 40; ++i) {
    busy.push_back(std::make_unique<RawClient>(server_.path()));
    ASSERT_TRUE(greeted(*busy.back()));
  }

  // No room for another 2 MiB thread stack.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(mapped_bytes() + (512 << 10));
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
  RawClient starved(server_.path());
  const bool ended = starved.reaches_end(std::chrono::seconds(2));
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(starved.unread().empty());

  EXPECT_TRUE(greeted(before)) << "connections already served go on";
  RawClient after(server_.path());
  EXPECT_TRUE(greeted(after)) << "the server goes on accepting";
}

}  // namespace
}  // namespace vesk_test
