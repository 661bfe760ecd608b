// The POST itself: one libcurl easy handle per request, owned for the length of the call.

#include "vesk_http/post.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <sys/socket.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <memory>
#include <mutex>

#include "address.h"
#include "failure.h"
#include "vesk_types/provider_key.h"

namespace vesk_http {
namespace {

// Response headers beyond this many bytes end the request: nothing we read needs more.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

struct EasyDeleter {
  void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// `call_once` runs the global libcurl set-up on the first call only, even when several threads
// post at the same moment.
void init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Folds only ASCII A to Z; other bytes must match exactly, and strings of different lengths are
// never equal.
bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// A name with a colon or a space, such as "x-api-key: a", is refused, since it would carry a value
// of its own into the header line.
bool header_ok(const Header& h) {
  if (h.name.empty() || vesk_types::has_control_character(h.name) || vesk_types::has_control_character(h.value))
    return false;
  return h.name.find_first_of(": ") == std::string::npos;
}

// What the callbacks fill in while the transfer runs.
struct Transfer {
  std::size_t max_body = 0;
  Reply reply;
  std::size_t header_bytes = 0;
  bool success_too_large = false;  // a success body passed the bound: the request fails
  bool error_body_cut = false;     // an error body passed the bound: the reply stands as it is
  bool headers_too_large = false;
  bool redirect = false;
};

bool is_redirect(int status) { return status >= 300 && status < 400; }

std::string_view trim_crlf(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Returning fewer bytes than libcurl passed in ends the transfer; that is how an oversized header
// block stops it.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t.header_bytes += n;
  if (t.header_bytes > kMaxHeaderBytes) {
    t.headers_too_large = true;
    return 0;
  }
  const std::string_view line = trim_crlf(std::string_view(data, n));
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim response (100 Continue) is forgotten.
    t.reply.headers.clear();
    // The count restarts with this status line, so only the headers of the final response count
    // toward the 64 KiB bound.
    t.header_bytes = n;
    t.reply.reason.clear();
    t.reply.status = 0;
    const auto code_at = line.find(' ');
    if (code_at != std::string_view::npos) {
      std::string_view rest = line.substr(code_at + 1);
      const auto reason_at = rest.find(' ');
      const std::string_view code = rest.substr(0, reason_at);
      int status = 0;
      // A non-digit, or a value reaching 1000, latches 1000, which then becomes status 0: "200"
      // gives 200, "20x" gives 0.
      for (char c : code) status = (c >= '0' && c <= '9' && status < 1000) ? status * 10 + (c - '0') : 1000;
      t.reply.status = status < 1000 ? status : 0;
      if (reason_at != std::string_view::npos) t.reply.reason = std::string(rest.substr(reason_at + 1));
    }
    return n;
  }
  const auto colon = line.find(':');
  // Lines without a colon, the blank line that ends the headers among them, and lines that begin
  // with one are skipped.
  if (colon != std::string_view::npos && colon > 0) {
    t.reply.headers.push_back({std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1)))});
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // The status here is the one parsed from the status line; refusing the body ends the transfer,
  // and `post` reports a redirect.
  if (is_redirect(t.reply.status)) {
    t.redirect = true;  // its body is never read
    return 0;
  }
  // With `max_body` 1000, a 1000-byte body passes and a 1001-byte body does not.
  if (t.reply.body.size() + n > t.max_body) {
    if (t.reply.status >= 400) {
      // Fills the body exactly to `max_body`; the transfer still ends, but `post` keeps this reply
      // because `error_body_cut` is set.
      t.reply.body.append(data, t.max_body - t.reply.body.size());
      t.error_body_cut = true;
    } else {
      t.success_too_large = true;
    }
    return 0;  // stops the transfer
  }
  t.reply.body.append(data, n);
  return n;
}

// Sockets are opened close-on-exec, as every descriptor of ours: a program the daemon starts must
// not inherit a connection to the provider.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
  // SOCK_CLOEXEC is set when the socket is created, so no other thread's exec can catch it without
  // the flag.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// `curl_slist_append` returns the head of the grown list, which still holds the old nodes, so the
// old pointer is released rather than freed. On failure it returns null, and the list stays as it
// was.
void add_header(List& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown != nullptr) {
    (void)list.release();
    list.reset(grown);
  }
}

}  // namespace

std::optional<std::string_view> Reply::header(std::string_view name) const {
  for (const auto& h : headers)
    if (iequals(h.name, name)) return h.value;
  return std::nullopt;
}

// Headers and the address are checked before libcurl is touched, so a refused request never opens
// a connection.
std::expected<Reply, Failure> post(const Request& request) {
  for (const auto& h : request.headers)
    if (!header_ok(h)) return std::unexpected(Failure{FailureKind::Reach, "header"});
  const address::Verdict verdict = address::judge(request.url);
  if (verdict == address::Verdict::Refused) return std::unexpected(Failure{FailureKind::Reach, "address"});

  init_once();
  Easy easy(curl_easy_init());
  if (!easy) return std::unexpected(Failure{FailureKind::Reach, "transport"});
  CURL* e = easy.get();

  List headers;
  // Joined with one space, so the value goes out byte for byte, blanks around it included.
  for (const auto& h : request.headers) add_header(headers, h.name + ": " + h.value);
  // libcurl's own Accept and Expect headers are not part of any request we make.
  for (const char* own : {"Accept", "Expect"}) {
    const bool given = std::ranges::any_of(request.headers, [&](const Header& h) { return iequals(h.name, own); });
    // A name followed only by a colon makes libcurl leave out its own header of that name.
    if (!given) add_header(headers, std::string(own) + ":");
  }

  Transfer transfer;
  transfer.max_body = request.max_reply_bytes;
  // Zero becomes one second; the upper bound keeps the value times 1000 within a long.
  const long timeout_secs = static_cast<long>(std::clamp<std::uint64_t>(request.timeout_secs, 1, LONG_MAX / 1000));

  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  // libcurl does not copy this buffer: `request.body` must live until `curl_easy_perform` returns.
  // The explicit size also sends a body that contains NUL bytes whole.
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(e, CURLOPT_TIMEOUT, timeout_secs);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // An empty proxy turns off every proxy, the environment's included.
  if (verdict == address::Verdict::Loopback) curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &open_socket);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
  // Both callbacks share `transfer`, which stays on this frame for the whole perform.
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);

  // Each callback abort also makes `code` an error, so the flags set by the callbacks are read
  // before the code.
  const CURLcode code = curl_easy_perform(e);
  // Redirects are never followed: a key sent to one host must not travel on to another.
  if (transfer.redirect) return std::unexpected(Failure{FailureKind::Reach, "redirect"});
  if (transfer.success_too_large)
    return std::unexpected(
        Failure{FailureKind::TooLarge, fmt::format("a reply larger than {} bytes", request.max_reply_bytes)});
  if (transfer.headers_too_large)
    return std::unexpected(Failure{FailureKind::TooLarge, fmt::format("headers larger than {} bytes", kMaxHeaderBytes)});
  // A cut error body ends the transfer with an error code, but its reply still stands.
  if (code != CURLE_OK && !transfer.error_body_cut) return std::unexpected(failure_of(code));

  long status = 0;
  // libcurl's status replaces the parsed one; a redirect with no body never reached `on_body` and
  // is caught here.
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  transfer.reply.status = static_cast<int>(status);
  if (is_redirect(transfer.reply.status)) return std::unexpected(Failure{FailureKind::Reach, "redirect"});
  assert(transfer.reply.body.size() <= request.max_reply_bytes);
  return std::move(transfer.reply);
}

}  // namespace vesk_http
