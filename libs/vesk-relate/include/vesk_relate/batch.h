#pragma once
// The frame texts of one relation request: redacted, in the caller's order, at most 12,000
// characters in all (the first text however long), with the frame of each.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_answer/redact.h"
#include "vesk_types/ids.h"

namespace vesk_relate {

class Batch {
 public:
  using Item = std::pair<vesk_types::FrameId, std::string>;

  // The characters (Unicode scalars, placeholders included) a batch may hold past its first text.
  static constexpr std::size_t kMaxChars = 12'000;

  // An empty batch, which `build` never gives; extraction makes no request for it.
  Batch() = default;

  // Redacts each text; a text left blank is skipped, and the first text that would take the
  // total past kMaxChars ends the batch. None when no text was taken.
  static std::optional<Batch> build(std::span<const Item> items);

  // Each text exactly as redaction returned it (not trimmed), in batch order.
  const std::vector<vesk_answer::redact::Redacted>& texts() const noexcept { return texts_; }
  // The frame of each text, same order and length.
  const std::vector<vesk_types::FrameId>& frames() const noexcept { return frames_; }

  // The frame of the first text that holds the trimmed, lower-cased label; none for a blank label.
  std::optional<vesk_types::FrameId> frame_of(std::string_view label) const;
  // The frame of the first text holding both labels, else frame_of(a); none when either is blank.
  std::optional<vesk_types::FrameId> frame_of_pair(std::string_view a, std::string_view b) const;
  // The texts joined with line feeds, lower-cased: callers test extracted labels against it.
  std::string sent_text() const;
  // The texts that will be sent, in batch order.
  std::vector<std::string> outbound() const;

 private:
  std::vector<vesk_answer::redact::Redacted> texts_;
  std::vector<vesk_types::FrameId> frames_;
  std::vector<std::string> lowered_;  // each text lower-cased, for the frame look-ups
};

}  // namespace vesk_relate
