// The ask panel's constants, date phrases and labels.
#include "vesk_app/ask/ask_style.h"

#include <QDateTime>
#include <QLocale>
#include <QWidget>

#include "vesk_app/text_styles.h"

namespace vesk_app::ask {
namespace {

// Converts milliseconds since the epoch to local time and formats it with the system locale, so
// month names follow that locale.
QString format(std::int64_t ms, const QString& pattern) {
  return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(ms), pattern);
}

}  // namespace

QString Style::captured(std::int64_t ms) { return format(ms, QStringLiteral("MMMM d, HH:mm:ss")); }
QString Style::expires(std::int64_t ms) { return format(ms, QStringLiteral("MMMM d")); }

// Gives an abbreviated month, day and four-digit year, then the locale's short time format.
QString Style::medium_date_short_time(std::int64_t ms) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
  const QLocale locale = QLocale::system();
  return locale.toString(at.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
         locale.toString(at.time(), QLocale::ShortFormat);
}

// Only n == 1 is singular, so 0 also takes the plural s.
QString plural(std::int64_t n, const QString& word) {
  return QString::number(n) + QLatin1Char(' ') + word + (n == 1 ? QString() : QStringLiteral("s"));
}

// A width of zero or less leaves the label unwrapped and free to size itself.
InkLabel* wrapping(const QString& text, double points, Ink::Colour colour, int width, bool mono, QFont::Weight weight) {
  auto* l = new InkLabel(text, colour);
  l->setFont(text_styles::font(points, weight, mono));
  if (width > 0) {
    l->setWordWrap(true);
    l->setFixedWidth(width);
  }
  return l;
}

// Passes mono as true, so notes are 10.5-point monospaced wrapped text.
InkLabel* note(const QString& text, int width, Ink::Colour colour) { return wrapping(text, 10.5, colour, width, true); }

// The text is elided to the width once, at creation; the full text stays available as the tooltip.
InkLabel* one_line(const QString& text, const QFont& font, Ink::Colour colour, int width, Qt::TextElideMode elide) {
  auto* l = new InkLabel(QString(), colour);
  l->setFont(font);
  l->setText(QFontMetrics(font).elidedText(text, elide, width));
  l->setToolTip(text);
  l->setMaximumWidth(width);
  return l;
}

QFont title_font() {
  QFont f = text_styles::font(19, QFont::Medium);
  f.setFamilies({QStringLiteral("serif")});
  f.setStyleHint(QFont::Serif);
  return f;
}

// An empty widget of fixed height, used as a vertical gap in a column.
QWidget* spacer(int height) {
  auto* w = new QWidget();
  w->setFixedHeight(height);
  return w;
}

}  // namespace vesk_app::ask
