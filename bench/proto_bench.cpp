// Control-protocol codec throughput: typical request lines read and written, the connection
// replies, and a reply shaped like the full `status` reply (30 members, nested records and lists),
// in messages per second.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "vesk_server/proto/codec.h"
#include "vesk_server/proto/json_value.h"
#include "vesk_server/proto/request.h"
#include "vesk_server/proto/response.h"

namespace {

using namespace vesk_server::proto;

const std::vector<std::string> kRequestLines = {
    R"({"op":"top","limit":20})",
    R"({"op":"search","query":"release checklist for 0.4","limit":20})",
    R"({"op":"why","node_id":123456})",
    R"({"op":"inject","scope":{"agent":"claude-code","session_id":"8f2c1e7a-3b7d-4c55-9a0e-5d1f6b2c9e10","cwd":"/home/user/src/vesk","objective":"fix the failing build"}})",
    R"({"op":"route_delivery","relevance_millis":640,"minimum_relevance_millis":500,"policy_available":true,"policy_allows":true,"fresh":true,"muted":false,"cooling_down":false,"within_budget":true,"agent_can_act":true,"requires_human":false,"interruption_safe":true})",
    R"({"op":"record_interjection_outcome","node_id":991,"item_kind":"decision","outcome":"opened","confidence":0.8125,"sources":4})",
};

void BM_ReadRequests(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& line : kRequestLines) {
      auto r = Request::deserialize(line);
      benchmark::DoNotOptimize(r);
      bytes += line.size();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRequestLines.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ReadRequests);

void BM_WriteRequests(benchmark::State& state) {
  std::vector<Request> requests;
  for (const std::string& line : kRequestLines) requests.push_back(*Request::deserialize(line));
  std::string out;
  for (auto _ : state) {
    for (const Request& r : requests) {
      out.clear();
      r.serialize(out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * requests.size()));
}
BENCHMARK(BM_WriteRequests);

void BM_ReadHelloReply(benchmark::State& state) {
  const std::string line = Response::hello(true).serialize();
  for (auto _ : state) {
    auto r = Response::deserialize(line);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadHelloReply);

void BM_WriteHelloReply(benchmark::State& state) {
  const Response hello = Response::hello(true);
  std::string out;
  for (auto _ : state) {
    out.clear();
    hello.serialize(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteHelloReply);

// A record with the members and types of the `status` reply, read and written by the same codec.
struct TierStateLike {
  static constexpr std::string_view record_name = "TierState";
  std::string name;
  bool enabled = false;
  bool ready = false;
  static constexpr auto members() {
    return std::tuple{required("name", &TierStateLike::name), required("enabled", &TierStateLike::enabled),
                      required("ready", &TierStateLike::ready)};
  }
  bool operator==(const TierStateLike&) const = default;
};

struct StatusLike {
  static constexpr std::string_view record_name = "Status";
  bool capturing = true, onboarded = true, screen_recording = true, accessibility = false;
  std::uint64_t displays = 2;
  std::int64_t pixel_bytes = 1843200000, db_bytes = 73400320, frames = 48210, nodes = 3912;
  std::vector<std::string> inhibitors{"presentation mode"};
  std::vector<std::pair<std::string, std::int64_t>> skips{{"unchanged", 812}, {"blocklist", 40}, {"secure_field", 3}};
  double active_hours_today = 5.4375;
  bool capture_paused = false;
  std::optional<std::int64_t> capture_paused_until_ms;
  std::int64_t retention_days = 30;
  std::optional<std::int64_t> next_pixel_expiry_ms = 1767225600000;
  std::int64_t expired_pixel_frames = 0, expired_pixel_bytes = 0;
  std::uint64_t injections_today = 57;
  bool injection_enabled = true;
  std::uint64_t injections_over_budget = 1, injection_worst_ms = 73;
  bool interjections_enabled = true;
  std::uint8_t interjections_daily_limit = 2;
  std::uint16_t interjections_retry_minutes = 60;
  bool interjections_reopened = true;
  std::optional<std::uint8_t> interjections_quiet_start_hour = 22, interjections_quiet_end_hour = 7;
  std::optional<std::int64_t> injection_paused_until_ms;
  std::vector<TierStateLike> tiers{{"answers", true, true}, {"embeddings", true, false}, {"relations", true, true},
                                   {"profile", false, false}};
  using S = StatusLike;
  static constexpr auto members() {
    return std::tuple{
        required("capturing", &S::capturing), required("onboarded", &S::onboarded),
        required("screen_recording", &S::screen_recording), required("accessibility", &S::accessibility),
        required("displays", &S::displays), required("pixel_bytes", &S::pixel_bytes),
        required("db_bytes", &S::db_bytes), required("frames", &S::frames), required("nodes", &S::nodes),
        defaulted("inhibitors", &S::inhibitors), required("skips", &S::skips),
        required("active_hours_today", &S::active_hours_today), defaulted("capture_paused", &S::capture_paused),
        optional("capture_paused_until_ms", &S::capture_paused_until_ms).omitted_when_absent(),
        defaulted("retention_days", &S::retention_days),
        optional("next_pixel_expiry_ms", &S::next_pixel_expiry_ms).omitted_when_absent(),
        defaulted("expired_pixel_frames", &S::expired_pixel_frames),
        defaulted("expired_pixel_bytes", &S::expired_pixel_bytes), required("injections_today", &S::injections_today),
        required("injection_enabled", &S::injection_enabled),
        defaulted("injections_over_budget", &S::injections_over_budget),
        defaulted("injection_worst_ms", &S::injection_worst_ms).named_type("u64"),
        defaulted("interjections_enabled", &S::interjections_enabled),
        defaulted("interjections_daily_limit", &S::interjections_daily_limit),
        defaulted("interjections_retry_minutes", &S::interjections_retry_minutes),
        defaulted("interjections_reopened", &S::interjections_reopened),
        optional("interjections_quiet_start_hour", &S::interjections_quiet_start_hour).omitted_when_absent(),
        optional("interjections_quiet_end_hour", &S::interjections_quiet_end_hour).omitted_when_absent(),
        optional("injection_paused_until_ms", &S::injection_paused_until_ms).omitted_when_absent(),
        defaulted("tiers", &S::tiers),
    };
  }
  bool operator==(const StatusLike&) const = default;
};

void BM_WriteStatusShapedReply(benchmark::State& state) {
  const StatusLike status;
  std::string out;
  for (auto _ : state) {
    out.clear();
    codec::Codec<StatusLike>::write(out, status);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_reply"] = static_cast<double>(out.size());
}
BENCHMARK(BM_WriteStatusShapedReply);

void BM_ReadStatusShapedReply(benchmark::State& state) {
  std::string line;
  codec::Codec<StatusLike>::write(line, StatusLike{});
  const codec::Ctx ctx{codec::Dialect::reply};
  for (auto _ : state) {
    auto value = json::parse(line, kMaxResponseBytes);
    StatusLike status;
    std::string err;
    bool ok = codec::Codec<StatusLike>::read(*value, status, ctx, err, {});
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(status);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_reply"] = static_cast<double>(line.size());
}
BENCHMARK(BM_ReadStatusShapedReply);

}  // namespace
