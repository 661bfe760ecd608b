// The palette follows light and dark, the painted controls repaint with it, and the text pieces
// are plain text.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QPalette>

#include "qt_support.h"
#include "vesk_app/ink_widgets.h"
#include "vesk_app/text_styles.h"

namespace vesk_app {
namespace {

// Checks the Ink colour pairs and the widgets painted with them against the application palette on
// the offscreen Qt platform. Each test starts from an application made by qt_app and ends by
// restoring the default palette, and go_dark switches to dark by giving the palette a dark Window
// colour. Labels and buttons are made through text_styles and InkButton::make, and they are
// expected to take the new colours when the palette changes, without being rebuilt.
class InkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(vesk_app_test::qt_app("offscreen"), nullptr); }
  // Restoring the default palette keeps one test's dark or light setting from leaking into the
  // next.
  void TearDown() override { QApplication::setPalette(QPalette()); }
  // A dark Window colour alone is enough to turn on the dark ink, and processing events lets the
  // palette change reach widgets that already exist.
  static void go_dark() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x14, 0x17, 0x1C));
    QApplication::setPalette(p);
    QApplication::processEvents();
  }
};

TEST_F(InkTest, PairsAndTheFixedDot) {
  EXPECT_EQ(Ink::color(Ink::Colour::ground, false), QColor(0xFA, 0xFA, 0xFB));
  EXPECT_EQ(Ink::color(Ink::Colour::ground, true), QColor(0x0C, 0x0E, 0x11));
  EXPECT_EQ(Ink::color(Ink::Colour::agent, true), QColor(0x7F, 0xA9, 0xD4));
  // The dot keeps one colour in light and dark alike.
  EXPECT_EQ(Ink::color(Ink::Colour::dot, false), Ink::color(Ink::Colour::dot, true));
  EXPECT_EQ(Ink::color(Ink::Colour::dot, false), QColor(0xE3, 0x9A, 0x2E));
}

TEST_F(InkTest, LabelsFollowThePalette) {
  QApplication::setPalette(QPalette(QColor(0xF0, 0xF0, 0xF0)));
  std::unique_ptr<InkLabel> label(text_styles::meta("<b>x</b>", 100));
  EXPECT_EQ(label->textFormat(), Qt::PlainText);  // outside text is never markup
  EXPECT_EQ(label->palette().color(QPalette::WindowText), Ink::color(Ink::Colour::muted, false));
  go_dark();
  EXPECT_EQ(label->palette().color(QPalette::WindowText), Ink::color(Ink::Colour::muted, true));
}

TEST_F(InkTest, DestructiveBorderIsFainterAtRest) {
  std::unique_ptr<InkButton> b(InkButton::make("Forget", InkButton::Tone::destructive));
  EXPECT_EQ(b->text(), "  Forget  ");
  EXPECT_NEAR(b->border().alphaF(), 0.55, 0.001);  // 16-bit alpha
  const QColor rest = b->background();
  // An enter event puts the button in its hover state: the border strengthens to 0.85 while the
  // background stays as it was at rest.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(b.get(), &enter);
  EXPECT_TRUE(b->hovering());
  EXPECT_NEAR(b->border().alphaF(), 0.85, 0.001);
  EXPECT_EQ(b->background(), rest);
  EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
  // Once disabled, the button drops the pointing-hand cursor.
  b->setEnabled(false);
  EXPECT_NE(b->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(InkTest, ToneColoursSwitchWithThePalette) {
  std::unique_ptr<InkButton> b(InkButton::make("Go", InkButton::Tone::primary));
  QApplication::setPalette(QPalette(QColor(0xF0, 0xF0, 0xF0)));
  EXPECT_EQ(b->background(), Ink::color(Ink::Colour::text, false));
  go_dark();
  EXPECT_EQ(b->background(), Ink::color(Ink::Colour::text, true));
  EXPECT_EQ(b->border(), b->background());
}

TEST_F(InkTest, SectionIsUpperCasedAndStepWrapsNarrower) {
  std::unique_ptr<InkLabel> s(text_styles::section("agents"));
  EXPECT_EQ(s->text(), "AGENTS");
  // Text that is already upper case comes back unchanged.
  std::unique_ptr<InkLabel> same(text_styles::section("1 OF 3"));
  EXPECT_EQ(same->text(), "1 OF 3");
  std::unique_ptr<QWidget> step(text_styles::step(2, "Title", "Text", 576));
  const auto labels = step->findChildren<InkLabel*>();
  ASSERT_EQ(labels.size(), 3);
  // In a step of width 576, the title and text labels are capped 24 narrower, at 552.
  EXPECT_EQ(labels[1]->maximumWidth(), 552);
  EXPECT_EQ(labels[2]->maximumWidth(), 552);
}

}  // namespace
}  // namespace vesk_app
