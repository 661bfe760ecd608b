// Fuzzes the extraction rules over arbitrary text as a document URL, a window title, screen lines
// and a bare label: no crash or hang; candidates stay unique and every relation joins two of them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_extract/extractor.h"
#include "vesk_extract/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vesk_types::Provenance provenance{.window_title = text, .document_url = text,
                                    .trigger_kind = vesk_types::TriggerKind::manual};
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const auto extraction = vesk_extract::AxStructuredExtractor{}.extract(provenance, lines);
  const auto& candidates = extraction.candidates;
  auto present = [&](const vesk_extract::NodeKey& key) {
    std::size_t n = 0;
    for (const auto& c : candidates) n += c.key() == key ? 1 : 0;
    return n;
  };
  for (const auto& c : candidates) {
    if (present(c.key()) != 1) __builtin_trap();
  }
  for (const auto& r : extraction.relations) {
    if (present(r.src) != 1 || present(r.dst) != 1) __builtin_trap();
  }
  (void)vesk_extract::parse::structural_type(text);
  return 0;
}
