// Trigger kinds and source kinds: texts round-trip exactly, anything else is refused.

#include "vesk_types/source_kind.h"
#include "vesk_types/trigger_kind.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using vesk_types::SourceKind;
using vesk_types::TriggerKind;

// The stored texts, in the declared order, which is also the order of the type.
const std::pair<TriggerKind, const char*> kTriggerTexts[] = {
    {TriggerKind::app_switch, "app_switch"},         {TriggerKind::ax_change, "ax_change"},
    {TriggerKind::input_pause, "input_pause"},       {TriggerKind::periodic_floor, "periodic_floor"},
    {TriggerKind::stream_resume, "stream_resume"},   {TriggerKind::manual, "manual"},
};
static_assert(std::size(kTriggerTexts) == TriggerKind::count);

// The display writes the text and nothing else: width, fill and alignment are not honoured.
TEST(TriggerKind, EveryTextParsesBackAndDisplaysAsItself) {
  for (const auto& [kind, text] : kTriggerTexts) {
    EXPECT_EQ(kind.text(), text);
    EXPECT_EQ(TriggerKind::parse(text), kind) << text;
    for (const char* format : {"{}", "{:>20}", "{:*<3}", "{:^30}", "{:.2}"}) {
      EXPECT_EQ(fmt::format(fmt::runtime(format), kind), text) << format;
    }
    const TriggerKind& ref = kind;
    EXPECT_EQ(fmt::format("{:>20}", ref), text);
    std::ostringstream os;
    os << kind;
    EXPECT_EQ(os.str(), text);
  }
}

TEST(TriggerKind, ParseIsExactAndCaseSensitive) {
  for (const char* text : {"Manual", "MANUAL", " manual", "manual ", "manual\n", "app-switch", "", "ax", "manuals"})
    EXPECT_EQ(TriggerKind::parse(text), std::nullopt) << '"' << text << '"';
}

// Ordered maps of per-trigger counts list their keys in the declared order, which is not the order
// of the texts ("manual" comes last).
TEST(TriggerKind, EveryPairIsOrderedAsDeclared) {
  for (std::size_t i = 0; i < std::size(kTriggerTexts); ++i) {
    for (std::size_t j = 0; j < std::size(kTriggerTexts); ++j) {
      const TriggerKind a = kTriggerTexts[i].first, b = kTriggerTexts[j].first;
      EXPECT_EQ(a < b, i < j) << a << " " << b;
      EXPECT_EQ(a == b, i == j) << a << " " << b;
    }
  }
}

TEST(SourceKind, TextsAreTheStoredValues) {
  const std::pair<SourceKind, const char*> table[] = {
      {SourceKind::ax, "ax"},     {SourceKind::ocr, "ocr"},
      {SourceKind::url, "url"},   {SourceKind::user, "user"},
      {SourceKind::agent_session, "agent_session"},
  };
  static_assert(std::size(table) == SourceKind::count);
  for (const auto& [kind, text] : table) {
    EXPECT_EQ(kind.text(), text);
    EXPECT_EQ(SourceKind::parse(text), kind);
    EXPECT_EQ(fmt::format("{}", kind), text);
  }
  for (const char* text : {"AX", "agent-session", " ocr", ""}) EXPECT_EQ(SourceKind::parse(text), std::nullopt);
}

}  // namespace
