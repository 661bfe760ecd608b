// Fuzzes the transcript readers: a first byte "x" picks Codex, any other Claude Code; the rest is the file.
// No crash, no hang, no deep recursion; what comes out keeps the readers' promises.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vesk_extract/sessions.h"

namespace {

void check(const std::optional<vesk_extract::sessions::SessionFile>& file,
           const vesk_extract::sessions::ScanReport& report) {
  if (!file) {
    if (report.sessions != 0 || report.messages != 0) __builtin_trap();
    return;
  }
  if (report.sessions != 1 || report.messages != file->messages.size() || file->messages.empty()) __builtin_trap();
  for (std::size_t i = 0; i < file->messages.size(); ++i) {
    const auto& m = file->messages[i];
    if (m.seq != i || m.text.empty() || m.observed_at_ms < file->started_at_ms) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view contents(reinterpret_cast<const char*>(data) + 1, size - 1);
  vesk_extract::sessions::ScanReport report;
  if (data[0] == 'x') {
    check(vesk_extract::sessions::parse_codex_text("/t/rollout.jsonl", contents, report), report);
  } else {
    check(vesk_extract::sessions::parse_claude_text("/t/p/s/subagents/a.jsonl", contents, report), report);
  }
  // The timestamp reader sees arbitrary text too; a value it gives is a real instant.
  if (auto ms = vesk_extract::sessions::parse_rfc3339_ms(contents); ms && (*ms < -62'167'219'200'000 || *ms > 253'402'300'800'000)) {
    __builtin_trap();
  }
  return 0;
}
