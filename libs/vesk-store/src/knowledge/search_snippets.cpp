// Snippet search: recognised lines matching a question's terms within a time window, newest
// frame per line, ranked by how many of the terms each line contains.
//
// Only the newest 4 x limit matching lines are kept, so the search walks towards them instead of
// joining every match to every frame: when the terms match few lines, those lines are joined to
// their frames in the window; when they match many, the window's lines are walked newest frame
// first and each is checked against the matches until enough are found. Both give the same rows.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <sqlite3.h>

#include "knowledge/sql_helpers.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_sqlite::Connection;
using vesk_sqlite::Statement;
using vesk_sqlite::Step;
using vesk_types::FrameId;

namespace {

// Fewer matching lines than this are joined to their frames directly.
constexpr std::size_t kFewMatches = 2048;
// A walk of the window that has stepped over this many lines without finding enough matches falls
// back to joining every match, whose cost follows the matches rather than the window.
constexpr std::int64_t kWindowWalkBudget = 64 * static_cast<std::int64_t>(kFewMatches);
// How many matches the index may be read further to settle whether one line matches, before
// asking the index about that line alone is the cheaper way.
constexpr double kReadAheadBudget = 4096;

// The newest frame in the window of one matching line.
struct NewestFrame {
  std::int64_t text_id = 0;
  std::int64_t frame_id = 0;
  std::int64_t captured_at_ms = 0;
};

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

// The lines that match the expression, read from the full-text index highest id first and only
// as far as the questions asked of it need.
class Matches {
 public:
  static Result<Matches> open(Connection& conn, const std::string& expression) {
    Matches m(conn, expression);
    m.walk_ = VESK_TRY(conn.prepared("SELECT rowid FROM text_blob_fts WHERE text_blob_fts MATCH ?1 ORDER BY rowid DESC"));
    VESK_TRY(m.walk_.bind_all(expression));
    return m;
  }

  // Reads on until `count` matches are known or the index has no more.
  Result<void> read_up_to(std::size_t count) {
    while (!exhausted_ && ids_.size() < count) VESK_TRY(read_one());
    return {};
  }
  bool exhausted() const noexcept { return exhausted_; }
  // Every match read so far, highest id first; all of them once exhausted().
  const std::vector<std::int64_t>& ids() const noexcept { return ids_; }

  // Whether the line with this id matches.
  Result<bool> contains(std::int64_t id) {
    if (!exhausted_ && (ids_.empty() || id < ids_.back())) {
      // Reading on to the id costs about as many steps as there are matches between; beyond the
      // budget one lookup of the id is cheaper.
      const double span = ids_.empty() ? 1.0 : static_cast<double>(ids_.front() - ids_.back() + 1);
      const double density = static_cast<double>(ids_.size()) / span;
      const double ahead = ids_.empty() ? 0.0 : static_cast<double>(ids_.back() - id) * density;
      if (ahead > kReadAheadBudget) return look_up(id);
      while (!exhausted_ && (ids_.empty() || ids_.back() > id)) VESK_TRY(read_one());
    }
    return found_.contains(id);
  }

 private:
  Matches(Connection& conn, const std::string& expression) : conn_(&conn), expression_(expression) {}

  Result<void> read_one() {
    if (VESK_TRY(walk_.step()) == Step::done) {
      exhausted_ = true;
      return {};
    }
    if (walk_.column_type(0) != SQLITE_INTEGER) {
      return std::unexpected(knowledge::detail::unreadable_row("text_blob_fts"));
    }
    const std::int64_t id = walk_.column_int64(0);
    assert(ids_.empty() || id < ids_.back());
    ids_.push_back(id);
    found_.insert(id);
    return {};
  }

  Result<bool> look_up(std::int64_t id) {
    if (!lookup_) {
      lookup_ = VESK_TRY(conn_->prepared("SELECT 1 FROM text_blob_fts WHERE text_blob_fts MATCH ?1 AND rowid = ?2"));
    }
    VESK_TRY(lookup_->bind_all(expression_, id));
    const Step step = VESK_TRY(lookup_->step());
    lookup_->reset();
    return step == Step::row;
  }

