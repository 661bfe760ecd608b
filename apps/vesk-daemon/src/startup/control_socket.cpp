// Binding the control socket and starting its thread.
#include "startup/control_socket.h"

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "vesk_answer/answerer.h"
#include "vesk_answer/hosted/hosted.h"
#include "vesk_base/try.h"
#include "vesk_daemon/answerer.h"
#include "vesk_daemon/socket_answerer.h"
#include "vesk_daemon/status_line.h"
#include "vesk_server/server.h"
#include "vesk_proto/socket_path.h"

namespace vesk_daemon {

namespace {

void set_tier_ready(TierReady& ready, bool answers, const HostedClients& clients) {
  ready.answers.store(answers);
  ready.embeddings.store(clients.embedder != nullptr);
  ready.relations.store(clients.relation_extractor != nullptr);
  ready.profile.store(clients.profile_settings.has_value());
}

}  // namespace

Result<void> start_control_socket(vesk_store::Store& store, const vesk_store::key::SqlKey& main_key,
                                  const HostedClients& clients, WriteSender writes,
                                  const std::shared_ptr<SharedState>& shared) {
  const auto path = VESK_TRY(vesk_server::default_socket_path());
  auto bound = vesk_server::Server::bind(path);
  if (!bound) {
    status_line(fmt::format("control socket unavailable: {}", bound.error().text()));
    return {};
  }
  status_line(fmt::format("socket {}", path.string()));

  // Named here only; every question builds its own answerer.
  status_line(fmt::format("answer generation: {}", answerer_or_unconfigured(managed_answerer(store))->name()));
  set_tier_ready(shared->tier_ready, managed_answerer(store) != nullptr, clients);

  // A failure here drops the bound socket, which removes its file.
  auto serving = VESK_TRY(vesk_store::StoreReader::open_serving_default(main_key));
  auto answerer = socket::make_socket_answerer({std::move(serving), std::move(writes), shared});

  try {
    std::thread([server = std::move(*bound), answerer = std::move(answerer)]() mutable {
      std::move(server).serve(std::move(answerer));
    }).detach();
  } catch (const std::system_error& failure) {
    // The thread never ran: its handler and socket are gone with it, so nothing half-built serves.
    set_tier_ready(shared->tier_ready, false, HostedClients{});
    status_line(fmt::format("control socket unavailable: {}", failure.what()));
  }
  return {};
}

}  // namespace vesk_daemon
