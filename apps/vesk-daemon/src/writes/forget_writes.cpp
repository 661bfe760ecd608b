// Forgetting writes.
#include "vesk_daemon/writes/forget_writes.h"

#include "vesk_daemon/daemon.h"

namespace vesk_daemon::writes {

Response run(Daemon&, write_ops::ForgetRule, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::ForgetApp, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::DeleteExpiredPixels, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::ForgetEntity, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::ForgetSession, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }

}  // namespace vesk_daemon::writes
