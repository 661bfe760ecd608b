#pragma once
// Reads of the accessibility tree: whether a password field has the keyboard focus, which document
// a window shows, and what the tree says about the focused element and an application's windows.
//
// Every read answers or names why it cannot. Each read comes in two forms: one on the process's
// platform accessibility (AT-SPI on Linux), and one on a given `Accessibility` (tests).

#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "vesk_platform/accessibility.h"

namespace vesk_capture::ax {

namespace platform = vesk_platform::accessibility;

// Why a read gave no answer.
enum class AxUnavailable {
  NotPermitted,      // not trusted for accessibility, the trust check raised, or the API is disabled
  Gone,              // the element or application is unreachable
  Raised,            // the framework raised
  NoMatchingWindow,  // no single window matched the request
};

// The variant's name.
std::string_view debug_name(AxUnavailable reason) noexcept;
std::ostream& operator<<(std::ostream& out, AxUnavailable reason);

template <class T>
using AxResult = std::expected<T, AxUnavailable>;

// Global points, origin at the top left of the main screen.
struct Rect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// What the tree says about one window.
struct WindowVocabulary {
  Rect frame;
  std::vector<std::string> attribute_names;
  std::vector<std::string> lines;  // "name=value"
  friend bool operator==(const WindowVocabulary&, const WindowVocabulary&) = default;
};

// A secure (password) text field has the system-wide keyboard focus.
AxResult<bool> secure_field_focused();
AxResult<bool> secure_field_focused(platform::Accessibility& ax);

// The document URL of the process's window at `window` (within 2 points in each component); none
// when that window shows no document.
AxResult<std::optional<std::string>> document_url_at(pid_t pid, const Rect& window);
AxResult<std::optional<std::string>> document_url_at(platform::Accessibility& ax, pid_t pid, const Rect& window);

// "AXRole=…  AXSubrole=…  AXRoleDescription=…" for the focused element, as far as they are texts;
// none when nothing has focus.
AxResult<std::optional<std::string>> focused_role();
AxResult<std::optional<std::string>> focused_role(platform::Accessibility& ax);

// The rectangles of the application's windows.
AxResult<std::vector<Rect>> window_frames(pid_t pid);
AxResult<std::vector<Rect>> window_frames(platform::Accessibility& ax, pid_t pid);

// Per window with a rectangle: its attribute names and a line per attribute of interest.
AxResult<std::vector<WindowVocabulary>> window_vocabulary(pid_t pid);
AxResult<std::vector<WindowVocabulary>> window_vocabulary(platform::Accessibility& ax, pid_t pid);

namespace imp {

// How long an application element waits for its application to answer.
inline constexpr float kAppMessagingTimeoutSeconds = 1.0f;
// How far a window's rectangle may lie from the one asked for, per component.
inline constexpr double kWindowMatchTolerance = 2.0;

bool is_trusted(platform::Accessibility& ax);
AxResult<platform::ElementRef> app_element(platform::Accessibility& ax, pid_t pid);
AxResult<platform::ElementRef> system_wide_element(platform::Accessibility& ax);
AxResult<std::optional<platform::Value>> attr(const platform::Element& element, std::string_view name);
AxResult<std::optional<Rect>> rect_of(const platform::Element& element);
std::optional<std::string> as_url_string(const platform::Value& value);

}  // namespace imp

}  // namespace vesk_capture::ax
