// The window list as the daemon sees it: X11 window records turned into WindowInfo.

#include <algorithm>
#include <map>

#include "vesk_capture/windows_bundle_id.h"
#include "vesk_capture/windows_list.h"

namespace vesk_capture::windowlist {
namespace {

using vesk_platform::x11::ProcessInfo;
using vesk_platform::x11::WindowKind;
using vesk_platform::x11::WindowRecord;
using windows::Unavailable;

std::int32_t layer_of(WindowKind kind) {
  switch (kind) {
    case WindowKind::normal: return windows::kLayerNormal;
    case WindowKind::dock: return windows::kLayerDock;
    case WindowKind::popup: return windows::kLayerPopup;
  }
  return windows::kLayerNormal;
}

void note(std::vector<Unavailable>& list, Unavailable kind) {
  if (std::find(list.begin(), list.end(), kind) == list.end()) list.push_back(kind);
}

}  // namespace

WindowSnapshot snapshot() {
  // One connection for the process, opened on first use and again after the server was lost.
  static const auto source = vesk_platform::x11::x11_window_source();
  return snapshot(*source);
}

WindowSnapshot snapshot(vesk_platform::x11::WindowSource& source) {
  WindowSnapshot out;
  auto records = source.windows();
  if (!records) {
    out.unavailable = {Unavailable::Title, Unavailable::BundleId};
    return out;
  }
  // Per snapshot: several windows of one process cost one lookup.
  std::map<std::int64_t, std::optional<ProcessInfo>> processes;
  auto process_of = [&](const WindowRecord& r) -> const std::optional<ProcessInfo>& {
    static const std::optional<ProcessInfo> none;
    if (!r.pid) return none;
    auto found = processes.find(*r.pid);
    if (found == processes.end()) found = processes.emplace(*r.pid, source.process(*r.pid)).first;
    return found->second;
  };

  for (std::size_t position = 0; position < records->size(); ++position) {
    const WindowRecord& r = (*records)[position];
    if (!r.bounds) continue;
    windows::WindowInfo w;
    w.number = r.id;
    w.owner_pid = r.pid ? static_cast<std::int32_t>(static_cast<std::uint32_t>(*r.pid)) : 0;
    w.layer = layer_of(r.kind);
    w.title = r.title;
    const bool desktop_named = r.gtk_application_id || r.kde_desktop_file;
    const bool need_process = !desktop_named || !r.class_name;
    static const std::optional<ProcessInfo> none;
    const std::optional<ProcessInfo>& process = need_process ? process_of(r) : none;
    w.bundle_id = windows::bundle_identifier(r, process);
    w.owner_name = r.class_name;
    if (!w.owner_name && process) w.owner_name = process->name;
    w.bounds = {static_cast<double>(r.bounds->x), static_cast<double>(r.bounds->y),
                static_cast<double>(r.bounds->width), static_cast<double>(r.bounds->height)};
    w.alpha = r.opacity.value_or(1.0);
    w.order = position;
    if (!w.title) w.unavailable.push_back(Unavailable::Title);
    if (!w.bundle_id) w.unavailable.push_back(Unavailable::BundleId);
    for (const Unavailable kind : w.unavailable) note(out.unavailable, kind);
    out.windows.push_back(std::move(w));
  }
  return out;
}

}  // namespace vesk_capture::windowlist
