// Review and corrections: interjection outcomes, merges, relations, claims, renames and de-duplication.
#pragma once

#include <cstdint>

#include "vesk_daemon/write_ops.h"
#include "vesk_proto/response.h"

namespace vesk_daemon {
class Daemon;
}

namespace vesk_daemon::writes {

using vesk_server::proto::Response;

Response run(Daemon& daemon, write_ops::RecordInterjectionOutcome op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::SetInterjectionKindStance op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::ResetInterjectionLearning op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::JudgeMerge op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::RejectRelation op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::CorrectClaim op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::Rename op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::Dedupe op, std::int64_t now_ms);

}  // namespace vesk_daemon::writes
