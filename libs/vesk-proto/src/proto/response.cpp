// Reading, writing, copying and showing replies, over the member tables of each kind.

#include "vesk_proto/response.h"

#include <array>

#include "vesk_base/try.h"
#include "vesk_proto/codec.h"
#include "vesk_proto/tables/response.h"

namespace vesk_server::proto {
namespace {

using Kind = Response::Kind;
// Number of alternatives in Response::Kind. It sizes the wire-name table and the reader table, so
// each position in those tables matches one alternative.
constexpr std::size_t kKinds = std::variant_size_v<Kind>;

// Expands the index pack into each alternative's static `wire` name in variant order. Entry i is
// therefore the tag of alternative i, which lets wire_name look up a name by `kind.index()` alone.
template <std::size_t... I>
constexpr std::array<std::string_view, kKinds> collect_kind_wire_names(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, Kind>::wire...};
}
constexpr auto kKindWireNames = collect_kind_wire_names(std::make_index_sequence<kKinds>{});

// Compares the variant's order with kResponseWireNames, first by count and then name by name. It
// runs at compile time through the static_assert below.
constexpr bool kinds_in_declaration_order() {
  if (kKindWireNames.size() != kResponseWireNames.size()) return false;
  for (std::size_t i = 0; i < kKindWireNames.size(); ++i) {
    if (kKindWireNames[i] != kResponseWireNames[i]) return false;
  }
  return true;
}
// deserialize looks up a reader in kKindReaders by the tag index that parsing returns. If the two
// orders differed, a reply would be read as a different kind, so any mismatch fails the build
// instead.
static_assert(kinds_in_declaration_order(), "Response::Kind lists the kinds in the order of kResponseWireNames");

using ReadKind = std::expected<Response, ReadError> (*)(const json::Tagged&);

template <std::size_t I>
std::expected<Response, ReadError> read_kind(const json::Tagged& tagged) {
  using T = std::variant_alternative_t<I, Kind>;
  T value{};
  std::string err;
  // Uses the reply dialect. It differs from the request dialect; for example, the codec test shows
  // that `{"stale":{}}` is accepted as a claim judgement only when reading requests.
  const codec::Ctx ctx{codec::Dialect::reply};
  bool ok = tagged.array_form
                ? codec::match_array(tagged.elements, value, ctx, err, "struct variant Response::", T::variant)
                : codec::match_object(tagged.members, value, ctx, err);
  if (!ok) return std::unexpected(ReadError{ReadCategory::data, 0, 0, std::move(err)});
  return Response{std::move(value)};
}

// Builds one function pointer per alternative at compile time. deserialize then dispatches with a
// single array index instead of a switch over the kinds.
template <std::size_t... I>
constexpr std::array<ReadKind, kKinds> collect_kind_readers(std::index_sequence<I...>) {
  return {&read_kind<I>...};
}
constexpr auto kKindReaders = collect_kind_readers(std::make_index_sequence<kKinds>{});

}  // namespace

Response::Response() = default;

// Accepts only types that are alternatives of Kind and constructs the variant in place. The
// template is defined in this file, so only the explicit instantiations that follow exist for
// callers elsewhere.
template <class T>
  requires is_alternative_v<T, Response::Kind>
Response::Response(T value) : kind(std::in_place_type<T>, std::move(value)) {}

// Every kind, in declaration order; a new kind adds its line.
template Response::Response(Response::Top);
template Response::Response(Response::InterjectionSignals);
template Response::Response(Response::Proposals);
template Response::Response(Response::ForgetEntityPreview);
template Response::Response(Response::Relations);
template Response::Response(Response::Connections);
template Response::Response(Response::Profile);
template Response::Response(Response::Ok);
template Response::Response(Response::Renamed);
template Response::Response(Response::ClaimCorrected);
template Response::Response(Response::RelationEvidence);
template Response::Response(Response::Why);
template Response::Response(Response::Frame);
template Response::Response(Response::Ask);
template Response::Response(Response::Search);
template Response::Response(Response::DeliveryDecision);
template Response::Response(Response::SemanticInterjection);
template Response::Response(Response::Hello);
template Response::Response(Response::Capture);
template Response::Response(Response::Status);
template Response::Response(Response::Inject);
template Response::Response(Response::RecentDeliveries);
template Response::Response(Response::ContextPackage);
template Response::Response(Response::Error);
template Response::Response(Response::AppBlocks);
template Response::Response(Response::AppForgetPreview);
template Response::Response(Response::AppForgot);
template Response::Response(Response::RuleForget);
template Response::Response(Response::WebsiteBlocks);
template Response::Response(Response::WindowTitleBlocks);
template Response::Response(Response::ExpiredPixelsDeleted);
template Response::Response(Response::PolicyStatus);
template Response::Response(Response::HumanDelivery);
template Response::Response(Response::Dedupe);

