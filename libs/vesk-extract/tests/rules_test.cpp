// The text rules: issue keys, work-file names, structural types and candidate deduplication.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vesk_extract/extractor.h"
#include "vesk_extract/parse.h"

namespace {

using vesk_extract::Candidate;
using vesk_extract::Extraction;
using vesk_extract::NodeKey;
using vesk_types::SourceKind;
namespace parse = vesk_extract::parse;

// Collects the candidate labels in push order, so the tests can check both deduplication and
// order.
std::vector<std::string> labels(const Extraction& e) {
  std::vector<std::string> out;
  for (const auto& c : e.candidates) out.push_back(c.label);
  return out;
}

// Deduplication is on the normalised label together with the node type; the first push keeps its
// display, confidence and source, and every call returns the normalised key.
TEST(PushNode, KeepsTheFirstCandidateOfAKeyAndReturnsTheKey) {
  Extraction e;
  auto first = e.push_node(NodeKey::of("  Src/Main.RS ", "file"), "Src/Main.RS", SourceKind::ocr, 0.6);
  auto again = e.push_node(NodeKey::of("src/main.rs", "file"), "other", SourceKind::url, 1.0);
  auto other_type = e.push_node(NodeKey::of("src/main.rs", "repo"), std::nullopt, SourceKind::url, 1.0);
  EXPECT_EQ(first, (NodeKey{"src/main.rs", "file"}));
  EXPECT_EQ(again, first);
  EXPECT_EQ(other_type.node_type, "repo");
  ASSERT_EQ(e.candidates.size(), 2u);
  EXPECT_EQ(e.candidates[0], (Candidate{"src/main.rs", "file", "Src/Main.RS", 0.6, SourceKind::ocr}));
}

// Ideographic and no-break spaces are trimmed, and lowercasing is full Unicode: É becomes é and Σ
// becomes σ.
TEST(NodeKey, TrimsUnicodeWhiteSpaceAndLowercasesFully) {
  EXPECT_EQ(NodeKey::of("\u3000\u00A0ÉCOLE-Σ\t", "org").label, "école-σ");
}

struct KeyCase {
  const char* text;
  std::vector<std::string> keys;
};

// Keys are ASCII capitals of at most ten letters, a dash and one to six digits, and they may not
// touch a dash, a letter or a digit. Repeats are reported once and labels are lowercased. A
// non-ASCII letter counts as a boundary.
TEST(JiraKeys, TableOfTexts) {
  const KeyCase cases[] = {
      {"PROJ-42", {"proj-42"}},
      {"proj-42", {}},
      {"ISO-9001 HTTP-2 X-1", {}},
      {"ABCDEFGHIJK-1", {}},          // 11 letters
      {"ABCDEFGHIJ-123456", {"abcdefghij-123456"}},
      {"AB-1234567", {}},             // 7 digits
      {"AB-12a AB-12-3", {}},
      {"(AB-12), next", {"ab-12"}},
      {"CVE-2024-1234", {}},
      {"fixes WEB-7 and WEB-7 and OPS-1", {"web-7", "ops-1"}},
      {"ÜAB-5", {"ab-5"}},            // a non-ASCII letter separates
      {"-AB-5", {}},
  };
  for (const auto& c : cases) {
    Extraction e;
    parse::jira_keys_in(c.text, SourceKind::ocr, e);
    EXPECT_EQ(labels(e), c.keys) << c.text;
    // Every issue key comes out as an issue with full confidence.
    for (const auto& cand : e.candidates) {
      EXPECT_EQ(cand.node_type, "issue");
      EXPECT_EQ(cand.confidence, 1.0);
    }
  }
}

TEST(WorkFiles, TableOfTokens) {
  const std::pair<const char*, bool> cases[] = {
      {".gitignore", false}, {"12.md", false},   {"1.2", false},        {"notes.2.md", true},
      {"1/2.md", true},      {"main.RS", true},  {"a.unknown", false},  {"café.py", true},
      {"٣.py", false},       {"x.", false},      {"plan.pages", true},  {"--.md", false},
  };
  for (const auto& [token, accepted] : cases) {
    EXPECT_EQ(parse::as_work_file(token).has_value(), accepted) << token;
  }
}

TEST(WorkFiles, LineWithPunctuationAndPrefixes) {
  Extraction e;
  // Trailing punctuation, quotes, brackets and the "docs:" prefix are stripped, leaving four
  // files; each label is lowercased while its display keeps the original case.
  parse::files_in("see src/main.rs, README.MD and \"docs:guide.txt\") or (notes.md…", SourceKind::ocr, e);
  ASSERT_EQ(labels(e), (std::vector<std::string>{"src/main.rs", "readme.md", "guide.txt", "notes.md"}));
  EXPECT_EQ(e.candidates[1].display, "README.MD");
  for (const auto& c : e.candidates) {
    EXPECT_EQ(c.confidence, 0.6);
    EXPECT_EQ(c.node_type, "file");
    EXPECT_EQ(c.source, SourceKind::ocr);
  }
}

// Owner/name pairs give repo, paths and dotted names with a known extension give file, capitalised
// keys give issue, and text with a glob, a question mark or white space gives nothing. A GitHub
// link gives url, while another link gives file.
TEST(StructuralType, TableOfLabels) {
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"acme/widget", "repo"},
      {"acme/widget.js", "file"},
      {"ABC-123", "issue"},
      {" abc-123 ", std::nullopt},  // a key must be written in capitals
      {"~/notes", "file"},
      {"/", "file"},
      {"./x", "file"},
      {"src/*.rs/x", std::nullopt},
      {"what?", std::nullopt},
      {"two words", std::nullopt},
      {"https://example.com/a/b", "file"},
      {"https://github.com/acme/widget", "url"},
      {"a/b/c", "file"},
      {"plain", std::nullopt},
      {"   ", std::nullopt},
      {"acme-co/my_repo", "repo"},
      {"acme_co/repo", std::nullopt},  // "_" only after the slash
  };
  for (const auto& [label, type] : cases) EXPECT_EQ(parse::structural_type(label), type) << label;
}

// The URL is read first, then the window title (source ax), then the lines (source ocr), so
// PROJ-42 keeps the title's ax source. The lowercase "proj-7" is not a key. The two relations are
// repo-owned-by-org and issue-belongs-to-repo.
TEST(AxStructuredExtractor, UrlThenTitleThenLinesDecideWhichDuplicateSurvives) {
  vesk_types::Provenance p{.trigger_kind = vesk_types::TriggerKind::manual};
  p.window_title = "PROJ-42 review - proj-7";
  p.document_url = "https://github.com/acme/widget/issues/3";
  const std::vector<std::string> lines = {"PROJ-42 touches main.rs", "and OPS-9"};
  const auto e = vesk_extract::AxStructuredExtractor{}.extract(p, lines);
  ASSERT_EQ(labels(e), (std::vector<std::string>{"acme", "acme/widget", "acme/widget#3", "proj-42", "main.rs", "ops-9"}));
  EXPECT_EQ(e.candidates[3].source, SourceKind::ax);
  EXPECT_EQ(e.candidates[4].source, SourceKind::ocr);
  EXPECT_EQ(e.candidates[0].source, SourceKind::url);
  EXPECT_EQ(e.relations.size(), 2u);
}

TEST(AxStructuredExtractor, EmptyFrameGivesNothing) {
  const auto e = vesk_extract::AxStructuredExtractor{}.extract(vesk_types::Provenance{.trigger_kind = vesk_types::TriggerKind::manual}, {});
  EXPECT_TRUE(e.candidates.empty());
  EXPECT_TRUE(e.relations.empty());
}

}  // namespace
