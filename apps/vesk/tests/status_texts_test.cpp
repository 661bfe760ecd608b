// What the status item and menu say for capture states and scripted status replies.
#include <gtest/gtest.h>

#include "vesk_app/status_texts.h"

namespace vesk_app {
namespace {

// Stands in for the time formatter by writing "T" and the milliseconds, so a pause that runs until
// 5000 appears as "T5000" in the expected rows and any formatting of the time itself stays out of
// these tests.
std::string clock(std::int64_t ms) { return "T" + std::to_string(ms); }

// Tests pass only the reply text. The time defaults to 1000, which decides the capture cases
// below: an until-time of 500 has passed, so it adds nothing, while 5000 is still ahead and shows
// "paused until T5000" even though capture_paused is false.
MenuRefresh refresh(const char* json, std::int64_t now = 1000) {
  return menu_refresh(parse_reply(json), now, clock);
}

// Covers the unreachable state, the singular "1 display" against the plural "0 displays", and a
// not-recording state. In that last case the pending count of 3 reaches only the tooltip, never
// the row title.
TEST(StatusTextsTest, GlyphsTooltipsAndRows) {
  struct Case {
    CaptureState state;
    std::int64_t pending;
    const char* glyph;
    const char* tooltip;
    const char* row;
  } cases[] = {
      {CaptureState::unreachable(), 0, "\u25CC", "Vesk: cannot reach the daemon \u2014 state unknown",
       "Daemon unreachable \u2014 state unknown"},
      {{true, true, 1, ""}, 0, "\u25CF", "Vesk is recording 1 display", "Recording 1 display"},
      {{true, true, 0, ""}, 0, "\u25CF", "Vesk is recording 0 displays", "Recording 0 displays"},
      {{true, false, 2, "x"}, 3, "\u25CB", "Vesk is not recording \u00B7 3 waiting on you", "Not recording"},
  };
  for (const Case& c : cases) {
    // Glyph, tooltip and row title are checked together, so one case pins all three texts for a
    // state.
    const GlyphLook look = glyph_look(c.state, c.pending);
    EXPECT_EQ(look.glyph, c.glyph);
    EXPECT_EQ(look.tooltip, c.tooltip);
    EXPECT_EQ(look.row_title, c.row);
  }
  // The recording look is also drawn outlined in the dot colour; no case in the table checks these
  // two fields.
  EXPECT_TRUE(glyph_look({true, true, 1, ""}, 0).outlined);
  EXPECT_EQ(glyph_look({true, true, 1, ""}, 0).colour, Ink::Colour::dot);
}

TEST(StatusTextsTest, Badge) {
  // Zero shows no badge at all, and any count above nine collapses to "9+", so the badge never
  // grows past two characters.
  EXPECT_EQ(badge_text(0), "");
  EXPECT_EQ(badge_text(9), "9");
  EXPECT_EQ(badge_text(10), "9+");
}

TEST(StatusTextsTest, NoReplyMakesEveryRowUnavailable) {
  // With no reply, each row reads "unavailable". capture_paused holds a value that is itself
  // empty, meaning "now unknown" as opposed to "left as it was". tiers_touched with an empty map
  // clears every tier row.
  const MenuRefresh r = menu_refresh(std::nullopt, 0, clock);
  EXPECT_EQ(r.disk, "Pixels      unavailable");
  EXPECT_EQ(r.database, "Database    unavailable");
  EXPECT_EQ(r.injection, "Injection   unavailable");
  EXPECT_EQ(r.capture, "Recording control unavailable");
  ASSERT_TRUE(r.capture_paused.has_value());
  EXPECT_FALSE(r.capture_paused->has_value());  // now unknown: the switch does nothing
  EXPECT_TRUE(r.tiers_touched);
  EXPECT_TRUE(r.tiers.empty());
  // An error reply is no reply.
  EXPECT_FALSE(parse_reply(R"({"kind":"error","message":"x"})"));
}

TEST(StatusTextsTest, StorageRows) {
  struct Case {
    const char* json;
    const char* disk;
    const char* database;
  } cases[] = {
      {R"({"pixel_bytes":0,"db_bytes":1048576})", "Pixels      0.0 / 5120 MB", "Database    1.0 MB \u00B7 uncapped"},
      {R"({"pixel_bytes":851864780,"db_bytes":-1})", "Pixels      812.4 / 5120 MB",
       "Database    unavailable (could not read the file)"},
      // An unreadable count (-1) or a value of another type is never shown as a number.
      {R"({"pixel_bytes":-1})", "Pixels      unavailable (could not read the folder)",
       "Database    unavailable (could not read the file)"},
      {R"({"pixel_bytes":"12","db_bytes":2.5})", "Pixels      unavailable (could not read the folder)",
       "Database    unavailable (could not read the file)"},
  };
  // Sizes are shown in MB of 1048576 bytes against a fixed 5120: 851864780 / 1048576 gives 812.4,
  // and 1048576 gives 1.0. A count of -1, a string or a fractional number all fall back to the
  // "could not read" text.
  for (const Case& c : cases) {
    const MenuRefresh r = refresh(c.json);
    EXPECT_EQ(r.disk, c.disk) << c.json;
    EXPECT_EQ(r.database, c.database) << c.json;
  }
}

TEST(StatusTextsTest, CaptureAndInjectionRows) {
  struct Case {
    const char* json;
    std::optional<std::string> capture;
    std::optional<std::string> injection;
  } cases[] = {
      {R"({"capture_paused":true,"capture_paused_until_ms":500,"injection_enabled":true,"injections_today":4})",
       "Resume recording", "Turn injection off  \u00B7  on, 4 today"},
      {R"({"capture_paused":false,"capture_paused_until_ms":5000,"injection_enabled":false,"injection_paused_until_ms":9000})",
       "Resume recording  \u00B7  paused until T5000", "Resume injection  \u00B7  paused until T9000"},
      {R"({"capture_paused":false,"injection_enabled":false})", "Pause recording", "Turn injection on  \u00B7  off"},
      {R"({"capture_paused":false,"injection_enabled":true,"injections_today":-1})", "Pause recording",
       "Turn injection off  \u00B7  on"},
      {R"({"capture_paused":"no","injection_enabled":true})", "Recording control unknown", std::nullopt},
      {R"({"capture_paused":true})", "Resume recording", "Injection   unknown"},
  };
  // A negative injections_today drops the count from the row. A capture_paused of the wrong type
  // stops the reply early: the capture row says "unknown" and the injection row is left unset
  // (nullopt). A missing injection_enabled only marks that row unknown.
  for (const Case& c : cases) {
    const MenuRefresh r = refresh(c.json);
    EXPECT_EQ(r.capture, c.capture) << c.json;
    EXPECT_EQ(r.injection, c.injection) << c.json;
  }
  // A reply that stops early leaves the tiers as they were.
  EXPECT_FALSE(refresh(R"({"capture_paused":"no"})").tiers_touched);
  // The same early stop leaves capture_paused known to be unknown and sets no injection_on, so the
  // switches keep no stale state.
  const MenuRefresh unknown = refresh(R"({"capture_paused":"no"})");
  ASSERT_TRUE(unknown.capture_paused.has_value());
  EXPECT_FALSE(unknown.capture_paused->has_value());
  EXPECT_FALSE(refresh(R"({"capture_paused":"no"})").injection_on.has_value());
}

TEST(StatusTextsTest, TierRows) {
  // The list names "embeddings" twice and gives "profile" no ready flag. Only three tiers come
  // out: the later "embeddings" entry wins, and "profile" is dropped.
  const MenuRefresh r = refresh(
      R"({"capture_paused":false,"injection_enabled":true,"tiers":[{"name":"answers","enabled":true,"ready":false},)"
      R"({"name":"relations","enabled":true,"ready":false},{"name":"profile","enabled":true},)"
      R"({"name":"embeddings","enabled":false,"ready":true},{"name":"embeddings","enabled":true,"ready":true}]})");
  ASSERT_TRUE(r.tiers_touched);
  EXPECT_EQ(r.tiers.size(), 3u);
  // Looks up a tier's parsed state and passes nullopt when the reply did not carry it, as the menu
  // does for a dropped tier.
  auto row = [&](const char* name) {
    auto it = r.tiers.find(name);
    return tier_row(tier_for(name), it == r.tiers.end() ? std::nullopt : std::optional<TierState>(it->second));
  };
  // Enabled but not ready reads differently per tier: "answers" is unavailable, while "relations"
  // asks for a restart. The labels are not the reply's names.
  EXPECT_EQ(row("answers").title, "Answers   unavailable");
  EXPECT_EQ(row("relations").title, "Screen text   on, no client \u2014 restart Vesk");
  EXPECT_EQ(row("embeddings").title, "Entity names   on");
  EXPECT_TRUE(row("embeddings").checked);
  EXPECT_EQ(row("profile").title, "Profile   unknown");
  EXPECT_FALSE(row("profile").enabled);
  // A name with no tier of its own falls back to the "Profile" entry.
  EXPECT_EQ(tier_for("anything").label, "Profile");
}

TEST(StatusTextsTest, SetupRowFollowsOnboarded) {
  // The setup row is the inverse of onboarded, and stays unset (nullopt) when the key is absent so
  // the row keeps its last visibility.
  EXPECT_EQ(refresh(R"({"onboarded":false})").setup_visible, true);
  EXPECT_EQ(refresh(R"({"onboarded":true})").setup_visible, false);
  EXPECT_EQ(refresh(R"({})").setup_visible, std::nullopt);
}

TEST(StatusTextsTest, OtherTitles) {
  EXPECT_EQ(inbox_title(3), "What it knows about you  (3)");
  EXPECT_EQ(inbox_title(0), "What it knows about you");
  EXPECT_EQ(weekly_review_title(2), "Weekly review (2)");
  EXPECT_EQ(presentation_title(true), "Presentation Mode  \u00B7  on");
}

}  // namespace
}  // namespace vesk_app
