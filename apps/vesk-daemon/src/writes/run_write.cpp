// The frame around every write: one reading of the wall clock, then the operation's own routine.
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/writes/forget_writes.h"
#include "vesk_daemon/writes/package_writes.h"
#include "vesk_daemon/writes/privacy_writes.h"
#include "vesk_daemon/writes/review_writes.h"
#include "vesk_daemon/writes/settings_writes.h"

namespace vesk_daemon {

vesk_server::proto::Response Daemon::run_write(WriteOp op) {
  const std::int64_t now_ms = std::max<std::int64_t>(clock.wall_ms(), 0);
  return std::visit([&](auto&& one) { return writes::run(*this, std::move(one), now_ms); }, std::move(op));
}

vesk_server::proto::Response LoopSteps::run_write(Daemon& daemon, WriteOp op) { return daemon.run_write(std::move(op)); }

}  // namespace vesk_daemon
