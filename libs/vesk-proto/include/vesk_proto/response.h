#pragma once
// A control-socket reply: one JSON object on one line, tagged by "kind".
//
// Adding a kind: declare its struct in response_kinds (wire name, variant name, members()
// declaration, equality) in the header of its subject and define its members() table in the
// subject's header under tables/, alias it in Response and add it to `Kind` at its place in
// kResponseWireNames (declaration order; checked at compile time), and give it its constructor
// line in response.cpp. Records carried inside replies are declared the same way with
// `record_name` instead of `wire`/`variant`. Reading, writing, copying and the debug text follow
// from the tables.
//
// Subjects: records.h (the records of memory replies), replies_memory.h, replies_ask.h,
// replies_delivery.h, replies_status.h, replies_privacy.h; the connection's own replies (hello,
// ok, error) stand below. error_texts.h holds the fixed messages of `error` replies.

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

#include "vesk_proto/claim_judgement.h"
#include "vesk_proto/member.h"
#include "vesk_proto/read_error.h"
#include "vesk_proto/records.h"
#include "vesk_proto/replies_ask.h"
#include "vesk_proto/replies_delivery.h"
#include "vesk_proto/replies_memory.h"
#include "vesk_proto/replies_privacy.h"
#include "vesk_proto/replies_status.h"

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
  static constexpr auto members();
  bool operator==(const Ok&) const = default;
};

// The server's greeting: protocol, daemon version and whether this peer's writes are served.
struct Hello {
  static constexpr std::string_view wire = "hello", variant = "Hello";
  std::uint32_t protocol = kProtocolVersion;
  std::string daemon_version{kDaemonVersion};
  bool writable = true;
  static constexpr auto members();
  bool operator==(const Hello&) const = default;
};

// The one way any request fails: a sentence for a person, never parsed by a client.
struct Error {
  static constexpr std::string_view wire = "error", variant = "Error";
  std::string message;
  static constexpr auto members();
  bool operator==(const Error&) const = default;
};

}  // namespace response_kinds

struct Response {
  using Top = response_kinds::Top;
  using InterjectionSignals = response_kinds::InterjectionSignals;
  using Proposals = response_kinds::Proposals;
  using ForgetEntityPreview = response_kinds::ForgetEntityPreview;
  using Relations = response_kinds::Relations;
  using Connections = response_kinds::Connections;
  using Profile = response_kinds::Profile;
  using Ok = response_kinds::Ok;
  using Renamed = response_kinds::Renamed;
  using ClaimCorrected = response_kinds::ClaimCorrected;
  using RelationEvidence = response_kinds::RelationEvidence;
  using Why = response_kinds::Why;
  using Frame = response_kinds::Frame;
  using Ask = response_kinds::Ask;
  using Search = response_kinds::Search;
  using DeliveryDecision = response_kinds::DeliveryDecision;
  using SemanticInterjection = response_kinds::SemanticInterjection;
  using Hello = response_kinds::Hello;
  using Capture = response_kinds::Capture;
  using Status = response_kinds::Status;
  using Inject = response_kinds::Inject;
  using RecentDeliveries = response_kinds::RecentDeliveries;
  using ContextPackage = response_kinds::ContextPackage;
  using Error = response_kinds::Error;
  using AppBlocks = response_kinds::AppBlocks;
  using AppForgetPreview = response_kinds::AppForgetPreview;
  using AppForgot = response_kinds::AppForgot;
  using RuleForget = response_kinds::RuleForget;
  using WebsiteBlocks = response_kinds::WebsiteBlocks;
  using WindowTitleBlocks = response_kinds::WindowTitleBlocks;
  using ExpiredPixelsDeleted = response_kinds::ExpiredPixelsDeleted;
  using PolicyStatus = response_kinds::PolicyStatus;
  using HumanDelivery = response_kinds::HumanDelivery;
  using Dedupe = response_kinds::Dedupe;

  // In declaration order: the index of a kind is its place in kResponseWireNames.
  using Kind = std::variant<
      Top, InterjectionSignals, Proposals, ForgetEntityPreview, Relations, Connections, Profile, Ok, Renamed,
      ClaimCorrected, RelationEvidence, Why, Frame, Ask, Search, DeliveryDecision, SemanticInterjection,
      Hello, Capture, Status, Inject, RecentDeliveries, ContextPackage, Error, AppBlocks, AppForgetPreview,
      AppForgot, RuleForget, WebsiteBlocks, WindowTitleBlocks, ExpiredPixelsDeleted, PolicyStatus,
      HumanDelivery, Dedupe>;

  Kind kind;

  Response();
  // Copying, moving, destroying and comparing visit every alternative: defined once in the
  // library, not again in each file that passes a response around.
  Response(const Response&);
  Response(Response&&) noexcept(std::is_nothrow_move_constructible_v<Kind>);
  Response& operator=(const Response&);
  Response& operator=(Response&&) noexcept(std::is_nothrow_move_assignable_v<Kind>);
  ~Response();
  // One kind, by value. Built in the library for each kind (listed in response.cpp): building
  // the variant here would instantiate its destruction of every kind in each file that makes a reply.
  template <class T>
    requires is_alternative_v<T, Kind>
  Response(T value);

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

  bool operator==(const Response&) const;
};

// The line a server sends in place of a reply it could not encode (our writer never fails).
inline constexpr std::string_view kUnencodableReplyLine =
    R"({"kind":"error","message":"response could not be encoded"})";

}  // namespace vesk_server::proto
