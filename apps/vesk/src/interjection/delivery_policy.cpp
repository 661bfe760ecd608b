// The delivery-policy mirror, cooldown records and last decision in the user defaults.
#include "vesk_app/interjection/delivery_policy.h"

#include <QJsonObject>
#include <array>
#include <cmath>

#include "vesk_app/interjection/rules.h"
#include "vesk_app/user_defaults.h"

namespace vesk_app::interjection::policy {
namespace {

// Only finite whole numbers no larger than 9e15 in magnitude pass, which keeps the cast to int64
// exact. For example, 2.5 or NaN reads as absent, so the caller's default applies.
std::optional<std::int64_t> stored_integer(const QString& key) {
  const auto v = UserDefaults::number(key);
  if (!v || !std::isfinite(*v) || std::trunc(*v) != *v || std::fabs(*v) > 9e15) return std::nullopt;
  return static_cast<std::int64_t>(*v);
}

// Seconds since the epoch keep a millisecond fraction; this is the unit stored in the cooldown
// dictionary.
double seconds(const QDateTime& t) { return static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0; }

// The cooldown dictionary of text to number; any other stored value, a dictionary with one entry
// of another type included, reads as empty.
QJsonObject recent() {
  const QJsonValue v = UserDefaults::value(kRecentKey);
  if (!v.isObject()) return {};
  const QJsonObject stored = v.toObject();
  for (auto it = stored.begin(); it != stored.end(); ++it)
    if (!it.value().isDouble()) return {};
  return stored;
}

}  // namespace

// Missing or malformed values fall back to: enabled, a cap of 2, a 60-minute retry, quiet hours
// off, and a span from 22 to 8.
bool human_enabled(const QString& key) { return UserDefaults::boolean(key).value_or(true); }
std::int64_t daily_cap() { return stored_integer(kDailyKey).value_or(2); }
std::int64_t retry_minutes() { return stored_integer(kRetryKey).value_or(60); }
bool quiet_enabled() { return UserDefaults::boolean(kQuietKey).value_or(false); }
int quiet_start_hour() { return static_cast<int>(stored_integer(kQuietStartKey).value_or(22)); }
int quiet_end_hour() { return static_cast<int>(stored_integer(kQuietEndKey).value_or(8)); }

bool in_quiet_hours(const QDateTime& now) {
  if (!quiet_enabled()) return false;
  // The check uses the hour of local time, not UTC.
  return hour_is_quiet(now.toLocalTime().time().hour(), quiet_start_hour(), quiet_end_hour());
}

// Missing status members take the same defaults the readers use.
void store_from_status(const Reply& status) {
  UserDefaults::set(kEnabledKey, bool_member(status, "interjections_enabled").value_or(true));
  UserDefaults::set(kDailyKey, static_cast<qint64>(int_member(status, "interjections_daily_limit").value_or(2)));
  UserDefaults::set(kRetryKey, static_cast<qint64>(int_member(status, "interjections_retry_minutes").value_or(60)));
  UserDefaults::set(kReopenedKey, bool_member(status, "interjections_reopened").value_or(true));
  const auto start = int_member(status, "interjections_quiet_start_hour");
  const auto end = int_member(status, "interjections_quiet_end_hour");
  // Quiet hours count as on only when both hours are present; otherwise the stored hours are
  // removed, so readers fall back to 22 and 8.
  UserDefaults::set(kQuietKey, start && end);
  if (start && end) {
    UserDefaults::set(kQuietStartKey, static_cast<qint64>(*start));
    UserDefaults::set(kQuietEndKey, static_cast<qint64>(*end));
  } else {
    UserDefaults::remove(kQuietStartKey);
    UserDefaults::remove(kQuietEndKey);
  }
}

void store_confirmed(bool enabled, std::int64_t daily, std::int64_t retry, bool reopened, bool quiet) {
  // The quiet span is read first and written back unchanged, so the default hours become stored
  // values.
  const int start = quiet_start_hour(), end = quiet_end_hour();
  UserDefaults::set(kEnabledKey, enabled);
  UserDefaults::set(kDailyKey, static_cast<qint64>(daily));
  UserDefaults::set(kRetryKey, static_cast<qint64>(retry));
  UserDefaults::set(kReopenedKey, reopened);
  UserDefaults::set(kQuietKey, quiet);
  UserDefaults::set(kQuietStartKey, start);
  UserDefaults::set(kQuietEndKey, end);
}

// A key counts as cooling down when its stored time is no older than kCooldownSeconds before now;
// an absent key never does.
bool recently_shown(const QString& card_key, const QDateTime& now) {
  const QJsonValue at = recent().value(card_key);
  return at.isDouble() && at.toDouble() >= seconds(now) - kCooldownSeconds;
}

// Writing also prunes every entry older than the cutoff, and this key's time is set to now. If the
// stored dictionary is malformed, recent() reads it as empty, so every old entry is dropped.
void record_shown(const QString& card_key, const QDateTime& now) {
  QJsonObject kept;
  const QJsonObject all = recent();
  const double cutoff = seconds(now) - kCooldownSeconds;
  for (auto it = all.begin(); it != all.end(); ++it)
    if (it.value().toDouble() >= cutoff) kept.insert(it.key(), it.value());
  kept.insert(card_key, seconds(now));
  UserDefaults::set(kRecentKey, kept);
}

// Entries inside the window are counted without pruning anything.
std::int64_t recent_count(const QDateTime& now) {
  const double cutoff = seconds(now) - kCooldownSeconds;
  std::int64_t n = 0;
  const QJsonObject all = recent();
  for (auto it = all.begin(); it != all.end(); ++it)
    if (it.value().toDouble() >= cutoff) ++n;
  return n;
}

void clear_cooldowns() { UserDefaults::remove(kRecentKey); }

void record_decision_text(const QString& text) { UserDefaults::set(kLastDecisionKey, text); }
std::optional<QString> last_decision() { return UserDefaults::text(kLastDecisionKey); }

// Eight names under each of two prefixes plus two further keys: eighteen removals in all.
void forget_the_old_plist_copy() {
  static constexpr std::array<const char*, 8> names = {"shown_day",  "shown_today", "shown_total",     "opened_total",
                                                       "muted_kinds", "held_back",  "held_back_items", "encouraged_kinds"};
  for (const char* name : names) {
    UserDefaults::remove(QStringLiteral("vesk.interjections.") + QLatin1String(name));
    UserDefaults::remove(QStringLiteral("qiv.interjections.") + QLatin1String(name));
  }
  UserDefaults::remove(QStringLiteral("qiv.interjections.recent"));
  UserDefaults::remove(QStringLiteral("qiv.interjections.last_decision"));
}

}  // namespace vesk_app::interjection::policy
