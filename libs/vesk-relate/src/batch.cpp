// Building a relation batch and finding the frame a label came from.

#include "vesk_relate/batch.h"

#include "vesk_base/unicode.h"

namespace vesk_relate {

namespace unicode = vesk_base::unicode;

std::optional<Batch> Batch::build(std::span<const Item> items) {
  Batch batch;
  std::size_t total = 0;
  for (const auto& [frame, text] : items) {
    vesk_answer::redact::Redacted redacted = vesk_answer::redact::redact(text);
    if (unicode::is_blank(redacted.text)) continue;
    total += unicode::count_scalars(redacted.text);
    if (!batch.texts_.empty() && total > kMaxChars) break;
    batch.lowered_.push_back(unicode::to_lower(redacted.text));
    batch.texts_.push_back(std::move(redacted));
    batch.frames_.push_back(frame);
  }
  if (batch.texts_.empty()) return std::nullopt;
  return batch;
}

std::optional<vesk_types::FrameId> Batch::frame_of(std::string_view label) const {
  const std::string needle = unicode::to_lower(unicode::trim(label));
  if (needle.empty()) return std::nullopt;
  for (std::size_t i = 0; i < lowered_.size(); ++i)
    if (lowered_[i].find(needle) != std::string::npos) return frames_[i];
  return std::nullopt;
}

std::optional<vesk_types::FrameId> Batch::frame_of_pair(std::string_view a, std::string_view b) const {
  const std::string first = unicode::to_lower(unicode::trim(a));
  const std::string second = unicode::to_lower(unicode::trim(b));
  if (first.empty() || second.empty()) return std::nullopt;
  for (std::size_t i = 0; i < lowered_.size(); ++i)
    if (lowered_[i].find(first) != std::string::npos && lowered_[i].find(second) != std::string::npos)
      return frames_[i];
  return frame_of(a);
}

std::string Batch::sent_text() const {
  std::string joined;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    joined.append(texts_[i].text);
  }
  return unicode::to_lower(joined);
}

std::vector<std::string> Batch::outbound() const {
  std::vector<std::string> out;
  out.reserve(texts_.size());
  for (const auto& t : texts_) out.push_back(t.text);
  return out;
}

}  // namespace vesk_relate
