// Privacy exclusion writes.
#include "vesk_daemon/writes/privacy_writes.h"

#include "vesk_daemon/daemon.h"

namespace vesk_daemon::writes {

Response run(Daemon&, write_ops::BlockApp, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::UnblockApp, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::BlockWebsite, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::UnblockWebsite, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::BlockWindowTitle, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::UnblockWindowTitle, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }

}  // namespace vesk_daemon::writes
