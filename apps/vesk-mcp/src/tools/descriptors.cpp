// The descriptors of the two memory tools, as tools/list shows them.
#include "vesk_mcp/tools.h"

namespace vesk_mcp::tools {

// The array order is the order tools/list shows, with search_memory first, and the tests check it.
// Members are written in sorted key order when dumped, not in the order they are listed here.
nlohmann::json descriptors() {
  using nlohmann::json;
  // The bounds of 1 to 100 and the default of 20 stated here match the clamp and default in
  // limit_of. The bridge itself does not enforce the 3-character minimum; a search reply marked
  // query_too_short reports it.
  json search_memory{
      {"name", "search_memory"},
      {"description",
       "Search the user's own screen history and recall what they were working on. Give it the words the user "
       "actually used \u2014 they are searched against both entity names AND the text that was on screen, so \"the "
       "retry thing\" finds the repository that was open while they read about retries, even though nothing is "
       "named \"retry\". Returns entities (repositories, projects, documents, people) with a source count, most "
       "relevant first. Call it when the user refers to past work without re-explaining it \u2014 \"the bug from "
       "yesterday\", \"that PR\", \"the thing we discussed\". Omit the query to get the current top entities "
       "instead. Read-only; returns names, never screen text."},
      {"inputSchema",
       json{{"type", "object"},
            {"properties",
             json{{"query", json{{"type", "string"},
                                 {"description",
                                  "What to search for, in the user's own words. Needs at least 3 characters. Omit "
                                  "for the current top entities."}}},
                  {"limit", json{{"type", "integer"},
                                 {"description", "How many entities to return. Default 20."},
                                 {"minimum", 1},
                                 {"maximum", 100}}}}}}}};
  // node_id is the only argument and is listed as required. A call without it gets an
  // invalid-params JSON-RPC error from call rather than a tool result.
  json memory_sources{
      {"name", "memory_sources"},
      {"description",
       "Show where a remembered entity came from: the frames it was seen in, when, in which application, and at "
       "which document URL. Use this to cite a memory rather than asserting it. Read-only."},
      {"inputSchema",
       json{{"type", "object"},
            {"properties",
             json{{"node_id", json{{"type", "integer"}, {"description", "The node_id returned by search_memory."}}}}},
            {"required", json::array({"node_id"})}}}};
  return json::array({std::move(search_memory), std::move(memory_sources)});
}

}  // namespace vesk_mcp::tools
