#pragma once
// How a running accept loop is told to stop.

#include "vesk_base/unique_fd.h"
#include "vesk_server/server.h"

namespace vesk_server {

// An event descriptor that the accept loop polls beside the listener.
struct StopHandle::Signal {
  vesk_base::UniqueFd event;
};

}  // namespace vesk_server
