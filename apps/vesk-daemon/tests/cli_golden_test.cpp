// The golden evaluation as the user runs it: the real program in a temporary HOME with coding-agent
// transcripts where the agents keep them, screen text in the store and a question file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ask_seed.h"
#include "cli_home_fixture.h"
#include "vesk_testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vesk_daemon_test::veskd;

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct Said {
  std::string role;
  std::string text;
};

std::string claude_transcript(const std::vector<Said>& messages) {
  std::string lines;
  for (const Said& m : messages) {
    const nlohmann::json content =
        m.role == "user" ? nlohmann::json(m.text) : nlohmann::json::array({{{"type", "text"}, {"text", m.text}}});
    lines += nlohmann::json{{"type", m.role},
                            {"timestamp", "2025-03-04T05:06:07.000Z"},
                            {"message", {{"role", m.role}, {"content", content}}}}
                 .dump() +
             "\n";
  }
  return lines;
}

std::string codex_rollout(const std::vector<Said>& messages) {
  std::string lines =
      R"({"timestamp":"2025-03-04T05:06:00Z","type":"session_meta","payload":{"session_id":"rollout-1","cwd":"/w"}})"
      "\n";
  for (const Said& m : messages) {
    const char* block = m.role == "user" ? "input_text" : "output_text";
    lines += nlohmann::json{{"timestamp", "2025-03-04T05:06:08Z"},
                            {"type", "response_item"},
                            {"payload",
                             {{"type", "message"},
                              {"role", m.role},
                              {"content", nlohmann::json::array({{{"type", block}, {"text", m.text}}})}}}}
                 .dump() +
             "\n";
  }
  return lines;
}

// One row of the table up to the ms column, whose value is left unchecked, then the grep column.
void expect_row(std::string_view line, std::string_view before_ms, std::string_view grepped) {
  ASSERT_TRUE(line.starts_with(before_ms)) << line;
  const std::string tail = "  " + std::string(grepped);
  ASSERT_TRUE(line.ends_with(tail)) << line;
  const std::string_view ms = line.substr(before_ms.size(), line.size() - before_ms.size() - tail.size());
  ASSERT_EQ(ms.size(), 5u) << line;
  const auto digits = ms.substr(std::min(ms.find_first_not_of(' '), ms.size()));
  EXPECT_TRUE(!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) << line;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end - start));
    start = end == std::string_view::npos ? text.size() : end + 1;
  }
  return lines;
}

// The closing text of a run with its p99 time, which the test cannot know, shown as "P".
std::string closing_of(const std::string& out) {
  std::string closing = out.substr(out.find("\ntotals"));
  const std::size_t from = closing.find("p99 ") + 4;
  closing.replace(from, closing.find(" ms\n") - from, "P");
  return closing;
}

// The closing reports when the same rows were not measured and retrieved nothing, and the note.
std::string reports(int rows, std::string_view ids) {
  return "\n" + std::to_string(rows) + " row(s) not measured — " + std::string(ids) +
         " — because the question has no Latin term and choosing a Chinese one needs word segmentation this "
         "product does not have. They are excluded from the totals rather than guessed at.\n\n" +
         std::to_string(rows) + " of the frozen questions retrieved NOTHING: " + std::string(ids) +
         ".\nA question that returns no snippets is free, and free is not cheap — these rows flatter the ratio above "
         "and are the ones to fix first.\n"
         "\nCorrectness is not measured: the ground-truth column in docs/evaluations/golden-queries.md is still `?`. "
         "Cost alone does not settle the question.\n";
}

const std::string kHeader = "id   shape               vesk  snips       raw     ratio    ms  grepped\n";

struct Row {
  std::string before_ms;  // the columns up to the ms column
  std::string grepped;
};

// A completed run's whole report: the header, these rows, then the closing text (p99 as "P").
void expect_report(const vesk_daemon_test::ProgramRun& run, std::string_view err, const std::vector<Row>& rows,
                   const std::string& closing) {
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, err);
  const auto lines = lines_of(run.out);
  ASSERT_GE(lines.size(), rows.size() + 2) << run.out;
  EXPECT_EQ(lines[0] + "\n", kHeader);
  for (std::size_t i = 0; i < rows.size(); ++i) expect_row(lines[i + 1], rows[i].before_ms, rows[i].grepped);
  EXPECT_EQ(lines[rows.size() + 1], "") << "no other row: " << run.out;
  EXPECT_EQ(closing_of(run.out), closing);
}

class GoldenTest : public vesk_daemon_test::CliHomeTest {
 protected:
  void SetUp() override {
    CliHomeTest::SetUp();
    questions_ = home_.path() / "golden.tsv";
  }

