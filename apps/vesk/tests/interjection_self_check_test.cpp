// The self-check run: its fourteen lines and summary, the exit status when rules are broken, and
// the program's self-check mode.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vesk_app/interjection/self_checks.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_app::interjection {
namespace {

// The exit status of run_self_checks and each line it printed, newline included.
struct CheckRun {
  int status;
  std::vector<std::string> lines;
};

// run_self_checks writes to a FILE*, so the report goes to a file in a fresh temporary directory.
// The file is then rewound and read back line by line.
CheckRun run(const SelfCheckSubjects& subjects) {
  vesk_testing::TempDir dir;
  const std::string path = (dir.path() / "out").string();
  std::FILE* out = std::fopen(path.c_str(), "w+");
  const int status = run_self_checks(subjects, out);
  std::rewind(out);
  CheckRun r{status, {}};
  char line[512];
  while (std::fgets(line, sizeof line, out) != nullptr) r.lines.emplace_back(line);
  std::fclose(out);
  return r;
}

// Check names in printed order. A check's 1-based position here is the number used in the failing
// lists below.
const std::vector<std::string> kNames = {
    "quiet hours wrap midnight exactly as the daemon does",
    "route_delivery sends the caller's policy, freshness, budget and safety",
    "route_delivery still scales relevance into thousandths",
    "an unapplied policy is not silence",
    "unavailable outranks anything else in the same reply",
    "an empty reply still leaves the search path its turn",
    "the card's kind is the daemon's state class, and carries its package",
    "a muted kind is not shown, and its package can be told so",
    "muting \"task\" no longer swallows an open question",
    "a card with no class is held rather than guessed at",
    "a semantic card counts against the cap but not against adoption",
    "a search-path silence is recorded too, in the daemon's own words",
    "an outcome names the package it belongs to",
    "every new request is one encodable JSON object",
};

// Builds the exact report. Each name is indented two spaces after "FAIL" or "ok  " (padded to four
// characters), and a summary line counts the failures.
std::vector<std::string> expected_lines(const std::vector<int>& failing) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const bool fails = std::find(failing.begin(), failing.end(), static_cast<int>(i + 1)) != failing.end();
    out.push_back(std::string("  ") + (fails ? "FAIL" : "ok  ") + " " + kNames[i] + "\n");
  }
  out.push_back(failing.empty() ? "all interjection checks passed\n"
                                : std::to_string(failing.size()) + " interjection check(s) failed\n");
  return out;
}

TEST(InterjectionSelfChecks, ACorrectBuildPasses) {
  // The real subjects must pass all fourteen checks with status 0.
  const CheckRun r = run(SelfCheckSubjects::real());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines, expected_lines({}));
}

// Each case breaks one or more subjects and lists, by number, the checks that must then fail. Any
// failure turns the status into 1.
TEST(InterjectionSelfChecks, BrokenRulesFailTheirChecks) {
  // A route_delivery payload written the way a faulty builder might.
  const auto route_text = [](std::string text) {
    // The stub ignores its input and returns the fixed text on the asks lane.
    return [text](const requests::RouteDeliveryInput&) { return RequestLine{text, Lane::asks}; };
  };
  // Relevance in thousandths and every boolean member present: the first case confirms this
  // payload passes.
  const std::string full_route =
      R"({"op":"route_delivery","relevance_millis":800,"minimum_relevance_millis":740,"policy_available":true,)"
      R"("policy_allows":false,"fresh":false,"muted":true,"cooling_down":true,"within_budget":false,)"
      R"("agent_can_act":false,"requires_human":true,"interruption_safe":false})";
  struct Case {
    const char* name;
    std::function<void(SelfCheckSubjects&)> breakage;
    std::vector<int> failing;
  } cases[] = {
      {"the route payload as the daemon wants it", [&](auto& s) { s.route_delivery = route_text(full_route); }, {}},
      {"an empty reply read as unavailable, relevance as a fraction",
       [&](auto& s) {
         s.classify = [](const std::optional<Reply>& r, const KindSet& m, const QString& c) {
           // Reading an empty reply as unavailable fails check 6, because an empty reply must
           // still leave the search path its turn.
           if (r && r->empty()) return SemanticReply{SemanticReply::Case::unavailable, {}, {}, {}};
           return classify_semantic_reply(r, m, c);
         };
         std::string fraction = full_route;
         // find hits the first "800", the relevance_millis value, so relevance turns into a
         // fraction and check 3 fails.
         fraction.replace(fraction.find("800"), 3, "0.8");
         s.route_delivery = route_text(fraction);
       },
       {3, 6}},
      {"a false member left out",
       [&](auto& s) {
         std::string missing = full_route;
         // 14 is the length of "fresh":false, with its quotes and comma, so exactly that member
         // goes and check 2 fails.
         missing.replace(missing.find(R"("fresh":false,)"), 14, "");
         s.route_delivery = route_text(missing);
       },
       {2}},
      {"quiet hours that do not wrap", [](auto& s) { s.hour_is_quiet = [](int h, int a, int b) { return a <= h && h < b; }; },
       {1}},
      {"a semantic card counted for adoption",
       [](auto& s) { s.accounting = [](Accounting) { return AccountingRule{true, true, false}; }; }, {11}},
      {"a muted kind shown anyway",
       [](auto& s) { s.classify = [](const std::optional<Reply>& r, const KindSet&, const QString& c) { return classify_semantic_reply(r, {}, c); }; },
       {8}},
      {"a payload that is no JSON object",
       [](auto& s) { s.human_outcome = [](std::string_view, std::string_view) { return RequestLine{"[1]", Lane::asks}; }; },
       {13, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from fresh real subjects, so one case's breakage never carries into the
    // next.
    SelfCheckSubjects subjects = SelfCheckSubjects::real();
    c.breakage(subjects);
    const CheckRun r = run(subjects);
    EXPECT_EQ(r.status, c.failing.empty() ? 0 : 1);
    EXPECT_EQ(r.lines, expected_lines(c.failing));
  }
}

// env -i runs the binary with only the self-check variable set, so there is no display and no
// HOME. The report on stderr is captured into a file, and the program must exit with 0 after
// printing it.
TEST(InterjectionSelfChecks, TheProgramRunsThemInsteadOfStarting) {
  vesk_testing::TempDir dir;
  const std::string out = (dir.path() / "err").string();
  // No display and no HOME: the checks need neither.
  const std::string command = "env -i VESK_INTERJECTION_SELFCHECK=1 '" + std::string(VESK_APP_BINARY) + "' 2>'" + out + "'";
  const int status = std::system(command.c_str());
  // WEXITSTATUS holds a meaningful value only when WIFEXITED reports a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::FILE* f = std::fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::vector<std::string> lines;
  char line[512];
  while (std::fgets(line, sizeof line, f) != nullptr) lines.emplace_back(line);
  std::fclose(f);
  EXPECT_EQ(lines, expected_lines({}));
}

}  // namespace
}  // namespace vesk_app::interjection
