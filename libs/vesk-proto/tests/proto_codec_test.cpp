// The member rules that every reply record shares, shown on small records of this test's own:
// nested records, lists, tuples, omitted members, renamed integer types and the claim judgement.

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_proto/codec.h"

namespace {

using namespace vesk_server::proto;

// Has one required member and one optional member. The optional one is written as null rather than
// left out, and in the array form a single element is enough.
struct Inner {
  static constexpr std::string_view record_name = "Inner";
  std::string name;
  std::optional<double> confidence;
  static constexpr auto members() {
    return std::tuple{required("name", &Inner::name), optional("confidence", &Inner::confidence)};
  }
  bool operator==(const Inner&) const = default;
};

// Uses each member rule once. `omitted_when_absent` drops an empty list or an empty optional from
// the written text. `named_type("u64")` sets the type named in range errors. A defaulted enum may
// be missing and falls back to FactWrong.
struct Outer {
  static constexpr std::string_view record_name = "Outer";
  std::vector<Inner> items;
  std::pair<std::string, std::int64_t> pair;
  std::vector<std::string> notes;
  std::optional<std::int64_t> gone;
  std::uint64_t worst = 0;
  ClaimJudgement judgement = ClaimJudgement::FactWrong;
  static constexpr auto members() {
    return std::tuple{
        required("items", &Outer::items),
        required("pair", &Outer::pair),
        defaulted("notes", &Outer::notes).omitted_when_absent(),
        optional("gone", &Outer::gone).omitted_when_absent(),
        defaulted("worst", &Outer::worst).named_type("u64"),
        defaulted("judgement", &Outer::judgement),
    };
  }
  bool operator==(const Outer&) const = default;
};

std::string write(const Outer& o) {
  std::string out;
  codec::Codec<Outer>::write(out, o);
  return out;
}

// Returns an empty string when the text reads, and otherwise the codec's exact message. It reads
// with the reply dialect unless another is given.
std::string read_error(std::string_view text, codec::Dialect dialect = codec::Dialect::reply) {
  auto v = json::parse(text, 1 << 16);
  EXPECT_TRUE(v.has_value()) << text;
  Outer o;
  std::string err;
  const codec::Ctx ctx{dialect};
  if (codec::Codec<Outer>::read(*v, o, ctx, err, {})) return "";
  return err;
}

// The first write leaves out the empty `notes` and the absent `gone`, while Inner's absent
// confidence stays as null and the pair is written as a two-element list. Debug text marks
// optionals with Some/None and pairs with parentheses. The final read proves the full form comes
// back equal.
TEST(ProtoCodec, WritesNestedRecordsListsTuplesAndLeavesOutAbsentMembers) {
  Outer o;
  o.items = {Inner{"a", std::nullopt}, Inner{"b", 0.5}};
  o.pair = {"unchanged", 812};
  EXPECT_EQ(write(o),
            R"({"items":[{"name":"a","confidence":null},{"name":"b","confidence":0.5}],"pair":["unchanged",812],"worst":0,"judgement":"fact_wrong"})");
  o.notes = {"n"};
  o.gone = -1;
  EXPECT_EQ(write(o),
            R"({"items":[{"name":"a","confidence":null},{"name":"b","confidence":0.5}],"pair":["unchanged",812],"notes":["n"],"gone":-1,"worst":0,"judgement":"fact_wrong"})");
  std::string debug;
  codec::Codec<Outer>::debug(debug, o);
  EXPECT_EQ(debug,
            R"(Outer { items: [Inner { name: "a", confidence: None }, Inner { name: "b", confidence: Some(0.5) }], pair: ("unchanged", 812), notes: ["n"], gone: Some(-1), worst: 0, judgement: FactWrong })");

  auto v = json::parse(write(o), 1 << 16);
  Outer back;
  std::string err;
  ASSERT_TRUE(codec::Codec<Outer>::read(*v, back, codec::Ctx{}, err, {})) << err;
  EXPECT_EQ(back, o);
}

// A few cases are less obvious. `[["a"]]` reads an Inner from one positional value, yet `[[]]` and
// three values fail with different messages. An integer is accepted for an f64. A judgement may be
// a string or a map holding a single key whose value is null.
TEST(ProtoCodec, MemberFaultTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"pair":["a",1]})", "missing field `items`"},
      {R"({"items":[],"pair":["a",1],"worst":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"items":{},"pair":["a",1]})", "invalid type: map, expected a sequence"},
      {R"({"items":[5],"pair":["a",1]})", "invalid type: integer `5`, expected struct Inner"},
      {R"({"items":[{}],"pair":["a",1]})", "missing field `name`"},
      {R"({"items":[["a"]],"pair":["a",1]})", ""},
      {R"({"items":[[]],"pair":["a",1]})", "invalid length 0, expected struct Inner with 2 elements"},
      {R"({"items":[["a",1,2]],"pair":["a",1]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"items":[],"pair":["a"]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"items":[],"pair":["a",1,2]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"items":[],"pair":"a"})", R"(invalid type: string "a", expected a tuple of size 2)"},
      {R"({"items":[],"pair":["a",1],"notes":null})", "invalid type: unit value, expected a sequence"},
      {R"({"items":[{"name":"x","confidence":"high"}],"pair":["a",1]})",
       R"(invalid type: string "high", expected f64)"},
      {R"({"items":[{"name":"x","confidence":7}],"pair":["a",1]})", ""},
      // the claim judgement, as replies read it
      {R"({"items":[],"pair":["a",1],"judgement":"stale"})", ""},
      {R"({"items":[],"pair":["a",1],"judgement":{"stale":null}})", ""},
      {R"({"items":[],"pair":["a",1],"judgement":"Stale"})",
       "unknown variant `Stale`, expected one of `fact_wrong`, `source_unsupported`, `stale`"},
      {R"({"items":[],"pair":["a",1],"judgement":{}})", "invalid value: map, expected map with a single key"},
      {R"({"items":[],"pair":["a",1],"judgement":{"stale":null,"fact_wrong":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"items":[],"pair":["a",1],"judgement":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"items":[],"pair":["a",1],"judgement":{"stale":{}}})", "invalid type: map, expected unit variant"},
  };
  // Each case runs on its own. EXPECT rather than ASSERT lets every mismatch be reported in one
  // run.
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_error(text), expected) << text;
  // A request's claim judgement may carry an empty object.
  EXPECT_EQ(read_error(R"({"items":[],"pair":["a",1],"judgement":{"stale":{}}})", codec::Dialect::request), "");
}

}  // namespace