Response::Response(const Response&) = default;
// The noexcept specification follows the variant's own move. Containers such as std::vector can
// then move Responses rather than copy them when they grow.
Response::Response(Response&&) noexcept(std::is_nothrow_move_constructible_v<Kind>) = default;
Response& Response::operator=(const Response&) = default;
Response& Response::operator=(Response&&) noexcept(std::is_nothrow_move_assignable_v<Kind>) = default;
Response::~Response() = default;
// Two responses compare equal only when they hold the same alternative and those values compare
// equal.
bool Response::operator==(const Response&) const = default;

Response Response::hello(bool writable) {
  return Response{Hello{kProtocolVersion, std::string(kDaemonVersion), writable}};
}

Response Response::ok(std::optional<std::string> state) { return Response{Ok{std::move(state)}}; }

Response Response::error(std::string message) { return Response{Error{std::move(message)}}; }

// Turns a read failure into an ordinary Error reply, with text built by malformed_request_message.
Response Response::malformed_request(const ReadError& error) {
  return Response{Error{malformed_request_message(error)}};
}

// Parsing checks the "kind" tag against the known names and enforces kMaxResponseBytes. It yields
// the kind's index and the untagged parts. VESK_TRY returns a parse error as is, before any reader
// runs.
std::expected<Response, ReadError> Response::deserialize(std::string_view text) {
  const json::TagRules rules{"kind", kKindWireNames, kResponseWireNames, "internally tagged enum Response",
                             kMaxResponseBytes};
  const json::Tagged tagged = VESK_TRY(json::parse_tagged(text, rules));
  auto response = kKindReaders[tagged.index](tagged);
  if (!response) return response;
  // Text after the message is reported only once the body has read cleanly. When both are wrong,
  // the body's error is the one returned.
  if (tagged.trailing) return std::unexpected(*tagged.trailing);
  return response;
}

// Appends to `out` rather than replacing it. The "kind" tag is always written first, followed by
// the record's members through the codec's member rules.
void Response::serialize(std::string& out) const {
  std::visit(
      [&](const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        ObjectWriter w(out);
        w.open();
        w.name("kind");
        write_string(out, T::wire);
        codec::write_members(w, value);
        w.close();
      },
      kind);
}

std::string Response::serialize() const {
  std::string out;
  out.reserve(128);
  serialize(out);
  return out;
}

// Produces one reply per line. write_string escapes a newline as `\n`, as the escape test shows,
// so the only raw newline in the result is the terminator added here.
std::string Response::to_line() const {
  std::string out;
  out.reserve(128);
  serialize(out);
  out.push_back('\n');
  return out;
}

// Looks up the wire tag by variant index, with no visit needed.
std::string_view Response::wire_name() const { return kKindWireNames[kind.index()]; }

// Returns the alternative's `variant` label, which is separate from its wire tag. The same label
// names the record in debug text and in array-form read errors.
std::string_view Response::variant_name() const {
  return std::visit([](const auto& value) { return std::remove_cvref_t<decltype(value)>::variant; }, kind);
}

// Debug text shows every member, including ones the writer leaves out, in the form `Name { member:
// value, ... }`.
std::string Response::debug() const {
  std::string out;
  std::visit(
      [&](const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        codec::debug_members(out, T::variant, value);
      },
      kind);
  return out;
}

}  // namespace vesk_server::proto
