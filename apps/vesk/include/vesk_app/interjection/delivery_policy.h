#pragma once
// The application's mirror of the daemon's human delivery policy, and the engine's other user
// defaults: the seven-day cooldown records and the last decision. The mirror is replaced only by
// a policy the daemon sent or confirmed; every read goes to the stored defaults afresh.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "vesk_app/reply.h"

namespace vesk_app::interjection::policy {

inline const QString kEnabledKey = QStringLiteral("vesk.delivery.human.enabled");
inline const QString kDailyKey = QStringLiteral("vesk.delivery.human.daily_limit");
inline const QString kRetryKey = QStringLiteral("vesk.delivery.hold.retry_minutes");
inline const QString kReopenedKey = QStringLiteral("vesk.delivery.human.reopened");
inline const QString kQuietKey = QStringLiteral("vesk.delivery.human.quiet_enabled");
inline const QString kQuietStartKey = QStringLiteral("vesk.delivery.human.quiet_start_hour");
inline const QString kQuietEndKey = QStringLiteral("vesk.delivery.human.quiet_end_hour");
inline const QString kRecentKey = QStringLiteral("vesk.interjections.recent");
inline const QString kLastDecisionKey = QStringLiteral("vesk.interjections.last_decision");

inline constexpr double kCooldownSeconds = 604800;  // seven days

// A stored flag (the enabled or the reopened key), true when absent or not a boolean.
bool human_enabled(const QString& key);
std::int64_t daily_cap();       // 2 when absent or not an integer
std::int64_t retry_minutes();   // 60
bool quiet_enabled();           // false
int quiet_start_hour();         // 22
int quiet_end_hour();           // 8
// False while quiet hours are off; else whether the hour of `now` (local time) is quiet.
bool in_quiet_hours(const QDateTime& now);

// The policy of a status reply.
void store_from_status(const Reply& status);
// A policy the daemon confirmed; the quiet hours are stored as they stand, also when quiet is off.
void store_confirmed(bool enabled, std::int64_t daily, std::int64_t retry, bool reopened, bool quiet);

// Cooldowns: card key -> shown at, seconds since 1970.
bool recently_shown(const QString& card_key, const QDateTime& now);
// Prunes entries older than seven days, then records the card as shown now.
void record_shown(const QString& card_key, const QDateTime& now);
std::int64_t recent_count(const QDateTime& now);
void clear_cooldowns();

void record_decision_text(const QString& text);
std::optional<QString> last_decision();

// Removes the defaults that earlier builds kept for what the daemon now counts.
void forget_the_old_plist_copy();

}  // namespace vesk_app::interjection::policy
