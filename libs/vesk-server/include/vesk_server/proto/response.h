#pragma once
// A control-socket reply: one JSON object on one line, tagged by "kind".
//
// Adding a kind: declare its struct in response_kinds (wire name, variant name, members() table,
// equality), alias it in Response, add it to `Kind`, and make sure its wire name stands in kResponseWireNames (declaration order).
// Records carried inside replies are declared the same way with `record_name` instead of
// `wire`/`variant`. Reading, writing, copying and the debug text follow from the tables.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vesk_server/proto/claim_judgement.h"
#include "vesk_server/proto/member.h"
#include "vesk_server/proto/read_error.h"

namespace vesk_server::proto {

// The version of the control protocol and of the daemon that the hello reply names.
inline constexpr std::uint32_t kProtocolVersion = 5;
inline constexpr std::string_view kDaemonVersion = "0.1.0";

// Replies longer than this are refused unread ("input too large", a syntax failure).
inline constexpr std::size_t kMaxResponseBytes = std::size_t{64} << 20;

// The 34 reply kinds' wire names, in declaration order (the unknown-kind error lists them so).
inline constexpr std::array<std::string_view, 34> kResponseWireNames = {
    "top", "interjection_signals", "proposals", "forget_entity_preview", "relations", "connections",
    "profile", "ok", "renamed", "claim_corrected", "relation_evidence", "why", "frame", "ask",
    "search", "delivery_decision", "semantic_interjection", "hello", "capture", "status", "inject",
    "recent_deliveries", "context_package", "error", "app_blocks", "app_forget_preview",
    "app_forgot", "rule_forget", "website_blocks", "window_title_blocks", "expired_pixels_deleted",
    "policy_status", "human_delivery", "dedupe",
};

// The reply kinds, each with its members in the order they are written.
namespace response_kinds {

// The plain acknowledgement: the state the request left behind, when there is one to name.
struct Ok {
  static constexpr std::string_view wire = "ok", variant = "Ok";
  std::optional<std::string> state;
  static constexpr auto members() { return std::tuple{optional("state", &Ok::state)}; }
  bool operator==(const Ok&) const = default;
};

// The server's greeting: protocol, daemon version and whether this peer's writes are served.
struct Hello {
  static constexpr std::string_view wire = "hello", variant = "Hello";
  std::uint32_t protocol = kProtocolVersion;
  std::string daemon_version{kDaemonVersion};
  bool writable = true;
  static constexpr auto members() {
    return std::tuple{
        required("protocol", &Hello::protocol),
        required("daemon_version", &Hello::daemon_version),
        defaulted("writable", &Hello::writable),
    };
  }
  bool operator==(const Hello&) const = default;
};

// The one way any request fails: a sentence for a person, never parsed by a client.
struct Error {
  static constexpr std::string_view wire = "error", variant = "Error";
  std::string message;
  static constexpr auto members() { return std::tuple{required("message", &Error::message)}; }
  bool operator==(const Error&) const = default;
};

}  // namespace response_kinds

struct Response {
  using Ok = response_kinds::Ok;
  using Hello = response_kinds::Hello;
  using Error = response_kinds::Error;

  using Kind = std::variant<Ok, Hello, Error>;

  Kind kind;

  Response() = default;
  template <class T>
    requires std::is_constructible_v<Kind, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Response>)
  Response(T&& value) : kind(std::forward<T>(value)) {}

  // The hello reply of this daemon; `writable` is the peer's signature check of the moment.
  static Response hello(bool writable);
  static Response ok(std::optional<std::string> state = std::nullopt);
  static Response error(std::string message);
  // The error reply to a line that is not a readable request.
  static Response malformed_request(const ReadError& error);

  // Reads one reply line (blanks and a trailing line feed are allowed). The failure's text() is
  // the exact error text of the protocol.
  static std::expected<Response, ReadError> deserialize(std::string_view text);

  // Appends the reply as one compact JSON object, without a line end. Cannot fail.
  void serialize(std::string& out) const;
  std::string serialize() const;
  // The reply followed by one line feed: what goes on the socket.
  std::string to_line() const;

  // An independent deep copy (replies own all their strings and lists).
  Response clone() const { return *this; }

  std::string_view wire_name() const;
  std::string_view variant_name() const;
  // "Ok { state: None }".
  std::string debug() const;

  template <class T>
  bool is() const { return std::holds_alternative<T>(kind); }
  template <class T>
  const T* get_if() const { return std::get_if<T>(&kind); }

  bool operator==(const Response&) const = default;
};

// The line a server sends in place of a reply it could not encode (our writer never fails).
inline constexpr std::string_view kUnencodableReplyLine =
    R"({"kind":"error","message":"response could not be encoded"})";

}  // namespace vesk_server::proto
