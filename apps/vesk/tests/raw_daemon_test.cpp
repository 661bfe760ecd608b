// The client against a socket that answers with hand-made bytes: replies in pieces, without a
// newline, and watch events that share or split a read.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <functional>
#include <thread>

#include "qt_support.h"
#include "vesk_app/daemon_client.h"
#include "vesk_base/unique_fd.h"
#include "vesk_proto/wire/send_all.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"

namespace vesk_app {
namespace {

using vesk_app_test::pump_until;
using vesk_base::UniqueFd;

// Listens at `path` and hands each accepted connection to `serve`, one at a time, on its thread.
class RawDaemon {
 public:
  RawDaemon(const std::filesystem::path& path, std::function<void(int fd)> serve) : path_(path) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::remove(path);
    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_.get(), 8) != 0)
      throw std::runtime_error("cannot listen");
    thread_ = std::thread([this, serve = std::move(serve)] {
      for (;;) {
        UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd) return;
        serve(fd.get());
      }
    });
  }
  ~RawDaemon() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
    std::filesystem::remove(path_);
  }

 private:
  std::filesystem::path path_;
  UniqueFd listener_;
  std::thread thread_;
};

std::string read_line(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

void send(int fd, std::string_view bytes) { ASSERT_TRUE(vesk_server::detail::send_all(fd, bytes)); }

class RawDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(vesk_app_test::qt_app("offscreen"), nullptr); }
  vesk_testing::TempHome home;
};

TEST_F(RawDaemonTest, RepliesInPiecesOrWithoutANewlineAreRead) {
  struct Case {
    std::vector<std::string> pieces;
    bool close_after;
    std::optional<std::string> state;  // the reply's "state", none for no reply
  } cases[] = {
      {{R"({"kind":"ok",)", R"("state":"a"})" "\n"}, false, "a"},
      {{R"({"kind":"ok","state":"b"})"}, true, "b"},           // the daemon closes without a newline
      {{R"({"kind":"ok","state":)"}, true, std::nullopt},       // cut short
      {{R"(["kind","ok"])" "\n"}, false, std::nullopt},          // not an object
      {{"\n"}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    DaemonClient client;
    RawDaemon daemon(client.path(), [&](int fd) {
      EXPECT_EQ(read_line(fd), R"({"op":"status"})");
      for (const std::string& piece : c.pieces) {
        send(fd, piece);
        std::this_thread::yield();
      }
      if (!c.close_after) read_line(fd);  // holds the connection until the client closes it
    });
    std::optional<std::optional<Reply>> got;
    client.send(requests::status(), [&](std::optional<Reply> r) { got = std::move(r); });
    ASSERT_TRUE(pump_until([&] { return got.has_value(); }));
    if (c.state) {
      ASSERT_TRUE(*got) << c.pieces[0];
      EXPECT_EQ(string_member(**got, "state"), c.state);
    } else {
      EXPECT_FALSE(*got) << c.pieces[0];
    }
  }
}

TEST_F(RawDaemonTest, WatchEventsSharingOrSplittingAReadArriveOnceInOrder) {
  DaemonClient client;
  std::atomic<bool> done = false;
  RawDaemon daemon(client.path(), [&](int fd) {
    if (done) return;  // a reconnection after the script: refused at once
    EXPECT_EQ(read_line(fd), R"({"op":"watch"})");
    send(fd, R"({"kind":"capture","capturing":true,"displays":1,"reason":"a"})" "\n"
             R"({"kind":"capture","capturing":false,"reason":"b"})" "\n"
             R"({"kind":"capture","displays":3})" "\n"
             R"({"kind":"capture","capturing":tr)");
    // Most often the first read ends here; when both halves come in one read the outcome is the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    send(fd, R"(ue,"displays":2,"reason":"c"})" "\n");
    done = true;
  });
  std::vector<CaptureState> states;
  client.watch([&](const CaptureState& s) { states.push_back(s); });
  ASSERT_TRUE(pump_until([&] { return states.size() >= 4; }));
  EXPECT_EQ(states[0], (CaptureState{true, true, 1, "a"}));
  EXPECT_EQ(states[1], (CaptureState{true, false, 0, "b"}));  // no "displays": 0
  EXPECT_EQ(states[2], (CaptureState{true, true, 2, "c"}));   // the split event, once
  EXPECT_EQ(states[3], CaptureState::unreachable());          // the daemon hung up
}

}  // namespace
}  // namespace vesk_app
