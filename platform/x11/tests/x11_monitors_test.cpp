// Monitor identities: UUIDs from EDIDs or names, and the monitors of a private Xvfb server.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "vesk_platform/x11_connection.h"
#include "vesk_platform/x11_monitors.h"
#include "vesk_platform/x11_test_server.h"

namespace vesk_platform::x11 {
namespace {

bool canonical(const std::string& uuid) {
  if (uuid.size() != 36) return false;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const char c = uuid[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return uuid[14] == '8' && std::string("89AB").find(uuid[19]) != std::string::npos;
}

TEST(MonitorUuid, StableCanonicalAndDistinct) {
  std::vector<std::uint8_t> edid(128, 0);
  edid[8] = 0x10;
  edid[12] = 0x42;  // serial
  std::vector<std::uint8_t> other = edid;
  other[12] = 0x43;
  const std::string a = uuid_from_edid(edid);
  EXPECT_TRUE(canonical(a)) << a;
  EXPECT_EQ(a, uuid_from_edid(edid));
  EXPECT_NE(a, uuid_from_edid(other));
  EXPECT_TRUE(canonical(uuid_from_name("HDMI-1")));
  EXPECT_EQ(uuid_from_name("HDMI-1"), uuid_from_name("HDMI-1"));
  EXPECT_NE(uuid_from_name("HDMI-1"), uuid_from_name("HDMI-2"));
  // A name can never pose as an EDID with the same bytes.
  const std::string text(edid.begin(), edid.end());
  EXPECT_NE(uuid_from_name(text), a);
}

class MonitorsX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    x_ = std::make_unique<TestServer>();
    if (!x_->name()) GTEST_SKIP() << "Xvfb did not start";
  }
  std::unique_ptr<TestServer> x_;
};

TEST_F(MonitorsX11, ListsMonitorsWithNameUuidsWhenThereIsNoEdid) {
  auto connection = Connection::open(*x_->name());
  ASSERT_TRUE(connection);
  auto monitors = list_monitors(*connection);
  ASSERT_TRUE(monitors);
  ASSERT_EQ(monitors->size(), 1u);
  EXPECT_EQ((*monitors)[0].name, "screen");
  EXPECT_EQ((*monitors)[0].area, (PixelRect{0, 0, 1280, 800}));
  EXPECT_FALSE((*monitors)[0].has_edid);
  EXPECT_EQ((*monitors)[0].uuid, uuid_from_name("screen"));

  ASSERT_TRUE(x_->add_monitor("LEFT", {0, 0, 640, 800}));
  monitors = list_monitors(*connection);
  ASSERT_TRUE(monitors);
  ASSERT_EQ(monitors->size(), 2u);
  std::set<std::string> uuids;
  for (const auto& m : *monitors) uuids.insert(m.uuid);
  EXPECT_EQ(uuids, (std::set<std::string>{uuid_from_name("screen"), uuid_from_name("LEFT")}));
}

TEST_F(MonitorsX11, ALostServerIsAnErrorNotAnExit) {
  auto connection = Connection::open(*x_->name());
  ASSERT_TRUE(connection);
  x_->stop();
  auto monitors = list_monitors(*connection);
  EXPECT_FALSE(monitors);
  EXPECT_TRUE(connection->broken());
}

}  // namespace
}  // namespace vesk_platform::x11
