// Co-occurrence clustering: the node sightings on the sessions' frames, pairs of nodes counted by
// the sessions they share, and the joined nodes grouped.

#include "vesk_graph/cluster/co_occurrence.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>

#include "disjoint_sets.h"
#include "vesk_base/try.h"

namespace vesk_graph::cluster {

using vesk_types::FrameId;
using vesk_types::NodeId;

namespace {

// Frames asked of the store per read: the id list stays a modest bound value.
constexpr std::size_t kFramesPerRead = 10'000;

// Rows of a sparse table: the values of row r are values[starts[r] .. starts[r + 1]).
template <class T>
struct Rows {
  std::vector<std::size_t> starts;
  std::vector<T> values;
  std::span<const T> row(std::size_t r) const { return {values.data() + starts[r], starts[r + 1] - starts[r]}; }
};

// (row, value) pairs, sorted and distinct, as rows 0..count-1.
template <class T>
Rows<T> rows_of(std::vector<std::pair<std::uint32_t, T>> pairs, std::size_t count) {
  std::ranges::sort(pairs);
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  Rows<T> out;
  out.starts.assign(count + 1, 0);
  out.values.reserve(pairs.size());
  for (const auto& [r, v] : pairs) {
    ++out.starts[r + 1];
    out.values.push_back(v);
  }
  for (std::size_t r = 0; r < count; ++r) out.starts[r + 1] += out.starts[r];
  return out;
}

// What the sightings say: the nodes seen (ascending), and per node its sessions and its frames.
struct Seen {
  std::vector<NodeId> nodes;
  Rows<std::uint32_t> sessions;
  Rows<FrameId> frames;
};

vesk_store::Result<Seen> read_sightings(vesk_store::StoreReader& store, std::span<const session::Session> sessions) {
  // Which session positions each frame belongs to; a frame may be listed by more than one.
  std::vector<std::pair<FrameId, std::uint32_t>> frame_sessions;
  for (std::uint32_t s = 0; s < sessions.size(); ++s) {
    for (const FrameId f : sessions[s].frame_ids) frame_sessions.emplace_back(f, s);
  }
  std::ranges::sort(frame_sessions);
  frame_sessions.erase(std::unique(frame_sessions.begin(), frame_sessions.end()), frame_sessions.end());
  std::vector<FrameId> frames;
  for (const auto& [f, s] : frame_sessions) {
    if (frames.empty() || frames.back() != f) frames.push_back(f);
  }

  std::vector<std::pair<NodeId, FrameId>> pairs;
  for (std::size_t at = 0; at < frames.size(); at += kFramesPerRead) {
    const auto chunk = std::span(frames).subspan(at, std::min(kFramesPerRead, frames.size() - at));
    auto read = VESK_TRY(store.node_frame_pairs(chunk));
    pairs.insert(pairs.end(), read.begin(), read.end());
  }

  Seen seen;
  for (const auto& [n, f] : pairs) seen.nodes.push_back(n);
  std::ranges::sort(seen.nodes);
  seen.nodes.erase(std::unique(seen.nodes.begin(), seen.nodes.end()), seen.nodes.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> node_sessions;
  std::vector<std::pair<std::uint32_t, FrameId>> node_frames;
  node_frames.reserve(pairs.size());
  for (const auto& [n, f] : pairs) {
    const auto node = static_cast<std::uint32_t>(std::ranges::lower_bound(seen.nodes, n) - seen.nodes.begin());
    node_frames.emplace_back(node, f);
    const auto [first, last] = std::ranges::equal_range(frame_sessions, f, {}, &std::pair<FrameId, std::uint32_t>::first);
    for (auto it = first; it != last; ++it) node_sessions.emplace_back(node, it->second);
  }
  seen.sessions = rows_of(std::move(node_sessions), seen.nodes.size());
  seen.frames = rows_of(std::move(node_frames), seen.nodes.size());
  return seen;
}

// Joins every two nodes that share at least `min_sessions` sessions. Only nodes sighted together
// are ever compared: for each node, the later nodes of its sessions are counted once per shared
// session, and a pair is joined when its count reaches the minimum.
void join_co_sighted(const Seen& seen, std::size_t session_total, std::uint64_t min_sessions,
                     detail::DisjointSets& sets) {
  const auto n = static_cast<std::uint32_t>(seen.nodes.size());
  if (min_sessions == 0) {
    for (std::uint32_t b = 1; b < n; ++b) sets.join(0, b);
    return;
  }
  // A node in fewer sessions than the minimum shares too few with anyone: leave it out.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> session_nodes;
  for (std::uint32_t node = 0; node < n; ++node) {
    const auto sessions = seen.sessions.row(node);
    if (sessions.size() < min_sessions) continue;
    for (const std::uint32_t s : sessions) session_nodes.emplace_back(s, node);
  }
  const auto members = rows_of(std::move(session_nodes), session_total);

  std::vector<std::uint64_t> shared(n, 0);
  std::vector<std::uint32_t> touched;
  for (std::uint32_t a = 0; a < n; ++a) {
    const auto sessions = seen.sessions.row(a);
    if (sessions.size() < min_sessions) continue;
    for (const std::uint32_t s : sessions) {
      const auto others = members.row(s);
      // Members are ascending: only the nodes after a.
      for (auto it = std::ranges::upper_bound(others, a); it != others.end(); ++it) {
        if (shared[*it]++ == 0) touched.push_back(*it);
        if (shared[*it] == min_sessions) sets.join(a, *it);
      }
    }
    for (const std::uint32_t b : touched) shared[b] = 0;
    touched.clear();
  }
}

// session_count descending, then node_ids ascending element by element (a prefix first).
bool ranks_before(const Cluster& x, const Cluster& y) {
  if (x.session_count != y.session_count) return x.session_count > y.session_count;
  return std::ranges::lexicographical_compare(x.node_ids, y.node_ids);
}

}  // namespace

vesk_store::Result<std::vector<Cluster>> co_occurrence(vesk_store::StoreReader& store,
                                                       std::span<const session::Session> sessions,
                                                       std::uint64_t min_sessions) {
  const Seen seen = VESK_TRY(read_sightings(store, sessions));
  detail::DisjointSets sets(static_cast<std::uint32_t>(seen.nodes.size()));
  join_co_sighted(seen, sessions.size(), min_sessions, sets);

  std::vector<Cluster> clusters;
  for (const auto& group : sets.groups()) {
    if (group.size() < 2) continue;
    Cluster c;
    std::vector<std::uint32_t> member_sessions;
    for (const std::uint32_t node : group) {
      c.node_ids.push_back(seen.nodes[node]);
      const auto frames = seen.frames.row(node);
      c.frame_ids.insert(c.frame_ids.end(), frames.begin(), frames.end());
      const auto in = seen.sessions.row(node);
      member_sessions.insert(member_sessions.end(), in.begin(), in.end());
    }
    assert(std::ranges::is_sorted(c.node_ids));
    std::ranges::sort(c.frame_ids);
    c.frame_ids.erase(std::unique(c.frame_ids.begin(), c.frame_ids.end()), c.frame_ids.end());
    std::ranges::sort(member_sessions);
    c.session_count = static_cast<std::uint64_t>(
        std::distance(member_sessions.begin(), std::unique(member_sessions.begin(), member_sessions.end())));
    clusters.push_back(std::move(c));
  }
  std::ranges::stable_sort(clusters, ranks_before);
  return clusters;
}

}  // namespace vesk_graph::cluster
