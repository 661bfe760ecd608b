// The EWMH window list: which windows are shown, front to back, and what each says about itself.

#include "vesk_platform/x11_window_list.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "vesk_base/unicode.h"
#include "vesk_base/unique_fd.h"
#include "vesk_platform/x11_connection.h"
#include "x11_internal.h"

namespace vesk_platform::x11 {
namespace {

// Windows hold texts of any length; titles beyond this are cut, nothing else is that long.
constexpr long kMaxPropertyLongs = 16 * 1024;
constexpr std::size_t kMaxStackedWindows = 4096;

enum AtomIndex : std::size_t {
  kClientListStacking,
  kWmName,
  kUtf8String,
  kCompoundText,
  kWmPid,
  kGtkApplicationId,
  kKdeDesktopFile,
  kWindowOpacity,
  kWindowType,
  kTypeDesktop,
  kTypeDock,
  kTypeMenu,
  kTypeDropdownMenu,
  kTypePopupMenu,
  kTypeTooltip,
  kTypeNotification,
  kTypeCombo,
  kTypeDnd,
  kTypeSplash,
  kWmState,
  kStateHidden,
  kAtomCount,
};

constexpr std::array<const char*, kAtomCount> kAtomNames = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "COMPOUND_TEXT",
    "_NET_WM_PID",
    "_GTK_APPLICATION_ID",
    "_KDE_NET_WM_DESKTOP_FILE",
    "_NET_WM_WINDOW_OPACITY",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
};

struct Property {
  Atom type = None;
  int format = 0;
  std::vector<unsigned char> bytes;  // format 8: the bytes; format 32: longs as Xlib returns them
  unsigned long items = 0;

  std::span<const long> longs() const {
    if (format != 32) return {};
    return {reinterpret_cast<const long*>(bytes.data()), items};
  }
  std::string_view text() const {
    if (format != 8) return {};
    return {reinterpret_cast<const char*>(bytes.data()), items};
  }
};

// None also on a lost connection, which is asked nothing.
std::optional<Property> read_property(Connection& connection, Window w, Atom name) {
  if (connection.broken()) return std::nullopt;
  Display* d = connection.get();
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, name, 0, kMaxPropertyLongs, False, AnyPropertyType, &type, &format, &items,
                         &after, &data) != Success)
    return std::nullopt;
  std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
  if (type == None || data == nullptr) return std::nullopt;
  Property p{type, format, {}, items};
  const std::size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
  p.bytes.assign(data, data + items * unit);
  return p;
}

// A text from outside this process, made well-formed.
std::string clean_utf8(std::string_view text) {
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  if (vesk_base::unicode::is_valid_utf8(text)) return std::string(text);
  return vesk_base::unicode::encode(vesk_base::unicode::decode(text));
}

std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\0') break;
    vesk_base::unicode::append_utf8(out, static_cast<unsigned char>(c));
  }
  return out;
}

std::optional<std::string> nonempty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

class X11WindowSource final : public WindowSource {
 public:
  explicit X11WindowSource(std::string name) : name_(std::move(name)) {}

  std::optional<std::vector<WindowRecord>> windows() override {
    std::lock_guard lock(mutex_);
    if (connection_ && connection_->broken()) connection_.reset();
    if (!connection_ && !connect()) return std::nullopt;
    auto list = read_all();
    if (connection_->broken()) return std::nullopt;
    return list;
  }

  std::optional<ProcessInfo> process(std::int64_t pid) override { return read_process_info(pid); }

 private:
  bool connect() {
    connection_ = Connection::open(name_);
    if (!connection_) return false;
    std::array<char*, kAtomCount> names{};
    for (std::size_t i = 0; i < kAtomCount; ++i) names[i] = const_cast<char*>(kAtomNames[i]);
    if (!XInternAtoms(connection_->get(), names.data(), kAtomCount, False, atoms_.data()) || connection_->broken()) {
      connection_.reset();
      return false;
    }
    return true;
  }

