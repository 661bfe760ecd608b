// The building blocks of every accessibility read: the trust check, elements, attribute values and
// their mapping onto the reasons a read has no answer.

#include <ostream>

#include "vesk_base/enum_table.h"
#include "vesk_base/try.h"
#include "vesk_capture/accessibility.h"

namespace vesk_capture::ax {

namespace {

constexpr auto kUnavailableNames = vesk_base::enum_table<AxUnavailable>({
    {AxUnavailable::NotPermitted, "NotPermitted"},
    {AxUnavailable::Gone, "Gone"},
    {AxUnavailable::Raised, "Raised"},
    {AxUnavailable::NoMatchingWindow, "NoMatchingWindow"},
});

}  // namespace

std::string_view debug_name(AxUnavailable reason) noexcept {
  const std::string_view name = kUnavailableNames.text(reason);
  return name.empty() ? "Gone" : name;
}

std::ostream& operator<<(std::ostream& out, AxUnavailable reason) { return out << debug_name(reason); }

namespace imp {

bool is_trusted(platform::Accessibility& ax) {
  const auto trusted = ax.is_process_trusted();
  return trusted.has_value() && *trusted;
}

AxResult<platform::ElementRef> app_element(platform::Accessibility& ax, pid_t pid) {
  auto element = ax.create_application(pid);
  if (!element) return std::unexpected(AxUnavailable::Raised);
  if (!*element) return std::unexpected(AxUnavailable::Gone);
  // A hung application must not hold the caller up; whether the time-out took is not our concern.
  (void)(*element)->set_messaging_timeout(kAppMessagingTimeoutSeconds);
  return std::move(*element);
}

AxResult<platform::ElementRef> system_wide_element(platform::Accessibility& ax) {
  auto element = ax.create_system_wide();
  if (!element) return std::unexpected(AxUnavailable::Raised);
  if (!*element) return std::unexpected(AxUnavailable::Gone);
  return std::move(*element);
}

AxResult<std::optional<platform::Value>> attr(const platform::Element& element, std::string_view name) {
  auto reply = element.copy_attribute_value(name);
  if (!reply) return std::unexpected(AxUnavailable::Raised);
  switch (reply->status) {
    case platform::kSuccess: return std::move(reply->value);
    case platform::kErrorNoValue:
    case platform::kErrorNotImplemented:
    case platform::kErrorAttributeUnsupported: return std::optional<platform::Value>{};
    case platform::kErrorApiDisabled: return std::unexpected(AxUnavailable::NotPermitted);
    default: return std::unexpected(AxUnavailable::Gone);
  }
}

AxResult<std::optional<Rect>> rect_of(const platform::Element& element) {
  const auto position = VESK_TRY(attr(element, platform::kPosition));
  const auto size = VESK_TRY(attr(element, platform::kSize));
  if (!position || !size) return std::optional<Rect>{};
  const auto* p = std::get_if<platform::Point>(&*position);
  const auto* s = std::get_if<platform::Size>(&*size);
  if (p == nullptr || s == nullptr) return std::optional<Rect>{};
  return Rect{p->x, p->y, s->width, s->height};
}

std::optional<std::string> as_url_string(const platform::Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* url = std::get_if<platform::Url>(&value)) return url->text;
  return std::nullopt;
}

}  // namespace imp
}  // namespace vesk_capture::ax
