#pragma once
// Made-up screen text for benchmarks: a vocabulary of random words drawn with a skew (a few
// common, most rare), and recognised lines made of them, written straight into the archive.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_store.h"
#include "vesk_sqlite/connection.h"

namespace vesk_bench {

struct Vocabulary {
  std::vector<std::string> words;  // 4 to 9 lowercase letters each
  std::mt19937_64 rng;

  explicit Vocabulary(std::size_t size, std::uint64_t seed = 42) : rng(seed) {
    std::uniform_int_distribution<int> length(4, 9), letter(0, 25);
    for (std::size_t i = 0; i < size; ++i) {
      std::string w;
      for (int n = length(rng); n > 0; --n) w.push_back(static_cast<char>('a' + letter(rng)));
      words.push_back(std::move(w));
    }
  }

  // Skewed towards the first words, so some words are common and most are rare.
  const std::string& word() {
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    return words[static_cast<std::size_t>(u * u * static_cast<double>(words.size())) % words.size()];
  }
};

// `per_frame` recognised lines on each of the frames 1 to `frames`: 4 to 9 words and "#<n>", where
// line n (from 1) is stored text n. The caller holds the transaction.
inline void insert_frame_lines(vesk_sqlite::Connection& conn, Vocabulary& vocab, int frames, int per_frame) {
  auto blob = conn.prepare("INSERT INTO text_blob (id, hash, text) VALUES (?1, ?2, ?3)");
  auto line = conn.prepare(
      "INSERT INTO frame_text (frame_id, line_index, text_id, x, y, w, h, engine, created_at_ms) "
      "VALUES (?1, ?2, ?3, 0, 0, 1, 0.05, 'bench', 0)");
  check(blob && line, "prepare text");
  std::uniform_int_distribution<int> words_per_line(4, 9);
  std::vector<std::uint8_t> hash(16);
  std::string text;
  for (int j = 1; j <= frames * per_frame; ++j) {
    text.clear();
    for (int n = words_per_line(vocab.rng); n > 0; --n) text.append(vocab.word()).push_back(' ');
    text += fmt::format("#{}", j);
    // Any distinct 16 bytes do: the line number, little-endian.
    for (int b = 0; b < 8; ++b) hash[b] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(j) >> (8 * b));
    check(blob->execute(j, hash, text).has_value(), "insert text");
    check(line->execute((j - 1) / per_frame + 1, (j - 1) % per_frame, j).has_value(), "insert line");
  }
}

}  // namespace vesk_bench
