// The user's privacy exclusions: adding and removing block rules, then taking them into force.
#pragma once

#include <cstdint>

#include "vesk_daemon/write_ops.h"
#include "vesk_proto/response.h"

namespace vesk_daemon {
class Daemon;
}

namespace vesk_daemon::writes {

using vesk_server::proto::Response;

Response run(Daemon& daemon, write_ops::BlockApp op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::UnblockApp op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::BlockWebsite op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::UnblockWebsite op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::BlockWindowTitle op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::UnblockWindowTitle op, std::int64_t now_ms);

}  // namespace vesk_daemon::writes
