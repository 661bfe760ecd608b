// Fuzzes the bridge's reading of standard input: the input is the whole stream, handed to the loop
// through a memory file, with the replies written to another. No crash, no escaping exception, no
// hang; the loop ends with 0 or 1, and every reply is one line holding a JSON-RPC 2.0 object.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vesk_base/unique_fd.h"
#include "vesk_mcp/backend.h"
#include "vesk_mcp/serve.h"

namespace {

namespace proto = vesk_server::proto;

// Answers every tool call with the same reply; the daemon's replies are fuzzed elsewhere.
class FixedBackend final : public vesk_mcp::Backend {
 public:
  vesk_server::TransportResult<proto::Response> ask(proto::Request) override { return proto::Response::ok("done"); }
};

vesk_base::UniqueFd memory_file(std::string_view contents) {
  vesk_base::UniqueFd fd(::memfd_create("bridge_line_fuzz", MFD_CLOEXEC));
  if (!fd) __builtin_trap();
  while (!contents.empty()) {
    const ssize_t n = ::write(fd.get(), contents.data(), contents.size());
    if (n <= 0) __builtin_trap();
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) __builtin_trap();
  return fd;
}

std::string contents_of(int fd) {
  if (::lseek(fd, 0, SEEK_SET) != 0) __builtin_trap();
  std::string out;
  char chunk[65536];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto in = memory_file(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto out = memory_file("");
  const auto err = memory_file("");
  FixedBackend backend;
  const int status = vesk_mcp::serve(in.get(), out.get(), err.get(), backend);
  if (status != 0 && status != 1) __builtin_trap();

  const std::string written = contents_of(out.get());
  std::string_view replies = written;
  while (!replies.empty()) {
    const auto newline = replies.find('\n');
    if (newline == std::string_view::npos) __builtin_trap();
    const auto reply = nlohmann::json::parse(replies.substr(0, newline), nullptr, false);
    if (!reply.is_object() || !reply.contains("id")) __builtin_trap();
    if (const auto version = reply.find("jsonrpc"); version == reply.end() || *version != "2.0") __builtin_trap();
    if (reply.contains("result") == reply.contains("error")) __builtin_trap();
    replies.remove_prefix(newline + 1);
  }
  return 0;
}
