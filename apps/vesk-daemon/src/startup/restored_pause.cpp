// Reading the stored capture pause at start-up.
#include "startup/restored_pause.h"

#include <fmt/format.h>

#include "vesk_daemon/env.h"

namespace vesk_daemon {

std::optional<std::string> restored_pause_line(std::optional<std::string_view> stored, std::int64_t now_ms) {
  if (!stored) return std::nullopt;
  if (*stored == "indefinite") {
    return std::string("capture is paused (indefinitely) \u2014 restored from the last session");
  }
  const auto until = parse_signed_decimal(*stored);
  if (!until || *until <= now_ms) return std::nullopt;
  return fmt::format("capture is paused until {} \u2014 restored from the last session", *stored);
}

}  // namespace vesk_daemon
