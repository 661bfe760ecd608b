// Replies of capture, status and connections, with the records TierState and CliStatus.

#include <string>

#include <gtest/gtest.h>

#include "proto_reply_cases.h"
#include "vesk_proto/response.h"

namespace {

using proto_reply_cases::expect_fails;
using proto_reply_cases::expect_reads;
using proto_reply_cases::written;
using vesk_server::proto::CliStatus;
using vesk_server::proto::Response;
using vesk_server::proto::TierState;
using R = Response;


// Replaces the first occurrence of `from`. `from` must be present: if find returns npos,
// std::string::replace throws std::out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// The thirteen members a status must carry.
const std::string kRequired =
    R"("capturing":true,"onboarded":true,"screen_recording":false,"accessibility":true,"displays":2,)"
    R"("pixel_bytes":-1,"db_bytes":4096,"frames":10,"nodes":3,"skips":[["unchanged",4]],"active_hours_today":1.5,)"
    R"("injections_today":7,"injection_enabled":false)";

// Builds the Status that kRequired reads as. screen_recording and injection_enabled are left at
// their defaults, which must be false to match kRequired. Every other member keeps the value the
// reader gives an absent one.
R::Status required_only() {
  R::Status s;
  s.capturing = true;
  s.onboarded = true;
  s.accessibility = true;
  s.displays = 2;
  s.pixel_bytes = -1;
  s.db_bytes = 4096;
  s.frames = 10;
  s.nodes = 3;
  s.skips = {{"unchanged", 4}};
  s.active_hours_today = 1.5;
  s.injections_today = 7;
  return s;
}

// Members that have defaults but are not optional are still written at their defaults:
// capture_paused false, the expired pixel counts 0, and the interjection settings 2, 60 and true.
// The written order differs from kRequired: inhibitors sits between nodes and skips.
TEST(ProtoRepliesStatus, StatusWrittenWithAndWithoutOptionalMembers) {
  R::Status s = required_only();
  s.retention_days = 30;
  s.inhibitors = {"paused by user"};
  s.tiers = {{"answers", true, false}};
  // The five optional members are left out when none.
  EXPECT_EQ(written(s),
            R"({"kind":"status","capturing":true,"onboarded":true,"screen_recording":false,"accessibility":true,)"
            R"("displays":2,"pixel_bytes":-1,"db_bytes":4096,"frames":10,"nodes":3,"inhibitors":["paused by user"],)"
            R"("skips":[["unchanged",4]],"active_hours_today":1.5,"capture_paused":false,"retention_days":30,)"
            R"("expired_pixel_frames":0,"expired_pixel_bytes":0,"injections_today":7,"injection_enabled":false,)"
            R"("injections_over_budget":0,"injection_worst_ms":0,"interjections_enabled":true,)"
            R"("interjections_daily_limit":2,"interjections_retry_minutes":60,"interjections_reopened":true,)"
            R"("tiers":[{"name":"answers","enabled":true,"ready":false}]})");
  // What is written must read back as an equal Status, so writer and reader agree on every member.
  auto back = Response::deserialize(written(s));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, Response{s});

  // Each optional member, once set, appears at its own place among the others. For example,
  // capture_paused_until_ms follows capture_paused and next_pixel_expiry_ms follows
  // retention_days.
  s.capture_paused = true;
  s.capture_paused_until_ms = 1700000000000;
  s.next_pixel_expiry_ms = 1702592000000;
  s.interjections_quiet_start_hour = 22;
  s.interjections_quiet_end_hour = 7;
  s.injection_paused_until_ms = 1700000360000;
  // A whole-number double is still written with a fraction, as 0.0.
  s.active_hours_today = 0.0;
  EXPECT_EQ(written(s),
            R"({"kind":"status","capturing":true,"onboarded":true,"screen_recording":false,"accessibility":true,)"
            R"("displays":2,"pixel_bytes":-1,"db_bytes":4096,"frames":10,"nodes":3,"inhibitors":["paused by user"],)"
            R"("skips":[["unchanged",4]],"active_hours_today":0.0,"capture_paused":true,)"
            R"("capture_paused_until_ms":1700000000000,"retention_days":30,"next_pixel_expiry_ms":1702592000000,)"
            R"("expired_pixel_frames":0,"expired_pixel_bytes":0,"injections_today":7,"injection_enabled":false,)"
            R"("injections_over_budget":0,"injection_worst_ms":0,"interjections_enabled":true,)"
            R"("interjections_daily_limit":2,"interjections_retry_minutes":60,"interjections_reopened":true,)"
            R"("interjections_quiet_start_hour":22,"interjections_quiet_end_hour":7,)"
            R"("injection_paused_until_ms":1700000360000,"tiers":[{"name":"answers","enabled":true,"ready":false}]})");
}

