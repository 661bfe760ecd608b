// Settings, switches and onboarding: what the user turns on and off.
#pragma once

#include <cstdint>

#include "vesk_daemon/write_ops.h"
#include "vesk_proto/response.h"

namespace vesk_daemon {
class Daemon;
}

namespace vesk_daemon::writes {

using vesk_server::proto::Response;

Response run(Daemon& daemon, write_ops::SetCapture op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::SetInjection op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::SetDeliveryPolicy op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::SetTier op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::SetProviderCredential op, std::int64_t now_ms);
Response run(Daemon& daemon, write_ops::CompleteOnboarding op, std::int64_t now_ms);

}  // namespace vesk_daemon::writes
