// Grabbing an area of a private Xvfb server: pixels, damage, and where windows are.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <memory>
#include <span>
#include <utility>

#include "vesk_platform/x11_connection.h"
#include "vesk_platform/x11_screen_grabber.h"
#include "vesk_platform/x11_test_server.h"

namespace vesk_platform::x11 {
namespace {

class GrabberX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    x_ = std::make_unique<TestServer>();
    if (!x_->name()) GTEST_SKIP() << "Xvfb did not start";
  }
  std::unique_ptr<TestServer> x_;
};

// Returns the address of pixel (x, y) in a grab. Rows are bytes_per_row apart and each pixel takes
// 4 bytes in B, G, R, A order. If bytes_per_row were 800, pixel (20, 20) would start at 20 * 800 +
// 4 * 20 = 16080.
const std::uint8_t* at(const Grab& g, std::uint32_t x, std::uint32_t y) { return &g.bgra[y * g.bytes_per_row + 4 * x]; }

TEST_F(GrabberX11, PixelsDamageAndWindowPlaces) {
  // The window spans screen x 110..150 and y 20..50. The area starts at (100, 10), so in area
  // coordinates the window covers x 10..50 and y 10..40. That is why pixel (20, 20) lies inside
  // it, and why each damage rectangle below must stay within those bounds.
  const std::uint32_t w = x_->create_window({.area = {110, 20, 40, 30}, .color = 0x123456});
  auto grabber = ScreenGrabber::open(*x_->name(), {100, 10, 200, 100});
  ASSERT_TRUE(grabber) << grabber.error();

  EXPECT_FALSE((*grabber)->damage());  // nothing known before the first call
  auto first = (*grabber)->grab();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->width, 200u);
  EXPECT_EQ(first->height, 100u);
  EXPECT_EQ(first->bgra.size(), first->bytes_per_row * 100);
  const std::uint8_t* p = at(*first, 20, 20);  // inside the window, relative to the area
  // Colour 0x123456 comes back byte by byte as blue 0x56, green 0x34, red 0x12, then an opaque
  // alpha.
  EXPECT_EQ(p[0], 0x56);
  EXPECT_EQ(p[1], 0x34);
  EXPECT_EQ(p[2], 0x12);
  EXPECT_EQ(p[3], 0xFF);

  // Once a grab has been taken, an unchanged screen gives damage that is present but empty. This
  // differs from the nullopt returned before the first grab.
  auto quiet = (*grabber)->damage();
  ASSERT_TRUE(quiet);
  EXPECT_TRUE(quiet->empty());

  // Red 0xFF0000 sets byte [2] of each pixel to 0xFF. The damage is read before the grab that
  // shows the new colour.
  x_->set_color(w, 0xFF0000);
  auto damage = (*grabber)->damage();
  auto changed = (*grabber)->grab();
  ASSERT_TRUE(changed && damage);
  ASSERT_FALSE(damage->empty());
  for (const auto& r : *damage) {
    EXPECT_GE(r.x, 10);
    EXPECT_GE(r.y, 10);
    EXPECT_LE(r.x + static_cast<std::int32_t>(r.width), 50);
    EXPECT_LE(r.y + static_cast<std::int32_t>(r.height), 40);
  }
  EXPECT_EQ(at(*changed, 20, 20)[2], 0xFF);

  // The result holds only w's rectangle, shifted into area coordinates: (110 - 100, 20 - 10) =
  // (10, 10). The second id yields nothing.
  const std::uint32_t ids[] = {w, 0x7ffffe};
  EXPECT_EQ((*grabber)->window_rects(ids), (std::vector<PixelRect>{{10, 10, 40, 30}}));
  x_->destroy_window(w);
  // After w is destroyed, neither id yields a rectangle.
  EXPECT_TRUE((*grabber)->window_rects(ids).empty());
}

