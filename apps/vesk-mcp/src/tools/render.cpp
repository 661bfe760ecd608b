// The daemon's replies to top, search and why as text for the agent.
#include <string>

#include <fmt/format.h>

#include "vesk_mcp/tools.h"

namespace vesk_mcp::tools {
namespace {

namespace proto = vesk_server::proto;

// Shown with isError set for every transport failure, whatever its cause.
constexpr const char* kNotAvailable = "vesk memory is not available right now.";
// Starts with a newline, so after the last entry's own newline the agent sees a blank line before
// this hint.
constexpr const char* kFooter = "\nCall memory_sources with a node_id to see where one came from.";

// For 7 truncated sources of node 42 this writes "at least 7 source(s) [node_id 42]" followed by a
// newline. Each entry line ends here.
void append_count(std::string& out, const proto::RankedNode& node) {
  if (node.sources_truncated) out += "at least ";
  fmt::format_to(std::back_inserter(out), "{} source(s) [node_id {}]\n", node.sources, node.node_id);
}

std::string top_body(const proto::Response::Top& top) {
  std::string body = "Recent context, most relevant first:\n";
  for (const auto& node : top.nodes) {
    body += "- " + node.label + " (" + node.node_type + ") \u2014 ";
    append_count(body, node);
  }
  return body + kFooter;
}

std::string search_body(const proto::Response::Search& search) {
  std::string body = "From the user's screen history, most relevant first:\n";
  for (const auto& node : search.nodes) {
    // matched_label tells whether the label itself matched the query or whether the node only
    // appeared alongside matching screen text.
    body += "- " + node.label + " (" + node.node_type + ", " + (node.matched_label ? "name match" : "seen alongside") +
            ") \u2014 ";
    append_count(body, node);
  }
  return body + kFooter;
}

// Has no footer. A source without an app id reads "in an unknown app", and one without a URL ends
// after the app.
std::string why_body(const proto::Response::Why& why) {
  std::string body = fmt::format("Sources for node_id {}:\n", why.node_id);
  for (const auto& source : why.sources) {
    fmt::format_to(std::back_inserter(body), "- frame {} at {} in {}", source.frame_id, source.observed_at_ms,
                   source.app_bundle_id ? *source.app_bundle_id : std::string("an unknown app"));
    if (source.document_url) body += " \u2014 " + *source.document_url;
    body += '\n';
  }
  return body;
}

}  // namespace

// Empty replies get a plain text result with isError false and no served banner; only non-empty
// lists get the banner.
nlohmann::json result_for(const vesk_server::TransportResult<proto::Response>& reply) {
  // Why the daemon could not be reached is not the agent's business.
  if (!reply) return text_result(kNotAvailable, true);
  if (const auto* top = reply->get_if<proto::Response::Top>()) {
    if (top->nodes.empty()) return text_result("No memories yet.", false);
    return served_result(top_body(*top), top->nodes.size());
  }
  if (const auto* search = reply->get_if<proto::Response::Search>()) {
    // Checked before the empty-list case, so a too-short query gets this advice rather than the
    // no-match text.
    if (search->query_too_short)
      return text_result(
          "That search term is too short \u2014 the index needs at least 3 characters. Try a longer phrase, or call "
          "search_memory with no query for the current top entities.",
          false);
    if (search->nodes.empty())
      return text_result(
          "Nothing in the user's screen history matches that. It may not have been captured, or a blocklist rule "
          "may cover it.",
          false);
    return served_result(search_body(*search), search->nodes.size());
  }
  if (const auto* why = reply->get_if<proto::Response::Why>()) {
    if (why->sources.empty()) return text_result(fmt::format("No visible sources for node_id {}.", why->node_id), false);
    // The banner counts one memory for a why reply, however many sources it lists; top and search
    // count their nodes.
    return served_result(why_body(*why), 1);
  }
  if (const auto* error = reply->get_if<proto::Response::Error>()) return text_result(error->message, true);
  // Any other kind of response from the daemon, such as an ok reply, ends here.
  return text_result("unexpected response", true);
}

}  // namespace vesk_mcp::tools
