// The keys of packages, scopes and places against hashes computed here from their byte layouts.
#include <blake3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_daemon/package_ids.h"

namespace {

using vesk_daemon::context_package_id_from_ids;
using vesk_daemon::PackageItemIds;
using vesk_daemon::scope_key_hash;
using vesk_daemon::scoped_place_key;
using vesk_engine_store::Omission;
using vesk_server::proto::WorkScopeHint;

// The reference: the C API over one buffer, written out in hexadecimal here.
std::string blake3_hex(const std::string& bytes) {
  blake3_hasher h;
  blake3_hasher_init(&h);
  blake3_hasher_update(&h, bytes.data(), bytes.size());
  std::uint8_t out[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&h, out, sizeof out);
  std::string hex;
  for (const std::uint8_t b : out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::string le(std::int64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i));
  return bytes;
}

const std::string Z(1, '\0');

// ---- scope and place keys ----

struct HintCase {
  const char* name;
  WorkScopeHint hint;
  std::string scope_bytes;
  std::optional<std::string> place_bytes;  // none: no place key
};

std::string place(const std::string& cwd, std::int64_t task, std::int64_t incident) {
  return "vesk-scoped-place-v1" + Z + cwd + Z + le(task) + le(incident);
}

TEST(ScopeAndPlaceKeys, MatchTheirByteLayouts) {
  const HintCase cases[] = {
      {"every field absent", {}, Z + Z + Z + Z + le(0) + le(0), std::nullopt},
      {"every field set",
       {"codex", "s-1", "/work/app", "fix the build", 7, -3},
       "codex" + Z + "s-1" + Z + "/work/app" + Z + "fix the build" + Z + le(7) + le(-3),
       place("/work/app", 7, -3)},
      {"place trims the directory, scope keeps it",
       {std::nullopt, std::nullopt, " \t/work/app\u3000\n", std::nullopt, std::nullopt, 9},
       Z + Z + " \t/work/app\u3000\n" + Z + Z + le(0) + le(9),
       place("/work/app", 0, 9)},
      {"blank directory has no place", {"claude", std::nullopt, "   ", std::nullopt, 1, 2},
       "claude" + Z + Z + "   " + Z + Z + le(1) + le(2), std::nullopt},
      {"unicode-blank directory has no place", {std::nullopt, std::nullopt, "\u2003\u3000", std::nullopt, {}, {}},
       Z + Z + "\u2003\u3000" + Z + Z + le(0) + le(0), std::nullopt},
      {"extreme ids", {std::nullopt, std::nullopt, "/", std::nullopt, INT64_MIN, INT64_MAX},
       Z + Z + "/" + Z + Z + le(INT64_MIN) + le(INT64_MAX), place("/", INT64_MIN, INT64_MAX)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scope_key_hash(c.hint), blake3_hex(c.scope_bytes));
    const auto key = scoped_place_key(c.hint);
    ASSERT_EQ(key.has_value(), c.place_bytes.has_value());
    if (key) {
      EXPECT_EQ(*key, blake3_hex(*c.place_bytes));
    }
  }
}

TEST(ScopeAndPlaceKeys, WhatTellsScopesAndPlacesApart) {
  const WorkScopeHint base{"codex", "s-1", "/work/app", "fix the build", 7, 3};
  struct Pair {
    const char* name;
    WorkScopeHint a, b;
    bool same_scope, same_place;
  };
  auto with = [&](auto change) {
    WorkScopeHint h = base;
    change(h);
    return h;
  };
  const Pair pairs[] = {
      {"agent differs", base, with([](auto& h) { h.agent = "claude"; }), false, true},
      {"session differs", base, with([](auto& h) { h.session_id = "s-2"; }), false, true},
      {"objective differs", base, with([](auto& h) { h.objective.reset(); }), false, true},
      {"absent and empty session", with([](auto& h) { h.session_id.reset(); }),
       with([](auto& h) { h.session_id = ""; }), true, true},
      {"absent task and task 0", with([](auto& h) { h.task_id.reset(); }), with([](auto& h) { h.task_id = 0; }),
       true, true},
      {"task differs", base, with([](auto& h) { h.task_id = 8; }), false, false},
      {"incident differs", base, with([](auto& h) { h.incident_id = 4; }), false, false},
      {"task and incident swapped", with([](auto& h) { h.incident_id = 7; }), with([](auto& h) { h.task_id = 3; }),
       false, false},
      {"blanks around the directory", base, with([](auto& h) { h.cwd = "  /work/app "; }), false, true},
      // The separators keep a text from sliding into its neighbour.
      {"text moved across a field boundary", with([](auto& h) { h.agent = "ab"; h.session_id = "c"; }),
       with([](auto& h) { h.agent = "a"; h.session_id = "bc"; }), false, true},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(scope_key_hash(p.a) == scope_key_hash(p.b), p.same_scope);
    EXPECT_EQ(scoped_place_key(p.a) == scoped_place_key(p.b), p.same_place);
  }
}

TEST(ScopeAndPlaceKeys, GlobalScopeIsTheHashOfItsName) {
  // Computed with b3sum.
  EXPECT_EQ(vesk_daemon::global_agent_scope_hash(),
            "7eb46affd6bcd20dd58fbc3ebce357dbbc4899e9293577f61bb530d216bc1a20");
  EXPECT_EQ(vesk_daemon::global_agent_scope_hash(), blake3_hex("vesk-global-agent-scope-v1"));
}

// ---- package identifiers ----

struct Lists {
  std::vector<std::int64_t> nodes = {}, states = {}, frames = {}, messages = {}, sightings = {}, contradictions = {};
  PackageItemIds ids() const { return {nodes, states, frames, messages, sightings, contradictions}; }
};

const std::string kScope = blake3_hex("scope");

std::string package_id(const Lists& lists, const std::vector<Omission>& omissions = {}) {
  return context_package_id_from_ids(kScope, lists.ids(), omissions);
}

std::string ids(std::initializer_list<std::int64_t> values) {
  std::string bytes;
  for (const auto v : values) bytes += le(v);
  return bytes + Z;
}

TEST(PackageIds, MatchTheirByteLayout) {
  const std::string head = "vesk-context-package-v2" + Z + kScope;
  const std::string empty_lists = Z + Z + Z + Z + Z + Z;
  struct Case {
    const char* name;
    Lists lists;
    std::vector<Omission> omissions;
    std::string bytes;
  };
  const Case cases[] = {
      {"nothing in it", {}, {}, head + empty_lists},
      {"each list in its place",
       {{1}, {2}, {3}, {4}, {5}, {6}},
       {},
       head + ids({1}) + ids({2}) + ids({3}) + ids({4}) + ids({5}) + ids({6})},
      {"ids sorted in signed order without repeats",
       {{5, -1, 5, 2, INT64_MIN}, {}, {}, {}, {}, {9, 9}},
       {},
       head + ids({INT64_MIN, -1, 2, 5}) + Z + Z + Z + Z + ids({9})},
      {"omissions by reason bytes, then count; zero counts left out",
       {},
       {{"scope", 1}, {"policy", 5}, {"\xc3\xa9t\xc3\xa9", 1}, {"policy", 2}, {"Zeta", 3}, {"budget", 0}},
       head + empty_lists + "Zeta" + le(3) + Z + "policy" + le(2) + Z + "policy" + le(5) + Z + "scope" + le(1) + Z +
           "\xc3\xa9t\xc3\xa9" + le(1) + Z},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = package_id(c.lists, c.omissions);
    EXPECT_EQ(id, "ctx_" + blake3_hex(c.bytes));
    EXPECT_EQ(id.size(), 68u);
  }
}

TEST(PackageIds, WhatChangesTheIdentifier) {
  struct Pair {
    const char* name;
    Lists a;
    std::vector<Omission> oa;
    Lists b;
    std::vector<Omission> ob;
    bool same;
  };
  const Pair pairs[] = {
      {"reordered and repeated ids", {{3, 1, 2}}, {}, {{1, 2, 3, 3, 1}}, {}, true},
      {"an id moved from nodes to frames", {{1, 2}}, {}, {{1}, {}, {2}}, {}, false},
      {"an id moved between neighbouring lists", {{1}, {}}, {}, {{}, {1}}, {}, false},
      {"a zero-count omission", {}, {{"policy", 2}, {"budget", 0}}, {}, {{"policy", 2}}, true},
      {"only zero-count omissions", {}, {{"budget", 0}}, {}, {}, true},
      {"omissions reordered", {}, {{"policy", 2}, {"scope", 1}}, {}, {{"scope", 1}, {"policy", 2}}, true},
      {"an omission's count", {}, {{"policy", 2}}, {}, {{"policy", 3}}, false},
      {"an omission's reason", {}, {{"policy", 2}}, {}, {{"budget", 2}}, false},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(package_id(p.a, p.oa) == package_id(p.b, p.ob), p.same);
  }
  EXPECT_NE(context_package_id_from_ids(blake3_hex("other scope"), Lists{{1}}.ids(), {}), package_id(Lists{{1}}));
}

}  // namespace
