// Peers of another user: disconnected before a single byte.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "vesk_base/log.h"

namespace vesk_test {
namespace {

constexpr uid_t kNobody = 65534;

// Runs a child as `uid` that connects, sends a request and counts the bytes it receives until the
// server closes. Gives that count, or -1 when the child could not connect.
long bytes_received_as(uid_t uid, const fs::path& socket) {
  int counted[2];
  if (::pipe(counted) != 0) return -2;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(counted[0]);
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(1);
    long total = -1;
    RawClient client(socket);
    if (client.connected()) {
      client.send(R"({"op":"hello"})" "\n" R"({"op":"top"})" "\n");
      ::shutdown(client.fd(), SHUT_WR);
      client.closed_without_more(std::chrono::seconds(5));
      total = static_cast<long>(client.unread().size());
    }
    (void)!::write(counted[1], &total, sizeof total);
    ::_exit(0);
  }
  ::close(counted[1]);
  long total = -3;
  if (::read(counted[0], &total, sizeof total) != sizeof total) total = -3;
  ::close(counted[0]);
  ::waitpid(pid, nullptr, 0);
  return total;
}

TEST(Peers, APeerOfAnotherUserReceivesNoByte) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  vesk_base::log::Capture log;
  TempHome home;
  auto check = std::make_shared<FakeCheck>();
  check->set(FakeCheck::Answer::trusted);
  RunningServer server(check);

  // Open the way to the socket for the other user: its folders are owner-only as bound.
  for (fs::path p = server.path().parent_path(); p != home.path().parent_path(); p = p.parent_path())
    ::chmod(p.c_str(), 0711);
  ::chmod(server.path().c_str(), 0666);

  EXPECT_EQ(bytes_received_as(kNobody, server.path()), 0);
  EXPECT_TRUE(server.answerer().handled().empty());
  EXPECT_EQ(check->calls(), 0);
  ASSERT_TRUE(wait_until([&] {
    for (const auto& r : log.records())
      if (r.level == vesk_base::log::Level::warn && r.message == "rejected a connection from another user" &&
          r.field("peer") && *r.field("peer") == std::to_string(kNobody))
        return true;
    return false;
  }));

  // The same user, same path: answered.
  EXPECT_GT(bytes_received_as(::geteuid(), server.path()), 0);
}

}  // namespace
}  // namespace vesk_test
