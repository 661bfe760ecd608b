// Recognition by Tesseract of Simplified Chinese, Traditional Chinese and English lines, rendered here
// with Qt in an installed CJK font. Skipped where Qt or such a font is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ocr_engines.h"
#include "vesk_capture/ocr.h"
#include "vesk_capture/ocr_reuse.h"
#include "vesk_capture/ocr_tesseract.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"

#ifdef VESK_TEST_QT_WIDGETS
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QPainter>
#include <QString>
#endif

namespace vesk_capture::ocr {
namespace {

namespace fs = std::filesystem;
using stream::imp::CgImage;
using vesk_store::archive::NewTextLine;

#ifdef VESK_TEST_QT_WIDGETS

using vesk_testing::ScopedEnv;

// Tesseract's Chinese models read this size reliably; some larger ones lose a line's first character.
constexpr int kPixelSize = 44;

// One line to draw: its text and where the top of its line box goes, in pixels.
struct LineAt {
  std::string text;
  int x;
  int top;
};

// Where a drawn line's ink ended up, in pixels.
struct Ink {
  int left = 0;
  int top = 0;
  int right = 0;   // exclusive
  int bottom = 0;  // exclusive
};

struct Rendered {
  CgImage image;
  std::vector<Ink> ink;  // one per line, in the order given
};

// Black text on white in `font`, as BGRA, with each line's ink box measured from the pixels.
Rendered render(const QFont& font, int width, int height, const std::vector<LineAt>& lines) {
  QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  const QFontMetrics metrics(font);
  {
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const auto& line : lines)
      painter.drawText(line.x, line.top + metrics.ascent(), QString::fromStdString(line.text));
  }

  Rendered out;
  // Premultiplied ARGB32 is B, G, R, A in memory on a little-endian machine: the recogniser's layout.
  out.image = CgImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                      static_cast<std::size_t>(canvas.bytesPerLine()),
                      std::vector<std::uint8_t>(canvas.constBits(), canvas.constBits() + canvas.sizeInBytes())};
  for (const auto& line : lines) {
    Ink ink{width, height, 0, 0};
    const int band_end = std::min(height, line.top + metrics.height());
    for (int y = std::max(0, line.top); y < band_end; ++y) {
      for (int x = 0; x < width; ++x) {
        if (qGray(canvas.pixel(x, y)) >= 128) continue;
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x + 1);
        ink.bottom = std::max(ink.bottom, y + 1);
      }
    }
    out.ink.push_back(ink);
  }
  return out;
}

// A font family on this machine that draws every character of `texts` itself, without falling
// back on another font. Empty when there is none.
QString cjk_family(const std::vector<std::string>& texts) {
  const QStringList simplified = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
  const QStringList traditional = QFontDatabase::families(QFontDatabase::TraditionalChinese);
  for (const QString& family : simplified) {
    if (!traditional.contains(family)) continue;
    QFont font(family);
    font.setPixelSize(kPixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetrics metrics(font);
    bool all = true;
    for (const auto& text : texts) {
      for (char32_t c : QString::fromStdString(text).toUcs4())
        if (c != U' ' && !metrics.inFontUcs4(c)) all = false;
    }
    if (all) return family;
  }
  return {};
}

const std::string kSimplified = "欢迎光临数据库";
const std::string kTraditional = "歡迎光臨資料庫";
const std::string kEnglish = "Hello World";

// One Qt application in the offscreen platform for the suite, kept away from the real display and
// HOME, and one Tesseract engine, since the three language models are costly to load.
class OcrChinese : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance() != nullptr) {
      // Fonts need a GUI application, and a process has only one application object.
      if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        skip_reason_ = "a non-GUI Qt application already runs in this process";
        return;
      }
      find_font();
      return;
    }
    const fs::path plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
    std::error_code ec;
    if (!fs::exists(plugins / "platforms" / "libqoffscreen.so", ec)) {
      skip_reason_ = "Qt's offscreen platform plugin is not installed";
      return;
    }
    dir_ = std::make_unique<vesk_testing::TempDir>("vesk-ocr-chinese");
    env_.push_back(std::make_unique<ScopedEnv>("QT_QPA_PLATFORM", "offscreen"));
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
      env_.push_back(std::make_unique<ScopedEnv>(name, dir_->path().string()));
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    find_font();
  }

  static void find_font() {
    family_ = cjk_family({kSimplified, kTraditional, kEnglish});
    if (family_.isEmpty()) {
      skip_reason_ = "no font with Simplified and Traditional Chinese is installed (Debian: fonts-wqy-microhei)";
      return;
    }
    engine_ = tesseract_engine();
    screen_engine_ = screen_engine();
  }

  // In the reverse order of their making: the application goes before its environment and HOME.
  static void TearDownTestSuite() {
    engine_.reset();
    screen_engine_.reset();
    family_.clear();
    app_.reset();
    env_.clear();
    dir_.reset();
  }

  void SetUp() override {
    if (skip_reason_) GTEST_SKIP() << skip_reason_;
  }

  static QFont font() {
    QFont f(family_);
    f.setPixelSize(kPixelSize);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
  }

  static std::optional<std::vector<NewTextLine>> read(const CgImage& image) {
    return imp::recognize_with(*engine_, image, kDefaultMinTextHeight);
  }

  static inline int argc_ = 1;
  static inline char name_[] = "vesk-capture-tests";
  static inline char* argv_[] = {name_, nullptr};
  static inline const char* skip_reason_ = nullptr;
  static inline std::unique_ptr<vesk_testing::TempDir> dir_;
  static inline std::vector<std::unique_ptr<ScopedEnv>> env_;
  static inline std::unique_ptr<QGuiApplication> app_;
  static inline QString family_;
  static inline std::unique_ptr<Engine> engine_;         // the three languages in one pass
  static inline std::unique_ptr<Engine> screen_engine_;  // English first, Chinese where needed
};

