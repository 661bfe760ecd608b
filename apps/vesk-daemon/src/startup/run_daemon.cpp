// The daemon run: the ordered start-up, then the main loop.
#include "vesk_daemon/run_daemon.h"

#include <sys/stat.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "startup/control_socket.h"
#include "startup/hosted_clients.h"
#include "startup/instance_locks.h"
#include "startup/open_stores.h"
#include "startup/restored_pause.h"
#include "startup/run_length.h"
#include "vesk_base/channel.h"
#include "vesk_base/try.h"
#include "vesk_capture/lifecycle_events.h"
#include "vesk_daemon/accessibility_check.h"
#include "vesk_daemon/cli/install.h"
#include "vesk_daemon/clock.h"
#include "vesk_daemon/capture_steps.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/daemon_steps.h"
#include "vesk_daemon/env.h"
#include "vesk_daemon/log_subscriber.h"
#include "vesk_daemon/screen_permission.h"
#include "vesk_daemon/status_line.h"
#include "vesk_daemon/tiers.h"
#include "vesk_store/config.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_types/data_dir.h"

namespace vesk_daemon {

namespace {

using vesk_capture::lifecycle::Event;

std::optional<std::filesystem::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::filesystem::path(home);
}

// The delay of the first profile pass, from the age of the newest stored profile.
std::chrono::seconds first_profile_delay(vesk_store::Store& store, std::int64_t start_ms) {
  std::optional<std::chrono::seconds> age;
  if (auto newest = store.current_profile(); newest && *newest) {
    const std::int64_t ms = std::max<std::int64_t>(0, start_ms - (*newest)->generated_at_ms);
    age = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds(ms));
  }
  return profile_delay(age);
}

// Where setup is finished: no command word does it, the application beside this program does.
std::string setup_hint() {
  auto program = cli::install::own_program_path();
  const std::string app = program ? (program->parent_path() / "vesk").string() : std::string("vesk");
  return fmt::format("finish setup in the application: run {} on this display and follow its setup window "
                     "(its menu also has \"Set up Vesk\u2026\")",
                     app);
}

// The capture state machine learns what holds capture down before the first frame: setup not
// finished, no display to capture, a pause kept from the last run.
void feed_capture_gates(Daemon& daemon) {
  auto onboarded = daemon.store.config_get(vesk_store::config::kOnboardingCompletedAt);
  if (onboarded && *onboarded) {
    daemon.feed(Event::Kind::SetupComplete);
  } else {
    status_line("waiting for setup: nothing is captured until onboarding is done");
    status_line(setup_hint());
    daemon.feed(Event::Kind::SetupRequired);
  }

  if (screen_recording_permitted()) {
    daemon.permission_seen = PermissionSeen::granted;
    daemon.feed(Event::Kind::PermissionGranted);
  } else {
    daemon.permission_seen = PermissionSeen::missing;
    status_line("screen-recording permission is NOT granted");
    daemon.feed(Event::Kind::PermissionMissing);
  }

  if (auto paused = daemon.store.config_get("capture.paused"); paused && *paused) {
    if (auto line = restored_pause_line(**paused, daemon.clock.wall_ms())) {
      status_line(*line);
      daemon.feed(Event::Kind::Paused);
    }
  }
}

}  // namespace

Result<void> run_daemon(std::span<const std::string> args) {
  // Nothing the daemon creates is ever readable by others, not even for a moment.
  ::umask(077);
  // A client that hangs up mid-reply is a failed send, never the end of the daemon.
  ::signal(SIGPIPE, SIG_IGN);
  const std::int64_t start_ms = now_ms();
  install_log_subscriber();
  status_line("starting");

  const auto state_dir = VESK_TRY(make_state_dir());
  // Held until the run ends, also when the start stops after this.
  const HeldLocks locks = VESK_TRY(take_instance_locks(state_dir));

  auto opened = VESK_TRY(open_stores(start_ms, home_dir()));

  auto [lifecycle_tx, lifecycle_rx] = vesk_base::channel::unbounded<Event>();
  // Joined when the run returns.
  const auto sleep_watcher = vesk_capture::events::spawn_sleep_watcher(std::move(lifecycle_tx));
  auto [write_tx, write_rx] = vesk_base::channel::unbounded<WriteJob>();

  HostedClients clients = build_hosted_clients(opened.store);
  const auto profile_first = first_profile_delay(opened.store, start_ms);

  auto shared = std::make_shared<SharedState>(std::move(opened.engine), opened.rules);
  Daemon daemon(DaemonParts{
      .store = std::move(opened.store),
      .shared = shared,
      .write_rx = std::move(write_rx),
      .lifecycle_rx = std::move(lifecycle_rx),
      .idle_after_ms = idle_after_ms(),
      .profile_first = profile_first,
      .embedder = clients.embedder,
      .relation_extractor = clients.relation_extractor,
      .profile_settings = clients.profile_settings,
      .force_active = compat_env_var("VESK_FORCE_ACTIVE").has_value(),
      .steps = DaemonSteps::system(CaptureSteps::system(), opened.main_key),
      .clock = &LoopClock::system(),
      .poll_input = {},
  });

  const auto warm_started = std::chrono::steady_clock::now();
  auto warm = VESK_TRY(vesk_graph::RankingCache::warm(daemon.store));
  const auto warm_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - warm_started).count();
  if (auto ranking = shared->ranking.lock()) **ranking = std::move(warm);

  if (auto engine = shared->engine.lock()) {
    if (auto dropped = daemon.steps->reconcile_receipts(daemon, **engine); !dropped) {
      status_line(fmt::format("receipt reconciliation failed: {}", dropped.error().text()));
    } else if (*dropped > 0) {
      status_line(fmt::format("{} orphaned delivery receipt(s) dropped", *dropped));
    }
  }
  daemon.rebuild_injection(now_ms());
  daemon.mirror_inhibitors();
  {
    std::size_t nodes = 0;
    if (auto ranking = shared->ranking.lock()) nodes = (*ranking)->size();
    status_line(fmt::format("ranking cache warm: {} node(s) in {} ms", nodes, warm_ms));
  }

  VESK_TRY(start_control_socket(daemon.store, opened.main_key, clients, std::move(write_tx), shared));
  daemon.initial_db_bytes = daemon.store.db_bytes().value_or(0);

  feed_capture_gates(daemon);
  if (compat_env_var("VESK_AX_CHECK")) {
    status_line("--- ax/cg coordinate check ---");
    run_accessibility_check();
    status_line("--- end ax/cg check ---");
  }
  if (daemon.force_active) status_line("VESK_FORCE_ACTIVE: synthesising input to hold streams up");

  const auto seconds = run_length_seconds(args);
  status_line(fmt::format("running{}", run_length_suffix(seconds)));
  std::optional<LoopClock::Instant> deadline;
  if (seconds) deadline = run_deadline(daemon.clock.monotonic(), *seconds);
  daemon.run(deadline);
  return {};
}

}  // namespace vesk_daemon
