#pragma once
// Every shared value type and helper in one include.

#include "vesk_types/dedup_key.h"
#include "vesk_types/ids.h"
#include "vesk_types/provenance.h"
#include "vesk_types/sighting.h"
#include "vesk_types/source_kind.h"
#include "vesk_types/time.h"
#include "vesk_types/trigger_kind.h"
#include "vesk_types/url.h"