TEST(ProtoRepliesStatus, StatusReading) {
  // The only difference is an optional member explicitly set to 0. Reading it must give Some(0),
  // not absence.
  R::Status quiet = required_only();
  quiet.interjections_quiet_start_hour = 0;
  R::Status unreadable_displays = required_only();
  // The largest u64 value. displays must read at its full width, with no narrowing or refusal.
  unreadable_displays.displays = 18446744073709551615u;
  // The second case shows that a null optional member reads as absent. The array form carries 20
  // elements after "status", in the order capturing … injection_enabled. Its null entries are
  // capture_paused_until_ms and next_pixel_expiry_ms.
  expect_reads({
      // Absent defaulted members take the reader's defaults (not the producer's fallbacks).
      {"{\"kind\":\"status\"," + kRequired + "}", required_only()},
      {"{\"kind\":\"status\"," + kRequired + R"(,"interjections_quiet_start_hour":0,"capture_paused_until_ms":null})",
       quiet},
      {R"({"kind":"status",)" + kRequired.substr(0, kRequired.find(R"("displays")")) +
           R"("displays":18446744073709551615,)" + kRequired.substr(kRequired.find(R"("pixel_bytes")")) + "}",
       unreadable_displays},
      {R"(["status",true,true,false,true,2,-1,4096,10,3,[],[["unchanged",4]],1.5,false,null,0,null,0,0,7,false])",
       required_only()},
  });
  // When several required members are missing, the fault names the first in declaration order:
  // with only the tail from active_hours_today on, it is `capturing`. null is refused for members
  // that have defaults but are not optional. Integer widths are enforced exactly: 300 exceeds u8
  // (255), and 65536 exceeds u16 (65535).
  expect_fails({
      {R"({"kind":"status","capturing":true})", "missing field `onboarded`"},
      {"{\"kind\":\"status\"," + kRequired.substr(kRequired.find(R"("active_hours_today")")) + "}",
       "missing field `capturing`"},
      {R"({"kind":"status",)" + kRequired.substr(0, kRequired.find(R"("skips")")) +
           kRequired.substr(kRequired.find(R"("active_hours_today")")) + "}",
       "missing field `skips`"},
      {R"({"kind":"status",)" + kRequired.substr(0, kRequired.find(R"("active_hours_today")")) +
           kRequired.substr(kRequired.find(R"("injections_today")")) + "}",
       "missing field `active_hours_today`"},
      {"{\"kind\":\"status\"," + kRequired + R"(,"inhibitors":null})", "invalid type: unit value, expected a sequence"},
      {"{\"kind\":\"status\"," + kRequired + R"(,"retention_days":null})", "invalid type: unit value, expected i64"},
      {"{\"kind\":\"status\"," + kRequired + R"(,"injection_worst_ms":-1})", "invalid value: integer `-1`, expected u64"},
      {"{\"kind\":\"status\"," + kRequired + R"(,"injection_worst_ms":1.5})",
       "invalid type: floating point `1.5`, expected u64"},
      {"{\"kind\":\"status\"," + kRequired + R"(,"injections_over_budget":-1})",
       "invalid value: integer `-1`, expected usize"},
      {"{\"kind\":\"status\"," + kRequired + R"(,"interjections_daily_limit":300})",
       "invalid value: integer `300`, expected u8"},
      {"{\"kind\":\"status\"," + kRequired + R"(,"interjections_retry_minutes":65536})",
       "invalid value: integer `65536`, expected u16"},
      {"{\"kind\":\"status\"," + kRequired + R"(,"interjections_quiet_end_hour":-1})",
       "invalid value: integer `-1`, expected u8"},
      {"{\"kind\":\"status\"," + kRequired + R"(,"tiers":[{"name":"answers","enabled":true}]})",
       "missing field `ready`"},
      {"{\"kind\":\"status\"," + replaced(kRequired, R"([["unchanged",4]])", R"([["unchanged",4,1]])") + "}",
       "invalid length 3, expected 2 elements in sequence"},
      // The array form needs the first 20 members; the length names where the first required one is missing.
      {R"(["status",true,true,false,true,2,-1,4096,10,3,[]])",
       "invalid length 10, expected struct variant Response::Status with 30 elements"},
      {R"(["status",true,true,false,true,2,-1,4096,10,3,[],[],1.5,false,null,0,null,0,0])",
       "invalid length 18, expected struct variant Response::Status with 30 elements"},
  });
}

