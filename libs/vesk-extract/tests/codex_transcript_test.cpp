// Codex rollouts: session metadata, message rows, roles, content blocks and ignored rows.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "transcript_fixture.h"
#include "vesk_extract/sessions.h"
#include "vesk_testing/temp_dir.h"

namespace {

using namespace vesk_extract::sessions;
using namespace vesk_extract_test;

// Same shape as the Claude fixture, but the files are read with the Codex parser.
class CodexRollout : public ::testing::Test {
 protected:
  std::optional<SessionFile> parse(std::initializer_list<std::string_view> lines, const char* name = "rollout-1.jsonl") {
    return parse_codex_file(write_lines(dir_ / name, lines), report_);
  }
  vesk_testing::TempDir dir_;
  ScanReport report_;
};

// Only message rows with a role other than developer or system and with text content yield
// messages. A later session_meta replaces the earlier one's session id and cwd even when its
// values are unusable.
TEST_F(CodexRollout, ReadsMessagesAndTheLastSessionMeta) {
  const auto file = parse({
      R"({"timestamp":"2025-03-04T05:06:00Z","type":"session_meta","payload":{"session_id":"first","cwd":"/w/a"}})",
      codex("developer", "", R"([{"type":"input_text","text":"instructions"}])"),  // dropped even without a time
      codex("user", kT1, R"([{"type":"input_text","text":"fix it"},{"type":"output_text","text":"ok"}])"),
      R"({"timestamp":"2025-03-04T05:06:07Z","type":"response_item","payload":{"type":"message","content":[{"type":"input_text","text":"no role"}]}})",
      R"({"timestamp":"2025-03-04T05:06:09Z","type":"response_item","payload":{"type":"message","role":"assistant","content":"plain"}})",
      R"({"type":"session_meta","payload":{"session_id":7}})",  // replaces both values with none
      R"({"timestamp":"2025-03-04T05:06:09Z","type":"response_item","payload":{"type":"reasoning","role":"assistant"}})",
      R"({"timestamp":"2025-03-04T05:06:09Z","type":"event_msg","payload":{"type":"message"}})",
      R"({"type":"response_item"})",
      R"(["response_item", "2025-03-04T05:06:09Z", {"type":"message","role":"system","content":[]}])",
  });
  ASSERT_TRUE(file);
  EXPECT_EQ(file->agent, "codex");
  EXPECT_EQ(file->session_id, "rollout-1");
  EXPECT_EQ(file->conversation_id, "rollout-1");
  EXPECT_EQ(file->cwd, std::nullopt);
  ASSERT_EQ(file->messages.size(), 2u);
  EXPECT_EQ(file->messages[0], (Message{"user", "fix it\nok", 0, 1'741'064'768'000}));
  // A message row without a role is taken as a user message.
  EXPECT_EQ(file->messages[1], (Message{"user", "no role", 1, 1'741'064'767'000}));
  EXPECT_EQ(file->started_at_ms, 1'741'064'767'000);  // the payload-less meta time does not count
  EXPECT_EQ(report_, (ScanReport{.sessions = 1, .messages = 2}));
}

// "yesterday" and a missing timestamp each make a message row unrecognised. A repeated "type" key
// and a numeric timestamp each make a line malformed.
TEST_F(CodexRollout, CountsRowsWithoutUsableTimesAndMalformedLines) {
  const auto file = parse({
      codex("assistant", "yesterday", R"([{"type":"output_text","text":"x"}])"),
      R"({"type":"response_item","payload":{"type":"message","role":"user","content":[]}})",
      codex("assistant", kT0, R"([{"type":"output_text","text":"kept"}])"),
      R"({"type":"response_item","type":"x","payload":1})",
      R"({"type":"response_item","timestamp":5,"payload":1})",
  });
  ASSERT_TRUE(file);
  EXPECT_EQ(file->messages.size(), 1u);
  EXPECT_EQ(report_, (ScanReport{.sessions = 1, .messages = 1, .unrecognised = 2, .malformed = 2}));
}

// The stem wins over the meta session_id and over the dated directories, while the meta still
// supplies cwd.
TEST_F(CodexRollout, SessionIdFromTheFileStem) {
  const auto file = parse({R"({"type":"session_meta","payload":{"session_id":"meta","cwd":"/w"}})",
                           codex("user", kT0, R"([{"type":"input_text","text":"a"}])")},
                          "2025/03/04/rollout-abc.jsonl");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->session_id, "rollout-abc");
  EXPECT_EQ(file->cwd, "/w");
}

TEST_F(CodexRollout, AllMalformedGivesNoneAndCountsOnlyMalformed) {
  // An unterminated array, a "type" that is an array, and a bare number are each counted as
  // malformed.
  EXPECT_FALSE(parse({"[", "{\"type\":[]}", "1"}));
  EXPECT_EQ(report_, (ScanReport{.malformed = 3}));
}

// Only an array is flattened: the texts of input_text and output_text blocks are joined with
// newlines, and other block types, empty texts and non-string texts are skipped. If nothing
// remains, the result is nullopt.
TEST(FlattenCodexContent, TableOfValues) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"([{"type":"input_text","text":"a"},{"type":"output_text","text":"b"}])", "a\nb"},
      {R"([{"type":"input_image","text":"a"},{"type":"output_text","text":"b"}])", "b"},
      {R"([{"type":"input_text","text":""},{"type":"output_text","text":"b"}])", "b"},
      {R"([{"type":"input_text","text":5},"x",null])", std::nullopt},
      {R"("plain string")", std::nullopt},
      {R"([])", std::nullopt},
      {R"({"type":"input_text","text":"a"})", std::nullopt},
  };
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(flatten_codex_content(nlohmann::json::parse(json)), expected) << json;
  }
}

}  // namespace
