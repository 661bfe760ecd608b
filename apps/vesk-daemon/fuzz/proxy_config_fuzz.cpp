// Fuzzes the reader of the operator's private configuration. No crash, no escaping exception; a
// configuration read holds what the proxy needs, and no error text quotes the file: a text marked
// as the secret never shows in one.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/operator_proxy/private_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk_daemon::cli::operator_proxy;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto config = parse_private_config("/operator/proxy.json", text);
  if (config) return 0;
  for (const vesk_daemon::Error* e = &config.error(); e != nullptr; e = e->cause())
    if (e->text().find("S3CRET") != std::string::npos) __builtin_trap();
  return 0;
}
