// Fuzzes the reply reader: no crash, no hang, no deep recursion; a reply that reads is written
// back to a line that reads as the same reply.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vesk_proto/response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vesk_server::proto::Response;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto response = Response::deserialize(text);
  if (!response) {
    const auto& e = response.error();
    if (e.column > size) __builtin_trap();
    if (e.text().empty()) __builtin_trap();
    return 0;
  }
  std::string line = response->serialize();
  if (line.find('\n') != std::string::npos) __builtin_trap();
  auto again = Response::deserialize(line);
  if (!again || !(*again == *response)) __builtin_trap();
  Response copy = response->clone();
  if (!(copy == *response)) __builtin_trap();
  (void)response->debug();
  return 0;
}
