#pragma once
// The value types of the capture archive: displays, segments, frames, recognised text and
// capture statistics.

#include "vesk_store/archive/capture_stats.h"
#include "vesk_store/archive/close_reason.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/frame_row.h"
#include "vesk_store/archive/frame_trigger.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/archive/ocr_state.h"
#include "vesk_store/archive/skip_reason.h"
#include "vesk_store/archive/text_line.h"
