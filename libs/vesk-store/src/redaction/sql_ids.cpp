/*
 * Builds SQL text from id lists: comma-joined ids, and a test for whether an aliased row's frame
 * or session message is among the listed ids.
 */
#include "vesk_store/redact/sql_ids.h"

#include <fmt/format.h>

namespace vesk_store::redact {

std::string ids(std::span<const std::int64_t> list) { return fmt::format("{}", fmt::join(list, ",")); }

namespace {

std::string member_test(std::string_view column, std::string_view id_text) {
  // An empty list yields the constant 0 (false) instead of an invalid "IN ()".
  if (id_text.empty()) return "0";
  // COALESCE turns a NULL column's result into 0. For example, "s" with "1,2" gives
  // COALESCE(s.frame_id IN (1,2), 0).
  return fmt::format("COALESCE({} IN ({}), 0)", column, id_text);
}

}  // namespace

std::string going(std::string_view alias, std::string_view frame_ids, std::string_view message_ids) {
  const auto frame_col = fmt::format("{}.frame_id", alias);
  const auto message_col = fmt::format("{}.session_message_id", alias);
  return fmt::format("({} OR {})", member_test(frame_col, frame_ids), member_test(message_col, message_ids));
}

}  // namespace vesk_store::redact
