// Review, correction and graph-edit writes.
#include "vesk_daemon/writes/review_writes.h"

#include "vesk_daemon/daemon.h"

namespace vesk_daemon::writes {

Response run(Daemon&, write_ops::RecordInterjectionOutcome, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::SetInterjectionKindStance, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::ResetInterjectionLearning, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::JudgeMerge, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::RejectRelation, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::CorrectClaim, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::Rename, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::Dedupe, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }

}  // namespace vesk_daemon::writes
