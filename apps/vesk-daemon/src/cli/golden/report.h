// The golden evaluation's printed report: the table, the totals with the verdict on cost, and the
// rows that were not measured or retrieved nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/golden/grep_floor.h"

namespace vesk_daemon::cli::golden {

// One question's measurements.
struct RowResult {
  std::string_view id;
  std::string_view shape;
  std::uint64_t pre_digested = 0;  // the question plus its snippets
  std::uint64_t snippets = 0;
  std::optional<Grep> grep;        // none when the row was not measured
  std::chrono::nanoseconds retrieval{0};
};

// The sums over the rows seen so far.
class Totals {
 public:
  void add(const RowResult& row);
  // The closing lines: totals, verdict, the unmeasured and empty rows, and the correctness note.
  std::string closing_text() const;

 private:
  std::uint64_t pre_digested_ = 0;  // over measured rows only
  std::uint64_t archaeology_ = 0;
  std::size_t measured_ = 0;
  std::vector<std::chrono::nanoseconds> retrievals_;  // of every row
  std::vector<std::string> unmeasured_;
  std::vector<std::string> retrieved_nothing_;
};

std::string header_line();
std::string row_line(const RowResult& row);

}  // namespace vesk_daemon::cli::golden
