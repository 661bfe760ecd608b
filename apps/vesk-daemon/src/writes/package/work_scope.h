// Establishing a work scope and, for an agent's place, building its scoped context ahead of the
// agent's next request.
#pragma once

#include <cstdint>

#include "vesk_daemon/write_ops.h"
#include "vesk_proto/response.h"

namespace vesk_daemon {
class Daemon;
}

namespace vesk_daemon::writes::package {

vesk_server::proto::Response establish_work_scope(Daemon& daemon, const write_ops::EstablishWorkScope& op,
                                                  std::int64_t now_ms);

}  // namespace vesk_daemon::writes::package
