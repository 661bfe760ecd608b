// Settings, switches and onboarding writes.
#include "vesk_daemon/writes/settings_writes.h"

#include "vesk_daemon/daemon.h"

namespace vesk_daemon::writes {

Response run(Daemon&, write_ops::SetCapture, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::SetInjection, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::SetDeliveryPolicy, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::SetTier, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::SetProviderCredential, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }
Response run(Daemon&, write_ops::CompleteOnboarding, std::int64_t) { return Response::error(std::string(kWriteNotServedYet)); }

}  // namespace vesk_daemon::writes
