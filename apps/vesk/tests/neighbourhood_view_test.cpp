// The neighbourhood drawing: where the chips sit for one to five neighbours, the radius of a
// line's hit area, what a click does, and the width and label of each line.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>

#include "qt_support.h"
#include "vesk_app/ask/neighbourhood_view.h"

namespace vesk_app::ask {
namespace {

using N = NeighbourhoodView::Neighbour;

std::vector<N> neighbours(int n) {
  std::vector<N> out;
  for (int i = 0; i < n; ++i)
    out.push_back({100 + i, QString("n%1").arg(i), "repo", i, QString("uses %1").arg(i), i % 2 == 0, 500 + i});
  return out;
}

class NeighbourhoodTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(vesk_app_test::qt_app("offscreen"), nullptr); }
};

TEST_F(NeighbourhoodTest, ChipsSitOnAnEllipseClockwiseFromTheTop) {
  struct Case {
    int count;
    int width;
    int height;
    std::vector<QPointF> points;
  } cases[] = {
      {1, 400, 150, {{200, 75 - 48}}},                    // straight above, ry 48
      {2, 400, 150, {{200, 27}, {200, 123}}},             // above and below
      {3, 400, 230, {{200, 27}, {200 + 134 * std::cos(M_PI / 6), 115 + 88 * 0.5}, {200 - 134 * std::cos(M_PI / 6), 115 + 88 * 0.5}}},
      {1, 300, 150, {{150, 27}}},
  };
  for (const Case& c : cases) {
    NeighbourhoodView view("centre", neighbours(c.count), c.width, nullptr, nullptr);
    EXPECT_EQ(view.size(), QSize(c.width, c.height));
    ASSERT_EQ(view.points().size(), c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_NEAR(view.points()[i].x(), c.points[i].x(), 1e-9) << c.count << " " << i;
      EXPECT_NEAR(view.points()[i].y(), c.points[i].y(), 1e-9) << c.count << " " << i;
    }
  }
  // rx: 84 on a narrow view, never more than 220 on a wide one.
  NeighbourhoodView narrow("c", neighbours(3), 300, nullptr, nullptr);
  EXPECT_NEAR(narrow.points()[1].x() - 150, 84 * std::cos(M_PI / 6), 1e-9);
  NeighbourhoodView wide("c", neighbours(3), 700, nullptr, nullptr);
  EXPECT_NEAR(wide.points()[1].x() - 350, 220 * std::cos(M_PI / 6), 1e-9);
  NeighbourhoodView many("c", neighbours(7), 500, nullptr, nullptr);
  EXPECT_EQ(many.shown().size(), 5u);
  EXPECT_EQ(many.points().size(), 5u);
}

TEST_F(NeighbourhoodTest, ClicksOpenAChipOrRejectTheNearestLine) {
  std::vector<std::int64_t> opened, rejected;
  NeighbourhoodView view("centre", neighbours(3), 400,
                         [&](const N& n) { opened.push_back(n.id); },
                         [&](const N& n, NeighbourhoodView*) { rejected.push_back(n.edge_id); });
  view.show();
  const QPointF c = view.centre_point();
  const QPointF mid0((view.points()[0].x() + c.x()) / 2, (view.points()[0].y() + c.y()) / 2);
  // The middle of the upward line, 33 points to its left and 35: only the first is a hit.
  EXPECT_EQ(view.line_at(mid0 + QPointF(-33, 0)), std::optional<std::size_t>(0));
  EXPECT_EQ(view.line_at(mid0 + QPointF(-35, 0)), std::nullopt);
  QTest::mouseClick(&view, Qt::LeftButton, {}, (mid0 + QPointF(-33, 0)).toPoint());
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(rejected, std::vector<std::int64_t>{500});
  // A neighbour chip opens its entity; the centre chip is disabled.
  QWidget* chip = view.childAt(view.points()[2].toPoint());
  ASSERT_NE(chip, nullptr);
  QTest::mouseClick(chip, Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<std::int64_t>{102});
  QWidget* centre = view.childAt(c.toPoint());
  ASSERT_NE(centre, nullptr);
  EXPECT_FALSE(centre->isEnabled());
}

TEST_F(NeighbourhoodTest, LinesShowEvidenceByWidthAndDirectionByArrow) {
  EXPECT_EQ(NeighbourhoodView::line_width({1, "a", "k", 3, "p", true, 1}), 1.2);
  EXPECT_EQ(NeighbourhoodView::line_width({1, "a", "k", 4, "p", true, 1}), 2.0);
  EXPECT_EQ(NeighbourhoodView::line_label({1, "a", "k", 4, "owned by", true, 1}), "owned by");
  EXPECT_EQ(NeighbourhoodView::line_label({1, "a", "k", 4, "owned by", false, 1}), "\u2190 owned by");
}

}  // namespace
}  // namespace vesk_app::ask
