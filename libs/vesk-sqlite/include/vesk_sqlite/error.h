#pragma once
// The SQLite binding's error value: the result code and SQLite's own message.

#include <string>

namespace vesk_sqlite {

struct Error {
  int code = 0;           // primary result code (SQLITE_CONSTRAINT, ...)
  int extended_code = 0;  // extended result code (SQLITE_CONSTRAINT_CHECK, ...)
  std::string message;    // what SQLite said; the displayed text

  const std::string& text() const { return message; }
};

}  // namespace vesk_sqlite
