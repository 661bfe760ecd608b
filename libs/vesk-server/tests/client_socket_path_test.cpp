// Where the control socket is looked for.

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "vesk_proto/socket_path.h"

namespace vesk_test {
namespace {

TEST(SocketPath, TheCurrentFolderWinsAndTheEarlierNameIsUsedOnlyAlone) {
  TempHome home;
  const fs::path base = home.path() / "Library" / "Application Support";
  const fs::path current = base / "vesk" / "state" / "veskd.sock";
  const fs::path earlier = base / "qiv" / "state" / "qivd.sock";

  EXPECT_EQ(vesk_server::default_socket_path(), current) << "neither folder";
  fs::create_directories(base / "qiv");
  EXPECT_EQ(vesk_server::default_socket_path(), earlier) << "only the earlier name";
  fs::create_directories(base / "vesk");
  EXPECT_EQ(vesk_server::default_socket_path(), current) << "both";
  EXPECT_FALSE(fs::exists(base / "vesk" / "state")) << "nothing is created";
}

TEST(SocketPath, AFolderReachedThroughALinkCounts) {
  TempHome home;
  const fs::path base = home.path() / "Library" / "Application Support";
  fs::create_directories(base);
  fs::create_directories(home.path() / "real");
  fs::create_directory_symlink(home.path() / "real", base / "qiv");
  EXPECT_EQ(vesk_server::default_socket_path(), base / "qiv" / "state" / "qivd.sock");
}

TEST(SocketPath, WithoutHomeThereIsNoPath) {
  TempHome home;
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value) ::setenv("HOME", value, 1);
    else ::unsetenv("HOME");
    auto path = vesk_server::default_socket_path();
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().message, "HOME is not set");
    EXPECT_EQ(path.error().kind, vesk_server::TransportError::Kind::not_found);
  }
}

}  // namespace
}  // namespace vesk_test
