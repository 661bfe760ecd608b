/*
 * Scripts a reply on one ScriptedDaemon for status, connections, profile, recent_deliveries and
 * inspect_context_package, so a test sets up a data window's answers with a single call. The
 * caller picks the status node count and the package's transition ids; the rest is fixed.
 */
#pragma once
// The daemon's replies a data window asks for, every section filled: storage with expired pixels,
// the coding agents, a profile, five recent handoffs and the first one's package.

#include <string>
#include <vector>

#include "scripted_daemon.h"

namespace vesk_app_test {

// The parameter types follow the proto fields they fill. The five deliveries alternate agent and
// human, each 3'600'000 ms older than the one before. The package's id pkg-0 matches the first
// delivery.
inline void answer_data_window(ScriptedDaemon& daemon, decltype(proto::Response::Status::nodes) nodes,
                               decltype(proto::Response::ContextPackage::transition_ids) transition_ids = {}) {
  proto::Response::Status s;
  s.pixel_bytes = 851864780;
  s.db_bytes = 52428800;
  s.frames = 1200;
  s.nodes = nodes;
  s.retention_days = 30;
  s.expired_pixel_frames = 3;
  s.expired_pixel_bytes = 3'145'728;
  daemon.answer("status", s);
  proto::Response::Connections c;
  c.clis = {{"Claude Code", true, true, "x"}, {"Codex", true, false, "'/usr/lib/vesk/vesk-daemon' install --apply --agent codex"},
            {"Cursor", true, false, ""}, {"Gemini CLI", false, false, ""}};
  daemon.answer("connections", c);
  proto::Response::Profile p;
  p.body = "Mostly works on the billing service and its deployment scripts; reviews payment-provider changes.";
  p.cited = 4;
  p.uncited_dropped = 1;
  daemon.answer("profile", p);
  proto::Response::RecentDeliveries d;
  for (int i = 0; i < 5; ++i)
    d.deliveries.emplace_back("pkg-" + std::to_string(i), i % 2 == 0 ? "agent" : "human", 1'765'000'000'000 - i * 3'600'000, 3,
                              1200 + i, 1 + i, i % 2);
  daemon.answer("recent_deliveries", d);
  proto::Response::ContextPackage pkg;
  pkg.package_id = "pkg-0";
  pkg.policy_version = "delivery-policy-3";
  pkg.node_ids = {1, 2, 3};
  pkg.frame_ids = {4};
  pkg.transition_ids = std::move(transition_ids);
  pkg.token_cost = 1200;
  pkg.created_at_ms = 1'765'000'000'000;
  pkg.omissions = {{"budget", 2}, {"stale", 1}};
  daemon.answer("inspect_context_package", pkg);
}

}  // namespace vesk_app_test
