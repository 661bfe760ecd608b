// Claude Code transcripts: records as objects and arrays, text and tool blocks, subagents and the
// records that are dropped or counted.

#include <gtest/gtest.h>

#include "transcript_fixture.h"
#include "vesk_extract/sessions.h"
#include "vesk_testing/temp_dir.h"

namespace {

using namespace vesk_extract::sessions;
using namespace vesk_extract_test;

// Each call writes the given lines into a fresh temporary directory and parses that file, with one
// report shared across calls, so the counters build up within a test.
class ClaudeTranscript : public ::testing::Test {
 protected:
  // The default name's stem "s1" becomes both the session id and the conversation id.
  std::optional<SessionFile> parse(std::initializer_list<std::string_view> lines, const char* name = "s1.jsonl") {
    return parse_file(write_lines(dir_ / name, lines), report_);
  }
  vesk_testing::TempDir dir_;
  ScanReport report_;
};

TEST_F(ClaudeTranscript, ReadsTheConversationInOrder) {
  // The record's own sessionId is not used as the session id; the id comes from the file stem.
  const auto user = claude("user", kT1, R"("hello")", R"(,"sessionId":"rec-id","cwd":"/work/a")");
  const auto assistant = claude("assistant", kT2, R"([{"type":"text","text":"one"},{"type":"tool_use","name":"x"},{"type":"text","text":"two"}])");
  const auto tools = claude("user", kT0, R"([{"type":"tool_result","content":"out"}])");
  // The empty line and the white-space-only line are skipped without being counted as malformed.
  const auto file = parse({R"({"type":"summary","summary":"s","cwd":"/ignored-later"})", user, "", "  \t", assistant, tools});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->agent, "claude-code");
  EXPECT_EQ(file->session_id, "s1");
  EXPECT_EQ(file->conversation_id, "s1");
  EXPECT_EQ(file->cwd, "/ignored-later");  // the first record with a cwd fixes it, whatever its type
  EXPECT_EQ(file->path, dir_ / "s1.jsonl");
  ASSERT_EQ(file->messages.size(), 2u);
  // Message holds the role, the text, its position among kept messages, and the time in epoch
  // milliseconds. Text blocks are joined with newlines and the tool_use block contributes nothing.
  EXPECT_EQ(file->messages[0], (Message{"user", "hello", 0, 1'741'064'768'000}));
  EXPECT_EQ(file->messages[1], (Message{"assistant", "one\ntwo", 1, 1'741'064'769'000}));
  // The tool-result record gives no message and counts nothing, but its time is the earliest.
  EXPECT_EQ(file->started_at_ms, 1'741'064'767'000);
  EXPECT_EQ(report_, (ScanReport{.sessions = 1, .messages = 2}));
}

// In the array form the five values are read by position; null stands for an absent value.
TEST_F(ClaudeTranscript, RecordsAsArraysOfTheirValues) {
  // type, sessionId, timestamp, cwd, message (role, content)
  const auto file = parse({R"(["user", "rec", "2025-03-04T05:06:07Z", null, ["user", " hi "]])",
                           R"(["assistant", null, "2025-03-04T05:06:08Z", "/w", [null, [{"type":"text","text":"yo"}]]])"});
  ASSERT_TRUE(file);
  ASSERT_EQ(file->messages.size(), 2u);
  // Text is kept as written, without trimming.
  EXPECT_EQ(file->messages[0].text, " hi ");
  EXPECT_EQ(file->messages[1].role, "assistant");  // no role: the record's type
  EXPECT_EQ(file->cwd, "/w");
}

// Unrecognised records are those lacking a zoned timestamp or a usable message. Malformed lines
// fail to parse, repeat a top-level key, have the wrong value types, or have the wrong array
// length. White-space-only or non-text content is dropped, and dropped records, like summaries,
// count nowhere.
TEST_F(ClaudeTranscript, CountsWhatItCannotUse) {
  const auto file = parse({
      claude("user", kT0, R"("kept")"),
      R"({"type":"user","message":{"role":"user","content":"no time"}})",          // unrecognised
      claude("user", "2025-03-04T05:06:07", R"("bad time")"),                      // unrecognised
      R"({"type":"assistant","timestamp":"2025-03-04T05:06:06Z"})",                // unrecognised, time counts
      R"({"type":"system","message":{"content":"x"}})",                            // unrecognised
      R"({"type":"summary","summary":"s"})",                                       // ignored
      claude("assistant", kT1, R"("   ")"),                                        // dropped
      claude("assistant", kT1, R"({"text":"x"})"),                                 // dropped
      R"({"type":"user"} {"type":"user"})",                                        // malformed
      R"({"type":5})",                                                             // malformed
      R"({"type":"user","type":"user"})",                                          // malformed
      R"({"type":"user","message":"text"})",                                       // malformed
      R"(["user", null, null])",                                                   // malformed: three of five
      R"("just a string")",                                                        // malformed
      R"({"type":"user",)",                                                        // malformed
  });
  ASSERT_TRUE(file);
  EXPECT_EQ(file->messages.size(), 1u);
  // The message-less assistant record at 05:06:06 still sets the start, even though it is
  // unrecognised.
  EXPECT_EQ(file->started_at_ms, 1'741'064'766'000);
  EXPECT_EQ(report_, (ScanReport{.sessions = 1, .messages = 1, .unrecognised = 4, .malformed = 7}));
}

