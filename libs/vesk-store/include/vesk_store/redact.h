#pragma once
// The value types of frame redaction: the reason, the outcome, the forget rule, and the id-list
// builders that the Forget statements use.

#include "vesk_store/redact/outcome.h"
#include "vesk_store/redact/reason.h"
#include "vesk_store/redact/rule_scope.h"
#include "vesk_store/redact/sql_ids.h"
