// The command words: which first arguments name a command, and what the program does with them.
#include <gtest/gtest.h>

#include "run_program.h"
#include "vesk_daemon/entry.h"

namespace vesk_daemon {
namespace {

using vesk_daemon_test::run_program;

// Each word maps to its command, and word_of maps that command back to the same text, for all 22
// words.
TEST(CommandWords, EveryWordNamesItsCommandAndBackAgain) {
  const std::vector<std::pair<std::string_view, Command>> words = {
      {"inject", Command::inject},
      {"doctor", Command::doctor},
      {"golden", Command::golden},
      {"dedupe", Command::dedupe},
      {"install", Command::install},
      {"migrate", Command::migrate},
      {"answers", Command::answers},
      {"profile", Command::profile},
      {"ax-check", Command::ax_check},
      {"backfill", Command::backfill},
      {"embed-key", Command::embed_key},
      {"relations", Command::relations},
      {"uninstall", Command::uninstall},
      {"answer-key", Command::answer_key},
      {"embeddings", Command::embeddings},
      {"relate-key", Command::relate_key},
      {"policy-status", Command::policy_status},
      {"service-token", Command::service_token},
      {"forget-session", Command::forget_session},
      {"context-package", Command::context_package},
      {"lifecycle-review", Command::lifecycle_review},
      {"operator-answer-proxy", Command::operator_answer_proxy},
  };
  for (const auto& [word, command] : words) {
    EXPECT_EQ(command_word(word), command) << word;
    EXPECT_EQ(word_of(command), word);
  }
}

// command_word returns nullopt for every argument here, which sends the program on to run the
// daemon.
TEST(CommandWords, AnythingElseRunsTheDaemon) {
  // Other letter case, neighbours of a word, run lengths, and the lengths no word has.
  const std::vector<std::string> others = {
      "",        "Doctor",   "DOCTOR",    "doctor ",  " doctor",  "doctors",     "docto",    "injecT",
      "ax_check", "axcheck", "answerkey", "30",       "+30",      "-5",          "abc",      "operator-answer-prox",
      "operator-answer-proxy2", "relate-keys", "x", std::string("doc\0tor", 7), "--help", "lifecycle_review",
  };
  // The embedded NUL makes "doc\0tor" seven bytes long, so a comparison that stopped at the NUL
  // would wrongly see a match.
  for (const auto& word : others) EXPECT_EQ(command_word(word), std::nullopt) << word;
}

TEST(CommandWords, AnswerKeyFailsAtOnceWithItsTextAndReadsNothing) {
  // Standard input stays open and unread: a program that read it would never end.
  for (const std::vector<std::string>& args : {std::vector<std::string>{VESK_DAEMON_BINARY, "answer-key"},
                                               {VESK_DAEMON_BINARY, "answer-key", "sk-secret", "--stdin"}}) {
    const auto run = run_program(args);
    EXPECT_EQ(run.status, 1);
    // The same text and exit status 1 come back whether or not a key and --stdin follow, so the
    // extra arguments change nothing.
    EXPECT_EQ(run.err, "[veskd] Answers are provided by Vesk; provider keys are not accepted.\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(CommandWords, TheShortNameIsTheSameProgram) {
  // This is the veskd file beside the tested binary. The same rejection, with the [veskd] prefix,
  // shows it is the same program under the shorter name.
  const std::string veskd = (std::filesystem::path(VESK_DAEMON_BINARY).parent_path() / "veskd").string();
  const auto run = run_program({veskd, "answer-key"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "[veskd] Answers are provided by Vesk; provider keys are not accepted.\n");
}

}  // namespace
}  // namespace vesk_daemon