// The lines come back top to bottom whatever their script, each with its own text and a box that
// matches the ink drawn for it, measured from the top left; from one pass in the three languages,
// and from English first with the Chinese lines read again.
TEST_F(OcrChinese, ReadsEachScriptInReadingOrderWithTopLeftBoxes) {
  struct Layout {
    const char* name;
    std::vector<LineAt> lines;  // top to bottom
  };
  const Layout layouts[] = {
      {"simplified, traditional, english",
       {{kSimplified, 24, 24}, {kTraditional, 110, 120}, {kEnglish, 60, 216}}},
      {"english, traditional, simplified",
       {{kEnglish, 150, 24}, {kTraditional, 24, 120}, {kSimplified, 90, 216}}},
  };
  const int width = 510, height = 290;
  for (const auto& [layout, engine] :
       {std::pair{&layouts[0], engine_.get()}, std::pair{&layouts[1], engine_.get()},
        std::pair{&layouts[0], screen_engine_.get()}, std::pair{&layouts[1], screen_engine_.get()}}) {
    SCOPED_TRACE(layout->name);
    SCOPED_TRACE(engine == engine_.get() ? "one pass" : "screen");
    const Rendered rendered = render(font(), width, height, layout->lines);
    auto lines = imp::recognize_with(*engine, rendered.image, kDefaultMinTextHeight);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), layout->lines.size());
    for (std::size_t i = 0; i < lines->size(); ++i) {
      const NewTextLine& got = (*lines)[i];
      const Ink& ink = rendered.ink[i];
      SCOPED_TRACE(layout->lines[i].text);
      EXPECT_EQ(got.text, layout->lines[i].text);
      ASSERT_TRUE(got.confidence);
      EXPECT_GT(*got.confidence, 0.5);
      EXPECT_LE(*got.confidence, 1.0);
      // The box is the ink's, give or take the pixels that anti-aliasing leaves near the threshold.
      constexpr double kSlack = 3.0;
      EXPECT_NEAR(got.x, double(ink.left) / width, kSlack / width);
      EXPECT_NEAR(got.y, double(ink.top) / height, kSlack / height);
      EXPECT_NEAR(got.w, double(ink.right - ink.left) / width, kSlack / width);
      EXPECT_NEAR(got.h, double(ink.bottom - ink.top) / height, kSlack / height);
      if (i > 0) {
        EXPECT_LT((*lines)[i - 1].y + (*lines)[i - 1].h, got.y);
      }
    }
  }
}

