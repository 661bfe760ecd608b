// Redaction throughput on batches of 12,000 characters of screen text, as a question's snippets or
// a relation batch carry them. Reported as batches per second (items_per_second) and bytes per
// second.

#include "vesk_answer/redact.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kBatchChars = 12000;

// Lines as text recognition returns them from an editor, a terminal, a browser and a chat window.
constexpr std::array<std::string_view, 40> kScreenLines{
    "src/store/archive.rs  M  +42 -7",
    "fn insert_frame(&mut self, frame: &NewFrame) -> Result<FrameId, Error> {",
    "    let tx = self.conn.transaction()?;",
    "    tx.execute(\"INSERT INTO frames (segment_id, ts_ms) VALUES (?1, ?2)\", params![seg, ts])?;",
    "}",
    "$ cargo test -p vesk-store -- --nocapture",
    "running 128 tests",
    "test archive::tests::stores_text_once ... ok",
    "test result: ok. 128 passed; 0 failed; 0 ignored; finished in 3.41s",
    "user@workstation:~/src/vesk$ git status",
    "On branch main. Your branch is ahead of 'origin/main' by 2 commits.",
    "https://github.com/example/vesk/pull/214/files#diff-3f2a",
    "Pull request #214: Shared text rows for OCR lines · example/vesk",
    "Reviewers: alice, bob — Approved 2 hours ago",
    "Inbox (3) — Re: quarterly planning — Meeting notes from Tuesday",
    "Slack | #backend | Deploy finished for api-gateway v2.31.0 (prod-eu-west-1)",
    "Jira VESK-1182 In Progress: Frame pipeline drops frames under load",
    "Assignee: Carol · Priority: High · Sprint 42 · Story points 5",
    "Résumé — Müller & Søn GmbH · Straße 12 · Zürich",
    "会议纪要：数据库迁移计划（第二阶段）",
    "ログイン履歴を確認してください",
    "File  Edit  Selection  View  Go  Run  Terminal  Help",
    "Problems 0  Output  Debug Console  Terminal  Ports",
    "Ln 214, Col 37  Spaces: 4  UTF-8  LF  Rust  rust-analyzer",
    "2024-06-11T09:14:03.512Z INFO  veskd: capture started displays=2 interval_ms=2000",
    "2024-06-11T09:14:05.001Z WARN  veskd: frame dropped reason=channel_full display=1",
    "SELECT id, label, kind FROM nodes WHERE kind = 'url' ORDER BY last_seen_ms DESC LIMIT 50;",
    "docker compose up -d postgres redis   # local stack for integration tests",
    "export RUST_LOG=info,vesk_store=debug",
    "Total: 1,284.50 EUR  (incl. VAT 19%)  Due 2024-07-01",
    "Search or type URL",
    "Calendar — Thursday 13 June — 10:00 Design review (Room 4.12)",
    "[PATCH 2/5] store: keep OCR text once per content hash",
    "    assert_eq!(store.text_rows()?, 1, \"identical text must be stored once\");",
    "Building [=======================>   ] 211/240: vesk-daemon(bin)",
    "npm WARN deprecated inflight@1.0.6: This module is not supported",
    "Connection refused (os error 111) while connecting to 127.0.0.1:5432",
    "README.md — Installation · Usage · Privacy · Uninstall",
    "Notifications: 4 new · Mark all as read",
    "Copyright © 2024 Example Inc. All rights reserved.",
};

// Credential-shaped lines that turn up on screens now and then (none is a real credential).
constexpr std::array<std::string_view, 6> kCredentialLines{
    "export GITHUB_TOKEN=ghp_aB3dE5gH7jK9mN0pQ1sT2vW4yZ6cF8hJ0kL2",
    "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTYifQ.c2lnbmF0dXJlLXBhcnQ",
    "DATABASE_URL=postgres://app:s3cretPassw0rd@db.internal:5432/app",
    "aws_access_key_id = AKIAIOSFODNN7EXAMPLE",
    "STRIPE_KEY=\"sk_live_aB3dE5gH7jK9mN0pQ1sT2vW4\"",
    "git remote add origin https://deploy:glpat-aB3dE5gH7jK9mN0pQ1sT@gitlab.example.com/team/app.git",
};

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char b : text) n += (b & 0xC0) != 0x80;
  return n;
}

// Whole lines up to 12,000 characters, then ASCII padding to the exact count. Every
// `credential_every`-th line is credential-shaped (0: none); `middle` goes in half-way.
std::string make_batch(std::uint32_t seed, std::size_t credential_every, std::string_view middle = {}) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> screen(0, kScreenLines.size() - 1);
  std::uniform_int_distribution<std::size_t> secret(0, kCredentialLines.size() - 1);
  std::string batch;
  std::size_t chars = 0;
  for (std::size_t line = 1;; ++line) {
    std::string_view next = (credential_every != 0 && line % credential_every == 0) ? kCredentialLines[secret(rng)]
                                                                                     : kScreenLines[screen(rng)];
    if (!middle.empty() && chars >= kBatchChars / 2) {
      next = middle;
      middle = {};
    }
    const std::size_t next_chars = count_chars(next) + 1;
    if (chars + next_chars > kBatchChars) break;
    batch.append(next);
    batch.push_back('\n');
    chars += next_chars;
  }
  batch.append(kBatchChars - chars, ' ');
  return batch;
}

std::string make_key_block_batch() {
  std::string block = "-----BEGIN RSA PRIVATE KEY-----\n";
  for (int i = 0; i < 25; ++i) block += std::string(64, 'M') + "\n";
  block += "-----END RSA PRIVATE KEY-----";
  return make_batch(7, 0, block);
}

void run(benchmark::State& state, const std::vector<std::string>& batches) {
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string& batch = batches[i++ % batches.size()];
    auto redacted = vesk_answer::redact::redact(batch);
    benchmark::DoNotOptimize(redacted);
    bytes += batch.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

std::vector<std::string> batches(std::size_t credential_every) {
  std::vector<std::string> out;
  for (std::uint32_t seed = 1; seed <= 16; ++seed) out.push_back(make_batch(seed, credential_every));
  return out;
}

void BM_RedactScreenText(benchmark::State& state) {
  static const auto b = batches(0);
  run(state, b);
}

void BM_RedactScreenTextWithCredentials(benchmark::State& state) {
  static const auto b = batches(40);  // one line in 40 holds a credential
  run(state, b);
}

void BM_RedactScreenTextWithKeyBlock(benchmark::State& state) {
  static const std::vector<std::string> b{make_key_block_batch()};
  run(state, b);
}

void BM_RestoreReply(benchmark::State& state) {
  static const auto b = batches(40);
  static const auto redacted = vesk_answer::redact::redact(b.front());
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto restored = redacted.restore(redacted.text);
    benchmark::DoNotOptimize(restored);
    bytes += redacted.text.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

}  // namespace

BENCHMARK(BM_RedactScreenText);
BENCHMARK(BM_RedactScreenTextWithCredentials);
BENCHMARK(BM_RedactScreenTextWithKeyBlock);
BENCHMARK(BM_RestoreReply);
