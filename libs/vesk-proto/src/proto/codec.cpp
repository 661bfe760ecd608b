// Matching, writing and showing records over their field arrays: the part of the codec that does
// not depend on a record's type.

#include "vesk_proto/codec.h"

#include <cassert>

namespace vesk_server::proto::codec {
namespace {

// The writers and the debug text only read through the member's address.
const void* member_of(const void* record, const Field& field) {
  // The cast only lets the one `at` accessor serve const records; the callers here only read
  // through the result.
  return field.at(const_cast<void*>(record));
}

// Reads one JSON value into the record's member through the field's type operations.
bool read_field(const Field& field, const json::Value& v, void* record, const Ctx& ctx, std::string& err) {
  void* out = field.at(record);
  if (!field.sensitive) return field.ops->read(v, out, ctx, err, field.type_name);
  // A secret's value never reaches a diagnostic, even when it has the wrong type.
  std::string inner;
  // The inner message is dropped: the fault names only the field and the expected type, never the
  // value.
  if (field.ops->read(v, out, ctx, inner, field.type_name)) return true;
  err = fmt::format("invalid value for field `{}`, expected {}", field.name, field.ops->type_name());
  return false;
}

}  // namespace

// Members are matched to fields by name, and names no field has are passed over. Example:
// {"a":1,"a":2} fails at the second `a` with "duplicate field `a`"; a required field never seen
// fails after the loop with "missing field".
bool match_object_fields(const json::Object& object, void* record, std::span<const Field> fields, const Ctx& ctx,
                         std::string& err) {
  assert(fields.size() <= kMaxFields);
  // One flag per field, indexed like `fields`, hence the bound by kMaxFields.
  std::array<bool, kMaxFields> seen{};
  for (const json::Member& m : object) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const Field& field = fields[i];
      if (field.name != m.name) continue;
      if (seen[i]) {
        err = fmt::format("duplicate field `{}`", field.name);
        return false;
      }
      seen[i] = true;
      if (!read_field(field, m.value, record, ctx, err)) return false;
      break;
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (seen[i] || fields[i].absent != Absent::required) continue;
    err = fmt::format("missing field `{}`", fields[i].name);
    return false;
  }
  return true;
}

// Element i feeds field i. Example: three fields, two elements, the third optional and not
// kept_in_array: accepted; were it required, "invalid length 2, expected … with 3 elements". Extra
// elements fail only after every field has been read.
bool match_array_fields(std::span<const json::Value> elements, void* record, std::span<const Field> fields,
                        const Ctx& ctx, std::string& err, std::string_view what_prefix, std::string_view what_name) {
  const std::size_t n = elements.size();
  const std::size_t count = fields.size();
  bool short_fault = false;
  for (std::size_t i = 0; i < count; ++i) {
    const Field& field = fields[i];
    if (i < n) {
      if (!read_field(field, elements[i], record, ctx, err)) return false;
    } else if (field.absent == Absent::required || field.kept_in_array) {
      short_fault = true;
    }
  }
  if (short_fault) {
    err = fmt::format("invalid length {}, expected {}{} with {} element{}", n, what_prefix, what_name, count,
                      count == 1 ? "" : "s");
    return false;
  }
  if (n > count) {
    err = elements_in_sequence(n, count);
    return false;
  }
  return true;
}

void write_fields(ObjectWriter& w, const void* record, std::span<const Field> fields) {
  for (const Field& field : fields) {
    const void* value = member_of(record, field);
    // A field marked omit_when_absent is left out entirely when its value is absent.
    if (field.omit_when_absent && field.ops->is_absent(value)) continue;
    field.ops->write_member(w, field.name, value);
  }
}

// Example: a record named "Hello" with no fields gives just "Hello"; with fields, "Hello { name:
// value, … }", sensitive ones shown as <redacted>.
void debug_fields(std::string& out, std::string_view name, const void* record, std::span<const Field> fields) {
  out += name;
  if (fields.empty()) return;
  out += " { ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Field& field = fields[i];
    if (i > 0) out += ", ";
    out += field.name;
    out += ": ";
    if (field.sensitive) out += "<redacted>";
    else field.ops->debug(out, member_of(record, field));
  }
  out += " }";
}

}  // namespace vesk_server::proto::codec
