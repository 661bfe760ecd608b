// Monitor identities (UUIDs from EDIDs or names), each area of the screen once, and the monitors
// of a private Xvfb server, also once it is gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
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

struct AreaCase {
  const char* what;
  std::vector<Monitor> monitors;  // name, area, RandR primary, EDID
  std::vector<std::string> kept;
};

Monitor m(const char* name, PixelRect area, bool primary = false, bool edid = false) {
  Monitor out;
  out.name = name;
  out.area = area;
  out.randr_primary = primary;
  out.has_edid = edid;
  return out;
}

TEST(EachAreaOnce, KeepsOneMonitorPerArea) {
  const PixelRect whole{0, 0, 1280, 800};
  const PixelRect left{0, 0, 640, 800};
  const PixelRect right{640, 0, 640, 800};
  const std::vector<AreaCase> cases = {
      {"parts beside the whole screen", {m("screen", whole), m("LEFT", left), m("RIGHT", right)}, {"screen"}},
      {"the whole screen listed last", {m("LEFT", left), m("RIGHT", right), m("screen", whole)}, {"screen"}},
      {"a primary part still lies within the screen", {m("LEFT", left, true), m("screen", whole)}, {"screen"}},
      {"side by side", {m("LEFT", left), m("RIGHT", right)}, {"LEFT", "RIGHT"}},
      {"mirrors: the first", {m("A", left), m("B", left), m("RIGHT", right)}, {"A", "RIGHT"}},
      {"mirrors: the one with an EDID", {m("A", left), m("B", left, false, true)}, {"B"}},
      {"mirrors: the primary before the EDID", {m("A", left, false, true), m("B", left, true)}, {"B"}},
      {"three mirrors", {m("A", left), m("B", left, true), m("C", left, true)}, {"B"}},
      {"nested three deep", {m("S", {0, 0, 100, 100}), m("M", {0, 0, 200, 200}), m("L", {0, 0, 300, 300})}, {"L"}},
      {"only overlapping: both stay", {m("TOP", {0, 0, 1280, 400}), m("LEFT", left)}, {"TOP", "LEFT"}},
      {"a mirror of a part within the screen", {m("A", left), m("B", left, true), m("screen", whole)}, {"screen"}},
      {"none", {}, {}},
  };
  for (const AreaCase& c : cases) {
    std::vector<std::string> kept;
    for (const std::size_t i : each_area_once(c.monitors)) kept.push_back(c.monitors[i].name);
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

class MonitorsX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    x_ = std::make_unique<TestServer>();
    if (!x_->name()) GTEST_SKIP() << "Xvfb did not start";
  }

  std::vector<std::string> names() {
    auto connection = Connection::open(*x_->name());
    EXPECT_TRUE(connection);
    if (!connection) return {};
    auto monitors = list_monitors(*connection);
    EXPECT_TRUE(monitors);
    std::vector<std::string> out;
    if (monitors)
      for (const auto& monitor : *monitors) out.push_back(monitor.name);
    return out;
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

  // A split screen: the left half takes the output, the right half is a monitor of its own.
  ASSERT_TRUE(x_->add_monitor("LEFT", {0, 0, 640, 800}, {.take_output = true}));
  ASSERT_TRUE(x_->add_monitor("RIGHT", {640, 0, 640, 800}));
  monitors = list_monitors(*connection);
  ASSERT_TRUE(monitors);
  ASSERT_EQ(monitors->size(), 2u);
  std::set<std::string> uuids;
  for (const auto& m : *monitors) uuids.insert(m.uuid);
  EXPECT_EQ(uuids, (std::set<std::string>{uuid_from_name("LEFT"), uuid_from_name("RIGHT")}));
}

TEST_F(MonitorsX11, EachAreaOfTheScreenIsListedOnce) {
  // Parts defined beside the server's own whole-screen monitor lie within it.
  ASSERT_TRUE(x_->add_monitor("LEFT", {0, 0, 640, 800}));
  ASSERT_TRUE(x_->add_monitor("RIGHT", {640, 0, 640, 800}, {.primary = true}));
  EXPECT_EQ(names(), std::vector<std::string>{"screen"});
}

TEST_F(MonitorsX11, OfMirroredMonitorsTheOneWithAnEdidStays) {
  std::vector<std::uint8_t> edid(128, 0);
  edid[1] = 0xFF;
  edid[12] = 0x42;
  ASSERT_TRUE(x_->set_output_edid(edid));
  ASSERT_TRUE(x_->add_monitor("MIRROR", {0, 0, 640, 800}));
  ASSERT_TRUE(x_->add_monitor("LEFT", {0, 0, 640, 800}, {.take_output = true}));
  ASSERT_TRUE(x_->add_monitor("RIGHT", {640, 0, 640, 800}));
  auto connection = Connection::open(*x_->name());
  ASSERT_TRUE(connection);
  auto monitors = list_monitors(*connection);
  ASSERT_TRUE(monitors);
  ASSERT_EQ(monitors->size(), 2u);
  const auto left = std::find_if(monitors->begin(), monitors->end(), [](const Monitor& m) { return m.name == "LEFT"; });
  ASSERT_NE(left, monitors->end());
  EXPECT_TRUE(left->has_edid);
  EXPECT_EQ(left->uuid, uuid_from_edid(edid));

  // The primary one stays, with an EDID or without.
  ASSERT_TRUE(x_->add_monitor("PRIMARY", {0, 0, 640, 800}, {.primary = true}));
  const auto kept = names();
  EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()), (std::set<std::string>{"PRIMARY", "RIGHT"}));
}

TEST_F(MonitorsX11, ALostServerIsAnErrorAndIsAskedNothingMore) {
  // Each closed connection once had RandR set up, as the daemon's do before a logout.
  for (int round = 0; round < 2; ++round) EXPECT_EQ(names().size(), 1u);
  const std::uint64_t before = requests_after_loss();
  {
    auto connection = Connection::open(*x_->name());
    ASSERT_TRUE(connection);
    x_->stop();
    auto monitors = list_monitors(*connection);
    EXPECT_FALSE(monitors);
    EXPECT_TRUE(connection->broken());
    EXPECT_FALSE(list_monitors(*connection));
  }
  EXPECT_EQ(requests_after_loss(), before);
}

}  // namespace
}  // namespace vesk_platform::x11
