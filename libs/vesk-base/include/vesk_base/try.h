#pragma once
// One way to pass an error up: VESK_TRY(expr) evaluates a std::expected; on an error it returns
// that error from the enclosing function (converted to the function's error type), otherwise it
// yields the value (nothing for expected<void>).
//
//   auto conn = VESK_TRY(open(path));
//   VESK_TRY(conn.exec("BEGIN"));
//
// Built on a statement expression (GCC and Clang), the only way to return from inside an
// expression in C++.

#include <expected>
#include <utility>

#define VESK_TRY(...)                                                                  \
  ({                                                                                   \
    auto&& vesk_try_result_ = (__VA_ARGS__);                                           \
    if (!vesk_try_result_) return std::unexpected(std::move(vesk_try_result_).error()); \
    std::move(vesk_try_result_).value();                                               \
  })
