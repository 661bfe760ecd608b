#include <fmt/format.h>

#include "vesk_engine_store/package.h"

namespace vesk_engine_store {

namespace {

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

}  // namespace

std::string debug(const ItemFeature& f) {
  return fmt::format(
      "ItemFeature {{ item_kind: {}, open_id: {}, score_millis: {}, rank: {}, tier: {}, section: {}, truncated: {} }}",
      quoted(f.item_kind), f.open_id, f.score_millis, f.rank, f.tier, f.section, f.truncated);
}

}  // namespace vesk_engine_store
