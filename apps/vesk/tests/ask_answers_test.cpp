// Asking and answers: the failure screens by code, the answer with its claims and evidence, the
// evidence rows' phrases, and the answer copied for an agent.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "ask_support.h"
#include "vesk_app/ask/answer_texts.h"
#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/result_rows.h"

namespace vesk_app::ask {
namespace {

using vesk_app_test::AskTest;
using vesk_app_test::find_button;
using vesk_app_test::HeldReplies;
using vesk_app_test::joined;
using vesk_app_test::texts;

// The explanation shown in place of the daemon's answer text for credential_missing,
// service_not_ready and credential_invalid, whose titles differ while this body stays the same.
constexpr const char* kAccess =
    "Answers are provided by Vesk. You do not need a model-provider account or API key. Your local memory and search "
    "remain available.";
// The closing line of the cases that offer no Retry button; the quota case with a reset time shows
// it after the reset line.
constexpr const char* kStillWorks = "Searching your local memory still works and does not use answer quota.";

// Builds a daemon failure reply; extra is spliced in straight after the retryable value, so it
// must begin with a comma, as the quota_reset_at case does.
std::string failure(const char* code, bool retryable, const char* extra = "") {
  return std::string(R"({"kind":"ask","answer":"The daemon's words.","failure_code":")") + code + R"(","retryable":)" +
         (retryable ? "true" : "false") + extra + R"(,"sources":[],"snippets_sent":0,"snippets_blocked":0,"redacted_spans":0})";
}

// Each case asks the same question, releases one reply and compares every text in the column; the
// view's top stays on search whatever the failure.
TEST_F(AskTest, EveryFailureCodeHasItsTitleExplanationAndWayOn) {
  // Seconds, matching quota_reset_at in the reply; the expected date multiplies by 1000 because
  // Style::medium_date_short_time takes milliseconds.
  const std::int64_t reset = 1'765'100'000;
  struct Case {
    std::string reply;  // "" for no reply
    std::vector<QString> shown;
  } cases[] = {
      {failure("quota_exceeded", false, R"(,"quota_reset_at":1765100000)"),
       {"ANSWER LIMIT REACHED", "The daemon's words.",
        "This device can ask again after " + Style::medium_date_short_time(reset * 1000) + ".", kStillWorks}},
      {failure("quota_exceeded", true), {"ANSWER LIMIT REACHED", "The daemon's words.", "Retry"}},
      {failure("credential_missing", false), {"VESK ANSWERS IS NOT AVAILABLE YET", kAccess, "Retry"}},
      {failure("service_not_ready", false), {"VESK ANSWERS IS NOT AVAILABLE YET", kAccess, "Retry"}},
      {failure("credential_invalid", false), {"VESK ANSWER ACCESS NEEDS ATTENTION", kAccess, "Retry"}},
      {failure("upstream_timeout", true), {"THE MODEL TOOK TOO LONG", "The daemon's words.", "Retry"}},
      {failure("upstream_busy", false), {"THE MODEL IS BUSY", "The daemon's words.", kStillWorks}},
      {failure("request_too_large", false), {"THAT QUESTION NEEDS TOO MUCH CONTEXT", "The daemon's words.", kStillWorks}},
      {failure("answer_disabled", false), {"ANSWERS ARE TURNED OFF", "The daemon's words.", kStillWorks}},
      {failure("setup_required", false), {"FINISH SETUP FIRST", "The daemon's words.", kStillWorks}},
      {failure("service_unreachable", true), {"COULD NOT REACH THE ANSWER SERVICE", "The daemon's words.", "Retry"}},
      {failure("planning_failed", false), {"COULD NOT ANSWER", "The daemon's words.", kStillWorks}},
      {"", {"COULD NOT REACH THE ANSWER SERVICE", "Vesk is not running or could not be reached.", "Retry"}},
      {R"({"kind":"ok"})", {"COULD NOT ANSWER", "Vesk returned an answer response it could not display.", "Retry"}},
  };
  // HeldReplies keeps each request pending until answer() releases a reply, so the test controls
  // when each result arrives.
  HeldReplies held;
  held.attach(*window);
  window->show();
  for (const Case& c : cases) {
    window->ask("what was I doing");
    // An empty reply stands for no reply at all, which shows the unreachable screen with its own
    // explanation rather than a daemon text.
    held.answer("ask", c.reply);
    EXPECT_EQ(texts(window->column()), c.shown) << c.reply;
    EXPECT_EQ(window->top().kind, AskWindow::TopKind::search);
  }
  // A failure without a text of its own.
  window->ask("what was I doing");
  // upstream_failure carries no answer text, so the second line falls back to a generic
  // explanation.
  held.answer("ask", R"({"kind":"ask","failure_code":"upstream_failure","retryable":true})");
  EXPECT_EQ(texts(window->column())[1], "The answer could not be completed.");
  // Retry asks the same question again.
  QTest::mouseClick(find_button(window->column(), "Retry"), Qt::LeftButton);
  // Exactly one pending request proves every earlier ask was answered and Retry sent a single new
  // one with the same question.
  ASSERT_EQ(held.pending.size(), 1u);
  EXPECT_EQ(held.pending[0].line, R"({"op":"ask","question":"what was I doing"})");
}

TEST_F(AskTest, AnswerDrawsClaimsEvidenceOrCitedSources) {
  HeldReplies held;
  held.attach(*window);
  window->show();
  // After trimming, "wh" has two characters, below the three needed, so no request is held.
  window->ask("  wh  ");
  EXPECT_TRUE(held.pending.empty());  // fewer than 3 characters: nothing
  window->ask("why did it fail");
  // While the reply is held, the column shows the progress title and its line.
  EXPECT_EQ(texts(window->column()),
            (std::vector<QString>{"GENERATING AN ANSWER", "Searching local evidence first, then asking the enabled answer model."}));
  // The claim ids [0,-3,17,17] count as 2 sources: ids below 1 are dropped and the duplicate 17 is
  // kept; the claim with an empty text gets no row, and its ids are never counted. The blank
  // app_name is drawn as "Unknown application", and the file URL is shown as a decoded path.
  held.answer("ask", R"({"kind":"ask","answer":"Because.","claims":[
      {"text":"First.","frame_ids":[0,-3,17,17]},{"text":"","frame_ids":[1]},{"text":"Second.","frame_ids":[]}],
      "evidence":[{"frame_id":17,"observed_at_ms":1764999910000,"app_name":"  ","context":"client.rs"},
                  {"frame_id":0},{"app_name":"no frame id"},
                  {"frame_id":9,"document_url":"file:///home/me/a%20b.txt","app_name":"Code"}],
      "sources":[{"node_id":1,"node_type":"repo","label":"vesk","score":1,"sources":2}]})");
  EXPECT_EQ(window->top().kind, AskWindow::TopKind::answer);
  // Collapsed, only the answer and the button to expand show; the claims and evidence wait for the
  // click.
  EXPECT_EQ(texts(window->column()), (std::vector<QString>{"Because.", "Details & corrections"}));
  QTest::mouseClick(find_button(window->column(), "Details & corrections"), Qt::LeftButton);
  // With evidence present, the ranked source "vesk" is not drawn; the four evidence entries yield
  // three rows.
  const std::vector<QString> want = {
      "Because.", "Hide details",
      "First.", "2 sources", "Where is this wrong?",  // duplicates stay, ids below 1 go
      "Second.", "0 sources", "Where is this wrong?",
      "SOURCES USED FOR THIS ANSWER",
      "Unknown application", "client.rs", "1 min ago  \u00B7  screen evidence  \u00B7  directly cited",
      "Agent conversation", "Conversation context unavailable", "agent conversation  \u00B7  directly cited",
      "Code", "/home/me/a b.txt", "screen evidence  \u00B7  directly cited",
      "Copy for agent", "Copies this answer and source summaries. Screenshots and hidden screen text stay local."};
  EXPECT_EQ(texts(window->column()), want);
  // The claim without a text takes no tag: the second one with a text is tag 2.
  EXPECT_EQ(window->correction_views().size(), 2u);
  // Agent evidence opens nothing; frame evidence opens its frame.
  auto rows = vesk_app_test::shown_views<Row>(window->column());
  // Rows run in column order: the two claim rows, then the client.rs, agent conversation and Code
  // evidence rows, so rows[2] is frame 17.
  ASSERT_EQ(rows.size(), 5u);  // two claims, three evidence rows
  EXPECT_FALSE(rows[3]->openable());
  QTest::mouseClick(rows[2], Qt::LeftButton);
  // Clicking the client.rs row opens frame 17 with an origin that names the row's context and the
  // kind "evidence".
  EXPECT_EQ(window->inspecting()->first, 17);
  EXPECT_EQ(window->inspecting()->second, (AskWindow::Origin{0, "client.rs", "evidence", 1}));

