// Placement verdicts of the model's labels against a small store.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "relations_fixture.h"
#include "vesk_daemon/relations/placement.h"

namespace vesk_daemon_test {
namespace {

using vesk_daemon::Placement;

}  // namespace
}  // namespace vesk_daemon_test

namespace vesk_daemon {
// Readable verdicts in failure messages.
void PrintTo(const Placement& p, std::ostream* os) {
  // Picks the text by the alternative's type. Any alternative not named above prints as Resolved.
  std::visit(
      [os](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Placement::Existing>) *os << "Existing(" << v.node.value << ")";
        else if constexpr (std::is_same_v<T, Placement::New>) *os << "New(" << v.node_type << ")";
        else if constexpr (std::is_same_v<T, Placement::ParserOwned>) *os << "ParserOwned";
        else if constexpr (std::is_same_v<T, Placement::Paraphrased>) *os << "Paraphrased";
        else if constexpr (std::is_same_v<T, Placement::TooShort>) *os << "TooShort";
        else *os << "Resolved";
      },
      static_cast<const Placement::variant&>(p));
}
}  // namespace vesk_daemon

namespace vesk_daemon_test {
namespace {

class PlacementTest : public RelationsTest {
 protected:
  // Each node is read on anchor_, with the test extractor, confidence 0.9 and time 5'000.
  vesk_types::NodeId node(std::string_view type, std::string_view label) {
    auto id = store_.create_node_from_reading(type, label, anchor_, kExtractor, 0.9, 5'000);
    EXPECT_TRUE(id) << id.error().message();
    return *id;
  }
  void SetUp() override {
    RelationsTest::SetUp();
    // The anchor frame is made before any node() call, because every node needs a frame to be read
    // on.
    anchor_ = frame(1'000, {"the frame the nodes were read on"});
  }
  vesk_types::FrameId anchor_{0};
};

TEST_F(PlacementTest, Verdicts) {
  const auto maria = node("person", "Maria Lopez");
  const auto beta = node("task", "ship the beta");
  // Resolving the task at 6'000 is what turns the later "ship the beta" as a task into Resolved.
  ASSERT_TRUE(store_.set_open_item_lifecycle(beta, "resolved", anchor_, 6'000));

  // The sent text is all lower case. Labels are matched against it regardless of case, as "ÉTÉ
  // PLAN" finding "été plan" shows.
  const std::string sent = "maria lopez asked about the quarterly planning, the db and the api. ship the beta "
                           "now. main.rs and proj-123 changed. token [redacted:1] rotated. été plan";
  struct Case {
    std::string_view label;
    std::string_view hint;
    Placement expected;
  };
  // "quarterly plan" occurs inside "quarterly planning" and is placed, while "Quarterly Plans"
  // does not occur and is Paraphrased. "db" occurs but is TooShort. An unknown or differently
  // cased hint such as "widget" or "Task" becomes a topic.
  const std::vector<Case> cases = {
      {"Maria Lopez", "person", Placement::Existing{maria}},
      {"  maria lopez ", "org", Placement::Existing{maria}},  // by label, whatever the type
      {"Maria Lopez", "person", Placement::Existing{maria}},
      {"ship the beta", "task", Placement::Resolved{}},
      {"ship the beta", "topic", Placement::New{"topic"}},  // a resolved task is not another type's node
      {"main.rs", "topic", Placement::ParserOwned{}},
      {"PROJ-123", "task", Placement::ParserOwned{}},
      {"quarterly plan", "person", Placement::New{"person"}},
      {"Quarterly Plans", "project", Placement::Paraphrased{}},
      {"[redacted:1]", "topic", Placement::Paraphrased{}},
      {"db", "topic", Placement::TooShort{}},
      {" db ", "task", Placement::TooShort{}},
      {"api", "widget", Placement::New{"topic"}},
      {"api", "Task", Placement::New{"topic"}},  // kept types match exactly
      {"ÉTÉ PLAN", "decision", Placement::New{"decision"}},
  };
  // The label and hint are appended to any failure so the failing row can be found.
  for (const auto& c : cases)
    EXPECT_EQ(vesk_daemon::placement(store_, c.label, c.hint, sent), c.expected) << c.label << " / " << c.hint;
}

// The node "db" is stored, then looked up as "DB" against unrelated text. It is still placed as
// Existing, ahead of both the length refusal and the sent-text refusal.
TEST_F(PlacementTest, ExistingNodeWinsOverEveryRefusal) {
  const auto db = node("topic", "db");
  // Short, and not in the sent text: an existing node is still used.
  EXPECT_EQ(vesk_daemon::placement(store_, "DB", "topic", "nothing of it here"), Placement(Placement::Existing{db}));
}

// Exactly these nine types keep themselves. Empty, "topic" itself, a different case and a plural
// all map to "topic".
TEST(NewNodeType, KeptTypesAndTopic) {
  for (const std::string_view kept :
       {"org", "task", "event", "person", "project", "blocker", "outcome", "decision", "open_question"})
    EXPECT_EQ(vesk_daemon::new_node_type(kept), kept);
  for (const std::string_view other : {"", "topic", "issue", "file", "Person", "tasks"})
    EXPECT_EQ(vesk_daemon::new_node_type(other), "topic") << other;
}

}  // namespace
}  // namespace vesk_daemon_test
