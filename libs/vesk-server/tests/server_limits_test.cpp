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

namespace vesk_test {
namespace {

class Limits : public ::testing::Test {
 protected:
  std::optional<std::string> hello(RawClient& client) {
    client.send(R"({"op":"hello"})" "\n");
    return client.line(std::chrono::seconds(2));
  }

  TempHome home_;
  std::shared_ptr<FakeCheck> check_ = std::make_shared<FakeCheck>();
  RunningServer server_{check_};
};

TEST_F(Limits, AtMost256ConnectionsAtOnce) {
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 256; ++i) {
    clients.push_back(std::make_unique<RawClient>(server_.path()));
    ASSERT_TRUE(hello(*clients.back()).has_value()) << "connection " << i;
  }
  RawClient refused(server_.path());
  EXPECT_TRUE(refused.reaches_end());
  EXPECT_TRUE(refused.unread().empty());

  clients.front().reset();
  EXPECT_TRUE(eventually([&] {
    RawClient again(server_.path());
    return hello(again).has_value();
  }));
}

std::chrono::microseconds cpu_time() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto us = [](const timeval& tv) { return std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec); };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

TEST_F(Limits, OutOfDescriptorsTheAcceptLoopWaitsInsteadOfSpinning) {
  std::vector<int> sockets;
  for (int i = 0; i < 3; ++i) sockets.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(sockets.back() + 8);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, server_.path().c_str(), sizeof addr.sun_path - 1);
  for (int fd : sockets) ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  const auto before = cpu_time();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto spent = cpu_time() - before;
  EXPECT_LT(spent, std::chrono::milliseconds(100)) << "the accept loop spun while out of descriptors";

  for (int fd : fillers) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (int fd : sockets) {
    const std::string line = R"({"op":"top"})" "\n";
    ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 5000), 1) << "served once descriptors are free again";
    ::close(fd);
  }
}

std::size_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

TEST_F(Limits, AThreadThatCannotStartClosesOnlyItsConnection) {
  RawClient before(server_.path());
  ASSERT_TRUE(hello(before).has_value());
  // Threads that ended earlier leave stacks for reuse; live connections take them up first.
  std::vector<std::unique_ptr<RawClient>> busy;
  for (int i = 0; i < 40; ++i) {
    busy.push_back(std::make_unique<RawClient>(server_.path()));
    ASSERT_TRUE(hello(*busy.back()).has_value());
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

  EXPECT_TRUE(hello(before).has_value()) << "connections already served go on";
  RawClient after(server_.path());
  EXPECT_TRUE(hello(after).has_value()) << "the server goes on accepting";
}

}  // namespace
}  // namespace vesk_test