  // Without evidence the ranked sources are drawn as cited rows.
  window->ask("why did it fail");
  // With an empty evidence list, each ranked source becomes a cited row reading its node_type and
  // its sources count as "on N of the screens this answer used".
  held.answer("ask", R"({"kind":"ask","answer":"Because.","evidence":[],"sources":[
      {"node_id":1,"node_type":"repo","label":"vesk","score":1,"sources":2},{"node_id":2,"node_type":"file","label":"a.rs","score":1,"sources":1}]})");
  QTest::mouseClick(find_button(window->column(), "Details & corrections"), Qt::LeftButton);
  const QString all = joined(window->column());
  EXPECT_TRUE(all.contains("vesk\nrepo  \u00B7  on 2 of the screens this answer used\na.rs\nfile  \u00B7  on 1 of the screens this answer used"));
  EXPECT_TRUE(all.contains("SOURCES USED FOR THIS ANSWER"));
}

// Each case stores an observation at now minus age_ms and checks its phrase: a future time (-5 s)
// and 59 s both read "just now", 90 s rounds down to "1 min ago", 25 hours reads "yesterday", and
// three days falls through to Style::expires of that timestamp.
TEST(EvidenceWhen, PhrasesTheAgeOfAMoment) {
  const std::int64_t now = 1'765'000'000'000;
  struct Case {
    std::int64_t age_ms;
    QString phrase;
  } cases[] = {
      {-5'000, "just now"},   {59'000, "just now"},       {90'000, "1 min ago"},
      {59 * 60'000, "59 min ago"}, {3'600'000, "1 hr ago"}, {25 * 3'600'000LL, "yesterday"},
      {3 * 86'400'000LL, Style::expires(now - 3 * 86'400'000LL)},
  };
  for (const Case& c : cases) {
    const auto e = parse_reply("{\"observed_at_ms\":" + std::to_string(now - c.age_ms) + "}");
    EXPECT_EQ(evidence_when(*e, now), c.phrase) << c.age_ms;
  }
  // A zero timestamp and an absent one both give no phrase, so the row shows no age.
  EXPECT_EQ(evidence_when(*parse_reply(R"({"observed_at_ms":0})"), now), std::nullopt);
  EXPECT_EQ(evidence_when(*parse_reply(R"({})"), now), std::nullopt);
}

// Claim C's only id is 0, so it counts 0 sources; one id takes the singular "source". The source
// with an empty label is left out, and one without node_type is tagged "memory".
TEST(AgentCopy, CarriesTheAnswerClaimsAndSourceLabelsOnly) {
  const auto reply = parse_reply(R"({"kind":"ask","answer":"Because of A.","claims":[
      {"text":"A.","frame_ids":[1,2]},{"text":"B.","frame_ids":[3]},{"text":"C.","frame_ids":[0]}],
      "sources":[{"label":"vesk","node_type":"repo"},{"label":""},{"label":"x"}]})");
  EXPECT_EQ(agent_copy_text("Why?", *reply, {}),
            "Question\nWhy?\n\nAnswer\nBecause of A.\n\nEvidence by claim\n- A. \u2014 2 sources\n- B. \u2014 1 source\n"
            "- C. \u2014 0 sources\n\nWhat this answer rests on\n- vesk (repo)\n- x (memory)");
  // The set {2} marks the second claim, B, as corrected: the answer text is replaced by a notice
  // and the list of kept claims, and B also leaves the evidence section.
  EXPECT_EQ(agent_copy_text("Why?", *reply, {2}),
            "Question\nWhy?\n\nAnswer\n1 corrected claim(s) omitted. Ask Vesk again for an updated answer.\n- A.\n- C.\n\n"
            "Evidence by claim\n- A. \u2014 2 sources\n- C. \u2014 0 sources\n\nWhat this answer rests on\n- vesk (repo)\n- x (memory)");
  const auto bare = parse_reply(R"({"answer":"Hm."})");
  // A reply with neither claims nor sources gets only its question and answer sections.
  EXPECT_EQ(agent_copy_text("Q", *bare, {}), "Question\nQ\n\nAnswer\nHm.");
}

