// The hosted tiers' switches and status reports. A switch goes through the running daemon, the
// only writer; the command writes the setting itself only when no daemon runs. Previews and
// one-off runs are handed to their own files (tier_runs.h).
#include "vesk_daemon/cli/tier_commands.h"

#include <fmt/format.h>

#include <optional>

#include "vesk_base/try.h"
#include "vesk_daemon/cli/tier_runs.h"
#include "vesk_daemon/cli/write_through.h"
#include "vesk_daemon/clock.h"
#include "vesk_daemon/tiers.h"
#include "vesk_store/key.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::commands {
namespace {

using vesk_store::StoreReader;

// Pairs a tier's config key with the name the SetTier request carries.
struct Tier {
  std::string_view switch_key;
  std::string_view name;  // as the daemon's set_tier knows it
};
constexpr Tier kAnswers{"answer.enabled", "answers"};
constexpr Tier kProfile{"profile.enabled", "profile"};
constexpr Tier kRelations{"relations.enabled", "relations"};
constexpr Tier kEmbeddings{"embeddings.enabled", "embeddings"};

// `other` covers no arguments and any unknown first argument, and leads to the status report.
enum class Option { on, off, other };

// Only the first argument is read: "--on --off" switches on.
Option option_of(std::span<const std::string> arguments) {
  if (arguments.empty()) return Option::other;
  if (arguments.front() == "--on") return Option::on;
  if (arguments.front() == "--off") return Option::off;
  return Option::other;
}

// Whether the first argument is exactly this option (a preview or a one-off run).
bool first_is(std::span<const std::string> arguments, std::string_view option) {
  return !arguments.empty() && arguments.front() == option;
}

std::string_view on_off(bool on) { return on ? "on" : "off"; }

// Every handler starts here; the key is fetched, or created if none exists, under one fixed name.
Result<vesk_store::key::SqlKey> main_key() { return VESK_TRY(vesk_store::key::SqlKey::fetch_or_create("vesk.store.user")); }

Result<StoreReader> open_readonly(const vesk_store::key::SqlKey& key) {
  return VESK_TRY(StoreReader::open_readonly_default(key));
}

// The switch through the daemon, or written here when none runs.
Result<void> switch_tier(const Tier& tier, bool on, const vesk_store::key::SqlKey& key) {
  // The daemon gets the tier's name and the new state; the fallback below writes the config key
  // instead.
  vesk_server::proto::Request::SetTier request;
  request.name = std::string(tier.name);
  request.enabled = on;
  // The writable store is opened only inside the fallback, that is only when no daemon answered.
  // The daemon's returned state is discarded.
  VESK_TRY(write_through_or_directly(request, [&]() -> Result<void> {
    auto store = VESK_TRY(vesk_store::Store::open_default(key, now_ms()));
    VESK_TRY(store.config_set(tier.switch_key, on ? "true" : "false", now_ms()));
    return {};
  }));
  return {};
}

// The credential line of the relation-provider tiers.
std::string_view credential_text(const CredentialLookup& credential) {
  // A found credential is told apart by where it was found: the store or the keychain.
  switch (credential.kind()) {
    case CredentialLookup::Kind::found:
      return credential.from() == CredentialLookup::From::store ? "in the encrypted store"
                                                                : "in the keychain, not yet migrated";
    case CredentialLookup::Kind::absent:
      return "none";
    case CredentialLookup::Kind::unanswered:
      return "present, but the keychain is waiting to be authorized";
  }
  // Reached only for a Kind outside the three cases.
  return "none";
}

// A keychain still waiting for authorization counts as not usable.
bool usable(const CredentialLookup& credential) { return credential.kind() == CredentialLookup::Kind::found; }

bool access_provisioned(StoreReader& store) { return store.provider_credential("vesk.service.access").has_value(); }

}  // namespace

// The read-only store is opened before any switch. access_provisioned reads it again afterwards,
// which does not depend on the switch.
Result<void> handle_answers_command(std::span<const std::string> arguments) {
  const auto key = VESK_TRY(main_key());
  auto store = VESK_TRY(open_readonly(key));
  const Option option = option_of(arguments);
  if (option == Option::other) {
    fmt::print("answer generation: {}\n", on_off(switched_on(store, kAnswers.switch_key)));
    fmt::print("Vesk access:       {}\n", access_provisioned(store) ? "device credential stored" : "not provisioned");
    fmt::print("\n  --on · --off\n");
    return {};
  }
  // --on and --off both go through switch_tier before the explanation is printed.
  VESK_TRY(switch_tier(kAnswers, option == Option::on, key));
  if (option == Option::on) {
    fmt::print("answer generation: on\n\n");
    fmt::print("Your question, and the lines of screen text that matched it, go to a\n");
    fmt::print("hosted model. Passwords and keys are removed before sending.\n");
    if (!access_provisioned(store)) {
      fmt::print("\nVesk-managed account access has not been provisioned. No provider key is needed.\n");
    }
  } else {
    fmt::print("answer generation: off\n");
    fmt::print("Asking a question now searches your memory and shows what it found,\n");
    fmt::print("without sending anything to a model.\n");
  }
  return {};
}

