// A SAX reader that builds only the listed fields of a record shape, refusing repeated keys,
// wrong JSON types, excess nesting and anything after the one record of a line.

#include "record_reader.h"

#include <cassert>
#include <string>
#include <vector>

namespace vesk_extract::sessions {
namespace {

using nlohmann::json;

class ShapeBuilder {
 public:
  explicit ShapeBuilder(Shape shape) : root_shape_(shape) {}

  json take() { return std::move(root_); }

  bool null() { return scalar(json(nullptr)); }
  bool boolean(bool value) { return scalar(json(value)); }
  bool number_integer(json::number_integer_t value) { return scalar(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return scalar(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t&) { return scalar(json(value)); }
  bool string(json::string_t& value) { return scalar(json(std::move(value))); }
  bool binary(json::binary_t&) { return false; }

  bool start_object(std::size_t) { return open(false); }
  bool start_array(std::size_t) { return open(true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& name) {
    if (skip_depth_ > 0) return true;
    assert(!frames_.empty() && !frames_.back().is_array);
    Frame& frame = frames_.back();
    if (frame.shape.empty()) {
      frame.key = std::move(name);
      return true;
    }
    frame.field = nullptr;
    for (std::size_t i = 0; i < frame.shape.size(); ++i) {
      if (frame.shape[i].name != name) continue;
      if (frame.seen[i]) return false;  // a repeated key makes the line ambiguous
      frame.seen[i] = true;
      frame.field = &frame.shape[i];
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // A container being built: a record of a shape (always built as an object of its fields) or a
  // free value of an `any` field.
  struct Frame {
    json* value = nullptr;
    Shape shape;  // empty for a free value
    bool is_array = false;
    std::size_t index = 0;         // record given as an array: the position of the next value
    std::vector<bool> seen;        // record given as an object: the fields met so far
    const Field* field = nullptr;  // record given as an object: the field of the current key
    std::string key;               // free object: the current key
  };

  // Where the next value goes: the field it fills (none for a free container) or a value to skip.
  struct Slot {
    bool skip = false;
    const Field* field = nullptr;
  };

  bool next_slot(Slot& slot) {
    Frame& frame = frames_.back();
    if (frame.shape.empty()) return true;
    if (frame.is_array) {
      if (frame.index >= frame.shape.size()) return false;
      slot.field = &frame.shape[frame.index++];
    } else {
      slot.field = frame.field;
      slot.skip = frame.field == nullptr;
      frame.field = nullptr;
    }
    return true;
  }

  bool scalar(json value) {
    if (skip_depth_ > 0) return true;
    if (frames_.empty()) return false;  // a line must hold a record, not a bare value
    Slot slot;
    if (!next_slot(slot)) return false;
    if (slot.skip) return true;
    if (slot.field == nullptr) {
      place(std::move(value));
      return true;
    }
    if (value.is_null()) return true;  // null counts as absent
    if (slot.field->kind == FieldKind::string && !value.is_string()) return false;
    if (slot.field->kind == FieldKind::record) return false;
    (*frames_.back().value)[std::string(slot.field->name)] = std::move(value);
    return true;
  }

  bool open(bool is_array) {
    if (skip_depth_ > 0) return ++skip_depth_ + frames_.size() <= kMaxRecordDepth;
    if (frames_.size() >= kMaxRecordDepth) return false;
    if (frames_.empty()) {
      root_ = json::object();
      push(&root_, root_shape_, is_array);
      return true;
    }
    Slot slot;
    if (!next_slot(slot)) return false;
    if (slot.skip) {
      skip_depth_ = 1;
      return true;
    }
    if (slot.field == nullptr) {
      json* child = place(is_array ? json::array() : json::object());
      push(child, {}, is_array);
      return true;
    }
    if (slot.field->kind == FieldKind::string) return false;
    json& child = (*frames_.back().value)[std::string(slot.field->name)];
    if (slot.field->kind == FieldKind::record) {
      child = json::object();
      push(&child, slot.field->nested, is_array);
    } else {
      child = is_array ? json::array() : json::object();
      push(&child, {}, is_array);
    }
    return true;
  }

  bool close() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    assert(!frames_.empty());
    const Frame& frame = frames_.back();
    // A record given as an array holds exactly its values.
    if (!frame.shape.empty() && frame.is_array && frame.index != frame.shape.size()) return false;
    frames_.pop_back();
    return true;
  }

  void push(json* value, Shape shape, bool is_array) {
    Frame frame;
    frame.value = value;
    frame.shape = shape;
    frame.is_array = is_array;
    if (!is_array) frame.seen.assign(shape.size(), false);
    frames_.push_back(std::move(frame));
  }

  // Adds a value to the free container on top and returns where it now lives.
  json* place(json value) {
    Frame& frame = frames_.back();
    if (frame.is_array) {
      frame.value->push_back(std::move(value));
      return &frame.value->back();
    }
    json& slot = (*frame.value)[frame.key];
    slot = std::move(value);
    return &slot;
  }

  Shape root_shape_;
  json root_;
  std::vector<Frame> frames_;
  std::size_t skip_depth_ = 0;  // nesting inside a value of an unlisted key, which is not built
};

}  // namespace

std::optional<json> read_record(std::string_view line, Shape shape) {
  ShapeBuilder builder(shape);
  try {
    if (!json::sax_parse(line.begin(), line.end(), &builder, json::input_format_t::json, true, false)) {
      return std::nullopt;
    }
  } catch (const json::exception&) {
    return std::nullopt;
  }
  json record = builder.take();
  if (!record.is_object()) return std::nullopt;
  return record;
}

}  // namespace vesk_extract::sessions
