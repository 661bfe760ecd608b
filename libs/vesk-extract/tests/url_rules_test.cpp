// Entities from URLs: GitHub, Google Docs and Atlassian Cloud, with queries, fragments, host case
// and international host names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_extract/parse.h"

namespace {

using vesk_extract::Extraction;
using vesk_extract::NodeKey;
using vesk_extract::Relation;
using vesk_types::SourceKind;

// "type:label" for each candidate, in order.
std::vector<std::string> found(const char* url) {
  Extraction e;
  vesk_extract::parse::from_url(url, e);
  std::vector<std::string> out;
  // Each candidate must come from the URL source at confidence 1.0. A mismatch fails the test
  // without stopping it, and the URL in the message shows which row failed.
  for (const auto& c : e.candidates) {
    EXPECT_EQ(c.source, SourceKind::url) << url;
    EXPECT_EQ(c.confidence, 1.0) << url;
    out.push_back(std::string(c.node_type) + ":" + c.label);
  }
  return out;
}

using Found = std::vector<std::string>;

TEST(FromUrl, GitHubPullRequestWithItsRelations) {
  Extraction e;
  vesk_extract::parse::from_url("https://github.com/Acme/Widget/pull/12/files", e);
  // ASSERT stops the test here on a wrong count, so the candidates[1] and [2] reads below never go
  // out of range.
  ASSERT_EQ(e.candidates.size(), 3u);
  EXPECT_EQ(e.candidates[1].display, "Acme/Widget");
  EXPECT_EQ(e.candidates[2].display, "Acme/Widget#12");
  // Keys are lowercased while display keeps the URL's case: "Acme/Widget" gives the key
  // "acme/widget". The trailing "/files" adds nothing.
  const NodeKey org{"acme", "org"}, repo{"acme/widget", "repo"}, pr{"acme/widget#12", "pull_request"};
  // The order is checked too: repo owned_by org first, then pull request belongs_to repo.
  EXPECT_EQ(e.relations, (std::vector<Relation>{{repo, org, "owned_by"}, {pr, repo, "belongs_to"}}));
}

TEST(FromUrl, TableOfUrls) {
  // Each row pairs a URL with its exact, ordered "type:label" list, and an empty list means
  // nothing is extracted. For example, "issues/new" and "tree/12" stop at the repo, a document id
  // of 19 digits yields nothing while the longer ids below do, and ids come back lowercased.
  const std::pair<const char*, Found> cases[] = {
      {"https://github.com/acme", {"org:acme"}},
      {"https://www.github.com/acme/widget/issues/7", {"org:acme", "repo:acme/widget", "issue:acme/widget#7"}},
      {"https://github.com/orgs/acme/people", {}},
      {"https://github.com/SETTINGS/profile", {}},
      {"https://github.com/acme/widget/issues/new", {"org:acme", "repo:acme/widget"}},
      {"https://github.com/acme/widget/tree/12", {"org:acme", "repo:acme/widget"}},
      {"https://user@github.com:8443/acme/widget", {"org:acme", "repo:acme/widget"}},
      {"https://github.com/", {}},
      {"https://github.com/Acme/Wïdget", {"org:acme", "repo:acme/wïdget"}},
      {"https://github.com/acme/widget/blob/main/a b.md", {"org:acme", "repo:acme/widget"}},
      {"github.com/acme/widget", {}},
      {"https://gitlab.com/acme/widget", {}},
      {"https://notgithub.com/acme/widget", {}},
      // The query and the fragment are never part of a name.
      {"https://github.com/acme/widget?tab=readme", {"org:acme", "repo:acme/widget"}},
      {"https://github.com/acme/widget#readme", {"org:acme", "repo:acme/widget"}},
      {"https://github.com/acme/widget/pull/12?diff=split",
       {"org:acme", "repo:acme/widget", "pull_request:acme/widget#12"}},
      // A host is the same host in any case and with a trailing dot.
      {"https://GitHub.COM/acme/widget", {"org:acme", "repo:acme/widget"}},
      {"https://github.com./acme", {"org:acme"}},
      // A look-alike international host is compared in its punycode form, and so never matches.
      {"https://gıthub.com/acme/widget", {}},
      {"https://docs.google.com/document/d/1234567890123456789/edit", {}},
      {"https://docs.google.com/document/d/1AbCdEfGhIjKlMnOpQrStUvWxYz0123456789ABCDEFGH/edit",
       {"google_doc:1abcdefghijklmnopqrstuvwxyz0123456789abcdefgh"}},
      {"https://docs.google.com/spreadsheets/d/ABCDEFGHIJKLMNOPQRSTUVWXYZ/edit#gid=0",
       {"google_sheet:abcdefghijklmnopqrstuvwxyz"}},
      {"https://docs.google.com/presentation/d/ABCDEFGHIJKLMNOPQRSTUVWXYZ", {"google_slides:abcdefghijklmnopqrstuvwxyz"}},
      {"https://docs.google.com/forms/d/ABCDEFGHIJKLMNOPQRSTUVWXYZ", {}},
      {"https://docs.google.com/document/u/ABCDEFGHIJKLMNOPQRSTUVWXYZ", {}},
      {"https://acme.atlassian.net/browse/PROJ-42", {"issue:proj-42"}},
      {"https://ACME.Atlassian.NET/jira/software/projects/PROJ/boards/1?selectedIssue=PROJ-7", {"issue:proj-7"}},
      {"https://atlassian.net.evil.com/browse/PROJ-42", {}},
      {"no scheme at all", {}},
      {"https://", {}},
      {"file:///home/u/PROJ-1.md", {}},
  };
  // Every row is checked even after one fails, because EXPECT_EQ does not end the loop.
  for (const auto& [url, expected] : cases) EXPECT_EQ(found(url), expected) << url;
}

TEST(FromUrl, DocumentsHaveNoDisplayText) {
  Extraction e;
  vesk_extract::parse::from_url("https://docs.google.com/document/d/ABCDEFGHIJKLMNOPQRSTUVWXYZ/edit", e);
  ASSERT_EQ(e.candidates.size(), 1u);
  // A Google Doc candidate carries a label but no display text, unlike the GitHub repo and pull
  // request candidates above.
  EXPECT_FALSE(e.candidates[0].display);
}

}  // namespace