// An empty command string is written rather than omitted, and the CLI name keeps its spaces.
TEST(ProtoRepliesStatus, CaptureAndConnections) {
  EXPECT_EQ(written(R::Capture{false, 0, "locked", true}),
            R"({"kind":"capture","capturing":false,"displays":0,"reason":"locked","permitted":true})");
  EXPECT_EQ(written(R::Connections{{CliStatus{"Gemini CLI", false, false, ""}}}),
            R"({"kind":"connections","clis":[{"name":"Gemini CLI","detected":false,"registered":false,"command":""}]})");
  expect_reads({
      {R"({"kind":"capture","capturing":true,"displays":2,"reason":"subscribed","permitted":false})",
       R::Capture{true, 2, "subscribed", false}},
      {R"(["capture",true,1,"resumed",true])", R::Capture{true, 1, "resumed", true}},
      {R"({"kind":"connections","clis":[["Codex",true,true,"x"]]})",
       R::Connections{{CliStatus{"Codex", true, true, "x"}}}},
  });
  // A displays of -1 is refused because the member is unsigned (usize). A connections array with
  // no clis list is a length fault of 0 against 1.
  expect_fails({
      {R"({"kind":"capture","capturing":true,"displays":2,"permitted":false})", "missing field `reason`"},
      {R"({"kind":"capture","capturing":true,"displays":-1,"reason":"r","permitted":false})",
       "invalid value: integer `-1`, expected usize"},
      {R"(["capture",true,1,"resumed"])", "invalid length 3, expected struct variant Response::Capture with 4 elements"},
      {R"({"kind":"connections"})", "missing field `clis`"},
      {R"(["connections"])", "invalid length 0, expected struct variant Response::Connections with 1 element"},
      {R"({"kind":"connections","clis":[{"name":"Codex","detected":true,"registered":true}]})",
       "missing field `command`"},
      {R"({"kind":"connections","clis":[7]})", "invalid type: integer `7`, expected struct CliStatus"},
  });
}

// A default Status is used here, so every optional member prints as None.
TEST(ProtoRepliesStatus, DebugText) {
  EXPECT_EQ(R(R::Capture{true, 1, "resumed", true}).debug(),
            R"(Capture { capturing: true, displays: 1, reason: "resumed", permitted: true })");
  R::Status s;
  s.tiers = {TierState{"answers", true, false}};
  // The debug text is streamed on failure, so a mismatch shows what was produced.
  const std::string debug = R(s).debug();
  EXPECT_NE(debug.find("capture_paused_until_ms: None"), std::string::npos) << debug;
  EXPECT_NE(debug.find(R"(tiers: [TierState { name: "answers", enabled: true, ready: false }] })"), std::string::npos)
      << debug;
}

}  // namespace
