#pragma once
// Whether a hosted tier may run: its switch, its credential, and the setup gate.

#include <chrono>
#include <optional>
#include <string_view>

#include "vesk_daemon/credentials.h"

namespace vesk_daemon {

// A tier's or feature's on/off switch: off only when the key holds exactly "false"; on when it is
// absent, holds anything else, or cannot be read. Reads the switch alone, no credential.
bool switched_on(vesk_store::StoreReader& store, std::string_view switch_key);

struct TierLive {
  bool enabled = true;
  CredentialLookup credential = CredentialLookup::absent();

  // The credential when the lookup found one.
  std::optional<std::string> usable_credential() const { return credential.credential(); }
};

// Switch "embeddings.enabled"; credential "vesk.embed.provider", or "vesk.answer.provider" when
// that one is absent (not when it went unanswered).
TierLive embedding_tier_live(vesk_store::Store& store, const KeychainAccess& access = KeychainAccess::system());
TierLive embedding_tier_live(vesk_store::StoreReader& store, const KeychainAccess& access = KeychainAccess::system());
// Switch "relations.enabled"; credential "vesk.relate.provider".
TierLive relation_tier_live(vesk_store::Store& store, const KeychainAccess& access = KeychainAccess::system());
TierLive relation_tier_live(vesk_store::StoreReader& store, const KeychainAccess& access = KeychainAccess::system());
// Switch "profile.enabled"; credential "vesk.relate.provider".
TierLive profile_tier_live(vesk_store::Store& store, const KeychainAccess& access = KeychainAccess::system());
TierLive profile_tier_live(vesk_store::StoreReader& store, const KeychainAccess& access = KeychainAccess::system());

inline constexpr std::string_view kHeldSetupNotFinished = "setup is not finished \u2014 nothing outbound runs until it is";
inline constexpr std::string_view kHeldSwitchedOff = "switched off \u2014 nothing is sent";

// Why a tier with this switch key may not send now, or none: setup unfinished (or unreadable)
// holds every tier; a switch holding exactly "false" holds its own.
std::optional<std::string_view> tier_held(vesk_store::StoreReader& store, std::string_view switch_key);

// The delay before the first profile pass, given the age of the newest stored profile.
std::chrono::seconds profile_delay(std::optional<std::chrono::seconds> newest_profile_age);

}  // namespace vesk_daemon
