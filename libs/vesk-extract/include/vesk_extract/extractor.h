#pragma once
// The frame extractor: entities in a frame's document URL, window title and recognised lines.

#include <concepts>
#include <span>
#include <string>

#include "vesk_extract/extraction.h"
#include "vesk_types/provenance.h"

namespace vesk_extract {

// An extractor turns one frame into an Extraction; resolved at compile time, not by virtual call.
template <class T>
concept EntityExtractor = requires(const T& extractor, const vesk_types::Provenance& provenance,
                                   std::span<const std::string> lines) {
  { extractor.extract(provenance, lines) } -> std::same_as<Extraction>;
};

// The rule-based extractor; it holds no state. The order of the steps decides which duplicate
// survives: URL first, then the window title (source `ax`), then each line (source `ocr`).
struct AxStructuredExtractor {
  Extraction extract(const vesk_types::Provenance& provenance, std::span<const std::string> lines) const;
};

static_assert(EntityExtractor<AxStructuredExtractor>);

}  // namespace vesk_extract
