#include "vesk_capture/ocr_backlog.h"

namespace vesk_capture::backlog {

std::uint8_t ocr_priority(vesk_types::TriggerKind trigger) noexcept {
  switch (trigger.value()) {
    case vesk_types::TriggerKind::app_switch: return 4;
    case vesk_types::TriggerKind::input_pause: return 3;
    case vesk_types::TriggerKind::ax_change: return 2;
    case vesk_types::TriggerKind::stream_resume: return 1;
    case vesk_types::TriggerKind::periodic_floor: return 0;
    case vesk_types::TriggerKind::manual: return 0;
  }
  return 0;
}

}  // namespace vesk_capture::backlog
