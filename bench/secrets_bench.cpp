// Throughput of the secret-line classifier on screen-like text: every recognised line of every
// frame passes through it, so it must stay far below the cost of recognising the line.
#include "vesk_store/secrets.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Lines as they come off a screen: source code, prose, terminal output, window chrome.
constexpr std::array<std::string_view, 48> kOrdinary = {
    "    for (std::size_t i = 0; i < frames.size(); ++i) {",
    "      const auto& frame = frames[i];",
    "      if (frame.ocr_state != OcrState::done) continue;",
    "    return std::nullopt;",
    "def parse_config(path: str) -> dict[str, Any]:",
    "    with open(path, encoding=\"utf-8\") as fh:",
    "        return json.load(fh)",
    "import { useEffect, useState } from 'react';",
    "const [items, setItems] = useState<Item[]>([]);",
    "SELECT id, title, updated_at FROM issues WHERE state = 'open' ORDER BY updated_at DESC;",
    "The migration adds a partial index on frames(segment_id) where the image is still present.",
    "We should revisit the retention window once the budget collector has run for a week.",
    "Meeting notes — decided to ship the capture pause before the onboarding rework.",
    "Can you take a look at the flaky test in the scheduler suite when you have a moment?",
    "Thanks! I'll merge after CI is green.",
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.",
    "user@host:~/src/vesk$ git status",
    "On branch main",
    "Your branch is up to date with 'origin/main'.",
    "Changes not staged for commit:",
    "        modified:   libs/vesk-store/src/archive/frames.cpp",
    "[ 42%] Building CXX object libs/vesk-store/CMakeFiles/vesk-store.dir/src/store.cpp.o",
    "[==========] 214 tests from 31 test suites ran. (1893 ms total)",
    "drwxr-xr-x  5 user user  4096 Mar  3 09:14 frames.noindex",
    "-rw-------  1 user user 73728 Mar  3 09:15 user.db",
    "PID   USER      PR  NI    VIRT    RES    SHR S  %CPU  %MEM     TIME+ COMMAND",
    " 1734 user      20   0 2291844 184220  91340 S   3.7   1.1   2:41.07 vesk-daemon",
    "2024-03-03T09:15:22.481Z INFO capture started displays=2 interval_ms=2000",
    "curl -s https://api.example.com/v1/status | jq .state",
    "https://github.com/example/project/pull/1284/files",
    "File  Edit  Selection  View  Go  Run  Terminal  Help",
    "EXPLORER   OPEN EDITORS   OUTLINE   TIMELINE",
    "Ln 128, Col 42   Spaces: 2   UTF-8   LF   C++   Linux",
    "Inbox (3) — Mail",
    "Order 88123 shipped on 2024-02-28, tracking 1Z999AA10123456784",
    "Total: 1,284.50 EUR (incl. 19% VAT)",
    "password reset instructions were sent to your address",
    "Enter your password:",
    "token expired, please sign in again",
    "  \"name\": \"vesk\", \"version\": \"0.4.1\",",
    "    \"dependencies\": { \"fmt\": \"^9.1.0\" },",
    "export PATH=\"$HOME/.local/bin:$PATH\"",
    "Das Protokoll wurde um 09:15 Uhr übertragen; Größe 4,2 MB.",
    "会议记录：决定先发布截屏暂停功能。",
    "Привет! Посмотри, пожалуйста, последний коммит.",
    "♦ build passed ✓ 3m 12s",
    "",
    "   ",
};

std::string mixed(std::size_t n) {
  static constexpr std::string_view pattern = "aB3dE5gH7jK9mN1pQ";
  std::string out;
  while (out.size() < n) out += pattern;
  out.resize(n);
  return out;
}

// A few credentials, as they turn up on screens now and then.
std::vector<std::string> credential_lines() {
  return {
      "export GITHUB_TOKEN=ghp_" + mixed(36),
      "OPENAI_API_KEY=sk-" + mixed(48),
      "Authorization: Bearer " + mixed(40),
      std::string("aws_access_key_id = AKIA") + "IOSFODNN7EXAMPLE",
      "DATABASE_URL=postgres://app:" + mixed(12) + "@db.internal:5432/app",
      "Card number 4111 1111 1111 1111",
      "db_password: " + mixed(14),
      "-----BEGIN OPENSSH PRIVATE KEY-----",
      "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW",
      "-----END OPENSSH PRIVATE KEY-----",
  };
}

// Frames of 40 lines; about one line in a hundred is a credential.
std::vector<std::vector<std::string>> realistic_frames(std::size_t frame_count) {
  const auto secrets = credential_lines();
  std::vector<std::vector<std::string>> frames(frame_count);
  std::size_t n = 0;
  for (auto& frame : frames) {
    for (std::size_t i = 0; i < 40; ++i, ++n) {
      if (n % 97 == 13) {
        frame.emplace_back(secrets[(n / 97) % secrets.size()]);
      } else {
        frame.emplace_back(kOrdinary[(n * 7 + n / 5) % kOrdinary.size()]);
      }
    }
  }
  return frames;
}

void BM_IsSecretRealisticScreens(benchmark::State& state) {
  const auto frames = realistic_frames(250);
  std::size_t lines = 0;
  std::size_t bytes = 0;
  for (const auto& f : frames) {
    lines += f.size();
    for (const auto& l : f) bytes += l.size();
  }
  for (auto _ : state) {
    std::size_t withheld = 0;
    for (const auto& frame : frames) {
      vesk_store::secrets::LineScanner scanner;
      for (const auto& line : frame) withheld += scanner.is_secret(line) ? 1 : 0;
    }
    benchmark::DoNotOptimize(withheld);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_IsSecretRealisticScreens);

// One long hostile line of near-misses: the cost must grow with its length only.
void BM_ClassifyHostileLine(benchmark::State& state) {
  const std::string unit = "ghp_aaaaaaaaaaaaaaaa=eyJaaaaaaaa.bb://u:@4111-1111 password";
  std::string line;
  while (line.size() < static_cast<std::size_t>(state.range(0))) line += unit;
  for (auto _ : state) {
    vesk_store::secrets::LineScanner scanner;
    benchmark::DoNotOptimize(scanner.is_secret(line));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ClassifyHostileLine)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);

}  // namespace