// Profile switches before opening a store; the store is opened only for --once or the status
// report.
Result<void> handle_profile_command(std::span<const std::string> arguments) {
  const auto key = VESK_TRY(main_key());
  const Option option = option_of(arguments);
  if (option == Option::on) {
    VESK_TRY(switch_tier(kProfile, true, key));
    fmt::print("profile: on\n\n");
    fmt::print("Entity NAMES from your graph are sent to a model, which writes\n");
    fmt::print("a few sentences about your work. No screen text is sent.\n");
    fmt::print("Every sentence must cite labels from your own graph; ones that\n");
    fmt::print("cite anything else are discarded before they are stored.\n");
    fmt::print("\nRead it any time:  veskd profile\n");
    return {};
  }
  if (option == Option::off) {
    VESK_TRY(switch_tier(kProfile, false, key));
    fmt::print("profile: off\n");
    fmt::print("nothing is written about you on a timer any more\n");
    fmt::print("the profile already written is kept — `veskd forget` removes it with its sources\n");
    return {};
  }
  auto store = VESK_TRY(open_readonly(key));
  // --once uses a default config, the system keychain, the current time and stdout.
  if (first_is(arguments, "--once")) return profile_once(store, {}, KeychainAccess::system(), now_ms(), stdout);
  const TierLive tier = profile_tier_live(store);
  fmt::print("profile: {}\n", on_off(tier.enabled));
  fmt::print("credential:  {}\n", credential_text(tier.credential));
  const auto profile = VESK_TRY(store.current_profile());
  if (!profile) {
    fmt::print("\nnothing written yet\n");
  } else {
    fmt::print("\n{}\n\n", profile->body);
    // Milliseconds since writing, divided by 3,600,000: 5,400,000 ms prints as 1.5 h.
    const double hours = static_cast<double>(now_ms() - profile->generated_at_ms) / 3'600'000.0;
    fmt::print("written {:.1f} h ago by {}, citing {} thing(s) in your graph\n", hours, profile->extractor,
               profile->cited_node_ids.size());
    if (profile->uncited_dropped > 0) {
      fmt::print("{} claim(s) were refused at the time for citing nothing observed\n", profile->uncited_dropped);
    }
    fmt::print("\nForgetting any of those things deletes this whole paragraph.\n");
  }
  fmt::print("\n  --on · --off · --once (write one now, print it, store nothing)\n");
  return {};
}

// --preview and --once are checked before --on and --off, so neither ever switches the tier.
Result<void> handle_relations_command(std::span<const std::string> arguments) {
  const auto key = VESK_TRY(main_key());
  auto store = VESK_TRY(open_readonly(key));
  if (first_is(arguments, "--preview")) return relations_preview(store, {}, stdout);
  if (first_is(arguments, "--once")) return relations_once(store, {}, KeychainAccess::system(), stdout);
  const Option option = option_of(arguments);
  if (option == Option::other) {
    const TierLive tier = relation_tier_live(store);
    fmt::print("relation extraction: {}\n", on_off(tier.enabled));
    fmt::print("credential:          {}\n", credential_text(tier.credential));
    fmt::print("\n  --on · --off · --preview (what would be sent) · --once (extract now and print it, store nothing)\n");
    return {};
  }
  VESK_TRY(switch_tier(kRelations, option == Option::on, key));
  if (option == Option::on) {
    fmt::print("relation extraction: on\n\n");
    fmt::print("This changes what vesk can honestly say about itself.\n");
    fmt::print("  Before: pixels never leave, the database never leaves, RAW SCREEN TEXT\n");
    fmt::print("          never leaves, nothing is uploaded, there is no account.\n");
    fmt::print("  Now:    pixels never leave, the database never leaves, nothing is\n");
    fmt::print("          uploaded, there is no account. Screen text does leave —\n");
    fmt::print("          redacted of credentials, filtered by your blocklist, bounded,\n");
    fmt::print("          and only lines from apps you have not blocked.\n\n");
    fmt::print("Cost grows with how much you capture, not with how much you ask.\n");
    fmt::print("See exactly what would be sent:  veskd relations --preview\n");
    // The credential is checked on the read-only store after switching, to add the missing-key
    // hint.
    if (!usable(relation_tier_live(store).credential)) {
      fmt::print("\nNo key yet — run `veskd relate-key`; until then nothing is sent.\n");
    }
  } else {
    fmt::print("relation extraction: off\n");
    fmt::print("no screen text leaves this machine on a timer any more\n");
    fmt::print("relations already extracted are kept — Forget removes them with their frames\n");
  }
  return {};
}

// Embeddings have a preview but no one-off run.
Result<void> handle_embeddings_command(std::span<const std::string> arguments) {
  const auto key = VESK_TRY(main_key());
  auto store = VESK_TRY(open_readonly(key));
  if (first_is(arguments, "--preview")) return embeddings_preview(store, {}, stdout);
  const Option option = option_of(arguments);
  if (option == Option::other) {
    const TierLive tier = embedding_tier_live(store);
    fmt::print("entity names to the cloud: {}\n", on_off(tier.enabled));
    // This line shows only usable or none, so a keychain waiting for authorization prints "none".
    fmt::print("credential:                {}\n", usable(tier.credential) ? "in the keychain" : "none — nothing is sent");
    fmt::print("\n  --on · --off · --preview (see exactly what would be sent)\n");
    return {};
  }
  VESK_TRY(switch_tier(kEmbeddings, option == Option::on, key));
  if (option == Option::on) {
    fmt::print("entity names to the cloud: on\n");
    // The follow-up line depends on whether a credential is already usable.
    if (usable(embedding_tier_live(store).credential)) {
      fmt::print("takes effect on the daemon's next start\n");
    } else {
      fmt::print("no key yet — run `veskd embed-key`; until then nothing is sent\n");
    }
  } else {
    fmt::print("entity names to the cloud: off\n");
    fmt::print("existing vectors are kept — they are your data; Forget removes them\n");
  }
  return {};
}

}  // namespace vesk_daemon::cli::commands