  fs::path questions_;
};

TEST_F(GoldenTest, MeasuresEachQuestionAgainstTheTranscripts) {
  {
    auto writer = store();
    ASSERT_TRUE(writer);
    vesk_daemon::testing::MemorySeed seed(*writer);
    seed.frame(1'000, vesk_daemon::testing::kEditor, {"linker error in release build"});
    seed.frame(2'000, vesk_daemon::testing::kEditor, {"pipeline deploy timeout"});
  }
  const fs::path claude = home_.path() / ".claude/projects/-work-app";
  // Message tokens: 7, 14 and 2.
  write_file(claude / "s1.jsonl", claude_transcript({{"user", "why did the build fail on CI"},
                                                     {"assistant", "The build failed because the linker ran out of memory"},
                                                     {"user", "thanks"}}));
  // A subagent repeats its parent's work: were it read, "memory" would be the rarer word of q2.
  write_file(claude / "s1/subagents/agent-1.jsonl", claude_transcript({{"user", "linker linker"}}));
  write_file(claude / "broken.jsonl", "not a transcript at all\n{\"type\":\n");
  // Message tokens: 8 and 4.
  write_file(home_.path() / ".codex/sessions/2025/03/04/rollout-1.jsonl",
             codex_rollout({{"user", "deploy pipeline timeout again"}, {"assistant", "Retry the deploy"}}));

  write_file(questions_,
             "# golden questions\r\n"
             "\n"
             "q1\tbuild\tx\tWhy did the build fail on CI?\r\n"
             "   # an indented comment\n"
             "q2\tlinker\tx\tlinker memory\n"
             "bad\tonly two tabs\there\n"
             "q3\tdeploy\tx\tdeploy timeout\n"
             "q4\t中文\tx\t构建为什么失败\n"
             "q5\tfields\tx\tthe build\tthanks\n");
  const auto run = veskd({"golden", questions_.string(), "ignored"});
  expect_report(
      run, "skipping malformed row 6\n",
      {
          // why and did are each in one message; the earlier wins. vesk = 8 + (8 + 1).
          {"q1   build                 17      1         8      0.5x ", "why"},
          {"q2   linker                13      1        15      1.2x ", "linker"},
          // The term is found in the Codex session.
          {"q3   deploy                11      1         9      0.8x ", "timeout"},
          // Chinese only: no term, not measured, and nothing on the screen either.
          {"q4   中文                     7      0       n/a       n/a ", "—"},
          // The fifth field is no part of the question: "thanks" would be the rarer word.
          {"q5   fields                12      1        23      1.9x ", "build"},
      },
      "\ntotals  pre-digested 53 tokens · archaeology floor 55 tokens · advantage 1.0x · retrieval p99 P ms\n"
      "KILL THRESHOLD REACHED: under 2x. The constitution says re-examine the pre-digestion premise.\n" +
          reports(1, "q4"));
}

// Runs the program with the test's own folder as its current one for the while.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

TEST_F(GoldenTest, WithoutTranscriptsNothingIsMeasuredAndThereIsNoVerdict) {
  vesk_testing::TempDir project("vesk-golden-project");
  write_file(project / "docs/evaluations/golden-queries.tsv", "n1\tstatus\t?\tbuild status\nn2\tmore\t?\tdeploy\n");
  const InFolder in_project(project.path());
  expect_report(veskd({"golden"}), "",
                {
                    {"n1   status                 3      0       n/a       n/a ", "—"},
                    {"n2   more                   2      0       n/a       n/a ", "—"},
                },
                "\ntotals  pre-digested 0 tokens · archaeology floor 0 tokens · advantage n/a · retrieval p99 P ms\n"
                "Nothing was measured, so there is no verdict on cost.\n" +
                    reports(2, "n1, n2"));
}

TEST_F(GoldenTest, AnUnreadableQuestionFileIsTheError) {
  write_file(home_.path() / "latin1.tsv", "q1\ts\tx\tcaf\xe9\n");
  fs::create_directories(home_.path() / "folder.tsv");
  struct Case {
    fs::path path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {home_.path() / "missing.tsv", "No such file or directory"},
      {home_.path() / "latin1.tsv", "not valid UTF-8"},
      {home_.path() / "folder.tsv", "Is a directory"},
  };
  for (const Case& c : cases) {
    const auto run = veskd({"golden", c.path.string()});
    EXPECT_EQ(run.status, 1) << c.path;
    EXPECT_EQ(run.out, "") << c.path;
    EXPECT_EQ(run.err, "[veskd] cannot read " + c.path.string() + ": " + c.reason + "\n");
  }
}

}  // namespace