// The screen engine reads a mostly Chinese screen in one pass and goes back to English first when
// the screen turns English: on every screen of the sequence, whichever way it was read, it gives
// the lines that one pass in the three languages gives.
TEST_F(OcrChinese, ScreenEngineReadsAsOnePassAcrossChangesOfScript) {
  const std::string kOther = "Quick Brown Fox";
  const std::vector<LineAt> english = {{kEnglish, 24, 24}, {kOther, 24, 120}, {kEnglish, 24, 216}};
  const std::vector<LineAt> chinese = {{kSimplified, 24, 24}, {kTraditional, 24, 120}, {kOther, 24, 216}};
  const std::vector<LineAt> two_chinese = {{kTraditional, 24, 24}, {kSimplified, 24, 120}, {kEnglish, 24, 216}};
  auto engine = screen_engine();
  int step = 0;
  for (const auto* screen : {&english, &chinese, &two_chinese, &english, &chinese, &english}) {
    SCOPED_TRACE(step++);
    const Rendered rendered = render(font(), 510, 290, *screen);
    auto lines = imp::recognize_with(*engine, rendered.image, kDefaultMinTextHeight);
    auto one_pass = imp::recognize_with(*engine_, rendered.image, kDefaultMinTextHeight);
    ASSERT_TRUE(lines && one_pass);
    ASSERT_EQ(lines->size(), one_pass->size());
    ASSERT_FALSE(lines->empty());
    for (std::size_t i = 0; i < lines->size(); ++i) EXPECT_EQ((*lines)[i].text, (*one_pass)[i].text);
  }
}

// A page not seen before is read in one pass in the three languages by both readers when the
// starts of its lines are clearly not English, and English first otherwise: a page whose lines
// take turns between English and Chinese too, which English first reads better. Every line reads
// as drawn either way.
TEST_F(OcrChinese, APageNotSeenBeforeIsReadInOnePassWhenItsLinesAreOfAnotherScript) {
  const std::vector<std::string> english = {"Hello World",     "Quick Brown Fox", "Lazy Dog Sleeps", "Open The Door",
                                            "Build And Test",  "Write The Notes", "Plan The Day",    "Call The Team"};
  std::vector<std::string> chinese, turns;
  for (std::size_t i = 0; i < english.size(); ++i) {
    chinese.push_back(i % 2 == 0 ? kSimplified : kTraditional);
    turns.push_back(i % 2 == 0 ? english[i] : chinese.back());
  }
  struct Page {
    const char* name;
    const std::vector<std::string>* texts;
    bool one_pass;
  };
  const Page pages[] = {{"english", &english, false}, {"chinese", &chinese, true}, {"turns", &turns, false},
                        {"chinese again", &chinese, true}, {"english again", &english, false}};
  auto second = screen_engine();
  auto first_reader = std::make_unique<test_engines::Recording>(*screen_engine_, true);
  auto second_reader = std::make_unique<test_engines::Recording>(*second);
  const test_engines::Recording& one = *first_reader;
  const test_engines::Recording& two = *second_reader;
  auto engine = reusing_engine(std::move(first_reader), std::move(second_reader));
  int height = 590;
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    // Lines not all flush left: Tesseract takes a column of like lines for a table.
    std::vector<LineAt> lines;
    for (std::size_t i = 0; i < page.texts->size(); ++i)
      lines.push_back({(*page.texts)[i], 24 + 37 * static_cast<int>(i % 3), 20 + 70 * static_cast<int>(i)});
    // Each page of its own size: not compared with the last, whose lines it shares.
    const Rendered rendered = render(font(), 720, height++, lines);
    const std::size_t one_before = one.images.size(), two_before = two.images.size();
    const int guesses = one.guesses;
    auto read = imp::recognize_with(*engine, rendered.image, kDefaultMinTextHeight);
    ASSERT_TRUE(read);
    EXPECT_EQ(one.guesses, guesses + 1);
    ASSERT_GT(one.images.size(), one_before);
    ASSERT_GT(two.images.size(), two_before);
    EXPECT_EQ(one.chinese_at_run.back(), page.one_pass);
    EXPECT_EQ(two.chinese_at_run.back(), page.one_pass);
    std::vector<std::string> got;
    for (const NewTextLine& line : *read) got.push_back(line.text);
    EXPECT_EQ(got, *page.texts);
  }
}

// Tesseract ends the last line of a paragraph with two line breaks; no recognised text keeps any.
TEST_F(OcrChinese, LinesCarryNoLineBreaks) {
  const int width = 510, height = 290;
  for (int top : {24, 60, 100}) {
    const Rendered rendered =
        render(font(), width, height, {{kEnglish, 24, top}, {kEnglish, 24, top + 56}, {kSimplified, 24, top + 112}});
    auto lines = read(rendered.image);
    ASSERT_TRUE(lines);
    ASSERT_FALSE(lines->empty());
    for (const NewTextLine& line : *lines) EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
  }
}

#else

TEST(OcrChinese, ReadsEachScriptInReadingOrderWithTopLeftBoxes) { GTEST_SKIP() << "built without Qt"; }

#endif

}  // namespace
}  // namespace vesk_capture::ocr
