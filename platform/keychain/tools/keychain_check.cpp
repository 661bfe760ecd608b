// Whether the Secret Service can keep an item: the run script's check, made with the lookups that
// the daemon's keychain makes before it stores a key, so the script and the daemon cannot disagree.
//
// Usage: vesk-keychain-check SERVICE ACCOUNT
// Exit 0: it can, now or once its collection is unlocked or it answers (the daemon waits for
// that); 3: no Secret Service can keep it (none on the bus, or one without a default collection),
// with the reason on standard error; 1: any other refusal, with its text; 2: wrong usage.
#include <cstdio>
#include <string_view>

#include "vesk_platform/keychain.h"
#include "vesk_platform/keychain_secret_service.h"

int main(int argc, char** argv) {
  namespace keychain = vesk_platform::keychain;
  if (argc != 3) {
    std::fputs("usage: vesk-keychain-check SERVICE ACCOUNT\n", stderr);
    return 2;
  }
  auto checked = keychain::SecretServiceKeychain().can_write(argv[1], argv[2]);
  if (checked || keychain::is_asleep(checked.error().status)) return 0;
  std::fprintf(stderr, "%s\n", checked.error().message.c_str());
  return checked.error().status == keychain::status::not_available ? 3 : 1;
}
