// Environment lookups with the earlier product's names as a fallback.
#include "vesk_app/environment.h"

#include <cstdlib>

namespace vesk_app {

std::optional<std::string> vesk_environment(std::string_view name) {
  if (const char* v = std::getenv(std::string(name).c_str())) return std::string(v);
  std::string earlier(name);
  for (std::size_t at = earlier.find("VESK_"); at != std::string::npos; at = earlier.find("VESK_", at + 4))
    earlier.replace(at, 5, "QIV_");
  if (const char* v = std::getenv(earlier.c_str())) return std::string(v);
  return std::nullopt;
}

bool switch_on(std::string_view name) { return vesk_environment(name) == "1"; }

}  // namespace vesk_app
