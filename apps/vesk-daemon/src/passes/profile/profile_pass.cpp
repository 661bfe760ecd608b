// The profile pass's two halves on the main loop: gathering the inputs and starting the writing
// thread, and storing what it wrote.
#include "vesk_daemon/passes/profile_pass.h"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/shared_state.h"
#include "vesk_daemon/status_line.h"
#include "vesk_daemon/tiers.h"

namespace vesk_daemon {

namespace {

// The config key that tier_held reads to decide whether the profile tier is held.
constexpr std::string_view kProfileSwitch = "profile.enabled";

void say_profile(std::string_view text) { status_line(fmt::format("profile: {}", text)); }

// The held reason as the profile tells it: the profile writes, it does not send.
std::string held_for_profile(std::string_view reason) {
  // Every occurrence is replaced. The next search starts after the inserted text, so a replacement
  // is never matched again. For example, "a: nothing is sent; nothing is sent" has both phrases
  // changed.
  std::string text(reason);
  constexpr std::string_view from = "nothing is sent";
  constexpr std::string_view to = "nothing is written";
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

ProfilePass::ProfilePass(KeychainAccess access, vesk_relate::hosted::Config config)
    : access_(std::move(access)), config_(std::move(config)) {}

// A live credential wins and is paired with this pass's own config. Without one, the result falls
// back to daemon.profile_settings, which may be empty.
std::optional<ProfilePass::Settings> ProfilePass::choose_settings(Daemon& daemon) {
  if (auto credential = profile_tier_live(daemon.store, access_).usable_credential()) {
    return Settings{config_, std::move(*credential)};
  }
  return daemon.profile_settings;
}

void ProfilePass::start(Daemon& daemon, std::int64_t now_ms) {
  // A held tier returns before tier_ready is touched, so the flag keeps whatever an earlier pass
  // set.
  if (auto held = tier_held(daemon.store, kProfileSwitch)) {
    say_profile(held_for_profile(*held));
    return;
  }
  auto settings = choose_settings(daemon);
  if (!settings) {
    // tier_ready is false only when no writer can be chosen. It becomes true once settings exist,
    // even if a later step stops this pass.
    daemon.shared->tier_ready.profile.store(false);
    say_profile("no writer \u2014 this tier is switched on and shares the relation credential, which is not set. `veskd "
        "relate-key` sets one; no restart is needed once it is there.");
    return;
  }
  daemon.shared->tier_ready.profile.store(true);

  auto rules = rules_within(*daemon.shared);
  if (!rules) {
    say_profile("privacy rules unavailable");
    return;
  }
  // inputs is optional so it can be filled inside the locked block and read after the ranking lock
  // is released.
  std::optional<Result<ProfileInputs>> inputs;
  {
    // The cache ranks the candidates; it is released before the thread starts.
    auto ranking = daemon.shared->ranking.lock();
    if (!ranking) {
      say_profile("ranking unavailable");
      return;
    }
    // The cache gives kProfileCandidates top candidates, and profile_inputs then filters them
    // through the privacy rules.
    auto candidates = (*ranking)->top(now_ms, kProfileCandidates);
    inputs.emplace(profile_inputs(daemon.store, **rules, **ranking, now_ms, std::move(candidates)));
  }
  if (!*inputs) {
    say_profile(fmt::format("cannot read the graph: {}", inputs->error().text()));
    return;
  }
  if ((*inputs)->facts.empty()) {
    say_profile("nothing rankable and unsuppressed to write from \u2014 a new install, or everything is blocked");
    return;
  }
  // The inputs move into a shared_ptr owned by the thread's lambda. The reply hands them back, so
  // collect can count the facts and links behind what was written.
  auto owned = std::make_shared<ProfileInputs>(std::move(**inputs));
  const bool started = thread_.start([settings = std::move(*settings), owned]() {
    auto result = vesk_relate::profile::write(settings.first, settings.second, owned->facts, owned->links);
    return ProfileReply{std::move(*owned), std::move(result)};
  });
  if (!started) say_profile("could not start the writing thread \u2014 it is tried again at the next pass");
}

// Returns true only when a new profile was stored. Every failure is reported and returns false.
bool ProfilePass::collect(Daemon& daemon, std::int64_t now_ms) {
  auto reply = thread_.take([] { say_profile("the writing thread ended without answering"); });
  if (!reply) return false;
  if (!reply->result) {
    say_profile(fmt::format("writing failed: {}", reply->result.error().message()));
    return false;
  }
  const auto& facts = reply->inputs.facts;
  const auto& outcome = *reply->result;
  // No written profile means the writer refused the result, and refused lists the claims that
  // cited something not in the input.
  if (!outcome.written) {
    say_profile(fmt::format("nothing written \u2014 {} claim(s) from {} fact(s) cited something that was not in the input "
                    "(`veskd profile --once` prints which)",
                    outcome.refused.size(), facts.size()));
    return false;
  }
  const auto& written = *outcome.written;
  auto stored = daemon.store.write_profile(kProfileExtractor, written.body, written.cited,
                                           static_cast<std::int64_t>(written.refused), now_ms);
  if (!stored) {
    say_profile(fmt::format("could not store: {}", Error(stored.error()).text()));
    return false;
  }
  // A false result from the store means every cited node had disappeared, so nothing was kept.
  if (!*stored) {
    say_profile("every node it cited was gone by the time it was stored \u2014 nothing kept");
    return false;
  }
  say_profile(fmt::format("rewritten from {} fact(s) and {} link(s) \u00b7 {} claim(s) kept citing {} thing(s), {} refused for "
                  "citing nothing observed, {} over the length the injection can carry \u00b7 read it with `veskd "
                  "profile`",
                  facts.size(), reply->inputs.links.size(), written.accepted, written.cited.size(), written.refused,
                  written.cut));
  // A failed pruning only leaves more profiles than are kept.
  (void)daemon.store.keep_newest_profiles(kProfilesKept);
  return true;
}

}  // namespace vesk_daemon
