#pragma once
// The value types of forgetting.

#include "vesk_store/forget/counts.h"  // IWYU pragma: export
#include "vesk_store/redact/rule_scope.h"  // IWYU pragma: export
