/*
 * Builds the error texts that wrap a store failure's message with what could not be done, and the
 * one that names the entity already holding a name. Each function only formats its argument into a
 * fixed sentence.
 */
#include "vesk_proto/error_texts.h"

#include <fmt/format.h>

namespace vesk_server::proto::error_text {

std::string profile_unreadable(std::string_view store_error) {
  return fmt::format("could not read the profile: {}", store_error);
}

std::string correction_not_recorded(std::string_view store_error) {
  return fmt::format("could not record the correction: {}", store_error);
}

// Example: other_node_id 42 gives "another entity is already called that (id 42)".
std::string name_taken(std::int64_t other_node_id) {
  return fmt::format("another entity is already called that (id {})", other_node_id);
}

std::string rename_failed(std::string_view store_error) { return fmt::format("could not rename: {}", store_error); }

std::string merge_queue_unreadable(std::string_view store_error) {
  return fmt::format("could not read the queue: {}", store_error);
}

std::string deliveries_unreadable(std::string_view store_error) {
  return fmt::format("could not read deliveries: {}", store_error);
}

std::string package_not_inspected(std::string_view store_error) {
  return fmt::format("could not inspect context package: {}", store_error);
}

std::string policy_unreadable(std::string_view store_error) {
  return fmt::format("could not read the delivery policy: {}", store_error);
}

std::string delivery_not_persisted(std::string_view store_error) {
  return fmt::format("could not persist the delivery: {}", store_error);
}

std::string decision_not_recorded(std::string_view store_error) {
  return fmt::format("could not record the decision: {}", store_error);
}

}  // namespace vesk_server::proto::error_text
