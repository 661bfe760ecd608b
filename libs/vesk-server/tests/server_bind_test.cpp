// Binding: the socket file and its folder, stale files, refused folders and paths.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "vesk_server/perms.h"

namespace vesk_test {
namespace {

using vesk_server::Server;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

class Bind : public ::testing::Test {
 protected:
  TempHome home_;
  fs::path state_ = home_.path() / "Library" / "Application Support" / "vesk" / "state";
  fs::path socket_ = state_ / "veskd.sock";
};

TEST_F(Bind, TheSocketIsOwnerOnlyInAnOwnerOnlyFolderEvenWhenTheFolderWasWider) {
  fs::create_directories(state_);
  ::chmod(state_.c_str(), 0755);
  {
    auto server = Server::bind(socket_);
    ASSERT_TRUE(server.has_value()) << server.error().message;
    EXPECT_TRUE(S_ISSOCK(mode_of(socket_)));
    EXPECT_EQ(mode_of(socket_) & 0777, 0600u);
    EXPECT_EQ(mode_of(state_) & 0777, 0700u);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket_))) << "dropping the server removes its socket file";
}

TEST_F(Bind, MissingFoldersAreCreated) {
  auto server = Server::bind(socket_);
  ASSERT_TRUE(server.has_value()) << server.error().message;
  EXPECT_EQ(mode_of(state_) & 0777, 0700u);
}

TEST_F(Bind, AStaleSocketIsReplacedButNoOtherFile) {
  fs::create_directories(state_);
  {
    // A socket left behind by a daemon that was killed.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  {
    auto server = Server::bind(socket_);
    ASSERT_TRUE(server.has_value()) << server.error().message;
    RawClient client(socket_);
    EXPECT_TRUE(client.connected());
  }

  std::ofstream(socket_) << "not a socket";
  auto refused = Server::bind(socket_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, std::errc::address_in_use);
  std::ifstream in(socket_);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "not a socket");
}

TEST_F(Bind, AStateFolderThatIsALinkIsRefused) {
  const fs::path elsewhere = home_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0755);
  fs::create_directories(state_.parent_path());
  fs::create_directory_symlink(elsewhere, state_);

  auto server = Server::bind(socket_);
  ASSERT_FALSE(server.has_value());
  EXPECT_EQ(server.error().message,
            "the folder of the control socket, " + state_.string() + ", is a symbolic link — refusing to serve");
  EXPECT_EQ(mode_of(elsewhere) & 0777, 0755u);
  EXPECT_FALSE(fs::exists(elsewhere / "veskd.sock"));
}

TEST_F(Bind, AStateFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  fs::create_directories(state_);
  ::chmod(state_.c_str(), 0755);
  ASSERT_EQ(::chown(state_.c_str(), 65534, 65534), 0);

  auto server = Server::bind(socket_);
  ASSERT_FALSE(server.has_value());
  EXPECT_EQ(server.error().message,
            "the folder of the control socket, " + state_.string() + ", belongs to another user — refusing to serve");
  EXPECT_EQ(mode_of(state_) & 0777, 0755u);
}

TEST_F(Bind, PathsThatNoSocketAddressCanHold) {
  std::string with_nul = (state_ / "veskd").string();
  with_nul += '\0';
  with_nul += ".sock";
  auto nul = Server::bind(fs::path(with_nul));
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().message, "paths must not contain interior null bytes");
  EXPECT_FALSE(fs::exists(state_)) << "nothing is created for a refused path";

  fs::path dir = home_.path() / "s";
  const std::size_t room = 103 - (dir.string().size() + 1);
  ASSERT_GT(room, 5u);
  const fs::path longest = dir / std::string(room, 'x');
  ASSERT_EQ(longest.string().size(), 103u);
  EXPECT_TRUE(Server::bind(longest).has_value());

  const fs::path too_long = dir / std::string(room + 1, 'x');
  auto refused = Server::bind(too_long);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "path must be shorter than SUN_LEN");
}

TEST(Perms, OnlyOwnerBitsAreAccepted) {
  EXPECT_TRUE(vesk_server::perms::refuse_unless_owner_only(0600).has_value());
  EXPECT_TRUE(vesk_server::perms::refuse_unless_owner_only(0700).has_value());
  for (auto [bits, text] : {std::pair{0755u, "755"}, std::pair{0640u, "640"}, std::pair{0601u, "601"}}) {
    auto refused = vesk_server::perms::refuse_unless_owner_only(bits);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, std::string("control socket is ") + text + ", not 0600 — refusing to serve");
  }
}

}  // namespace
}  // namespace vesk_test
