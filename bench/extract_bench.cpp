// Entity extraction per captured frame of 40 recognised lines (with a document URL and a window
// title), and transcript reading in bytes per second for both coding agents' formats.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_extract/extractor.h"
#include "vesk_extract/sessions.h"

namespace {

namespace fs = std::filesystem;

// Lines as text recognition returns them from an editor, a terminal, a browser and a chat window.
constexpr std::array<std::string_view, 20> kScreenLines{
    "src/store/archive.rs  M  +42 -7",
    "fn insert_frame(&mut self, frame: &NewFrame) -> Result<FrameId, Error> {",
    "    tx.execute(\"INSERT INTO frames (segment_id, ts_ms) VALUES (?1, ?2)\", params![seg, ts])?;",
    "$ cargo test -p vesk-store -- --nocapture",
    "test result: ok. 128 passed; 0 failed; 0 ignored; finished in 3.41s",
    "user@workstation:~/src/vesk$ git status",
    "modified:   libs/vesk-extract/src/url_rules.cpp, README.md and docs/plan.pdf",
    "Pull request #214: Shared text rows for OCR lines · example/vesk",
    "Reviewers: alice, bob — Approved 2 hours ago",
    "Slack | #backend | Deploy finished for api-gateway v2.31.0 (prod-eu-west-1)",
    "Jira VESK-1182 In Progress: Frame pipeline drops frames under load (see OPS-77, ISO-9001)",
    "Assignee: Carol · Priority: High · Sprint 42 · Story points 5",
    "Résumé — Müller & Søn GmbH · Straße 12 · Zürich",
    "会议纪要：第三季度计划 — 负责人 王芳",
    "Budget_2025.xlsx  Quarterly-review.pptx  notes.txt",
    "import { render } from './components/App.tsx';",
    "    at Object.<anonymous> (/home/u/app/test/index.test.js:12:5)",
    "Cargo.lock Cargo.toml build.rs .gitignore",
    "Meeting in 5 minutes: design review (Zoom) — agenda in the doc",
    "    return Ok(());",
};

// Each iteration extracts entities from one frame of 40 lines built from the 20 samples, with the
// window title and document URL that come with it, so the items-per-second figure is frames per
// second.
void BM_ExtractFrame(benchmark::State& state) {
  std::vector<std::string> lines;
  // Indexing by i modulo 20 makes the frame hold each sample line twice, in the same order; for
  // example, i = 25 takes sample 5.
  for (std::size_t i = 0; i < 40; ++i) lines.emplace_back(kScreenLines[i % kScreenLines.size()]);
  // Fields not named in the initialiser keep their default values.
  vesk_types::Provenance provenance{.window_title = "VESK-1182 Frame pipeline drops frames - Jira",
                                    .document_url = "https://github.com/example/vesk/pull/214/files",
                                    .trigger_kind = vesk_types::TriggerKind::app_switch};
  // The extractor is built once, outside the loop, so only extract() is timed.
  const vesk_extract::AxStructuredExtractor extractor;
  for (auto _ : state) {
    auto extraction = extractor.extract(provenance, lines);
    // Without this, the compiler could drop the unused result and the loop would measure nothing.
    benchmark::DoNotOptimize(extraction);
  }
  // One item per iteration, so the reported items/s reads as frames per second.
  state.SetItemsProcessed(state.iterations());  // frames
}
BENCHMARK(BM_ExtractFrame);

// A private folder for the generated transcripts, removed at the end.
class TempFolder {
 public:
  // mkdtemp rewrites the trailing XXXXXX in the buffer and creates that directory; path_ copies
  // the result before pattern is destroyed.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "vesk-extract-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, and a failed removal is ignored.
    fs::remove_all(path_, ec);
  }
  // Copying is deleted because two copies would both delete the same folder.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// About 8 MB of a realistic session: prompts, answers with text and tool blocks, tool results.
fs::path write_transcript(const fs::path& dir, bool codex) {
  // Each format gets its own file name, so one folder could hold both.
  const fs::path path = dir / (codex ? "rollout.jsonl" : "session.jsonl");
  std::ofstream out(path, std::ios::binary);
  // Each message carries this 400-byte filler so that records are about the size of real ones.
  const std::string body(400, 'x');
  // The size is checked only before each group of records, so the file ends slightly past 8 MiB,
  // by at most one group.
  for (int i = 0; out.tellp() < 8 * 1024 * 1024; ++i) {
    // Minutes and seconds both stay in 10..59, so they are always two digits; for example, i =
    // 1234 gives 12 (1234/600 = 2) and 33 (123 % 50 = 23).
    const std::string ts = "2025-03-04T05:" + std::to_string(10 + i / 600 % 50) + ":" + std::to_string(10 + i / 10 % 50) + ".123Z";
    // A Codex group writes two lines: a message whose role alternates with the parity of i, then a
    // shell function call.
    if (codex) {
      out << R"({"timestamp":")" << ts << R"(","type":"response_item","payload":{"type":"message","role":")"
          << (i % 2 ? "assistant" : "user") << R"(","content":[{"type":"input_text","text":"Look at src/main.rs for VESK-)"
          << i << " " << body << R"("}]}})" << '\n';
      out << R"({"timestamp":")" << ts << R"(","type":"response_item","payload":{"type":"function_call","name":"shell","arguments":")"
          << body << R"("}})" << '\n';
    } else {
      // A Claude group writes three lines: a user prompt, an assistant reply with a text block and
      // a tool_use block, and the tool result.
      out << R"({"parentUuid":"a1b2","isSidechain":false,"type":"user","sessionId":"s-1","cwd":"/home/u/src/vesk","timestamp":")" << ts
          << R"(","message":{"role":"user","content":"Please fix VESK-)" << i << " in src/main.rs " << body << R"("}})" << '\n';
      out << R"({"type":"assistant","timestamp":")" << ts << R"(","message":{"id":"m","role":"assistant","model":"x","content":[)"
          << R"({"type":"text","text":")" << body << R"("},{"type":"tool_use","id":"t","name":"Bash","input":{"command":")" << body
          << R"("}}]},"usage":{"input_tokens":12,"output_tokens":40}})" << '\n';
      // The tool result carries the filler twice, 800 bytes, so it is the largest record in each
      // group.
      out << R"({"type":"user","timestamp":")" << ts << R"(","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"t","content":")"
          << body << body << R"("}]}})" << '\n';
    }
  }
  // The stream is flushed and closed when out is destroyed on return, so the caller's file_size
  // sees the whole file.
  return path;
}

