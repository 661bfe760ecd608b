// Forgetting: by rule, application, entity or agent session, and expired pixels.
#pragma once

#include <cstdint>

#include "vesk_daemon/write_ops.h"
#include "vesk_proto/response.h"

namespace vesk_daemon {
class Daemon;
}

namespace vesk_daemon::writes {

using vesk_server::proto::Response;

Response run(Daemon& daemon, write_ops::ForgetRule op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::ForgetApp op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::DeleteExpiredPixels op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::ForgetEntity op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::ForgetSession op, std::int64_t now_ms);

}  // namespace vesk_daemon::writes
