#pragma once
// The extraction rules: recognised services in URLs, issue keys, work-file names and the type a
// bare label's shape implies. Pure functions that append to the extraction they are given.

#include <optional>
#include <string_view>

#include "vesk_extract/extraction.h"
#include "vesk_types/source_kind.h"

namespace vesk_extract::parse {

inline constexpr double kUrlConfidence = 1.0;
inline constexpr double kIssueKeyConfidence = 1.0;
inline constexpr double kWorkFileConfidence = 0.6;

// Repositories, organisations, issues and pull requests on GitHub, online documents in Google Docs
// and issue keys on Atlassian Cloud sites; every candidate has source `url`.
void from_url(std::string_view url, Extraction& out);

// One "issue" candidate per issue key (capital letters, a hyphen, digits) in the text.
void jira_keys_in(std::string_view text, vesk_types::SourceKind source, Extraction& out);

// One "file" candidate per work-file name in the text.
void files_in(std::string_view text, vesk_types::SourceKind source, Extraction& out);

// The token itself when it names a work file by its extension, else none.
std::optional<std::string_view> as_work_file(std::string_view token);

// "url", "repo", "issue" or "file" when the label's shape says so, else none.
std::optional<std::string_view> structural_type(std::string_view label);

}  // namespace vesk_extract::parse
