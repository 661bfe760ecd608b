// The policy's version text: a fingerprint of the learned switches.
#include <fmt/format.h>

#include "vesk_base/try.h"
#include "vesk_engine_store/engine_store.h"

namespace vesk_engine_store {

namespace {

constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;

void fnv1a(std::uint64_t& hash, std::uint8_t byte) {
  hash ^= byte;
  hash *= FNV_PRIME;
}

}  // namespace

Result<std::string> EngineStore::policy_version_suffix() {
  const auto params = VESK_TRY(policy_params());
  if (params.empty()) return std::string("base");
  // Only the keys and their values count: when or by whom a switch was set does not change the policy.
  std::uint64_t hash = FNV_OFFSET;
  for (const PolicyParam& p : params) {
    for (char c : p.key) fnv1a(hash, static_cast<std::uint8_t>(c));
    fnv1a(hash, p.value ? 1 : 0);
  }
  return fmt::format("{:012x}", hash & 0xffffffffffffULL);
}

}  // namespace vesk_engine_store
