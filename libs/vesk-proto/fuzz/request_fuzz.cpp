// Fuzzes the request reader: no crash, no hang, no deep recursion; a request that reads is
// written back to a line that reads as the same request.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vesk_proto/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vesk_server::proto::Request;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto request = Request::deserialize(text);
  if (!request) {
    const auto& e = request.error();
    // A position never points past the text; member faults carry none.
    if (e.line == 0 && e.column != 0) __builtin_trap();
    if (e.column > size) __builtin_trap();
    (void)vesk_server::proto::malformed_request_message(e);
    return 0;
  }
  std::string line = request->serialize();
  if (line.find('\n') != std::string::npos) __builtin_trap();
  auto again = Request::deserialize(line);
  if (!again || !(*again == *request)) __builtin_trap();
  (void)request->debug();
  (void)request->is_write();
  return 0;
}
