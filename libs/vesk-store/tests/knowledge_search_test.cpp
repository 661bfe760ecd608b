// Node search and snippet search over the trigram indexes, and the terms built from a question.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "knowledge_fixture.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_types/sighting.h"

namespace vesk_store::testing {
namespace {

using knowledge::fts_terms;
using knowledge::quote_fts_string;
using knowledge::Snippet;
using Terms = std::vector<std::string>;
using vesk_types::SightingAnchor;

TEST(FtsTerms, FromQuestions) {
  struct Case {
    std::string_view name, query;
    Terms expected;
  };
  const std::vector<Case> cases = {
      {"stop words, short words, full stop", "What is the error in build.sh", {"\"error\"", "\"build\""}},
      {"case kept, stop words folded", "THE Error BUILD With", {"\"Error\"", "\"BUILD\""}},
      {"six ideographs", "项目进度报告", {"\"项目进\"", "\"目进度\"", "\"进度报\"", "\"度报告\""}},
      {"two ideographs", "项目", {}},
      {"longest run first", "ab 项目进 中文字符测试",
       {"\"中文字\"", "\"文字符\"", "\"字符测\"", "\"符测试\"", "\"项目进\""}},
      {"words before trigrams", "项目进度abc", {"\"abc\"", "\"项目进\"", "\"目进度\""}},
      {"ideograph ends a word", "build项目进", {"\"build\"", "\"项目进\""}},
      {"hangul and kana", "한국어 カタカナ", {"\"カタカ\"", "\"タカナ\"", "\"한국어\""}},
      {"hyphen and low line join", "snake_case kebab-case", {"\"snake_case\"", "\"kebab-case\""}},
      {"non-ASCII punctuation joins", "abc。def", {"\"abc。def\""}},
      {"ASCII punctuation splits", "foo/bar:baz(qux)", {"\"foo\"", "\"bar\"", "\"baz\"", "\"qux\""}},
      {"Unicode blanks split", "alpha\u00A0beta\u3000gamma", {"\"alpha\"", "\"beta\"", "\"gamma\""}},
      {"quotes split words", "say \"hello\" now", {"\"say\"", "\"hello\"", "\"now\""}},
      {"adjacent duplicates only", "error error build error", {"\"error\"", "\"build\"", "\"error\""}},
      {"repeated trigram", "哈哈哈哈", {"\"哈哈哈\""}},
      {"words then trigrams up to twelve",
       "w01 w02 w03 w04 w05 w06 w07 w08 w09 w10 中文字符测试",
       {"\"w01\"", "\"w02\"", "\"w03\"", "\"w04\"", "\"w05\"", "\"w06\"", "\"w07\"", "\"w08\"", "\"w09\"", "\"w10\"",
        "\"中文字\"", "\"文字符\""}},
      {"fourteen words keep twelve, no trigrams",
       "w01 w02 w03 w04 w05 w06 w07 w08 w09 w10 w11 w12 w13 w14 中文字符",
       {"\"w01\"", "\"w02\"", "\"w03\"", "\"w04\"", "\"w05\"", "\"w06\"", "\"w07\"", "\"w08\"", "\"w09\"", "\"w10\"",
        "\"w11\"", "\"w12\""}},
      {"nothing left", "the and of", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(fts_terms(c.query), c.expected) << c.name;

  EXPECT_EQ(quote_fts_string("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(quote_fts_string("\"\""), "\"\"\"\"\"\"");
}

class Search : public KnowledgeStore {
 protected:
  knowledge::NodeSearchHits search(std::string_view query, std::uint64_t limit = 50) {
    auto hits = store().search_node_ids(query, limit);
    EXPECT_TRUE(hits) << hits.error().message();
    return hits ? std::move(*hits) : knowledge::NodeSearchHits{};
  }
  std::vector<Snippet> snippets(std::string_view query, std::uint64_t limit, std::int64_t since, std::int64_t until) {
    auto found = store().search_snippets_in_window(query, limit, since, until);
    EXPECT_TRUE(found) << found.error().message();
    return found ? std::move(*found) : std::vector<Snippet>{};
  }
};

TEST_F(Search, NodeSearchTooShortAndQuoted) {
  node("topic", "abc planning");
  auto short_query = search("  ab \t");
  EXPECT_TRUE(short_query.query_too_short);
  EXPECT_TRUE(short_query.label_ids.empty());
  EXPECT_TRUE(short_query.text_hits.empty());

  auto three = search(" abc ");
  EXPECT_FALSE(three.query_too_short);
  EXPECT_EQ(three.label_ids.size(), 1u);

  // The whole query is one phrase: quotes and operators are text, not syntax.
  NodeId quoted = node("topic", "say \"hi\" now");
  EXPECT_EQ(search("\"hi\" now").label_ids, std::vector<NodeId>{quoted});
  NodeId ops = node("topic", "x OR y* NOT z");
  EXPECT_EQ(search("OR y* NOT").label_ids, std::vector<NodeId>{ops});
  EXPECT_TRUE(search("planning OR say").label_ids.empty());
  EXPECT_TRUE(search("\"unbalanced").label_ids.empty());
}

TEST_F(Search, NodeSearchLabelHitsMapToTheLiveSurvivor) {
  NodeId survivor = node("file", "quarterly report.pdf");
  NodeId merged = node("topic", "quarterly report");
  NodeId orphan = node("topic", "quarterly orphan");
  NodeId other = node("person", "QUARTERLY lead");  // trigram matching ignores case
  retire(merged, survivor);
  retire(orphan, std::nullopt);
  auto hits = search("quarterly");
  std::vector<NodeId> sorted = hits.label_ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<NodeId>{survivor, other}));

  // After a rename the old label is no longer found.
  exec("UPDATE nodes SET label = 'annual summary' WHERE id = " + std::to_string(other.value));
  EXPECT_EQ(search("QUARTERLY lead").label_ids, std::vector<NodeId>{});
}

TEST_F(Search, NodeSearchTextHitsSumOverMerges) {
  NodeId survivor = node("repo", "vesk");
  NodeId merged = node("repo", "vesk-legacy");
  NodeId peer = node("person", "ann");
  NodeId bystander = node("person", "bob");
  std::vector<FrameId> matching;
  for (int i = 0; i < 4; ++i) {
    matching.push_back(frame(100 + i));
    line(matching.back(), "deploy the staging cluster");
  }
  FrameId unrelated = frame(200);
  line(unrelated, "lunch menu");
  for (int i = 0; i < 3; ++i) sight(merged, SightingAnchor::frame(matching[i]), 1);
  sight(survivor, SightingAnchor::frame(matching[2]), 1);  // shares a frame with the merged node: counts twice
  sight(survivor, SightingAnchor::frame(matching[3]), 1);
  sight(peer, SightingAnchor::frame(matching[0]), 1);
  sight(peer, SightingAnchor::frame(matching[1]), 1);
  sight(peer, SightingAnchor::frame(matching[1]), 1);  // same frame twice counts once
  sight(peer, SightingAnchor::frame(unrelated), 1);
  sight(bystander, SightingAnchor::frame(unrelated), 1);
  retire(merged, survivor);

  // A second person with the same frame count as the first: the smaller id goes first.
  NodeId twin = node("person", "cy");
  sight(twin, SightingAnchor::frame(matching[2]), 1);
  sight(twin, SightingAnchor::frame(matching[3]), 1);

  auto hits = search("Staging Cluster");
  const NodeId first_pair = std::min(peer, twin), second_pair = std::max(peer, twin);
  EXPECT_EQ(hits.text_hits, (std::vector<std::pair<NodeId, std::int64_t>>{
                                {survivor, 5}, {first_pair, 2}, {second_pair, 2}}));
  EXPECT_TRUE(hits.label_ids.empty());
}

TEST_F(Search, SnippetsNewestFramePerLineWithinTheWindow) {
  FrameId before = frame(999), at_since = frame(1000), middle = frame(1500), at_until = frame(2000),
          after = frame(2001);
  line(before, "only before the window: build failed");
  line(at_since, "build failed on linux");
  line(middle, "build failed on linux");
  line(at_until, "error at the edge");
  line(after, "build failed on linux");
  line(after, "only after: build failed");

  auto found = snippets("build failed error", 10, 1000, 2000);
  // "error at the edge" has one needle, the linux line two: more needles first.
  EXPECT_EQ(found, (std::vector<Snippet>{{middle, "build failed on linux", 1500}, {at_until, "error at the edge", 2000}}));

  // Frames exactly at the window's ends count.
  EXPECT_EQ(snippets("linux", 10, 1000, 1000), (std::vector<Snippet>{{at_since, "build failed on linux", 1000}}));
}

TEST_F(Search, SnippetsRankByNeedlesThenNewest) {
  FrameId f1 = frame(10), f2 = frame(20), f3 = frame(30), f4 = frame(40);
  line(f1, "Kernel PANIC during boot");
  line(f2, "panic attack");
  line(f3, "boot loader updated");
  line(f4, "nothing relevant");
  auto found = snippets("kernel panic boot", 10, 0, 100);
  EXPECT_EQ(found, (std::vector<Snippet>{{f1, "Kernel PANIC during boot", 10},
                                         {f3, "boot loader updated", 30},
                                         {f2, "panic attack", 20}}));
  EXPECT_EQ(snippets("kernel panic boot", 1, 0, 100), (std::vector<Snippet>{{f1, "Kernel PANIC during boot", 10}}));

  // Ideographic questions match through their trigrams.
  FrameId cjk = frame(50);
  line(cjk, "今天的项目进度报告已经完成");
  EXPECT_EQ(snippets("项目进度报告在哪里", 5, 0, 100), (std::vector<Snippet>{{cjk, "今天的项目进度报告已经完成", 50}}));
}

TEST_F(Search, SnippetsOfQuestionsWithoutTermsOrWithSyntax) {
  FrameId f = frame(10);
  line(f, "say \"hello\" OR goodbye");
  EXPECT_TRUE(snippets("ab", 5, 0, 100).empty());
  EXPECT_TRUE(snippets("the and with", 5, 0, 100).empty());
  EXPECT_TRUE(snippets("hello", 0, 0, 100).empty());
  // Quotes, operators and stars are no syntax.
  EXPECT_EQ(snippets("\"hello\" OR NEAR(goodbye*", 5, 0, 100),
            (std::vector<Snippet>{{f, "say \"hello\" OR goodbye", 10}}));
}

}  // namespace
}  // namespace vesk_store::testing
