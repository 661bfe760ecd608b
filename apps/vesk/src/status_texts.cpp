// The status item's and menu's texts.
#include "vesk_app/status_texts.h"

#include <array>
#include <cstdio>
#include <variant>

namespace vesk_app {
namespace {

// Picks the singular only for exactly 1, so 0, 2 and negative counts all read as "displays", e.g.
// 3 gives "3 displays".
std::string displays_text(std::int64_t n) { return std::to_string(n) + (n == 1 ? " display" : " displays"); }

// Order here is the order tier_order hands out, and tier_for relies on the fourth entry being
// last: any name that is not one of the first three gets it.
constexpr std::array<Tier, 4> kTiers = {{
    {"answers", "Answers", "Turn on answer generation?",
     "Your question, and the lines of screen text that matched it, go to a hosted model. Passwords and keys are "
     "removed before sending. With this off, asking a question searches your memory and shows what it found, "
     "without sending anything to a model.",
     "Your question and the screen text that matched it, without passwords or keys."},
    {"embeddings", "Entity names", "Send entity names to a model?",
     "The NAMES of things Vesk has recorded \u2014 projects, files, issues, people \u2014 are sent on a timer so "
     "related ones can be grouped. No screen text is sent. Turning it on splits coarse clusters; it never creates "
     "them.",
     "The names of things Vesk recorded. No screen text."},
    {"relations", "Screen text", "Send raw screen text to a model?",
     "This changes what Vesk can honestly say about itself. Today: pixels never leave, the database never leaves, "
     "RAW SCREEN TEXT never leaves. With this on, screen text does leave \u2014 redacted of credentials, filtered by "
     "your blocklist, bounded, and only from apps you have not blocked. It is what finds decisions, tasks and open "
     "questions instead of just names.",
     "Raw screen text, without credentials or blocked apps."},
    {"profile", "Profile", "Let a model write about you?",
     "Entity NAMES from your graph are sent to a model, which writes a few sentences about your work. No screen "
     "text is sent. Every sentence must cite things in your own graph; ones that cite anything else are discarded "
     "before they are stored. Forgetting anything it cites deletes the whole paragraph.",
     "Entity names, to write about your work. No screen text."},
}};

// Separates a menu row's action from its state, as in "Pause recording" followed by this and then
// a detail.
constexpr std::string_view kDot = "  \u00B7  ";  // two spaces, a middle dot, two spaces

// The result is cut to what fits the 96-byte buffer; the formats passed in stay far below that.
std::string format_mb(const char* format, double mb) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, mb);
  return buf;
}

// A time member that is any number, as whole milliseconds.
std::optional<std::int64_t> ms_member(const Reply& reply, std::string_view name) {
  // An exact integer is preferred; a floating value is taken only inside about ±9.2e18, so the
  // cast to a 64-bit integer stays in range, and its fraction is dropped toward zero.
  if (auto exact = int_member(reply, name)) return exact;
  if (auto number = number_member(reply, name); number && *number > -9.2e18 && *number < 9.2e18)
    return static_cast<std::int64_t>(*number);
  return std::nullopt;
}

// True only when a deadline exists and lies strictly ahead: a deadline equal to now counts as
// passed.
bool later(std::optional<std::int64_t> until_ms, std::int64_t now_ms) { return until_ms && now_ms < *until_ms; }

}  // namespace

// Reachability is checked first, so an unreachable daemon shows the unknown glyph even if the last
// state said it was capturing.
GlyphLook glyph_look(const CaptureState& state, std::int64_t pending_proposals) {
  GlyphLook look;
  if (!state.reachable) {
    look = {"\u25CC", Ink::Colour::text2, false, "Vesk: cannot reach the daemon \u2014 state unknown",
            "Daemon unreachable \u2014 state unknown"};
  } else if (state.capturing) {
    look = {"\u25CF", Ink::Colour::dot, true, "Vesk is recording " + displays_text(state.displays),
            "Recording " + displays_text(state.displays)};
  } else {
    look = {"\u25CB", Ink::Colour::text2, false, "Vesk is not recording", "Not recording"};
  }
  // Only the tooltip gains the count; e.g. 2 pending while recording one display gives "Vesk is
  // recording 1 display · 2 waiting on you".
  if (pending_proposals >= 1)
    look.tooltip += " \u00B7 " + std::to_string(pending_proposals) + " waiting on you";
  return look;
}

std::string badge_text(std::int64_t pending_proposals) {
  // Zero and negative counts give no badge at all.
  if (pending_proposals < 1) return {};
  // Counts above nine collapse so the badge stays two characters wide: 9 shows "9", 10 and more
  // show "9+".
  return pending_proposals > 9 ? "9+" : std::to_string(pending_proposals);
}

std::span<const Tier> tier_order() { return kTiers; }

const Tier& tier_for(std::string_view name) {
  // Only the first three are compared; "profile" and every unknown name fall through to the last
  // entry.
  for (std::size_t i = 0; i < 3; ++i)
    if (kTiers[i].name == name) return kTiers[i];
  return kTiers[3];
}

TierRow tier_row(const Tier& tier, std::optional<TierState> state) {
  const std::string label(tier.label);
  // With no state the row reads "unknown" and both flags are false; any known state gives true as
  // the second value and the enabled flag as the third.
  if (!state) return {label + "   unknown", false, false};
  std::string title;
  // Off wins over readiness; an enabled tier that is not ready reads "unavailable" for answers and
  // asks for a restart for every other tier.
  if (!state->enabled) title = label + "   off";
  else if (state->ready) title = label + "   on";
  else if (tier.name == "answers") title = label + "   unavailable";
  else title = label + "   on, no client \u2014 restart Vesk";
  return {title, true, state->enabled};
}