  // Bottom-to-top stacking order as the window manager or the server keeps it.
  std::vector<std::pair<Window, bool>> stacking() {
    Display* d = connection_->get();
    const Window root = connection_->root();
    std::vector<std::pair<Window, bool>> out;  // (window, override-redirect)
    const auto managed = read_property(*connection_, root, atoms_[kClientListStacking]);
    const bool ewmh = managed && managed->type == XA_WINDOW;
    if (ewmh)
      for (const long w : managed->longs()) out.emplace_back(static_cast<Window>(w), false);
    // Menus, tooltips and other override-redirect windows are never in the window manager's list,
    // but they show an application's content too (a password manager's drop-down), so they count.
    // They lie above the managed windows, in the server's order.
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (connection_->broken() || !XQueryTree(d, root, &root_return, &parent, &children, &count)) return out;
    std::unique_ptr<Window, XFreeDeleter> owned(children);
    for (unsigned int i = 0; i < count && !connection_->broken(); ++i) {
      XWindowAttributes a{};
      ErrorTrap trap(*connection_);
      if (!XGetWindowAttributes(d, children[i], &a) || trap.failed() || a.c_class != InputOutput) continue;
      if (ewmh && (!a.override_redirect || a.map_state != IsViewable)) continue;
      out.emplace_back(children[i], a.override_redirect != 0);
    }
    return out;
  }

  std::vector<WindowRecord> read_all() {
    auto stack = stacking();
    if (stack.size() > kMaxStackedWindows) stack.erase(stack.begin(), stack.end() - kMaxStackedWindows);
    std::vector<WindowRecord> out;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      if (connection_->broken()) break;
      if (auto record = read_window(it->first, it->second)) out.push_back(std::move(*record));
    }
    return out;
  }

  // The window as listed, or none when it is not shown (gone, unmapped, hidden or the desktop).
  std::optional<WindowRecord> read_window(Window w, bool override_redirect) {
    Connection& c = *connection_;
    ErrorTrap trap(c);
    WindowRecord r;
    r.id = static_cast<std::uint32_t>(w);
    r.kind = override_redirect ? WindowKind::popup : WindowKind::normal;

    if (auto types = read_property(c, w, atoms_[kWindowType])) {
      for (const long t : types->longs()) {
        const auto atom = static_cast<Atom>(t);
        if (atom == atoms_[kTypeDesktop]) return std::nullopt;
        if (atom == atoms_[kTypeDock]) r.kind = WindowKind::dock;
        for (const auto popup : {kTypeMenu, kTypeDropdownMenu, kTypePopupMenu, kTypeTooltip, kTypeNotification,
                                 kTypeCombo, kTypeDnd, kTypeSplash})
          if (atom == atoms_[popup]) r.kind = WindowKind::popup;
      }
    }
    if (auto state = read_property(c, w, atoms_[kWmState])) {
      const auto longs = state->longs();
      if (std::find(longs.begin(), longs.end(), static_cast<long>(atoms_[kStateHidden])) != longs.end())
        return std::nullopt;
    }

    if (auto name = read_property(c, w, atoms_[kWmName]); name && name->type == atoms_[kUtf8String]) {
      r.title = clean_utf8(name->text());
    } else if (auto legacy = read_property(c, w, XA_WM_NAME); legacy && legacy->format == 8) {
      r.title = legacy_text(*legacy);
    }
    if (auto pid = read_property(c, w, atoms_[kWmPid]); pid && pid->type == XA_CARDINAL && !pid->longs().empty())
      r.pid = static_cast<std::int64_t>(static_cast<std::uint32_t>(pid->longs()[0]));
    if (auto cls = read_property(c, w, XA_WM_CLASS); cls && cls->format == 8) {
      const std::string_view text = cls->text();
      const auto nul = text.find('\0');
      r.class_instance = nonempty(clean_utf8(text.substr(0, nul)));
      if (nul != std::string_view::npos) r.class_name = nonempty(clean_utf8(text.substr(nul + 1)));
    }
    if (auto id = read_property(c, w, atoms_[kGtkApplicationId]); id && id->format == 8)
      r.gtk_application_id = nonempty(clean_utf8(id->text()));
    if (auto file = read_property(c, w, atoms_[kKdeDesktopFile]); file && file->format == 8)
      r.kde_desktop_file = nonempty(clean_utf8(file->text()));
    if (auto opacity = read_property(c, w, atoms_[kWindowOpacity]);
        opacity && opacity->type == XA_CARDINAL && !opacity->longs().empty())
      r.opacity = static_cast<double>(static_cast<std::uint32_t>(opacity->longs()[0])) / 4294967295.0;

    // The frame the window manager put around the client is what covers the screen.
    const Window top = top_level_of(c, w);
    XWindowAttributes a{};
    const bool have = !c.broken() && XGetWindowAttributes(c.get(), top, &a) != 0;
    if (trap.failed() && !have) {
      // Gone while being read: it still takes its place in the list, without bounds. (A lost
      // connection fails the whole list.)
      return r;
    }
    if (!have || a.map_state != IsViewable) return std::nullopt;
    const int border = a.border_width;
    r.bounds = PixelRect{a.x, a.y, static_cast<std::uint32_t>(a.width + 2 * border),
                         static_cast<std::uint32_t>(a.height + 2 * border)};
    return r;
  }

  // A text property in the encoding its type names. Clients without _NET_WM_NAME (xterm, Xt and
  // Motif programs) write WM_NAME as STRING, which is Latin-1, or, for anything beyond Latin-1, as
  // COMPOUND_TEXT: ISO 2022 escapes that only Xlib's own conversion reads.
  std::string legacy_text(const Property& p) {
    if (p.type == XA_STRING) return latin1_to_utf8(p.text());
    if (p.type == atoms_[kCompoundText]) {
      if (auto text = compound_text_to_utf8(p)) return *text;
    }
    return clean_utf8(p.text());
  }

  // None when Xlib cannot convert it at all; characters it has no mapping for become its default.
  std::optional<std::string> compound_text_to_utf8(const Property& p) {
    XTextProperty property{};
    property.value = const_cast<unsigned char*>(p.bytes.data());
    property.encoding = p.type;
    property.format = 8;
    property.nitems = p.items;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(connection_->get(), &property, &list, &count) < 0 || list == nullptr)
      return std::nullopt;
    std::unique_ptr<char*, decltype(&XFreeStringList)> owned(list, &XFreeStringList);
    // The property holds one title; a NUL would start a second string, which is not read.
    if (count < 1 || list[0] == nullptr) return std::string();
    return clean_utf8(list[0]);
  }

  std::mutex mutex_;  // guards connection_ and atoms_: one reader of the server at a time
  std::string name_;
  std::unique_ptr<Connection> connection_;
  std::array<Atom, kAtomCount> atoms_{};  // interned on connection_
};

