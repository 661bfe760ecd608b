// The embedding pass: labels of nodes without a vector go to the hosted label embedder on a thread
// of its own; the vectors are stored on the main loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "vesk_daemon/keychain_access.h"
#include "vesk_daemon/passes/off_loop.h"
#include "vesk_embed/embedder.h"
#include "vesk_embed/error.h"
#include "vesk_embed/hosted.h"
#include "vesk_embed/outbound.h"
#include "vesk_store/error.h"
#include "vesk_types/ids.h"

namespace vesk_store {
class StoreReader;
}
namespace vesk_store::blocklist {
class Blocklist;
}

namespace vesk_daemon {

class Daemon;

// Nodes looked at per pass.
inline constexpr std::size_t kEmbedNodes = 64;

// Of the nodes without a vector, the labels that may leave: only nodes whose evidence the privacy
// rules still let through, and of their labels those the outbound list keeps. The pass sends
// these; the preview shows them.
vesk_store::Result<vesk_embed::outbound::Outbound> embed_outbound(
    vesk_store::StoreReader& store, const vesk_store::blocklist::Blocklist& rules,
    std::vector<vesk_embed::outbound::Outbound::Item> missing);

// What the embedding thread sends back, once.
struct EmbedReply {
  std::string model;
  std::string revision;
  std::size_t dim = 0;
  std::string normalization;
  std::vector<vesk_types::NodeId> nodes;  // the node of each label sent, in order
  std::expected<std::vector<vesk_embed::Vector>, vesk_embed::EmbedError> result;
};

class EmbedPass {
 public:
  // `config` is what a credential found while the daemon runs is used with.
  explicit EmbedPass(KeychainAccess access = KeychainAccess::system(), vesk_embed::hosted::Config config = {});

  bool running() const { return thread_.running(); }
  // Chooses the labels that may leave and hands them to a new embedding thread; nothing while an
  // earlier pass is still in flight.
  void start(Daemon& daemon, std::int64_t now_ms);
  // Stores the vectors when they have come.
  void collect(Daemon& daemon, std::int64_t now_ms);

 private:
  KeychainAccess access_;
  vesk_embed::hosted::Config config_;
  OffLoop<EmbedReply> thread_;
  // Nodes at or below it were looked at by the passes since the last wrap; nodes that may not be
  // sent keep their places without holding back those after them.
  vesk_types::NodeId after_;
};

}  // namespace vesk_daemon
