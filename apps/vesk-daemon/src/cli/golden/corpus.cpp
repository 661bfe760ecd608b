// The raw corpus of the golden evaluation: every message text of the coding agents' transcripts.
#include <filesystem>
#include <optional>
#include <system_error>

#include "vesk_daemon/cli/golden.h"
#include "vesk_extract/sessions.h"

namespace vesk_daemon::cli::golden {
namespace {

namespace sessions = vesk_extract::sessions;
namespace fs = std::filesystem;

using Reader = std::optional<sessions::SessionFile> (*)(const fs::path&, sessions::ScanReport&);

void append_root(const std::optional<fs::path>& root, Reader read, std::vector<std::string>& corpus) {
  std::error_code ec;
  if (!root || !fs::exists(*root, ec)) return;
  sessions::ScanReport report;
  for (const fs::path& file : sessions::discover(*root, report)) {
    // A subagent's transcript repeats what its parent session already holds.
    if (file.string().find("/subagents/") != std::string::npos) continue;
    auto session = read(file, report);
    if (!session) continue;
    for (auto& message : session->messages) corpus.push_back(std::move(message.text));
  }
}

}  // namespace

std::vector<std::string> golden_corpus() {
  std::vector<std::string> corpus;
  append_root(sessions::claude_history_root(), &sessions::parse_file, corpus);
  append_root(sessions::codex_history_root(), &sessions::parse_codex_file, corpus);
  return corpus;
}

}  // namespace vesk_daemon::cli::golden
