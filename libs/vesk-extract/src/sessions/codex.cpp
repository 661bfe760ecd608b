// Codex rollouts: one row per line; session metadata and the conversation's messages, without
// the system and developer instructions.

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

// Payload is kept whatever its JSON type and is checked member by member later, so an odd payload
// skips the row instead of making the line malformed.
constexpr std::array<Field, 3> kRow = {{
    {"type", FieldKind::string},
    {"timestamp", FieldKind::string},
    {"payload", FieldKind::any},
}};

// None for a non-object, a missing key or a non-string value, so it applies to any payload or
// block.
std::optional<std::string> string_member(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// Only input_text and output_text blocks contribute, joined by newlines. For example,
// [{"type":"input_text","text":"hi"},{"type":"image"}] gives "hi", and nothing qualifying gives
// none.
std::optional<std::string> flatten_codex_content(const json& content) {
  if (!content.is_array()) return std::nullopt;
  std::string text;
  for (const auto& block : content) {
    const auto type = string_member(block, "type");
    if (!type || (*type != "output_text" && *type != "input_text")) continue;
    const auto part = string_member(block, "text");
    if (!part) continue;
    if (!text.empty()) text += '\n';
    text += *part;
  }
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<SessionFile> parse_codex_text(const std::filesystem::path& path, std::string_view contents,
                                            ScanReport& report) {
  std::optional<std::string> recorded_id;
  SessionFile file;
  std::optional<std::int64_t> earliest;
  for_each_line(contents, [&](std::string_view line) {
    auto row = read_record(line, kRow);
    if (!row) {
      ++report.malformed;
      return;
    }
    const auto type = row->find("type");
    const auto payload = row->find("payload");
    if (type == row->end() || payload == row->end()) return;
    // A later session_meta row overwrites the id and cwd of an earlier one, and a missing member
    // resets that value to none.
    if (*type == "session_meta") {
      recorded_id = string_member(*payload, "session_id");
      file.cwd = string_member(*payload, "cwd");
      return;
    }
    // Rows lacking type or payload, and response items that are not messages, are ignored without
    // counting.
    if (*type != "response_item" || string_member(*payload, "type") != "message") return;
    // A payload without a string role is taken as the user's.
    std::string role = "user";
    if (const auto it = payload->find("role"); it != payload->end() && it->is_string()) {
      role = it->get<std::string>();
      // Instructions are dropped before the timestamp is read, so they neither count as
      // unrecognised nor move the start time.
      if (role == "system" || role == "developer") return;
    }
    const auto stamp = string_member(*row, "timestamp");
    const auto at = stamp ? parse_rfc3339_ms(*stamp) : std::nullopt;
    if (!at) {
      ++report.unrecognised;
      return;
    }
    // The start time counts every kept-role row with a valid stamp, even one whose content turns
    // out empty.
    earliest = std::min(earliest.value_or(*at), *at);
    const auto content = payload->find("content");
    if (content == payload->end()) return;
    auto text = flatten_codex_content(*content);
    if (!text || vesk_base::unicode::is_blank(*text)) return;
    file.messages.push_back(Message{std::move(role), std::move(*text), file.messages.size(), *at});
  });
  if (file.messages.empty()) return std::nullopt;
  // The session_meta id is used only when the file name has no usable stem.
  auto session_id = session_id_of(path, recorded_id);
  if (!session_id) return std::nullopt;
  ++report.sessions;
  report.messages += file.messages.size();
  file.agent = kCodexAgent;
  // Rollouts have no subagent grouping, so the conversation is the session itself.
  file.conversation_id = *session_id;
  file.session_id = std::move(*session_id);
  file.path = path;
  file.started_at_ms = earliest.value_or(0);
  return file;
}

std::optional<SessionFile> parse_codex_file(const std::filesystem::path& path, ScanReport& report) {
  const auto contents = read_transcript(path, report);
  if (!contents) return std::nullopt;
  return parse_codex_text(path, *contents, report);
}

}  // namespace vesk_extract::sessions
