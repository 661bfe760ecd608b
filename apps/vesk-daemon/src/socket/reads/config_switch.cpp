// Reading an on/off switch from the configuration table.
#include "socket/reads/config_switch.h"

namespace vesk_daemon::socket::reads {

bool switched_on(vesk_store::StoreReader& store, std::string_view key) {
  auto value = store.config_get(key);
  return !(value && *value && **value == "false");
}

}  // namespace vesk_daemon::socket::reads
