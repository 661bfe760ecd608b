// The system's keychain, clock, sleep and status lines for the keychain waits.
#include <thread>

#include "vesk_daemon/keychain_access.h"
#include "vesk_daemon/status_line.h"

namespace vesk_daemon {

KeychainAccess KeychainAccess::system() {
  KeychainAccess access;
  access.now = [] { return std::chrono::steady_clock::now(); };
  // sleep_for sleeps the rest when a signal cuts it short.
  access.sleep = [](std::chrono::steady_clock::duration d) { std::this_thread::sleep_for(d); };
  access.say = [](std::string_view text) { status_line(text); };
  return access;
}

}  // namespace vesk_daemon
