// A context package delivered to an agent, with everything needed to file it.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk_engine_store/package.h"

namespace vesk_daemon {

struct PackageWrite {
  // The package as the delivery database records it: id, work-scope key, items by kind,
  // omissions, item features, creation time and token cost. The compiler and policy versions are
  // those in force when it is filed.
  vesk_engine_store::PackageManifest manifest;
  // The semantic transitions the package delivered.
  std::vector<std::int64_t> transition_ids;
};

}  // namespace vesk_daemon
