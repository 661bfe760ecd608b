// Control-protocol codec throughput: typical request lines read and written, the connection
// replies, and the full `status` reply (30 members, nested records and lists), in messages per
// second.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "vesk_proto/request.h"
#include "vesk_proto/response.h"

namespace {

using namespace vesk_server::proto;

// Six request lines, from a single `limit` to a dozen flags; each read or write iteration goes
// through all of them, so one iteration counts as six messages.
const std::vector<std::string> kRequestLines = {
    R"({"op":"top","limit":20})",
    R"({"op":"search","query":"release checklist for 0.4","limit":20})",
    R"({"op":"why","node_id":123456})",
    R"({"op":"inject","scope":{"agent":"claude-code","session_id":"8f2c1e7a-3b7d-4c55-9a0e-5d1f6b2c9e10","cwd":"/home/user/src/vesk","objective":"fix the failing build"}})",
    R"({"op":"route_delivery","relevance_millis":640,"minimum_relevance_millis":500,"policy_available":true,"policy_allows":true,"fresh":true,"muted":false,"cooling_down":false,"within_budget":true,"agent_can_act":true,"requires_human":false,"interruption_safe":true})",
    R"({"op":"record_interjection_outcome","node_id":991,"item_kind":"decision","outcome":"opened","confidence":0.8125,"sources":4})",
};

void BM_ReadRequests(benchmark::State& state) {
  // Summed over every iteration, so the bytes figure is the total input parsed during the run.
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& line : kRequestLines) {
      auto r = Request::deserialize(line);
      // Keeps the parse result observable so the compiler cannot drop the deserialize call.
      benchmark::DoNotOptimize(r);
      bytes += line.size();
    }
  }
  // Items are iterations times six, so the reported rate is requests per second, not batches.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRequestLines.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ReadRequests);

void BM_WriteRequests(benchmark::State& state) {
  std::vector<Request> requests;
  // Parsing happens once, before the timed loop, so only serialize is measured below.
  for (const std::string& line : kRequestLines) requests.push_back(*Request::deserialize(line));
  std::string out;
  for (auto _ : state) {
    for (const Request& r : requests) {
      // Clearing keeps the string's capacity, so after the first message the encoder writes into
      // an already sized buffer and the timing is mostly encoding, not allocation.
      out.clear();
      r.serialize(out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * requests.size()));
}
BENCHMARK(BM_WriteRequests);

void BM_ReadHelloReply(benchmark::State& state) {
  // The reply is produced by the library's own writer, so the read benchmark parses exactly what
  // the write benchmark emits.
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

// A full `status` reply: 30 members, the five optional ones present, nested lists and records.
Response status_reply() {
  // Every field is set, including the five optional ones, so the encoded reply has all of its
  // members and is the longest this shape produces.
  Response::Status s;
  s.capturing = true;
  s.onboarded = true;
  s.screen_recording = true;
  s.displays = 2;
  s.pixel_bytes = 1843200000;
  s.db_bytes = 73400320;
  s.frames = 48210;
  s.nodes = 3912;
  s.inhibitors = {"idle"};
  // Each entry pairs a reason with a count, giving the writer a nested list of records to encode.
  s.skips = {{"unchanged", 812}, {"blocklist_app", 40}, {"secure_field", 3}};
  s.active_hours_today = 5.4375;
  s.capture_paused = true;
  s.capture_paused_until_ms = 1767222000000;
  s.retention_days = 30;
  s.next_pixel_expiry_ms = 1767225600000;
  s.injections_today = 57;
  s.injection_enabled = true;
  s.injections_over_budget = 1;
  s.injection_worst_ms = 73;
  s.interjections_quiet_start_hour = 22;
  s.interjections_quiet_end_hour = 7;
  s.injection_paused_until_ms = 1767222000000;
  // Four records of a name and two flags: the nested records the description above refers to.
  s.tiers = {{"answers", true, true}, {"embeddings", true, false}, {"relations", true, true}, {"profile", false, false}};
  return Response{std::move(s)};
}

void BM_WriteStatusReply(benchmark::State& state) {
  const Response status = status_reply();
  std::string out;
  for (auto _ : state) {
    out.clear();
    status.serialize(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  // After the loop `out` still holds the last encoded reply, so its size is the length of one
  // status reply.
  state.counters["bytes_per_reply"] = static_cast<double>(out.size());
}
BENCHMARK(BM_WriteStatusReply);

void BM_ReadStatusReply(benchmark::State& state) {
  // Encoded once outside the loop; the same line is parsed on every iteration.
  const std::string line = status_reply().serialize();
  for (auto _ : state) {
    auto r = Response::deserialize(line);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_reply"] = static_cast<double>(line.size());
}
BENCHMARK(BM_ReadStatusReply);

}  // namespace
