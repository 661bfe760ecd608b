// The keys of packages, scopes and places: BLAKE3 over fixed byte layouts.
#include "vesk_daemon/package_ids.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <tuple>
#include <vector>

#include "vesk_base/unicode.h"
#include "vesk_types/blake3.h"

namespace vesk_daemon {
namespace {

using vesk_types::Blake3;

constexpr std::uint8_t kZero = 0;
constexpr std::string_view kPlaceDomain = "vesk-scoped-place-v1";
constexpr std::string_view kGlobalScopeDomain = "vesk-global-agent-scope-v1";
constexpr std::string_view kPackageDomain = "vesk-context-package-v2";
constexpr std::string_view kPackagePrefix = "ctx_";

Blake3& text(Blake3& h, const std::optional<std::string>& value) {
  if (value) h.bytes(*value);
  return h;
}

Blake3& id(Blake3& h, std::optional<std::int64_t> value) {
  return h.le64(static_cast<std::uint64_t>(value.value_or(0)));
}

std::string hex_of(const Blake3& h) {
  const vesk_types::Blake3Digest digest = h.digest();
  return vesk_types::lower_hex(digest);
}

// The ids ascending without repeats, each as 8 bytes, then one zero byte (also for no ids).
void id_list(Blake3& h, std::span<const std::int64_t> ids) {
  std::vector<std::int64_t> sorted(ids.begin(), ids.end());
  std::ranges::sort(sorted);
  const auto repeats = std::ranges::unique(sorted);
  sorted.erase(repeats.begin(), repeats.end());
  for (const std::int64_t value : sorted) id(h, value);
  h.byte(kZero);
}

}  // namespace

std::string scope_key_hash(const vesk_server::proto::WorkScopeHint& hint) {
  Blake3 h;
  text(h, hint.agent).byte(kZero);
  text(h, hint.session_id).byte(kZero);
  text(h, hint.cwd).byte(kZero);
  text(h, hint.objective).byte(kZero);
  id(h, hint.task_id);
  id(h, hint.incident_id);
  return hex_of(h);
}

std::optional<std::string> scoped_place_key(const vesk_server::proto::WorkScopeHint& hint) {
  if (!hint.cwd) return std::nullopt;
  const std::string_view cwd = vesk_base::unicode::trim(*hint.cwd);
  if (cwd.empty()) return std::nullopt;
  Blake3 h;
  h.bytes(kPlaceDomain).byte(kZero).bytes(cwd).byte(kZero);
  id(h, hint.task_id);
  id(h, hint.incident_id);
  return hex_of(h);
}

std::string global_agent_scope_hash() {
  Blake3 h;
  h.bytes(kGlobalScopeDomain);
  return hex_of(h);
}

std::string context_package_id_from_ids(std::string_view scope_key, const PackageItemIds& ids,
                                        std::span<const vesk_engine_store::Omission> omissions) {
  Blake3 h;
  h.bytes(kPackageDomain).byte(kZero);
  h.bytes(scope_key);
  for (const auto list : {ids.node_ids, ids.state_ids, ids.frame_ids, ids.message_ids, ids.sighting_ids,
                          ids.contradiction_ids}) {
    id_list(h, list);
  }

  std::vector<const vesk_engine_store::Omission*> counted;
  for (const auto& omission : omissions) {
    if (omission.count != 0) counted.push_back(&omission);
  }
  std::ranges::sort(counted, [](const auto* a, const auto* b) {
    return std::tie(a->reason, a->count) < std::tie(b->reason, b->count);
  });
  for (const auto* omission : counted) {
    h.bytes(omission->reason).le64(omission->count).byte(kZero);
  }

  std::string package_id(kPackagePrefix);
  package_id += hex_of(h);
  assert(package_id.size() == kPackagePrefix.size() + 64);
  return package_id;
}

}  // namespace vesk_daemon
