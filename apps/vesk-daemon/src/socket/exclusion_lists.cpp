// The user's own exclusion rules of each kind, read from the serving connection.
#include "socket/socket_answerer.h"
#include "vesk_store/blocklist/rule.h"

namespace vesk_daemon::socket {
namespace {

using vesk_store::blocklist::UserAppBlock;
using RulesRead = vesk_store::Result<std::vector<UserAppBlock>> (vesk_store::StoreReader::*)();

// One list: every rule as the reply's row, in the store's order.
template <class Reply, class Rule>
Response exclusions(vesk_base::Guarded<vesk_store::StoreReader>& serving, RulesRead read, std::string_view failure) {
  std::expected<std::vector<UserAppBlock>, std::string> rules;
  {
    auto store = serving.lock();
    if (!store) return Response::error("store unavailable");
    auto read_rules = ((**store).*read)();
    if (read_rules) rules = std::move(*read_rules);
    else rules = std::unexpected(read_rules.error().message());
  }
  if (!rules) return Response::error(std::string(failure) + rules.error());
  Reply reply;
  reply.rules.reserve(rules->size());
  for (auto& rule : *rules) reply.rules.push_back(Rule{rule.id, std::move(rule.pattern)});
  return Response(std::move(reply));
}

}  // namespace

Response SocketAnswerer::app_blocks() {
  return exclusions<Response::AppBlocks, vesk_server::proto::AppBlockRule>(
      serving_store, &vesk_store::StoreReader::user_app_blocks, "could not read app exclusions: ");
}

Response SocketAnswerer::website_blocks() {
  return exclusions<Response::WebsiteBlocks, vesk_server::proto::WebsiteBlockRule>(
      serving_store, &vesk_store::StoreReader::user_website_blocks, "could not read website exclusions: ");
}

Response SocketAnswerer::window_title_blocks() {
  return exclusions<Response::WindowTitleBlocks, vesk_server::proto::WindowTitleBlockRule>(
      serving_store, &vesk_store::StoreReader::user_window_title_blocks, "could not read window-title exclusions: ");
}

}  // namespace vesk_daemon::socket
