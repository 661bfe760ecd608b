// Where the coding agents keep their transcripts, under HOME.

#include <cstdlib>

#include "vesk_extract/sessions.h"

namespace vesk_extract::sessions {
namespace {

std::optional<std::filesystem::path> under_home(const char* relative) {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return std::nullopt;
  return std::filesystem::path(home) / relative;
}

}  // namespace

std::optional<std::filesystem::path> claude_history_root() { return under_home(".claude/projects"); }
std::optional<std::filesystem::path> codex_history_root() { return under_home(".codex/sessions"); }

}  // namespace vesk_extract::sessions