  Connection* conn_;
  std::string expression_;
  Statement walk_;
  std::optional<Statement> lookup_;
  std::vector<std::int64_t> ids_;
  std::unordered_set<std::int64_t> found_;
  bool exhausted_ = false;
};

// The newest frame in the window of each line the condition on ft.text_id selects, newest first
// (frames of equal time by id, lines of one frame by id), at most `wanted`. Only the covering
// (text_id, frame_id) index of frame_text and the frames are read.
Result<std::vector<NewestFrame>> newest_frames_joined(Connection& conn, std::string_view text_condition,
                                                      const std::optional<std::string>& expression,
                                                      std::int64_t since_ms, std::int64_t until_ms,
                                                      std::uint64_t wanted) {
  auto stmt = VESK_TRY(conn.prepare(fmt::format(
      "SELECT text_id, frame_id, captured_at_ms FROM ("
      "  SELECT ft.text_id AS text_id, f.id AS frame_id, f.captured_at_ms AS captured_at_ms,"
      "         ROW_NUMBER() OVER (PARTITION BY ft.text_id ORDER BY f.captured_at_ms DESC, f.id DESC) AS nth"
      "    FROM frame_text AS ft CROSS JOIN frames AS f ON f.id = ft.frame_id"
      "   WHERE {} AND f.captured_at_ms BETWEEN ?1 AND ?2"
      ") WHERE nth = 1 ORDER BY captured_at_ms DESC, frame_id DESC, text_id LIMIT ?3",
      text_condition)));
  VESK_TRY(stmt.bind_all(since_ms, until_ms, knowledge::detail::sql_limit(wanted)));
  if (expression) VESK_TRY(stmt.bind(4, *expression));
  std::vector<NewestFrame> rows;
  VESK_TRY(stmt.each([&rows](const Statement& row) -> vesk_sqlite::Result<void> {
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_INTEGER ||
        row.column_type(2) != SQLITE_INTEGER) {
      return std::unexpected(knowledge::detail::unreadable_row("the snippet query"));
    }
    rows.push_back(NewestFrame{row.column_int64(0), row.column_int64(1), row.column_int64(2)});
    return {};
  }));
  return rows;
}

// The same rows found by walking the window's lines newest frame first; nothing when the walk
// went past its budget before it found them all.
Result<std::optional<std::vector<NewestFrame>>> newest_frames_walked(Connection& conn, Matches& matches,
                                                                     std::int64_t since_ms, std::int64_t until_ms,
                                                                     std::uint64_t wanted) {
  // CROSS JOIN keeps frames outside: the time index read backwards, then each frame's lines.
  auto stmt = VESK_TRY(conn.prepared(
      "SELECT f.id, f.captured_at_ms, ft.text_id FROM frames AS f CROSS JOIN frame_text AS ft ON ft.frame_id = f.id "
      "WHERE f.captured_at_ms BETWEEN ?1 AND ?2 ORDER BY f.captured_at_ms DESC, f.id DESC"));
  VESK_TRY(stmt.bind_all(since_ms, until_ms));
  std::vector<NewestFrame> rows;
  // Lines met before: their newest frame is the one they were first met on, matching or not.
  std::unordered_set<std::int64_t> met;
  // One frame's lines, taken in the order of their ids once the frame is complete.
  std::vector<NewestFrame> frame;
  auto take_frame = [&]() -> Result<void> {
    std::sort(frame.begin(), frame.end(), [](const auto& a, const auto& b) { return a.text_id < b.text_id; });
    for (const NewestFrame& line : frame) {
      if (rows.size() >= wanted) break;
      if (!met.insert(line.text_id).second) continue;
      if (VESK_TRY(matches.contains(line.text_id))) rows.push_back(line);
    }
    frame.clear();
    return {};
  };
  std::int64_t walked = 0;
  while (rows.size() < wanted) {
    if (VESK_TRY(stmt.step()) == Step::done) {
      VESK_TRY(take_frame());
      break;
    }
    if (++walked > kWindowWalkBudget) {
      stmt.reset();
      return std::nullopt;
    }
    const NewestFrame line{stmt.column_int64(2), stmt.column_int64(0), stmt.column_int64(1)};
    if (!frame.empty() && frame.back().frame_id != line.frame_id) VESK_TRY(take_frame());
    frame.push_back(line);
  }
  stmt.reset();
  return rows;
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
  const std::uint64_t wanted = knowledge::detail::over_fetch(limit);
  if (wanted == 0) return snippets;

  auto& conn = connection();
  auto matches = VESK_TRY(Matches::open(conn, expression));
  VESK_TRY(matches.read_up_to(kFewMatches));
  std::vector<NewestFrame> newest;
  if (matches.exhausted()) {
    const std::vector<std::int64_t>& ids = matches.ids();
    if (!ids.empty()) {
      newest = VESK_TRY(newest_frames_joined(
          conn, "ft.text_id IN (" + knowledge::detail::id_list(std::span<const std::int64_t>(ids)) + ")",
          std::nullopt, since_ms, until_ms, wanted));
    }
  } else {
    auto walked = VESK_TRY(newest_frames_walked(conn, matches, since_ms, until_ms, wanted));
    if (walked) {
      newest = std::move(*walked);
    } else {
      newest = VESK_TRY(newest_frames_joined(conn,
                                             "ft.text_id IN (SELECT rowid FROM text_blob_fts "
                                             "WHERE text_blob_fts MATCH ?4)",
                                             expression, since_ms, until_ms, wanted));
    }
  }

  // The text is read only for the lines kept.
  snippets.reserve(newest.size());
  {
    auto text = VESK_TRY(conn.prepared("SELECT text FROM text_blob WHERE id = ?1"));
    for (const NewestFrame& row : newest) {
      VESK_TRY(text.bind_all(row.text_id));
      if (VESK_TRY(text.step()) == Step::done) continue;
      if (text.column_type(0) != SQLITE_TEXT) {
        text.reset();
        return std::unexpected(knowledge::detail::unreadable_row("the snippet query"));
      }
      snippets.push_back(knowledge::Snippet{FrameId{row.frame_id}, text.column_text(0), row.captured_at_ms});
      text.reset();
    }
  }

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
