#pragma once
// What the status item and its menu say: glyphs, tooltips and row titles for a capture state, and
// the storage, capture, injection and tier rows for a status reply. Pure: time comes in.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vesk_app/daemon_client.h"
#include "vesk_app/ink.h"
#include "vesk_app/reply.h"

namespace vesk_app {

struct GlyphLook {
  std::string glyph;
  Ink::Colour colour;
  bool outlined = false;
  std::string tooltip;
  std::string row_title;
};
// The look of a state, the tooltip with the proposal count appended when it is at least 1.
GlyphLook glyph_look(const CaptureState& state, std::int64_t pending_proposals);
// "9+" above 9, else the count; empty (no badge) below 1.
std::string badge_text(std::int64_t pending_proposals);

struct Tier {
  std::string_view name;
  std::string_view label;
  std::string_view confirm_title;
  std::string_view confirm_text;
  std::string_view sends;  // what leaves the machine while it is on, in one line
};
// The four hosted tiers in menu order.
std::span<const Tier> tier_order();
// A tier's label and confirmation by exact name: every name but the first three is "Profile".
const Tier& tier_for(std::string_view name);

struct TierState {
  bool enabled = false;
  bool ready = false;
  bool operator==(const TierState&) const = default;
};
struct TierRow {
  std::string title;
  bool enabled = false;  // whether the item can be chosen
  bool checked = false;
};
TierRow tier_row(const Tier& tier, std::optional<TierState> state);

// A time of day in the user's short style, e.g. "3:45 PM".
using TimeOfDay = std::function<std::string(std::int64_t ms)>;

std::string capture_title(bool paused, std::optional<std::int64_t> paused_until_ms, std::int64_t now_ms,
                          const TimeOfDay& time_of_day);
std::string injection_title(bool enabled, std::int64_t count, std::optional<std::int64_t> paused_until_ms,
                            std::int64_t now_ms, const TimeOfDay& time_of_day);

// The menu rows a status reply (or its absence) sets. A member left none is not touched.
struct MenuRefresh {
  std::optional<bool> setup_visible;
  std::string disk;
  std::string database;
  std::optional<std::string> capture;
  std::optional<std::string> injection;
  // Outer none: not touched; inner none: now unknown (its switch does nothing until known).
  std::optional<std::optional<bool>> capture_paused;
  std::optional<std::optional<bool>> injection_on;
  bool tiers_touched = false;           // when true, `tiers` replaces the known tier states
  std::map<std::string, TierState> tiers;
};
MenuRefresh menu_refresh(const std::optional<Reply>& status, std::int64_t now_ms, const TimeOfDay& time_of_day);

// A non-negative integer member in megabytes; none for a missing, non-integer or negative value
// (the daemon reports an unreadable size as -1).
std::optional<double> megabytes(const Reply& reply, std::string_view name);

// The menu's row that opens the ask panel; when Alt+Space is held by another application the
// row says so, since that is where the user looks for the shortcut.
std::string ask_row_title(bool shortcut_taken);
std::string inbox_title(std::int64_t proposals);
std::string weekly_review_title(std::int64_t held_back);
std::string presentation_title(bool on);

}  // namespace vesk_app
