#pragma once

#include "server/unique_fd.h"
#include "vesk_server/server.h"

namespace vesk_server {

// An event descriptor that the accept loop polls beside the listener.
struct StopHandle::Signal {
  detail::UniqueFd event;
};

}  // namespace vesk_server