std::optional<std::string> read_small_file(const std::string& path) {
  vesk_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string out;
  std::array<char, 4096> buffer{};
  while (out.size() < 64 * 1024) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return out;
}

// "app-flatpak-org.example.App-12345.scope" in the process's control group names its sandbox.
std::optional<std::string> flatpak_id_from_cgroup(std::string_view cgroup) {
  constexpr std::string_view prefix = "app-flatpak-";
  const auto start = cgroup.find(prefix);
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view rest = cgroup.substr(start + prefix.size());
  rest = rest.substr(0, rest.find_first_of("/\n"));
  if (rest.ends_with(".scope")) rest.remove_suffix(6);
  const auto dash = rest.rfind('-');
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  const std::string_view instance = rest.substr(dash + 1);
  if (instance.empty() || !std::all_of(instance.begin(), instance.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return clean_utf8(rest.substr(0, dash));
}

}  // namespace

std::unique_ptr<WindowSource> x11_window_source(std::string display_name) {
  return std::make_unique<X11WindowSource>(std::move(display_name));
}

std::optional<ProcessInfo> read_process_info(std::int64_t pid) {
  if (pid <= 0) return std::nullopt;
  const std::string dir = "/proc/" + std::to_string(pid);
  auto comm = read_small_file(dir + "/comm");
  if (!comm) return std::nullopt;
  ProcessInfo info;
  std::string name = clean_utf8(*comm);
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  info.name = nonempty(std::move(name));
  if (auto cgroup = read_small_file(dir + "/cgroup")) info.flatpak_app_id = flatpak_id_from_cgroup(*cgroup);
  return info;
}

}  // namespace vesk_platform::x11
