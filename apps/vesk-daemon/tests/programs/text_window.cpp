// A window of the end-to-end capture tests: text (lines apart at line breaks), black on white, in a
// large font that draws every character itself.
//   vesk-test-text-window X Y PIXEL_SIZE TEXT
// Exits with status 2, showing nothing, when no installed font draws all of TEXT.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QString>

#include <cstdlib>
#include <optional>

namespace {

constexpr int kNoFont = 2;

// The first family that draws every character of `text` without falling back on another font,
// Chinese families first.
std::optional<QFont> font_for(const QString& text, int pixel_size) {
  QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
  families += QFontDatabase::families();
  for (const QString& family : families) {
    QFont font(family);
    font.setPixelSize(pixel_size);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetrics metrics(font);
    bool all = true;
    for (char32_t c : text.toUcs4()) {
      if (c != U' ' && c != U'\n' && !metrics.inFontUcs4(c)) all = false;
    }
    if (all) return font;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 5) return EXIT_FAILURE;
  // The test passes UTF-8 whatever the locale of its environment.
  const QString text = QString::fromUtf8(argv[4]);
  const auto font = font_for(text, std::atoi(argv[3]));
  if (!font) return kNoFont;
  QLabel label(text);
  label.setFont(*font);
  label.setWindowTitle(QStringLiteral("vesk test text"));
  label.setMargin(24);
  label.setStyleSheet(QStringLiteral("QLabel { background: white; color: black; }"));
  label.move(std::atoi(argv[1]), std::atoi(argv[2]));
  label.show();
  return app.exec();
}
