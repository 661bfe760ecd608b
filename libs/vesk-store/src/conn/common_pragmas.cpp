// The settings every kind of connection shares.

#include "vesk_base/try.h"
#include "vesk_store/conn.h"

namespace vesk_store::conn {

Result<void> common_pragmas(Connection& conn) {
  for (const char* pragma : {
           "PRAGMA trusted_schema = ON",
           "PRAGMA foreign_keys = ON",
           "PRAGMA busy_timeout = 5000",
           "PRAGMA temp_store = MEMORY",
       }) {
    VESK_TRY(conn.exec(pragma));
  }
  return {};
}

}  // namespace vesk_store::conn
