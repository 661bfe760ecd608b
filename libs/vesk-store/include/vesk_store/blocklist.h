#pragma once
// The privacy rules: what must never be captured, kept or sent off the machine.

#include "vesk_store/blocklist/blocklist.h"   // IWYU pragma: export
#include "vesk_store/blocklist/builtin.h"     // IWYU pragma: export
#include "vesk_store/blocklist/host.h"        // IWYU pragma: export
#include "vesk_store/blocklist/rule.h"        // IWYU pragma: export
#include "vesk_store/blocklist/subject.h"     // IWYU pragma: export
#include "vesk_store/blocklist/title_rule.h"  // IWYU pragma: export
