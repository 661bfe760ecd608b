// The loop over standard input: one line at a time, one reply line per request.
#include "vesk_mcp/serve.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "vesk_base/unicode.h"
#include "vesk_mcp/jsonrpc.h"

namespace vesk_mcp {
namespace {

// A longer line is dropped unread (as an unparsable one would be): nothing a client sends is
// near this, and the bridge must not hold whatever a broken client streams.
constexpr std::size_t kMaxLine = std::size_t{4} << 20;

enum class Io { ok, closed, failed };

struct Failure {
  Io io = Io::ok;
  std::string text;
};

Failure write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) return {Io::closed, {}};
      return {Io::failed, std::strerror(errno)};
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

int stop(int err, const Failure& failure) {
  if (failure.io == Io::closed) return 0;
  const std::string line = "vesk-mcp: " + failure.text + "\n";
  (void)write_all(err, line);
  return 1;
}

// One line without its terminator: the newline, then one carriage return before it.
Failure handle(std::string_view line, int out, Backend& backend) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!vesk_base::unicode::is_valid_utf8(line)) return {Io::failed, "stream did not contain valid UTF-8"};
  if (vesk_base::unicode::is_blank(line)) return {};
  auto reply = jsonrpc::dispatch(line, backend);
  if (!reply) return {};
  reply->push_back('\n');
  return write_all(out, *reply);
}

}  // namespace

int serve(int in, int out, int err, Backend& backend) {
  std::string buffer;
  bool dropping = false;  // inside an over-long line, until its newline
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(in, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return stop(err, {errno == EPIPE ? Io::closed : Io::failed, std::strerror(errno)});
    }
    if (n == 0) {
      // A last line without a newline is still handled.
      if (!dropping && !buffer.empty()) {
        if (auto failure = handle(buffer, out, backend); failure.io != Io::ok) return stop(err, failure);
      }
      return 0;
    }
    std::string_view data(chunk, static_cast<std::size_t>(n));
    while (!data.empty()) {
      const auto newline = data.find('\n');
      const auto part = data.substr(0, newline);
      if (!dropping) buffer.append(part);
      if (buffer.size() > kMaxLine) {
        buffer.clear();
        dropping = true;
      }
      if (newline == std::string_view::npos) break;
      data.remove_prefix(newline + 1);
      if (!dropping) {
        if (auto failure = handle(buffer, out, backend); failure.io != Io::ok) return stop(err, failure);
      }
      buffer.clear();
      dropping = false;
    }
  }
}

}  // namespace vesk_mcp
