// Replies of delivery and the agent context: interjection_signals, delivery_decision,
// semantic_interjection, inject, recent_deliveries, context_package, policy_status and
// human_delivery.

#include <string>

#include <gtest/gtest.h>

#include "proto_reply_cases.h"
#include "vesk_proto/response.h"

namespace {

using proto_reply_cases::expect_fails;
using proto_reply_cases::expect_reads;
using proto_reply_cases::written;
using vesk_server::proto::Response;
using R = Response;

// Takes a `Response`, so a bare variant passed in is converted first, as `written` does for
// serialized text.
std::string written_debug(const Response& r) { return r.debug(); }

// The members shared by the written and read package forms, from `package_id` through
// `transition_ids`. `expires_at_ms` and the trailing lists are absent. Reading cases append
// `omissions` and `deliveries` after it. The written case splices `expires_at_ms` into it.
const std::string kPackageHead =
    R"("package_id":"ctx_1","scope_key_hash":"ab","compiler_version":"context-v1+0","policy_version":"delivery-v1+base",)"
    R"("created_at_ms":5,"token_cost":0,"node_ids":[],"state_ids":[],"frame_ids":[],"message_ids":[],)"
    R"("sighting_ids":[],"contradiction_ids":[],"transition_ids":[])";

// The value that `kPackageHead` describes. Every member not set here keeps its default: no expiry,
// zero token cost, empty lists.
R::ContextPackage package_head() {
  R::ContextPackage p;
  p.package_id = "ctx_1";
  p.scope_key_hash = "ab";
  p.compiler_version = "context-v1+0";
  p.policy_version = "delivery-v1+base";
  p.created_at_ms = 5;
  return p;
}

// Like the other files' shape tests, but `written` takes a variant directly and serializes it.
TEST(ProtoRepliesDelivery, WrittenShapes) {
  // The switch is off: the counts, and no `body` or `package_id` at all.
  EXPECT_EQ(written(R::Inject{}), R"({"kind":"inject","enabled":false,"tokens":0,"included":0,"withheld":0})");
  // `enabled` is true, but `body` and `package_id` are given as `{}` and are still left out. Their
  // omission follows those two members, not the switch.
  EXPECT_EQ(written(R::Inject{true, {}, 0, 0, 0, {}}),
            R"({"kind":"inject","enabled":true,"tokens":0,"included":0,"withheld":0})");
  // Positional order is enabled, body, tokens, included, withheld, package_id. The written order
  // matches, with `body` after `enabled` and `package_id` last.
  EXPECT_EQ(written(R::Inject{true, "## Memory\n", 3, 2, 1, "ctx_9"}),
            R"({"kind":"inject","enabled":true,"body":"## Memory\n","tokens":3,"included":2,"withheld":1,"package_id":"ctx_9"})");
  // Nothing to show: `unavailable` alone.
  EXPECT_EQ(written(R::SemanticInterjection{}), R"({"kind":"semantic_interjection","unavailable":false})");
  // Positional order is node_id, label, transition, package_id, state_class, unavailable. Each
  // member that has a value is written in that order.
  EXPECT_EQ(written(R::SemanticInterjection{7, "ship", "reopened", "ctx_2", "blocker", false}),
            R"({"kind":"semantic_interjection","node_id":7,"label":"ship","transition":"reopened",)"
            R"("package_id":"ctx_2","state_class":"blocker","unavailable":false})");
  // Unlike `semantic_interjection`, an empty `package_id` here is written as null, not left out.
  EXPECT_EQ(written(R::HumanDelivery{}), R"({"kind":"human_delivery","package_id":null})");
  EXPECT_EQ(written(R::DeliveryDecision{"hold", "held_budget"}),
            R"({"kind":"delivery_decision","route":"hold","reason":"held_budget"})");
  // Each delivery is a seven-member tuple written as a flat array.
  EXPECT_EQ(written(R::RecentDeliveries{{{"ctx_1", "human", 5, 13, 0, 1, 0}}}),
            R"({"kind":"recent_deliveries","deliveries":[["ctx_1","human",5,13,0,1,0]]})");
  EXPECT_EQ(written(R::PolicyStatus{"delivery-v1+base", {}}),
            R"({"kind":"policy_status","policy_version":"delivery-v1+base","params":[]})");
  // Each param is a four-member tuple of string, boolean, number and string, written as an array.
  EXPECT_EQ(written(R::PolicyStatus{"delivery-v1+1f", {{"human.reopened.open_question", false, 9, "proposal"}}}),
            R"({"kind":"policy_status","policy_version":"delivery-v1+1f",)"
            R"("params":[["human.reopened.open_question",false,9,"proposal"]]})");
  // Counts and stances are pairs written as two-element arrays; `held_back` is written even when
  // empty.
  EXPECT_EQ(written(R::InterjectionSignals{{{"shown", 2}}, 1, {{"task", "encouraged"}}, {}}),
            R"({"kind":"interjection_signals","counts":[["shown",2]],"shown_today":1,)"
            R"("stances":[["task","encouraged"]],"held_back":[]})");
  // An absent expiry is written as null; empty outcomes and receipts as [].
  EXPECT_EQ(written(package_head()),
            R"({"kind":"context_package",)" + kPackageHead.substr(0, kPackageHead.find(R"("token_cost")")) +
                R"("expires_at_ms":null,"token_cost":0,"node_ids":[],"state_ids":[],"frame_ids":[],"message_ids":[],)"
                R"("sighting_ids":[],"contradiction_ids":[],"transition_ids":[],"omissions":[],"deliveries":[],)"
                R"("outcomes":[],"receipts":[]})");
}

TEST(ProtoRepliesDelivery, Reading) {
  // One omission pair and one delivery triple, read from their array forms in the second package
  // case.
  R::ContextPackage with_omission = package_head();
  with_omission.omissions = {{"budget", 2}};
  with_omission.deliveries = {{"agent", 12, 6}};
  // Object members may come in any order. A `semantic_interjection` array needs three values and
  // defaults the rest. An `inject` array may drop only `package_id`. A package array needs 16
  // values; only `outcomes` and `receipts` may be left off its 18. A package object needs
  // `omissions` and `deliveries` but may drop the expiry, outcomes and receipts.
  expect_reads({
      {R"({"kind":"semantic_interjection"})", R::SemanticInterjection{}},
      {R"({"kind":"semantic_interjection","node_id":null,"unavailable":true})",
       R::SemanticInterjection{{}, {}, {}, {}, {}, true}},
      {R"(["semantic_interjection",null,null,null])", R::SemanticInterjection{}},
      {R"(["semantic_interjection",1,"l","reopened","ctx","commitment"])",
       R::SemanticInterjection{1, "l", "reopened", "ctx", "commitment", false}},
      {R"({"kind":"human_delivery"})", R::HumanDelivery{}},
      {R"(["human_delivery",null])", R::HumanDelivery{}},
      {R"(["human_delivery","ctx_3"])", R::HumanDelivery{"ctx_3"}},
      {R"(["inject",true,null,10,2,3])", R::Inject{true, {}, 10, 2, 3, {}}},
      {R"({"kind":"inject","enabled":true,"tokens":1,"included":1,"withheld":0,"body":"b","package_id":"p"})",
       R::Inject{true, "b", 1, 1, 0, "p"}},
      {"{\"kind\":\"context_package\"," + kPackageHead + R"(,"omissions":[],"deliveries":[]})", package_head()},
      {"{\"kind\":\"context_package\"," + kPackageHead +
           R"(,"omissions":[["budget",2]],"deliveries":[["agent",12,6]],"outcomes":[],"receipts":[],"expires_at_ms":null})",
       with_omission},
      {R"(["context_package","ctx_1","ab","context-v1+0","delivery-v1+base",5,null,0,[],[],[],[],[],[],[],[],[]])",
       package_head()},
      {R"({"kind":"delivery_decision","reason":"delivered_agent","route":"agent"})",
       R::DeliveryDecision{"agent", "delivered_agent"}},
      {R"({"kind":"interjection_signals","counts":[],"shown_today":0,"stances":[],"held_back":[]})",
       R::InterjectionSignals{}},
  });
  // Required counts are given here: two values for `semantic_interjection` and four for `inject`
  // are too few. `human_delivery` may not be an empty array even though its object form may omit
  // `package_id`. Each tuple length and member type inside lists is checked, and policy param
  // flags must be JSON booleans, not integers.
  expect_fails({
      {R"({"kind":"semantic_interjection","unavailable":null})", "invalid type: unit value, expected a boolean"},
      {R"(["semantic_interjection",null,null])",
       "invalid length 2, expected struct variant Response::SemanticInterjection with 6 elements"},
      {R"(["inject",true,null,10,2])", "invalid length 4, expected struct variant Response::Inject with 6 elements"},
      {R"({"kind":"inject","tokens":0,"included":0,"withheld":0})", "missing field `enabled`"},
      {R"({"kind":"inject","enabled":true,"tokens":-1,"included":0,"withheld":0})",
       "invalid value: integer `-1`, expected usize"},
      {R"(["human_delivery"])", "invalid length 0, expected struct variant Response::HumanDelivery with 1 element"},
      {R"({"kind":"recent_deliveries","deliveries":[["ctx","agent",1,12,0,0]]})",
       "invalid length 6, expected a tuple of size 7"},
      {R"({"kind":"recent_deliveries"})", "missing field `deliveries`"},
      {R"(["recent_deliveries"])",
       "invalid length 0, expected struct variant Response::RecentDeliveries with 1 element"},
      {"{\"kind\":\"context_package\"," + kPackageHead + R"(,"deliveries":[]})", "missing field `omissions`"},
      {"{\"kind\":\"context_package\"," + kPackageHead + R"(,"omissions":[],"deliveries":[],"outcomes":null})",
       "invalid type: unit value, expected a sequence"},
      {"{\"kind\":\"context_package\"," + kPackageHead + R"(,"omissions":[["budget",-1]],"deliveries":[]})",
       "invalid value: integer `-1`, expected usize"},
      {R"(["context_package","ctx_1","ab","context-v1+0","delivery-v1+base",5,null,0,[],[],[],[],[],[],[],[]])",
       "invalid length 15, expected struct variant Response::ContextPackage with 18 elements"},
      {R"({"kind":"policy_status","policy_version":"v","params":[["k",1,2,"founder"]]})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"kind":"policy_status","params":[]})", "missing field `policy_version`"},
      {R"(["policy_status","v"])", "invalid length 1, expected struct variant Response::PolicyStatus with 2 elements"},
      {R"({"kind":"delivery_decision","route":"agent"})", "missing field `reason`"},
      {R"(["delivery_decision","agent"])",
       "invalid length 1, expected struct variant Response::DeliveryDecision with 2 elements"},
      {R"({"kind":"interjection_signals","counts":[],"stances":[],"held_back":[]})", "missing field `shown_today`"},
      {R"(["interjection_signals",[],0,[]])",
       "invalid length 3, expected struct variant Response::InterjectionSignals with 4 elements"},
      {R"({"kind":"interjection_signals","counts":[["shown"]],"shown_today":0,"stances":[],"held_back":[]})",
       "invalid length 1, expected a tuple of size 2"},
  });
}

TEST(ProtoRepliesDelivery, DebugText) {
  // Constructs the `Response` explicitly rather than through `written_debug`; both give the same
  // text. Empty optionals print as `None`.
  EXPECT_EQ(R(R::Inject{}).debug(),
            "Inject { enabled: false, body: None, tokens: 0, included: 0, withheld: 0, package_id: None }");
  // Tuples inside a list print in parentheses, with strings quoted.
  EXPECT_EQ(written_debug(R::RecentDeliveries{{{"c", "agent", 1, 12, 2, 3, 4}}}),
            R"(RecentDeliveries { deliveries: [("c", "agent", 1, 12, 2, 3, 4)] })");
}

}  // namespace
