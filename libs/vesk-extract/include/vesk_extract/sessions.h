#pragma once
// Coding-agent transcripts: where they live, finding them and reading Claude Code and Codex
// session files into sessions with ordered messages. Reads files only; never writes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vesk_extract::sessions {

inline constexpr std::string_view kClaudeAgent = "claude-code";
inline constexpr std::string_view kCodexAgent = "codex";

// A transcript larger than this is skipped (and counted): it is read whole into memory.
inline constexpr std::uintmax_t kMaxTranscriptBytes = std::uintmax_t{128} << 20;

struct Message {
  std::string role;
  std::string text;        // as assembled, not trimmed
  std::uint64_t seq = 0;   // position among the kept messages of the file, from 0
  std::int64_t observed_at_ms = 0;

  friend bool operator==(const Message&, const Message&) = default;
};

struct SessionFile {
  std::string agent;
  std::string session_id;
  std::string conversation_id;
  std::filesystem::path path;  // as passed in
  std::vector<Message> messages;
  std::optional<std::string> cwd;
  std::int64_t started_at_ms = 0;  // earliest valid message timestamp, 0 when there is none
};

// Counters of one scan over all roots.
struct ScanReport {
  std::uint64_t files = 0;         // counted by the caller
  std::uint64_t sessions = 0;      // files that produced a session
  std::uint64_t messages = 0;
  std::uint64_t unrecognised = 0;  // records that look like messages but cannot be used
  std::uint64_t malformed = 0;     // non-blank lines that are not a record of the expected shape
  std::uint64_t skipped = 0;       // entries discovery passed over: outside the root, unreadable, not a file
  std::uint64_t oversized = 0;     // transcripts over kMaxTranscriptBytes, not read

  friend bool operator==(const ScanReport&, const ScanReport&) = default;
};

// `.claude/projects` and `.codex/sessions` under HOME; none when HOME is unset.
std::optional<std::filesystem::path> claude_history_root();
std::optional<std::filesystem::path> codex_history_root();

// The session files (regular files named *.jsonl) below the root, each once under its canonical
// path, sorted component by component. Never leaves the root's canonical form: links that lead
// outside it are skipped and counted in `report.skipped`, as are entries that cannot be read.
std::vector<std::filesystem::path> discover(const std::filesystem::path& root, ScanReport& report);

// A Claude Code transcript or a Codex rollout; none when the file cannot be read or holds no
// usable message. Both have the same shape so that callers can keep them as function values.
std::optional<SessionFile> parse_file(const std::filesystem::path& path, ScanReport& report);
std::optional<SessionFile> parse_codex_file(const std::filesystem::path& path, ScanReport& report);

// The same readers over a file's contents already in memory (`path` names the session).
std::optional<SessionFile> parse_claude_text(const std::filesystem::path& path, std::string_view contents,
                                             ScanReport& report);
std::optional<SessionFile> parse_codex_text(const std::filesystem::path& path, std::string_view contents,
                                            ScanReport& report);

// The "input_text" and "output_text" blocks of a Codex content array joined by newlines; none
// when there is no text.
std::optional<std::string> flatten_codex_content(const nlohmann::json& content);

// For a transcript below a ".../<session>/subagents/" folder, that session folder's name; else the
// fallback.
std::string conversation_of(const std::filesystem::path& path, std::string_view fallback);

// An RFC 3339 timestamp ("2025-03-04T05:06:07.123Z", or with a "+02:00" zone offset) in
// milliseconds since the Unix epoch; none when a field is out of range or the zone is missing.
std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text);

}  // namespace vesk_extract::sessions
