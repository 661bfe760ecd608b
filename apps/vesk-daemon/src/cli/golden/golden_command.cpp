// The "golden" command: measures each frozen question's prepared context against its archaeology
// floor and prints the table, the totals and the verdict. Reads only; needs no daemon.
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "cli/golden/grep_floor.h"
#include "cli/golden/question_file.h"
#include "cli/golden/report.h"
#include "vesk_base/try.h"
#include "vesk_daemon/cli/golden.h"
#include "vesk_graph/inject/estimate_tokens.h"
#include "vesk_graph/question/prepare.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::golden {
namespace {

// A relative path, resolved against the working directory the command is run from.
constexpr std::string_view kDefaultQuestions = "docs/evaluations/golden-queries.tsv";

// The prepared context of one question over the whole history, and how long preparing it took.
Result<RowResult> measure(vesk_store::StoreReader& store, const vesk_store::blocklist::Blocklist& rules,
                          const GrepCorpus& corpus, const Question& question) {
  using Clock = std::chrono::steady_clock;
  // The clock covers only prepare_since, not the token estimates or the grep floor.
  const auto started = Clock::now();
  const auto prepared = VESK_TRY(vesk_graph::ask::prepare_since(store, rules, question.text,
                                                                std::numeric_limits<std::int64_t>::max(),
                                                                std::numeric_limits<std::int64_t>::min()));
  const auto retrieval = Clock::now() - started;
  // Counts the question plus each snippet and one more token per snippet, matching the grep
  // floor's per-message +1. A 10-token question with snippets of 30 and 20 gives 10+31+21 = 62.
  std::uint64_t pre_digested = vesk_graph::inject::estimate_tokens(question.text);
  for (const std::string& snippet : prepared.snippets) pre_digested += vesk_graph::inject::estimate_tokens(snippet) + 1;
  return RowResult{.id = question.id,
                   .shape = question.shape,
                   .pre_digested = pre_digested,
                   .snippets = prepared.snippets.size(),
                   .grep = corpus.most_selective(golden_terms(question.text)),
                   .retrieval = retrieval};
}

}  // namespace

Result<void> handle_golden_command(std::span<const std::string> arguments) {
  // A second argument replaces the default question file; any further arguments are ignored.
  const std::filesystem::path path(arguments.size() >= 2 ? arguments[1] : std::string(kDefaultQuestions));
  const std::string text = VESK_TRY(read_question_file(path));
  // Unlike the doctor's lookup-only open, this fetches the key under "vesk.store.user" and creates
  // it if none exists.
  const auto key = VESK_TRY(vesk_store::key::SqlKey::fetch_or_create("vesk.store.user"));
  auto store = VESK_TRY(vesk_store::StoreReader::open_readonly_default(key));
  const auto rules = VESK_TRY(store.load_blocklist());
  // Every transcript message is loaded and lower-cased once here, before any row is measured.
  const GrepCorpus corpus(golden_corpus());

  fmt::print("{}", header_line());
  Totals totals;
  for (const Row& line : question_rows(text)) {
    if (const auto* malformed = std::get_if<Malformed>(&line)) {
      // stdout is flushed first, so the table rows printed so far appear before the warning when
      // both streams go to one terminal.
      std::fflush(stdout);
      fmt::print(stderr, "skipping malformed row {}\n", malformed->line);
      continue;
    }
    // An error measuring any row ends the command at once, and no totals are printed.
    const RowResult row = VESK_TRY(measure(store, rules, corpus, std::get<Question>(line)));
    fmt::print("{}", row_line(row));
    totals.add(row);
  }
  // Printed only after every row has been measured or skipped.
  fmt::print("{}", totals.closing_text());
  return {};
}

}  // namespace vesk_daemon::cli::golden
