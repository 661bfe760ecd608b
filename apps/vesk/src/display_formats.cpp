// Byte counts, moments and counted nouns for the windows.
#include "vesk_app/display_formats.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace vesk_app {
namespace {

// A decimal with at most `decimals` places, trailing zeros dropped ("1.50" -> "1.5", "2.00" -> "2").
QString trimmed_decimal(double value, int decimals) {
  // Fixed notation rounds first, so 1.536 with 1 decimal gives "1.5", and 2.004 with 2 decimals
  // gives "2.00", then "2".
  QString text = QString::number(value, 'f', decimals);
  // The check for '.' keeps whole numbers such as "100" (0 decimals) from losing their zeros.
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return text;
}

// The locale's time with seconds but without the time zone.
QString medium_time_format() {
  QString format = QLocale::system().timeFormat(QLocale::LongFormat);
  // Removes every run of 't' (the zone) with the whitespace around it, so "h:mm:ss AP t" becomes
  // "h:mm:ss AP".
  format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
  return format.trimmed();
}

// The locale's long date without the weekday, months abbreviated: "Dec 13, 2026".
QString medium_date_format() {
  QString format = QLocale::system().dateFormat(QLocale::LongFormat);
  // Removes the weekday "dddd" with an optional comma and spaces: "dddd, MMMM d, yyyy" becomes
  // "MMMM d, yyyy", then "MMM d, yyyy" below.
  format.remove(QRegularExpression(QStringLiteral("d{4},?\\s*")));
  format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
  return format.trimmed();
}

}  // namespace

QString file_size_text(std::int64_t bytes) {
  // Zero and negative counts both read "Zero KB".
  if (bytes <= 0) return QStringLiteral("Zero KB");
  if (bytes == 1) return QStringLiteral("1 byte");
  if (bytes < 1000) return QString::number(bytes) + QStringLiteral(" bytes");
  // Units are decimal (1000-based). 1,536,000 bytes is 1.536 MB, shown with one place as "1.5 MB".
  // KB never shows decimals; GB and TB show up to two.
  const double b = static_cast<double>(bytes);
  if (b < 1e6) return trimmed_decimal(b / 1e3, 0) + QStringLiteral(" KB");
  if (b < 1e9) return trimmed_decimal(b / 1e6, 1) + QStringLiteral(" MB");
  if (b < 1e12) return trimmed_decimal(b / 1e9, 2) + QStringLiteral(" GB");
  return trimmed_decimal(b / 1e12, 2) + QStringLiteral(" TB");
}

QString short_date_medium_time(std::int64_t ms) {
  // The instant is shown in the system's local time zone, then split into date and time for
  // separate locale formats.
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
  const QLocale locale = QLocale::system();
  return locale.toString(at.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
         locale.toString(at.time(), medium_time_format());
}

QString medium_date_short_time(std::int64_t ms) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
  const QLocale locale = QLocale::system();
  return locale.toString(at.date(), medium_date_format()) + QStringLiteral(", ") +
         locale.toString(at.time(), QLocale::ShortFormat);
}

QString count_phrase(std::int64_t count, const QString& noun) {
  // The plural just appends "s", so 0 and 2 give "0 tokens" and "2 tokens"; nouns with other
  // plurals need their own handling.
  return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QString count_phrase(std::optional<std::int64_t> count, const QString& noun) {
  // A missing count still gives a plural noun, e.g. "screenshot records (count unavailable)".
  if (!count) return noun + QStringLiteral("s (count unavailable)");
  return count_phrase(*count, noun);
}

}  // namespace vesk_app
