#pragma once
// The compact JSON writing shared by requests and replies.

#include <optional>
#include <string>
#include <string_view>

namespace vesk_server::proto {

// A JSON string: `\"`, `\\`, `\b`, `\f`, `\n`, `\r`, `\t`, other characters below U+0020 as
// `\u00xx` (lowercase hex); every other byte, U+007F and non-ASCII included, unchanged.
void write_string(std::string& out, std::string_view text);

// The shortest decimal form that reads back to the same double: 3.0, 0.1, 0.00001, 1e-6, 1e+16,
// -0.0; `null` for NaN and the infinities.
void write_double(std::string& out, double value);

// Writes the members of one JSON object, putting the commas between them.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) {}
  void open() { out_.push_back('{'); }
  void close() { out_.push_back('}'); }
  // Writes `,` (unless first), the name as a JSON string and `:`; the caller writes the value.
  void name(std::string_view member_name);
  std::string& out() { return out_; }

 private:
  std::string& out_;
  bool first_ = true;
};

// Writes an optional double member: its value, or `null` when absent or not finite.
void write_optional_double_member(ObjectWriter& writer, std::string_view name, std::optional<double> value);

// The member `confidence` of requests and replies alike.
void write_confidence_member(ObjectWriter& writer, std::optional<double> value);

}  // namespace vesk_server::proto
