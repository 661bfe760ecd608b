// Context packages, their deliveries and the work scopes they were built for.
#pragma once

#include <cstdint>

#include "vesk_daemon/write_ops.h"
#include "vesk_proto/response.h"

namespace vesk_daemon {
class Daemon;
}

namespace vesk_daemon::writes {

using vesk_server::proto::Response;

Response run(Daemon& daemon, write_ops::PersistPackage op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::ConfirmAgentDelivery op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::EstablishWorkScope op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::RecordDeliveryOutcome op, std::int64_t now_ms);

}  // namespace vesk_daemon::writes
