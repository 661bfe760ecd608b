// Snippet search: recognised lines matching a question's terms within a time window, newest
// frame per line, ranked by how many of the terms each line contains.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "knowledge/sql_helpers.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_base::sqlite::Statement;
using vesk_types::FrameId;

namespace {

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

// A quoted term back to its text, lowercased, for counting the terms a line contains.
std::string needle(std::string_view term) {
  if (term.size() >= 2 && term.front() == '"' && term.back() == '"') term = term.substr(1, term.size() - 2);
  std::string text;
  text.reserve(term.size());
  for (std::size_t i = 0; i < term.size(); ++i) {
    text.push_back(term[i]);
    if (term[i] == '"' && i + 1 < term.size() && term[i + 1] == '"') ++i;
  }
  return vesk_base::unicode::to_lower(text);
}

std::size_t needles_in(std::string_view text, const std::vector<std::string>& needles) {
  const std::string lower = vesk_base::unicode::to_lower(text);
  std::size_t n = 0;
  for (const std::string& needle : needles) {
    if (lower.find(needle) != std::string::npos) ++n;
  }
  return n;
}

}  // namespace

Result<std::vector<knowledge::Snippet>> KnowledgeReads::search_snippets_in_window(std::string_view query,
                                                                                  std::uint64_t limit,
                                                                                  std::int64_t since_ms,
                                                                                  std::int64_t until_ms) {
  std::vector<knowledge::Snippet> snippets;
  const std::string_view trimmed = vesk_base::unicode::trim(query);
  if (vesk_base::unicode::count_scalars(trimmed) < knowledge::MIN_QUERY_CHARS) return snippets;
  // Every term is a quoted FTS5 string, so the question cannot change the expression's syntax.
  const std::vector<std::string> terms = knowledge::fts_terms(trimmed);
  if (terms.empty()) return snippets;
  const std::string expression = join(terms, " OR ");

  // The newest frame of each distinct line is chosen on ids and times alone; the text is read
  // only for the rows kept, since a common term can match thousands of lines.
  auto stmt = VESK_TRY(connection().prepare(
      "WITH newest AS ("
      "  SELECT text_id, frame_id, captured_at_ms FROM ("
      "    SELECT ft.text_id AS text_id, f.id AS frame_id, f.captured_at_ms AS captured_at_ms,"
      "           ROW_NUMBER() OVER (PARTITION BY ft.text_id ORDER BY f.captured_at_ms DESC, f.id DESC) AS nth"
      "      FROM text_blob_fts"
      "      JOIN frame_text AS ft ON ft.text_id = text_blob_fts.rowid"
      "      JOIN frames AS f ON f.id = ft.frame_id"
      "     WHERE text_blob_fts MATCH ?1 AND f.captured_at_ms BETWEEN ?2 AND ?3"
      "  ) WHERE nth = 1 ORDER BY captured_at_ms DESC, frame_id DESC LIMIT ?4"
      ") "
      "SELECT n.frame_id, tb.text, n.captured_at_ms FROM newest AS n JOIN text_blob AS tb ON tb.id = n.text_id "
      "ORDER BY n.captured_at_ms DESC, n.frame_id DESC"));
  VESK_TRY(stmt.bind_all(expression, since_ms, until_ms,
                         knowledge::detail::sql_limit(knowledge::detail::over_fetch(limit))));
  VESK_TRY(stmt.each([&snippets](const Statement& row) -> vesk_base::sqlite::Result<void> {
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_TEXT ||
        row.column_type(2) != SQLITE_INTEGER) {
      return std::unexpected(knowledge::detail::unreadable_row("the snippet query"));
    }
    snippets.push_back(knowledge::Snippet{FrameId{row.column_int64(0)}, row.column_text(1), row.column_int64(2)});
    return {};
  }));

  std::vector<std::string> needles;
  needles.reserve(terms.size());
  for (const std::string& term : terms) needles.push_back(needle(term));
  // The key is computed once per snippet rather than per comparison; the order is the same.
  std::vector<std::pair<std::size_t, std::size_t>> keys;  // (needles contained, index)
  keys.reserve(snippets.size());
  for (std::size_t i = 0; i < snippets.size(); ++i) keys.emplace_back(needles_in(snippets[i].text, needles), i);
  std::stable_sort(keys.begin(), keys.end(), [&snippets](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return snippets[a.second].captured_at_ms > snippets[b.second].captured_at_ms;
  });
  std::vector<knowledge::Snippet> ranked;
  ranked.reserve(std::min<std::uint64_t>(limit, keys.size()));
  for (const auto& [count, index] : keys) {
    if (ranked.size() >= limit) break;
    ranked.push_back(std::move(snippets[index]));
  }
  return ranked;
}

}  // namespace vesk_store::detail
