// Claude Code transcripts: one record per line, the conversation's user and assistant messages
// with their text blocks.

#include <algorithm>
#include <array>

#include "names.h"
#include "record_reader.h"
#include "transcript_file.h"
#include "vesk_base/unicode.h"
#include "vesk_extract/sessions.h"

namespace vesk_extract::sessions {
namespace {

using nlohmann::json;

constexpr std::array<Field, 2> kRecordMessage = {{
    {"role", FieldKind::string},
    {"content", FieldKind::any},
}};
// Fields of each line. read_record drops every other key, and a listed field that repeats or has
// the wrong type makes the line malformed.
constexpr std::array<Field, 5> kRecord = {{
    {"type", FieldKind::string},
    {"sessionId", FieldKind::string},
    {"timestamp", FieldKind::string},
    {"cwd", FieldKind::string},
    {"message", FieldKind::record, kRecordMessage},
}};

// Null when the key is absent or its value is not a string, since get_ptr gives null on a type
// mismatch.
const std::string* string_at(const json& record, const char* key) {
  const auto it = record.find(key);
  return it == record.end() ? nullptr : it->get_ptr<const std::string*>();
}

// A string content as it is; an array's "text" blocks joined by newlines; tool calls, tool results
// and every other block carry no text.
std::optional<std::string> message_text(const json& message) {
  const auto content = message.find("content");
  if (content == message.end()) return std::nullopt;
  if (content->is_string()) return content->get<std::string>();
  if (!content->is_array()) return std::nullopt;
  std::optional<std::string> text;
  for (const auto& block : *content) {
    if (!block.is_object()) continue;
    const auto type = block.find("type");
    const auto part = block.find("text");
    // A block needs "type" equal to "text" and a string "text". For example,
    // [{"type":"text","text":"a"},{"type":"tool_use"},{"type":"text","text":"b"}] yields "a\nb".
    if (type == block.end() || *type != "text" || part == block.end() || !part->is_string()) continue;
    if (text) {
      *text += '\n';
      *text += part->get_ref<const std::string&>();
    } else {
      text = part->get<std::string>();
    }
  }
  // Stays empty when no block qualifies, so a message of only tool blocks yields no text rather
  // than an empty string.
  return text;
}

}  // namespace

std::optional<SessionFile> parse_claude_text(const std::filesystem::path& path, std::string_view contents,
                                             ScanReport& report) {
  std::optional<std::string> recorded_id;
  SessionFile file;
  std::optional<std::int64_t> earliest;
  for_each_line(contents, [&](std::string_view line) {
    auto record = read_record(line, kRecord);
    if (!record) {
      ++report.malformed;
      return;
    }
    // The first record carrying a sessionId, or a cwd, supplies it; later records cannot replace
    // it.
    if (const auto* id = string_at(*record, "sessionId"); id && !recorded_id) recorded_id = *id;
    if (const auto* cwd = string_at(*record, "cwd"); cwd && !file.cwd) file.cwd = *cwd;
    const auto* type = string_at(*record, "type");
    const auto message = record->find("message");
    // Records of other types are skipped, and they count as unrecognised only when they carry a
    // message.
    if (type == nullptr || (*type != "user" && *type != "assistant")) {
      if (message != record->end()) ++report.unrecognised;
      return;
    }
    const auto* stamp = string_at(*record, "timestamp");
    const auto at = stamp ? parse_rfc3339_ms(*stamp) : std::nullopt;
    if (!at) {
      ++report.unrecognised;
      return;
    }
    // The start time counts every user or assistant record with a valid stamp, even one with no
    // message or blank text.
    earliest = std::min(earliest.value_or(*at), *at);
    if (message == record->end()) {
      ++report.unrecognised;
      return;
    }
    auto text = message_text(*message);
    // Absent or blank text drops the message without counting it in the report.
    if (!text || vesk_base::unicode::is_blank(*text)) return;
    const auto* role = string_at(*message, "role");
    // The message's own role wins over the record type. The sequence number is the count kept so
    // far, so it stays dense across dropped records.
    file.messages.push_back(Message{role ? *role : *type, std::move(*text), file.messages.size(), *at});
  });
  // A file with nothing kept adds no session, though its malformed and unrecognised counts stay in
  // the report.
  if (file.messages.empty()) return std::nullopt;
  auto session_id = session_id_of(path, recorded_id);
  if (!session_id) return std::nullopt;
  ++report.sessions;
  report.messages += file.messages.size();
  file.agent = kClaudeAgent;
  // A path containing "/subagents/" is grouped under the directory name before it; otherwise the
  // session id is the conversation.
  file.conversation_id = conversation_of(path, *session_id);
  file.session_id = std::move(*session_id);
  file.path = path;
  // earliest is always set once a message is kept, so the zero fallback is not reached here.
  file.started_at_ms = earliest.value_or(0);
  return file;
}

std::optional<SessionFile> parse_file(const std::filesystem::path& path, ScanReport& report) {
  const auto contents = read_transcript(path, report);
  if (!contents) return std::nullopt;
  return parse_claude_text(path, *contents, report);
}

}  // namespace vesk_extract::sessions
