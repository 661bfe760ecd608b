// Trigger kinds and source kinds: texts round-trip exactly, anything else is refused.

#include "vesk_types/source_kind.h"
#include "vesk_types/trigger_kind.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

using vesk_types::SourceKind;
using vesk_types::TriggerKind;

TEST(TriggerKind, EveryTextParsesBackAndDisplaysAsItself) {
  const std::pair<TriggerKind, const char*> table[] = {
      {TriggerKind::app_switch, "app_switch"},         {TriggerKind::ax_change, "ax_change"},
      {TriggerKind::input_pause, "input_pause"},       {TriggerKind::periodic_floor, "periodic_floor"},
      {TriggerKind::stream_resume, "stream_resume"},   {TriggerKind::manual, "manual"},
  };
  static_assert(std::size(table) == TriggerKind::count);
  for (const auto& [kind, text] : table) {
    EXPECT_EQ(kind.text(), text);
    EXPECT_EQ(TriggerKind::parse(text), kind) << text;
    EXPECT_EQ(fmt::format("{}", kind), text);
    const TriggerKind& ref = kind;
    EXPECT_EQ(fmt::format("{}", ref), text);
    std::ostringstream os;
    os << kind;
    EXPECT_EQ(os.str(), text);
  }
}

TEST(TriggerKind, ParseIsExactAndCaseSensitive) {
  for (const char* text : {"Manual", "MANUAL", " manual", "manual ", "manual\n", "app-switch", "", "ax", "manuals"})
    EXPECT_EQ(TriggerKind::parse(text), std::nullopt) << '"' << text << '"';
}

TEST(TriggerKind, DisplayIgnoresWidthAndFill) {
  EXPECT_EQ(fmt::format("[{:>20}]", TriggerKind{TriggerKind::manual}), "[manual]");
  EXPECT_EQ(fmt::format("[{:*<3}]", TriggerKind{TriggerKind::ax_change}), "[ax_change]");
}

TEST(TriggerKind, OrderIsDeclarationOrder) {
  std::map<TriggerKind, int> counts;
  for (auto k : {TriggerKind::manual, TriggerKind::app_switch, TriggerKind::periodic_floor, TriggerKind::ax_change,
                 TriggerKind::stream_resume, TriggerKind::input_pause})
    counts[k] += 1;
  std::string order;
  for (const auto& [k, n] : counts) order += std::string(k.text()) + ",";
  EXPECT_EQ(order, "app_switch,ax_change,input_pause,periodic_floor,stream_resume,manual,");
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