// The transcript is written once, before timing starts, and the folder is removed when dir goes
// out of scope after the run.
void read_transcripts(benchmark::State& state, bool codex) {
  TempFolder dir;
  const fs::path path = write_transcript(dir.path(), codex);
  // The size is read once and multiplied by the iteration count below to give bytes per second.
  const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
  // The conditional picks a function pointer, so both parsers must share one signature.
  const auto parse = codex ? vesk_extract::sessions::parse_codex_file : vesk_extract::sessions::parse_file;
  for (auto _ : state) {
    // A fresh report for each iteration keeps one parse's malformed count from adding to the next.
    vesk_extract::sessions::ScanReport report;
    auto file = parse(path, report);
    // A failed parse, or any line counted as malformed, marks the run as an error instead of
    // reporting a misleading speed.
    if (!file || report.malformed != 0) state.SkipWithError("the generated transcript did not read");
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// Each registered benchmark fixes the format flag; the reading logic is shared.
void BM_ReadClaudeTranscript(benchmark::State& state) { read_transcripts(state, false); }
void BM_ReadCodexRollout(benchmark::State& state) { read_transcripts(state, true); }
BENCHMARK(BM_ReadClaudeTranscript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCodexRollout)->Unit(benchmark::kMillisecond);

}  // namespace
