// Node search and snippet search over the trigram indexes, and the terms built from a question.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <iterator>
#include <string_view>
#include <tuple>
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

TEST_F(Search, NodeSearchTextHitsCountFramesAndCutBeforeTheMerge) {
  // Two matching lines on every matching frame: a frame still counts once.
  std::vector<FrameId> matching;
  for (int i = 0; i < 5; ++i) {
    matching.push_back(frame(300 + i));
    line(matching.back(), "release train leaves");
    line(matching.back(), "next release train");
  }
  auto seen_on = [&](NodeId n, int frames) {
    for (int i = 0; i < frames; ++i) sight(n, SightingAnchor::frame(matching[static_cast<std::size_t>(i)]), 1);
  };
  const NodeId five = node("topic", "five"), four = node("topic", "four"), three = node("topic", "three");
  const NodeId two = node("topic", "two"), two_later = node("topic", "two later"), one = node("topic", "one");
  seen_on(five, 5);
  seen_on(four, 4);
  seen_on(three, 3);
  seen_on(two, 2);
  seen_on(two_later, 2);
  seen_on(one, 1);
  retire(one, two);

  // Limit 1 ranks the four most seen (ties by id) before merged nodes count for their survivor:
  // the tied later node and the merged node beyond the cut add nothing.
  EXPECT_EQ(search("release train", 1).text_hits,
            (std::vector<std::pair<NodeId, std::int64_t>>{{five, 5}, {four, 4}, {three, 3}, {two, 2}}));
  EXPECT_EQ(search("release train", 2).text_hits,
            (std::vector<std::pair<NodeId, std::int64_t>>{
                {five, 5}, {four, 4}, {three, 3}, {two, 3}, {two_later, 2}}));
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

// A screen history big enough that a common word walks the window and a rare one joins its few
// lines: 1300 frames of ten lines, two frames at each time, showing 12,000 distinct lines of which
// two in three say "alpha" and one in forty also "gamma"; the newest hundred frames show the
// oldest lines again, so the newest frames' lines are both new and old.
class SearchHistory : public Search {
 protected:
  void SetUp() override {
    Search::SetUp();
    if (HasFatalFailure()) return;
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
        "INSERT INTO text_blob (id, hash, text) SELECT i, randomblob(16), CASE WHEN i % 40 = 7 THEN 'alpha gamma ' || i "
        "WHEN i % 3 = 0 THEN 'filler ' || i ELSE 'alpha item ' || i END FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1300) "
        "INSERT INTO frames (id, segment_id, offset_index, captured_at_ms, display_id, trigger_kind, width_px, "
        "height_px, src_width_px, src_height_px) SELECT i, 1, i, (i / 2) * 10, 1, 'manual', 10, 10, 10, 10 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 12999) "
        "INSERT INTO frame_text (frame_id, line_index, text_id, x, y, w, h, engine, created_at_ms) "
        "SELECT i / 10 + 1, i % 10, i % 12000 + 1, 0, 0, 1, 1, 'test', 0 FROM n");
  }
  // The newest `limit` lines matching one word, as joining every match to its frames gives them:
  // the order a one-word question keeps, since every line contains its one needle.
  std::vector<Snippet> joined(std::string_view word, std::int64_t limit, std::int64_t since, std::int64_t until) {
    auto rows = db().query<std::tuple<std::int64_t, std::string, std::int64_t>>(
        "SELECT frame_id, text, captured_at_ms FROM ("
        "  SELECT f.id AS frame_id, tb.text AS text, f.captured_at_ms AS captured_at_ms, ft.text_id AS text_id,"
        "         ROW_NUMBER() OVER (PARTITION BY ft.text_id ORDER BY f.captured_at_ms DESC, f.id DESC) AS nth"
        "    FROM text_blob_fts JOIN frame_text AS ft ON ft.text_id = text_blob_fts.rowid"
        "    JOIN frames AS f ON f.id = ft.frame_id JOIN text_blob AS tb ON tb.id = ft.text_id"
        "   WHERE text_blob_fts MATCH ?1 AND f.captured_at_ms BETWEEN ?2 AND ?3"
        ") WHERE nth = 1 ORDER BY captured_at_ms DESC, frame_id DESC, text_id LIMIT ?4",
        quote_fts_string(word), since, until, limit);
    EXPECT_TRUE(rows) << rows.error().message;
    std::vector<Snippet> out;
    for (auto& [frame, text, at] : rows.value_or(decltype(rows)::value_type{})) {
      out.push_back(Snippet{FrameId{frame}, std::move(text), at});
    }
    return out;
  }
};

TEST_F(SearchHistory, CommonAndRareWordsGiveTheRowsOfTheFullJoin) {
  struct Case {
    std::string_view word;
    std::uint64_t limit;
    std::int64_t since, until;
  };
  const std::vector<Case> cases = {
      {"alpha", 20, 0, 7000},     // the newest frames show old lines
      {"alpha", 1, 0, 7000},
      {"alpha", 700, 0, 7000},    // more rows than one frame in five holds
      {"alpha", 20, 6000, 6400},  // a window within the history
      {"alpha", 20, 100, 100},    // one instant: the two frames at 100
      {"alpha", 20, 5000, 100},   // an empty window
      {"alpha", 20, 6510, 7000},  // after the last frame
      {"alpha", 20, 0, 0},        // the first instant: one frame
      {"gamma", 20, 0, 7000},     // few matching lines
      {"gamma", 3, 2000, 5000},
      {"gamma", 500, 0, 7000},    // more than there are
  };
  for (const Case& c : cases) {
    const auto expected = joined(c.word, static_cast<std::int64_t>(c.limit), c.since, c.until);
    EXPECT_EQ(snippets(c.word, c.limit, c.since, c.until), expected)
        << c.word << " limit " << c.limit << " in [" << c.since << ", " << c.until << "]";
  }
  EXPECT_EQ(joined("alpha", 700, 0, 7000).size(), 700u);
  EXPECT_EQ(joined("alpha", 20, 100, 100).size(), 14u);
}

TEST_F(SearchHistory, RankingReachesNoFurtherThanFourTimesTheLimit) {
  // "alpha gamma" matches the lines of "alpha"; those with both words rank first, but only among
  // the newest 4 x limit matching lines.
  constexpr std::uint64_t kLimit = 10;
  const auto fetched = joined("alpha", 4 * kLimit, 0, 7000);
  const auto beyond = joined("alpha", 8 * kLimit, 0, 7000);
  auto has_both = [](const Snippet& s) { return s.text.find("gamma") != std::string::npos; };
  std::vector<Snippet> expected;
  std::copy_if(fetched.begin(), fetched.end(), std::back_inserter(expected), has_both);
  ASSERT_FALSE(expected.empty());
  ASSERT_LT(expected.size(), kLimit);
  ASSERT_GT(std::count_if(beyond.begin(), beyond.end(), has_both),
            std::count_if(fetched.begin(), fetched.end(), has_both));
  for (const Snippet& s : fetched) {
    if (expected.size() == kLimit) break;
    if (!has_both(s)) expected.push_back(s);
  }
  EXPECT_EQ(snippets("alpha gamma", kLimit, 0, 7000), expected);
}

}  // namespace
}  // namespace vesk_store::testing