// Repeated keys inside an unknown value are skipped without complaint, unlike a repeated top-level
// "type".
TEST_F(ClaudeTranscript, UnknownKeysAreSkippedWhateverTheyHold) {
  const auto file = parse({R"({"extra":{"deep":[1,2,{"type":"x","type":"y"}]},"type":"user","parentUuid":null,)"
                           R"("timestamp":"2025-03-04T05:06:07Z","message":{"id":1,"role":"user","content":"ok"},"extra2":[[[]]]})"});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->messages[0].text, "ok");
  EXPECT_EQ(report_.malformed, 0u);
}

TEST_F(ClaudeTranscript, NestingBeyondTheBoundIsMalformedNotACrash) {
  // One hundred thousand nested brackets must hit a depth bound rather than exhaust the stack; the
  // single line counts as malformed and, with no messages, the file gives none.
  const std::string deep = R"({"type":"user","other":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  EXPECT_FALSE(parse({deep}));
  EXPECT_EQ(report_.malformed, 1u);
}

TEST_F(ClaudeTranscript, FileWithoutMessagesOrUnreadableGivesNone) {
  // Lines that cannot be read are still counted even though the file gives no session.
  EXPECT_FALSE(parse({"not json", "{]"}));
  EXPECT_EQ(report_, (ScanReport{.malformed = 2}));
  report_ = {};
  // A missing file, or one that is not valid UTF-8, leaves every counter untouched.
  EXPECT_FALSE(parse_file(dir_ / "missing.jsonl", report_));
  const std::string invalid_utf8 = claude("user", kT0, "\"\xff\"");
  EXPECT_FALSE(parse({invalid_utf8}, "bad.jsonl"));
  EXPECT_EQ(report_, ScanReport{});
}

TEST_F(ClaudeTranscript, SubagentKeepsItsStemAndTakesTheSessionFolderAsConversation) {
  // The session id is the file stem, and the conversation id is the directory above "subagents".
  const auto file = parse({claude("user", kT0, R"("x")")}, "proj/abc-123/subagents/agent-7.jsonl");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->session_id, "agent-7");
  EXPECT_EQ(file->conversation_id, "abc-123");
}

TEST_F(ClaudeTranscript, LineEndingsWithCarriageReturns) {
  // CRLF endings, an empty CRLF line and a lone trailing CR all parse without anything being
  // counted as malformed.
  const std::string contents = claude("user", kT0, R"("a")") + "\r\n\r\n" + claude("user", kT1, R"("b")") + "\r";
  const auto file = parse_claude_text("/t/x.jsonl", contents, report_);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->messages.size(), 2u);
  EXPECT_EQ(report_.malformed, 0u);
}

TEST_F(ClaudeTranscript, OversizedFileIsCountedAndNotRead) {
  const auto path = dir_ / "huge.jsonl";
  write_lines(path, {claude("user", kT0, R"("x")")});
  // The size is checked before any reading, so the file is counted as oversized without its
  // contents ever being looked at.
  std::filesystem::resize_file(path, kMaxTranscriptBytes + 1);  // sparse: costs no disk
  EXPECT_FALSE(parse_file(path, report_));
  EXPECT_EQ(report_, (ScanReport{.oversized = 1}));
}

// The directory right above "subagents" names the conversation, and a doubled slash does not
// change it. The fallback is used when there is no such directory, when it is "..", when
// "subagents" sits at the root, or when the name is not valid UTF-8.
TEST(ConversationOf, TableOfPaths) {
  const std::tuple<const char*, const char*> cases[] = {
      {"/h/.claude/projects/p/sess/subagents/a.jsonl", "sess"},
      {"/h/p/sess//subagents/a.jsonl", "sess"},
      {"/subagents/a.jsonl", "fb"},
      {"../subagents/a.jsonl", "fb"},
      {"/h/p/sess/a.jsonl", "fb"},
      {"/h/p/s\xff/subagents/a.jsonl", "fb"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(conversation_of(path, "fb"), expected) << path;
}

}  // namespace
