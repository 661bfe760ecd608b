// Reading, writing and sorting requests, over the member tables of each op.

#include "vesk_proto/request.h"

#include <array>

#include "vesk_base/try.h"
#include "vesk_proto/codec.h"
#include "vesk_proto/tables/request.h"

namespace vesk_server::proto {
namespace {

using Op = Request::Op;
// Adding an op to the variant trips this check, so this number and the constructor list below are
// updated together.
constexpr std::size_t kOps = std::variant_size_v<Op>;
static_assert(kOps == 55);

// Entry i is the wire name of alternative i. The tag lookup and wire_name rely on this order.
template <std::size_t... I>
constexpr std::array<std::string_view, kOps> collect_wire_names(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, Op>::wire...};
}
constexpr auto kWireNames = collect_wire_names(std::make_index_sequence<kOps>{});

using ReadOp = std::expected<Request, ReadError> (*)(const json::Tagged&);

// Reads one op's members after the tag has picked alternative I. Array form matches elements by
// position, and object form matches members by name, both in the request dialect.
template <std::size_t I>
std::expected<Request, ReadError> read_op(const json::Tagged& tagged) {
  using T = std::variant_alternative_t<I, Op>;
  T value{};
  std::string err;
  const codec::Ctx ctx{codec::Dialect::request};
  bool ok = tagged.array_form ? codec::match_array(tagged.elements, value, ctx, err, "struct variant Request::", T::variant)
                              : codec::match_object(tagged.members, value, ctx, err);
  // Member faults are found after the text was read: they carry no position.
  if (!ok) return std::unexpected(ReadError{ReadCategory::data, 0, 0, std::move(err)});
  return Request{std::move(value)};
}

// One reader per alternative, indexed like kWireNames, so the tag index from parse_tagged selects
// the reader directly.
template <std::size_t... I>
constexpr std::array<ReadOp, kOps> collect_readers(std::index_sequence<I...>) {
  return {&read_op<I>...};
}
constexpr auto kReaders = collect_readers(std::make_index_sequence<kOps>{});

}  // namespace

std::span<const std::string_view> request_wire_names() { return kWireNames; }

Request::Request() = default;

// The template is defined only in this file. Other files can therefore build a Request only from
// the ops instantiated below, and an op left out fails at link time.
template <class T>
  requires is_alternative_v<T, Request::Op>
Request::Request(T value) : op(std::in_place_type<T>, std::move(value)) {}

// Every op, in declaration order; a new op adds its line.
template Request::Request(Request::Top);
template Request::Request(Request::Why);
template Request::Request(Request::Search);
template Request::Request(Request::RouteDelivery);
template Request::Request(Request::NextSemanticInterjection);
template Request::Request(Request::Frame);
template Request::Request(Request::Ask);
template Request::Request(Request::Hello);
template Request::Request(Request::Watch);
template Request::Request(Request::Status);
template Request::Request(Request::SetCapture);
template Request::Request(Request::SetInjection);
template Request::Request(Request::SetDeliveryPolicy);
template Request::Request(Request::SetTier);
template Request::Request(Request::SetProviderCredential);
template Request::Request(Request::BlockApp);
template Request::Request(Request::ForgetAppPreview);
template Request::Request(Request::ForgetApp);
template Request::Request(Request::ForgetRulePreview);
template Request::Request(Request::ForgetRule);
template Request::Request(Request::AppBlocks);
template Request::Request(Request::UnblockApp);
template Request::Request(Request::WebsiteBlocks);
template Request::Request(Request::BlockWebsite);
template Request::Request(Request::UnblockWebsite);
template Request::Request(Request::WindowTitleBlocks);
template Request::Request(Request::BlockWindowTitle);
template Request::Request(Request::UnblockWindowTitle);
template Request::Request(Request::DeleteExpiredPixels);
template Request::Request(Request::ForgetSession);
template Request::Request(Request::RecordInterjectionOutcome);
template Request::Request(Request::SetInterjectionKindStance);
template Request::Request(Request::ResetInterjectionLearning);
template Request::Request(Request::InterjectionSignals);
template Request::Request(Request::Proposals);
template Request::Request(Request::Relations);
template Request::Request(Request::RelationEvidence);
template Request::Request(Request::ForgetEntityPreview);
template Request::Request(Request::ForgetEntity);
template Request::Request(Request::Connections);
template Request::Request(Request::Profile);
template Request::Request(Request::JudgeMerge);
template Request::Request(Request::RejectRelation);
template Request::Request(Request::CorrectClaim);
template Request::Request(Request::Dedupe);
template Request::Request(Request::Rename);
template Request::Request(Request::CompleteOnboarding);
template Request::Request(Request::Inject);
template Request::Request(Request::InspectContextPackage);
template Request::Request(Request::RecentDeliveries);
template Request::Request(Request::AckInjection);
template Request::Request(Request::RecordHumanOutcome);
template Request::Request(Request::RecordHumanDelivery);
template Request::Request(Request::PolicyStatus);
template Request::Request(Request::ResetLearnedPolicy);

// Moves are noexcept exactly when the op variant's moves are.
Request::Request(const Request&) = default;
Request::Request(Request&&) noexcept(std::is_nothrow_move_constructible_v<Op>) = default;
Request& Request::operator=(const Request&) = default;
Request& Request::operator=(Request&&) noexcept(std::is_nothrow_move_assignable_v<Op>) = default;
Request::~Request() = default;
bool Request::operator==(const Request&) const = default;

// Parse and tag errors return unchanged through VESK_TRY, and the parse enforces kMaxRequestBytes
// and the held-byte budget. The selected reader's member error comes next. Only a request that
// read cleanly can fail for trailing content.
std::expected<Request, ReadError> Request::deserialize(std::string_view text) {
  const json::TagRules rules{"op", kWireNames, kWireNames, "internally tagged enum Request", kMaxRequestBytes,
                             json::HeldBudget{kRequestHeldFixedBytes, kRequestHeldBytesPerByte}};
  const json::Tagged tagged = VESK_TRY(json::parse_tagged(text, rules));
  auto request = kReaders[tagged.index](tagged);
  if (!request) return request;
  // What follows the request is judged only after its members.
  if (tagged.trailing) return std::unexpected(*tagged.trailing);
  return request;
}

// Writes one object with the op member first, followed by the op's own members. The wire name goes
// straight into out, the buffer w was built on, right after the colon that name wrote.
void Request::serialize(std::string& out) const {
  std::visit(
      [&](const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        ObjectWriter w(out);
        w.open();
        w.name("op");
        write_string(out, T::wire);
        codec::write_members(w, value);
        w.close();
      },
      op);
}

std::string Request::serialize() const {
  std::string out;
  out.reserve(64);
  serialize(out);
  return out;
}

// Valid because kWireNames follows variant order.
std::string_view Request::wire_name() const { return kWireNames[op.index()]; }

std::string_view Request::variant_name() const {
  return std::visit([](const auto& value) { return std::remove_cvref_t<decltype(value)>::variant; }, op);
}

// An op classed write_when_applied counts as a write only when its apply member is true. For every
// other op, its class alone decides.
bool Request::is_write() const {
  return std::visit(
      [](const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (T::op_class == OpClass::write_when_applied) {
          return value.apply;
        } else {
          return T::op_class == OpClass::write;
        }
      },
      op);
}

// The format comes from codec::debug_members, given the op's variant name and value.
std::string Request::debug() const {
  std::string out;
  std::visit(
      [&](const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        codec::debug_members(out, T::variant, value);
      },
      op);
  return out;
}

}  // namespace vesk_server::proto
