// The relation batch walk: newest unread frames first, blocked frames and window furniture left
// out, a line sent once per batch, at most about 12,000 characters.

#include "vesk_daemon/relations/relate_batch.h"

#include <cassert>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_graph/question/prepare.h"
#include "vesk_store/store.h"

namespace vesk_daemon {
namespace {

namespace unicode = vesk_base::unicode;

// The first kLineKeyChars scalars of the line, as stored.
std::string_view line_key(std::string_view line) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < kLineKeyChars && pos < line.size(); ++n) unicode::next(line, pos);
  return line.substr(0, pos);
}

// The frame's lines that may be sent: none when the rules block it or a read fails.
std::vector<std::string> sendable_lines(vesk_store::StoreReader& store, const vesk_store::blocklist::Blocklist& rules,
                                        vesk_types::FrameId frame, std::int64_t threshold) {
  const auto may = vesk_graph::ask::may_leave(store, rules, frame);
  if (!may || !*may) return {};
  auto lines = store.frame_content_lines(frame, threshold);
  if (!lines) return {};
  return std::move(*lines);
}

}  // namespace

Result<std::optional<RelateBatch>> relate_batch(vesk_store::StoreReader& store,
                                                const vesk_store::blocklist::Blocklist& rules,
                                                std::string_view extractor) {
  const auto unread = VESK_TRY(store.frames_unread_by(extractor, kBatchFrames));
  if (unread.empty()) return std::nullopt;
  const std::int64_t threshold = VESK_TRY(store.chrome_threshold());

  std::unordered_set<std::string> sent_keys;
  std::vector<vesk_relate::Batch::Item> entries;
  std::vector<vesk_types::FrameId> examined;
  std::size_t running = 0;
  for (const vesk_types::FrameId frame : unread) {
    std::vector<std::string> kept;
    std::size_t frame_chars = 0;
    for (std::string& line : sendable_lines(store, rules, frame, threshold)) {
      // Only earlier frames' keys are in the set: a line repeated within one frame stays.
      if (sent_keys.contains(std::string(line_key(line)))) continue;
      frame_chars += unicode::count_scalars(line);
      kept.push_back(std::move(line));
    }
    running += frame_chars;
    if (!entries.empty() && running > vesk_relate::Batch::kMaxChars) break;
    for (std::string& line : kept) {
      sent_keys.emplace(line_key(line));
      entries.emplace_back(frame, std::move(line));
    }
    examined.push_back(frame);
  }
  assert(!examined.empty());

  auto batch = vesk_relate::Batch::build(entries);
  if (!batch) return std::nullopt;
  return RelateBatch{.frames_read = std::move(examined), .batch = std::move(*batch)};
}

}  // namespace vesk_daemon
