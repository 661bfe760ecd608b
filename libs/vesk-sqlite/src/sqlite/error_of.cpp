// The binding's Error from a result code and the connection's own message.
#include "sqlite/error_of.h"

#include <sqlite3.h>

namespace vesk_sqlite::detail {

Error error_of(sqlite3* db, int rc) {
  int extended = rc;
  const char* text = nullptr;
  // The connection's message belongs to this code only if the connection still reports it;
  // otherwise SQLite's generic text for the code is the honest one.
  if (db != nullptr && (sqlite3_extended_errcode(db) & 0xff) == (rc & 0xff)) {
    text = sqlite3_errmsg(db);
    if (rc == (rc & 0xff)) extended = sqlite3_extended_errcode(db);
  }
  if (text == nullptr) text = sqlite3_errstr(rc);
  return Error{rc & 0xff, extended, text ? text : "unknown error"};
}

}  // namespace vesk_sqlite::detail
