// The rule-based frame extractor.

#include "vesk_extract/extractor.h"

#include "vesk_extract/parse.h"

namespace vesk_extract {

// Sources are read in a fixed order: the URL, then the window title, then each OCR line. push_node
// keeps the first candidate of a key, so an earlier source keeps its recorded source and
// confidence.
Extraction AxStructuredExtractor::extract(const vesk_types::Provenance& provenance,
                                          std::span<const std::string> lines) const {
  Extraction out;
  if (provenance.document_url) parse::from_url(*provenance.document_url, out);
  if (provenance.window_title) parse::jira_keys_in(*provenance.window_title, vesk_types::SourceKind::ax, out);
  for (const auto& line : lines) {
    parse::files_in(line, vesk_types::SourceKind::ocr, out);
    parse::jira_keys_in(line, vesk_types::SourceKind::ocr, out);
  }
  return out;
}

}  // namespace vesk_extract