// Every way of moving the pixels gives the same grab: one segment, a band's segment moved along the
// area (bands that do not divide its height), copies over the connection band by band.
TEST_F(GrabberX11, EveryPathGivesTheSamePixels) {
  x_->create_window({.area = {100, 10, 60, 45}, .color = 0x123456});
  x_->create_window({.area = {180, 70, 90, 33}, .color = 0xA0B0C0});
  x_->create_window({.area = {130, 95, 20, 20}, .color = 0x00FF7F});
  x_->sync();
  const PixelRect area{90, 5, 200, 100};
  // 4 bytes * 200 pixels * 7 rows = 5600 bytes. Seven does not divide 100 rows, so 14 full bands
  // leave a final band of 2 rows.
  const std::size_t seven_rows = 4 * 200 * 7;
  struct Path {
    const char* name;
    GrabPath path;
  };
  const Path paths[] = {
      {"one segment", {.segment_bytes = SIZE_MAX}},
      {"bands of shared memory", {.segment_bytes = seven_rows}},
      {"one-row bands of shared memory", {.segment_bytes = 1}},
      {"copies in bands", {.shared_memory = false, .copy_bytes = seven_rows}},
      {"copies in one piece", {.shared_memory = false, .copy_bytes = SIZE_MAX}},
  };
  std::optional<Grab> reference;
  for (const auto& p : paths) {
    SCOPED_TRACE(p.name);
    auto grabber = ScreenGrabber::open(*x_->name(), area, p.path);
    ASSERT_TRUE(grabber) << grabber.error();
    auto grab = (*grabber)->grab();
    ASSERT_TRUE(grab) << grab.error();
    ASSERT_EQ(grab->bgra.size(), std::size_t{4} * 200 * 100);
    // Area pixel (15, 10) is screen pixel (105, 15), inside the window at 100..160 by 10..55. Its
    // red byte is 0x12.
    EXPECT_EQ(at(*grab, 15, 10)[2], 0x12);   // first window
    // Area pixel (95, 97) is screen pixel (185, 102), inside the window at 180..270 by 70..103.
    // Its blue byte is 0xC0.
    EXPECT_EQ(at(*grab, 95, 97)[0], 0xC0);   // second window, near the last row
    // Area pixel (45, 95) is screen pixel (135, 100), inside the window at 130..150 by 95..115.
    // That window is cut off by the area's bottom edge at screen y 105.
    EXPECT_EQ(at(*grab, 45, 95)[1], 0xFF);   // third window, in the last band
    EXPECT_EQ(at(*grab, 199, 99)[3], 0xFF);  // alpha everywhere
    // The first path's grab becomes the reference. Every later path must match it byte for byte.
    if (!reference) {
      reference = std::move(*grab);
    } else {
      EXPECT_TRUE(grab->bgra == reference->bgra);
    }
  }
}

// An area starting at x 1200 is refused. So is a display number that has no server behind it.
TEST_F(GrabberX11, RefusesAreasOffTheScreen) {
  EXPECT_FALSE(ScreenGrabber::open(*x_->name(), {1200, 0, 200, 100}));
  EXPECT_FALSE(ScreenGrabber::open(":65000", {0, 0, 10, 10}));
}

// Whichever call meets the lost server first, the grabber fails and asks the server nothing more.
TEST(GrabberLostServer, FailsAndAsksTheServerNothingMore) {
  if (!TestServer::available()) GTEST_SKIP() << "Xvfb is not installed";
  using Call = void (*)(ScreenGrabber&, std::span<const std::uint32_t>);
  const std::pair<const char*, Call> first_calls[] = {
      {"grab", [](ScreenGrabber& g, std::span<const std::uint32_t>) { EXPECT_FALSE(g.grab()); }},
      {"damage", [](ScreenGrabber& g, std::span<const std::uint32_t>) { EXPECT_FALSE(g.damage()); }},
      {"window_rects",
       [](ScreenGrabber& g, std::span<const std::uint32_t> ids) { EXPECT_TRUE(g.window_rects(ids).empty()); }},
  };
  // Each case gets its own server, so its first call is the first one to meet a freshly lost
  // server.
  for (const auto& [what, first] : first_calls) {
    SCOPED_TRACE(what);
    TestServer x;
    ASSERT_TRUE(x.name());
    const std::uint32_t shown = x.create_window({.area = {0, 0, 8, 8}});
    const std::array<std::uint32_t, 2> ids = {shown, shown + 1};
    // If the counter has not risen after the grabber is destroyed, neither the failing calls nor
    // the teardown sent requests to the stopped server.
    const std::uint64_t before = requests_after_loss();
    {
      auto grabber = ScreenGrabber::open(*x.name(), {0, 0, 16, 16});
      ASSERT_TRUE(grabber);
      // Grabbing and asking for damage before the stop leaves damage tracking active when the
      // server goes away.
      ASSERT_TRUE((*grabber)->grab());
      (*grabber)->damage();
      x.stop();
      first(**grabber, ids);
      // Whichever call failed first, the grabber now reports itself broken, and every later call
      // fails the same way.
      EXPECT_TRUE((*grabber)->broken());
      EXPECT_FALSE((*grabber)->grab());
      EXPECT_FALSE((*grabber)->damage());
      EXPECT_TRUE((*grabber)->window_rects(ids).empty());
    }
    EXPECT_EQ(requests_after_loss(), before);
  }
}

}  // namespace
}  // namespace vesk_platform::x11