std::string capture_title(bool paused, std::optional<std::int64_t> paused_until_ms, std::int64_t now_ms,
                          const TimeOfDay& time_of_day) {
  // A pause deadline still ahead wins over the flag, e.g. deadline 5000 and now 4000 give "Resume
  // recording" plus "paused until" and the formatted time; a passed deadline falls back to the
  // flag alone.
  if (later(paused_until_ms, now_ms))
    return "Resume recording" + std::string(kDot) + "paused until " + time_of_day(*paused_until_ms);
  return paused ? "Resume recording" : "Pause recording";
}

std::string injection_title(bool enabled, std::int64_t count, std::optional<std::int64_t> paused_until_ms,
                            std::int64_t now_ms, const TimeOfDay& time_of_day) {
  // A count the daemon could not read (negative) is left out rather than shown as a number.
  if (enabled && count < 0) return "Turn injection off" + std::string(kDot) + "on";
  // When enabled, the pause deadline is never consulted, e.g. a count of 3 gives "on, 3 today".
  if (enabled) return "Turn injection off" + std::string(kDot) + "on, " + std::to_string(count) + " today";
  // Only a disabled injection with a deadline still ahead reads as paused; otherwise it reads
  // plainly off.
  if (later(paused_until_ms, now_ms))
    return "Resume injection" + std::string(kDot) + "paused until " + time_of_day(*paused_until_ms);
  return "Turn injection on" + std::string(kDot) + "off";
}

std::optional<double> megabytes(const Reply& reply, std::string_view name) {
  auto bytes = int_member(reply, name);
  // A missing or negative byte count means the size could not be read, so no figure is shown.
  if (!bytes || *bytes < 0) return std::nullopt;
  // Binary megabytes: 5242880 bytes gives 5.0.
  return static_cast<double>(*bytes) / 1048576.0;
}

MenuRefresh menu_refresh(const std::optional<Reply>& status, std::int64_t now_ms, const TimeOfDay& time_of_day) {
  MenuRefresh out;
  // With no reply every row says unavailable and both flags are emptied; the tiers are still
  // marked touched so their rows are redrawn from an empty map.
  if (!status) {
    out.disk = "Pixels      unavailable";
    out.database = "Database    unavailable";
    out.injection = "Injection   unavailable";
    out.capture = "Recording control unavailable";
    out.capture_paused = std::optional<bool>();
    out.injection_on = std::optional<bool>();
    out.tiers_touched = true;
    return out;
  }
  const Reply& r = *status;
  // The setup row's visibility changes only when the reply carries the flag; otherwise the
  // existing value is kept.
  if (auto onboarded = bool_member(r, "onboarded")) out.setup_visible = !*onboarded;
  auto pixels = megabytes(r, "pixel_bytes");
  out.disk = pixels ? format_mb("Pixels      %.1f / 5120 MB", *pixels) : "Pixels      unavailable (could not read the folder)";
  auto db = megabytes(r, "db_bytes");
  out.database = db ? format_mb("Database    %.1f MB \u00B7 uncapped", *db) : "Database    unavailable (could not read the file)";

  auto paused = bool_member(r, "capture_paused");
  // Without the pause flag the refresh stops here, leaving injection, its flag and the tiers at
  // their defaults.
  if (!paused) {
    out.capture_paused = std::optional<bool>();
    out.capture = "Recording control unknown";
    return out;
  }
  out.capture_paused = *paused;
  out.capture = capture_title(*paused, ms_member(r, "capture_paused_until_ms"), now_ms, time_of_day);

  // A missing count reads as zero, not as the negative "could not read" value.
  const std::int64_t today = int_member(r, "injections_today").value_or(0);
  auto injection = bool_member(r, "injection_enabled");
  // Stopping here also leaves the tiers untouched, since they are only marked after both control
  // flags were read.
  if (!injection) {
    out.injection_on = std::optional<bool>();
    out.injection = "Injection   unknown";
    return out;
  }
  out.tiers_touched = true;
  if (const JsonValue* tiers = member(r, "tiers")) {
    if (auto* list = std::get_if<vesk_server::proto::json::Array>(&tiers->v)) {
      // Entries that are not objects, or lack any of name, enabled and ready, are skipped; a later
      // entry with a repeated name overwrites the earlier one.
      for (const JsonValue& entry : *list) {
        auto* object = std::get_if<Reply>(&entry.v);
        if (object == nullptr) continue;
        auto name = string_member(*object, "name");
        auto enabled = bool_member(*object, "enabled");
        auto ready = bool_member(*object, "ready");
        if (name && enabled && ready) out.tiers[*name] = {*enabled, *ready};
      }
    }
  }
  out.injection_on = *injection;
  out.injection = injection_title(*injection, today, ms_member(r, "injection_paused_until_ms"), now_ms, time_of_day);
  return out;
}

std::string ask_row_title(bool shortcut_taken) {
  // Alt+Space is the combination the hotkey grabs; a taken shortcut only adds a note and the row
  // stays.
  return shortcut_taken ? "Ask something" + std::string(kDot) + "Alt+Space is taken by another app" : "Ask something";
}

std::string inbox_title(std::int64_t proposals) {
  // Any nonzero count, negative included, is shown in brackets.
  return proposals != 0 ? "What it knows about you  (" + std::to_string(proposals) + ")" : "What it knows about you";
}

std::string weekly_review_title(std::int64_t held_back) {
  return held_back != 0 ? "Weekly review (" + std::to_string(held_back) + ")" : "Weekly review";
}

std::string presentation_title(bool on) { return on ? "Presentation Mode" + std::string(kDot) + "on" : "Presentation Mode"; }

}  // namespace vesk_app
