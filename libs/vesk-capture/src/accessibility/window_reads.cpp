// Reads about an application's windows: their rectangles, the document one of them shows, and what
// the tree says about each.

#include <cmath>
#include <string>

#include "vesk_base/try.h"
#include "vesk_capture/accessibility.h"

namespace vesk_capture::ax {

namespace {

// The application's window elements: none when the attribute has no value (or is not a list).
AxResult<std::optional<std::vector<platform::ElementRef>>> windows_of(const platform::Element& app) {
  auto windows = VESK_TRY(imp::attr(app, platform::kWindows));
  if (!windows) return std::optional<std::vector<platform::ElementRef>>{};
  if (auto* list = std::get_if<std::vector<platform::ElementRef>>(&*windows)) return std::move(*list);
  return std::optional<std::vector<platform::ElementRef>>{};
}

bool near(double a, double b) { return std::fabs(a - b) <= imp::kWindowMatchTolerance; }

bool matches(const Rect& a, const Rect& b) {
  return near(a.x, b.x) && near(a.y, b.y) && near(a.width, b.width) && near(a.height, b.height);
}

// True only for a boolean true; anything else, missing included, is false.
AxResult<bool> is_true(const platform::Element& element, std::string_view name) {
  const auto value = VESK_TRY(imp::attr(element, name));
  if (!value) return false;
  const auto* flag = std::get_if<bool>(&*value);
  return flag != nullptr && *flag;
}

// A non-empty URL text of the attribute, or none.
AxResult<std::optional<std::string>> url_text(const platform::Element& element, std::string_view name) {
  const auto value = VESK_TRY(imp::attr(element, name));
  if (!value) return std::optional<std::string>{};
  auto text = imp::as_url_string(*value);
  if (!text || text->empty()) return std::optional<std::string>{};
  return text;
}

std::string bool_line(std::string_view name, const std::optional<platform::Value>& value) {
  std::string line(name);
  line += '=';
  const bool* flag = value ? std::get_if<bool>(&*value) : nullptr;
  if (flag == nullptr) return line + "None";
  return line + (*flag ? "Some(true)" : "Some(false)");
}

}  // namespace

AxResult<std::optional<std::string>> document_url_at(platform::Accessibility& ax, pid_t pid, const Rect& window) {
  if (!imp::is_trusted(ax)) return std::unexpected(AxUnavailable::NotPermitted);
  const auto app = VESK_TRY(imp::app_element(ax, pid));
  const auto windows = VESK_TRY(windows_of(*app));
  if (!windows || windows->empty()) return std::unexpected(AxUnavailable::NoMatchingWindow);

  std::vector<platform::ElementRef> candidates;
  for (const auto& element : *windows) {
    if (!element) continue;
    const auto rect = VESK_TRY(imp::rect_of(*element));
    if (!rect || !matches(*rect, window)) continue;
    if (VESK_TRY(is_true(*element, platform::kMinimized))) continue;
    candidates.push_back(element);
  }

  platform::ElementRef chosen;
  if (candidates.size() == 1) {
    chosen = candidates.front();
  } else {
    // Several windows in the same place: only an unambiguous main window settles it.
    for (const auto& element : candidates) {
      if (!VESK_TRY(is_true(*element, platform::kMain))) continue;
      if (chosen) return std::unexpected(AxUnavailable::NoMatchingWindow);
      chosen = element;
    }
  }
  if (!chosen) return std::unexpected(AxUnavailable::NoMatchingWindow);

  for (const char* name : {platform::kDocument, platform::kUrl}) {
    if (auto text = VESK_TRY(url_text(*chosen, name))) return text;
  }
  return std::optional<std::string>{};
}

AxResult<std::vector<Rect>> window_frames(platform::Accessibility& ax, pid_t pid) {
  if (!imp::is_trusted(ax)) return std::unexpected(AxUnavailable::NotPermitted);
  const auto app = VESK_TRY(imp::app_element(ax, pid));
  const auto windows = VESK_TRY(windows_of(*app));
  std::vector<Rect> frames;
  if (!windows) return frames;
  for (const auto& element : *windows) {
    if (!element) continue;
    if (const auto rect = VESK_TRY(imp::rect_of(*element))) frames.push_back(*rect);
  }
  return frames;
}

AxResult<std::vector<WindowVocabulary>> window_vocabulary(platform::Accessibility& ax, pid_t pid) {
  if (!imp::is_trusted(ax)) return std::unexpected(AxUnavailable::NotPermitted);
  const auto app = VESK_TRY(imp::app_element(ax, pid));
  const auto windows = VESK_TRY(windows_of(*app));
  std::vector<WindowVocabulary> out;
  if (!windows) return out;

  for (const auto& element : *windows) {
    if (!element) continue;
    const auto rect = VESK_TRY(imp::rect_of(*element));
    if (!rect) continue;
    WindowVocabulary vocabulary{*rect, {}, {}};

    auto names = element->copy_attribute_names();
    if (!names) return std::unexpected(AxUnavailable::Raised);
    if (names->status == platform::kSuccess) {
      for (const auto& name : names->names)
        if (const auto* text = std::get_if<std::string>(&name)) vocabulary.attribute_names.push_back(*text);
    }

    for (const char* name : {platform::kRole, platform::kSubrole, platform::kRoleDescription, platform::kIdentifier,
                             platform::kModal}) {
      const auto value = VESK_TRY(imp::attr(*element, name));
      if (!value) continue;
      if (const auto* text = std::get_if<std::string>(&*value))
        vocabulary.lines.push_back(std::string(name) + "=" + *text);
    }
    for (const char* name : {platform::kMain, platform::kFocused, platform::kMinimized}) {
      vocabulary.lines.push_back(bool_line(name, VESK_TRY(imp::attr(*element, name))));
    }
    out.push_back(std::move(vocabulary));
  }
  return out;
}

AxResult<std::optional<std::string>> document_url_at(pid_t pid, const Rect& window) {
  return document_url_at(platform::atspi_accessibility(), pid, window);
}
AxResult<std::vector<Rect>> window_frames(pid_t pid) { return window_frames(platform::atspi_accessibility(), pid); }
AxResult<std::vector<WindowVocabulary>> window_vocabulary(pid_t pid) {
  return window_vocabulary(platform::atspi_accessibility(), pid);
}

}  // namespace vesk_capture::ax
