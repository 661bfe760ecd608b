// The golden evaluation's report texts.
#include "cli/golden/report.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "vesk_base/unicode.h"
#include "vesk_daemon/cli/golden.h"

namespace vesk_daemon::cli::golden {
namespace {

// closing_text compares the overall advantage against this; under 2.0 prints the kill verdict. Its
// message strings spell out "2x" themselves, so changing the number means changing that text too.
constexpr double kKillThreshold = 2.0;
// Printed for raw, ratio and advantage whenever there is nothing to divide.
constexpr std::string_view kNotMeasured = "n/a";

// Left-aligned in `width` characters; fmt would count a wide character as two columns.
std::string left(std::string_view text, std::size_t width) {
  // Pads by Unicode scalars, not bytes: "ab" at width 4 gains two spaces. Text already wider than
  // `width` is kept whole, which pushes the later columns right.
  std::string out(text);
  const std::size_t chars = vesk_base::unicode::count_scalars(text);
  if (chars < width) out.append(width - chars, ' ');
  return out;
}

// duration_cast truncates, so 1.9 ms prints as 1.
std::uint64_t whole_ms(std::chrono::nanoseconds d) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Column widths are fixed; id and shape go through left() to handle wide text, the numbers are
// right-aligned by fmt, and the last column is not padded.
std::string columns(std::string_view id, std::string_view shape, std::string_view vesk, std::string_view snips,
                    std::string_view raw, std::string_view ratio, std::string_view ms, std::string_view last) {
  return fmt::format("{} {} {:>7} {:>6} {:>9} {:>9} {:>5}  {}\n", left(id, 4), left(shape, 16), vesk, snips, raw,
                     ratio, ms, last);
}

}  // namespace

// Takes the times by value so sorting leaves the caller's order alone. The index is size*99/100:
// 10 times give index 9, the slowest; 200 give index 198. No times give 0.
std::uint64_t p99_ms(std::vector<std::chrono::nanoseconds> times) {
  if (times.empty()) return 0;
  std::ranges::sort(times);
  return whole_ms(times[times.size() * 99 / 100]);
}

std::string header_line() { return columns("id", "shape", "vesk", "snips", "raw", "ratio", "ms", "grepped"); }

// Raw and ratio stay "n/a" for an unmeasured row. The ratio also stays "n/a" when pre_digested is
// 0, which avoids dividing by zero. Example: 5000 grep tokens over 400 pre-digested gives "12.5x".
std::string row_line(const RowResult& row) {
  std::string raw(kNotMeasured);
  std::string ratio(kNotMeasured);
  if (row.grep) {
    raw = std::to_string(row.grep->tokens);
    if (row.pre_digested > 0)
      ratio = fmt::format("{:.1f}x", static_cast<double>(row.grep->tokens) / static_cast<double>(row.pre_digested));
  }
  return columns(row.id, row.shape, std::to_string(row.pre_digested), std::to_string(row.snippets), raw, ratio,
                 std::to_string(whole_ms(row.retrieval)), row.grep ? std::string_view(row.grep->term) : "—");
}

// Every row's retrieval time goes into the p99, but the token sums take only measured rows, so the
// advantage compares the same rows on both sides. A row can be both unmeasured and in the list of
// rows that retrieved nothing.
void Totals::add(const RowResult& row) {
  retrievals_.push_back(row.retrieval);
  if (row.grep) {
    pre_digested_ += row.pre_digested;
    archaeology_ += row.grep->tokens;
    ++measured_;
  } else {
    unmeasured_.emplace_back(row.id);
  }
  if (row.snippets == 0) retrieved_nothing_.emplace_back(row.id);
}

// The advantage is archaeology over pre_digested across measured rows: 30000 / 6000 prints "5.0x"
// and passes. If rows were measured but pre_digested is 0, it is infinity, prints "infx" and
// counts as above the threshold.
std::string Totals::closing_text() const {
  std::string advantage_text(kNotMeasured);
  std::string verdict = "Nothing was measured, so there is no verdict on cost.\n";
  if (measured_ > 0) {
    const double advantage = pre_digested_ == 0 ? std::numeric_limits<double>::infinity()
                                                : static_cast<double>(archaeology_) / static_cast<double>(pre_digested_);
    advantage_text = fmt::format("{:.1f}x", advantage);
    verdict = advantage < kKillThreshold
                  ? "KILL THRESHOLD REACHED: under 2x. The constitution says re-examine the pre-digestion premise.\n"
                  : "Above the 2x threshold on cost.\n";
  }
  std::string text = fmt::format(
      "\ntotals  pre-digested {} tokens · archaeology floor {} tokens · advantage {} · retrieval p99 {} ms\n",
      pre_digested_, archaeology_, advantage_text, p99_ms(retrievals_));
  text += verdict;
  if (!unmeasured_.empty())
    text += fmt::format(
        "\n{} row(s) not measured — {} — because the question has no Latin term and choosing a Chinese one needs "
        "word segmentation this product does not have. They are excluded from the totals rather than guessed at.\n",
        unmeasured_.size(), fmt::join(unmeasured_, ", "));
  if (!retrieved_nothing_.empty())
    text += fmt::format(
        "\n{} of the frozen questions retrieved NOTHING: {}.\nA question that returns no snippets is free, and free "
        "is not cheap — these rows flatter the ratio above and are the ones to fix first.\n",
        retrieved_nothing_.size(), fmt::join(retrieved_nothing_, ", "));
  text += "\nCorrectness is not measured: the ground-truth column in docs/evaluations/golden-queries.md is still `?`. "
          "Cost alone does not settle the question.\n";
  return text;
}

}  // namespace vesk_daemon::cli::golden
