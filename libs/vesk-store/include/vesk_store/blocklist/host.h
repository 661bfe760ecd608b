#pragma once
// Hosts of URLs and website rules, prepared the way the rules compare them.

#include <optional>
#include <string>
#include <string_view>

namespace vesk_store::blocklist {

// The lowercased host of a URL (scheme, user information, port, path, query and fragment
// dropped); none when nothing is left. A text without "://" is read from its start, so a mailto
// link gives what follows its last "@". Never fails.
std::optional<std::string> host_of(std::string_view url);

// Whether a folded host is the pattern's host or a subdomain of it: b.c matches b.c and a.b.c,
// never ab.c.
bool host_matches(std::string_view host, std::string_view pattern) noexcept;

// A website rule as the user typed it, reduced to a valid lowercase host name (at most 253 bytes,
// labels of 1 to 63 ASCII letters, digits and inner hyphens, trailing full stops removed); none
// when the text is not acceptable.
std::optional<std::string> normalize_url_host(std::string_view typed);

}  // namespace vesk_store::blocklist