// Ctrl+Shift+C copies the shown answer at once; while a correction is saving, the key is declined
// and the hint asks to wait; once the correction is confirmed, the copy omits that claim.
TEST_F(AskTest, CopyForAgentWaitsForCorrectionsAndSaysWhatItCopied) {
  HeldReplies held;
  held.attach(*window);
  window->show();
  window->ask("why did it fail");
  held.answer("ask", R"({"kind":"ask","answer":"Because.","claims":[{"text":"A.","frame_ids":[4]},{"text":"B.","frame_ids":[5]}]})");
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(window->panel()->perform_key_equivalent(copy));
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "Question\nwhy did it fail\n\nAnswer\nBecause.\n\nEvidence by claim\n- A. \u2014 1 source\n- B. \u2014 1 source");
  EXPECT_EQ(window->hint(), "Copied for agent \u00B7 no hidden screen text included");

  QTest::mouseClick(find_button(window->column(), "Details & corrections"), Qt::LeftButton);
  // Correcting tag 1, claim A, sends a correct_claim request that stays pending until the held
  // reply below.
  window->correct_claim(1, "stale", std::nullopt);
  EXPECT_FALSE(window->panel()->perform_key_equivalent(copy));  // saving: falls through
  EXPECT_EQ(window->hint(), "Wait for the correction to finish before copying.");
  held.answer("correct_claim", R"({"kind":"claim_corrected","judgement":"stale","sources":1,"memories":0,"source_frame_ids":[4]})");
  EXPECT_TRUE(window->copy_for_agent());
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("1 corrected claim(s) omitted."));
  EXPECT_EQ(window->hint(), "Copied for agent \u00B7 corrected claims omitted");
  // The copy hint is temporary: pump_until waits for it to give way to a hint starting with
  // U+2303.
  ASSERT_TRUE(vesk_app_test::pump_until([&] { return window->hint().startsWith(QChar(0x2303)); }));
}

}  // namespace
}  // namespace vesk_app::ask
