// Messages of a session, with the lines that show credentials withheld.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/secrets.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

// Lines as a line reader gives them: split at line feeds, a carriage return before one dropped,
// and no empty last line after a trailing line feed.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = last ? text.size() : end + 1;
  }
  return lines;
}

}  // namespace

Result<std::optional<std::int64_t>> SessionsWrites::insert_session_message(std::int64_t session_id, std::int64_t seq,
                                                                           std::string_view role, std::string_view text,
                                                                           std::int64_t observed_at_ms) {
  // One scanner per message: a private-key block spans lines.
  secrets::LineScanner scanner;
  std::vector<std::string_view> kept;
  bool withheld = false;
  for (std::string_view line : split_lines(text)) {
    if (scanner.is_secret(line)) {
      withheld = true;
    } else {
      kept.push_back(line);
    }
  }

  std::string cleaned;
  if (withheld) {
    bool blank = true;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i != 0) cleaned.push_back('\n');
      cleaned.append(kept[i]);
      blank = blank && vesk_base::unicode::is_blank(kept[i]);
    }
    if (blank) return std::nullopt;
  }
  const std::string_view stored = withheld ? std::string_view(cleaned) : text;

  auto& conn = connection();
  auto changed = VESK_TRY(conn.execute(
      "INSERT INTO session_messages (session_id, seq, role, text, observed_at_ms) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT (session_id, seq) DO NOTHING",
      session_id, seq, role, stored, observed_at_ms));
  if (changed == 0) return std::nullopt;
  return conn.last_insert_rowid();
}

}  // namespace vesk_store::detail
