// Entities in URLs: GitHub repositories, organisations, issues and pull requests, Google Docs
// documents and issue keys on Atlassian Cloud sites. URLs are parsed by libcurl, so a query or
// fragment never becomes part of a name and a host matches in any case or as punycode.

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii.h"
#include "vesk_extract/parse.h"

namespace vesk_extract::parse {
namespace {

constexpr std::string_view kGitHubHost = "github.com";
constexpr std::string_view kGitHubWwwHost = "www.github.com";
constexpr std::string_view kGoogleDocsHost = "docs.google.com";
constexpr std::string_view kAtlassianSuffix = ".atlassian.net";

// First path segments that are GitHub's own pages, never an owner.
constexpr std::array<std::string_view, 18> kReservedGitHub = {
    "new",      "orgs",     "apps",   "pulls",  "login",   "about",    "issues",     "search",      "topics",
    "logout",   "explore",  "pricing", "settings", "sponsors", "features", "codespaces", "marketplace",
    "notifications"};

// A Google Docs identifier is longer than this; shorter third segments are other pages.
constexpr std::size_t kMinDocumentIdBytes = 20;

struct CurlUrlDeleter {
  void operator()(CURLU* handle) const noexcept { curl_url_cleanup(handle); }
};
struct CurlStringDeleter {
  void operator()(char* text) const noexcept { curl_free(text); }
};

struct UrlParts {
  std::string host;  // lowercase, punycode for international names, no trailing dot
  std::string path;  // as written, not decoded
  std::string query;
  std::string fragment;
};

std::optional<std::string> get_part(CURLU* url, CURLUPart part, unsigned flags) {
  char* raw = nullptr;
  const CURLUcode code = curl_url_get(url, part, &raw, flags);
  // libcurl may hand back a string with an error (a host that fails its punycode conversion): it is
  // ours to free either way.
  std::unique_ptr<char, CurlStringDeleter> owned(raw);
  if (code != CURLUE_OK || raw == nullptr) return std::nullopt;
  return std::string(raw);
}

std::optional<UrlParts> split_url(std::string_view text) {
  if (text.find("://") == std::string_view::npos || text.find('\0') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  const std::string owned(text);
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK) {
    return std::nullopt;
  }
  auto host = get_part(url.get(), CURLUPART_HOST, CURLU_PUNYCODE);
  if (!host || host->empty()) return std::nullopt;
  std::ranges::transform(*host, host->begin(), ascii::to_lower);
  if (host->size() > 1 && host->back() == '.') host->pop_back();
  UrlParts parts{std::move(*host), get_part(url.get(), CURLUPART_PATH, 0).value_or(""), "", ""};
  parts.query = get_part(url.get(), CURLUPART_QUERY, 0).value_or("");
  parts.fragment = get_part(url.get(), CURLUPART_FRAGMENT, 0).value_or("");
  return parts;
}

std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = std::min(path.find('/', start), path.size());
    if (slash > start) segments.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return segments;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), ascii::to_lower);
  return lower;
}

void github_rule(std::string_view path, Extraction& out) {
  const auto segments = segments_of(path);
  if (segments.empty()) return;
  if (std::ranges::find(kReservedGitHub, ascii_lower(segments[0])) != kReservedGitHub.end()) return;
  const auto url = vesk_types::SourceKind::url;
  const auto owner = out.push_node(NodeKey::of(segments[0], node_type::kOrg), std::string(segments[0]), url, kUrlConfidence);
  if (segments.size() < 2) return;
  const std::string repo_name = std::string(segments[0]) + "/" + std::string(segments[1]);
  auto repo = out.push_node(NodeKey::of(repo_name, node_type::kRepo), repo_name, url, kUrlConfidence);
  out.relations.push_back(Relation{repo, owner, relation::kOwnedBy});
  if (segments.size() < 4 || !std::ranges::all_of(segments[3], ascii::is_digit)) return;
  const std::string_view type = segments[2] == "pull" ? node_type::kPullRequest
                                : segments[2] == "issues" ? node_type::kIssue
                                                          : std::string_view{};
  if (type.empty()) return;
  const std::string item_name = repo_name + "#" + std::string(segments[3]);
  auto item = out.push_node(NodeKey::of(item_name, type), item_name, url, kUrlConfidence);
  out.relations.push_back(Relation{std::move(item), std::move(repo), relation::kBelongsTo});
}

void document_rule(std::string_view path, Extraction& out) {
  const auto segments = segments_of(path);
  if (segments.size() < 3 || segments[1] != "d" || segments[2].size() < kMinDocumentIdBytes) return;
  const std::string_view type = segments[0] == "spreadsheets"   ? node_type::kGoogleSheet
                                : segments[0] == "presentation" ? node_type::kGoogleSlides
                                : segments[0] == "document"     ? node_type::kGoogleDoc
                                                                : std::string_view{};
  if (type.empty()) return;
  out.push_node(NodeKey::of(segments[2], type), std::nullopt, vesk_types::SourceKind::url, kUrlConfidence);
}

}  // namespace

void from_url(std::string_view text, Extraction& out) {
  const auto parts = split_url(text);
  if (!parts) return;
  const std::string_view host = parts->host;
  if (host == kGitHubHost || host == kGitHubWwwHost) {
    github_rule(parts->path, out);
  } else if (host == kGoogleDocsHost) {
    document_rule(parts->path, out);
  } else if (host.ends_with(kAtlassianSuffix)) {
    // A board or search page names its issue in the query, so keys are looked for there too.
    std::string where = parts->path;
    if (!parts->query.empty()) where += "?" + parts->query;
    if (!parts->fragment.empty()) where += "#" + parts->fragment;
    jira_keys_in(where, vesk_types::SourceKind::url, out);
  }
}

}  // namespace vesk_extract::parse
