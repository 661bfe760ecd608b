// The foreground probe over EWMH on the application's own X connection.
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "vesk_app/desktop_entries.h"
#include "vesk_app/interjection/foreground_probe.h"
#include "vesk_types/app_identifier.h"

namespace vesk_app::interjection {
namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeDeleter>;

enum Atom : std::size_t { active, wm_name, utf8, wm_state, fullscreen, wm_pid, gtk_id, kde_file, kAtomCount };
constexpr std::array<const char*, kAtomCount> kAtomNames = {
    "_NET_ACTIVE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_PID", "_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE"};

class X11ForegroundProbe final : public ForegroundProbe {
 public:
  std::optional<ForegroundApp> frontmost() override {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) return std::nullopt;
    c_ = x11->connection();
    intern();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    bool failed = false;
    const auto active_window = window_value(property(root, atoms_[active], XCB_ATOM_WINDOW, failed));
    if (!active_window || *active_window == XCB_NONE) return std::nullopt;
    const xcb_window_t w = *active_window;

    ForegroundApp app;
    failed = false;
    const auto gtk = text(property(w, atoms_[gtk_id], XCB_ATOM_ANY, failed));
    const auto kde = text(property(w, atoms_[kde_file], XCB_ATOM_ANY, failed));
    const auto wm_class = property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, failed);
    const auto pid = cardinal(property(w, atoms_[wm_pid], XCB_ATOM_CARDINAL, failed));
    auto title = text(property(w, atoms_[wm_name], atoms_[utf8], failed));
    if (!title) title = text(property(w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, failed));
    const auto state = property(w, atoms_[wm_state], XCB_ATOM_ATOM, failed);

    const auto class_name = second_string(wm_class);
    std::optional<std::string> id = gtk && !gtk->empty() ? gtk : std::nullopt;
    if (!id && kde && !kde->empty()) id = kde;
    if (!id && class_name && !class_name->empty()) id = class_name;
    if (id) app.bundle_id = QString::fromStdString(vesk_types::rule_identifier(*id));
    app.is_self = pid && *pid == static_cast<std::uint32_t>(::getpid());
    if (app.bundle_id)
      if (auto installed = installed_application(app.bundle_id->toStdString()); installed && !installed->name.isEmpty())
        app.name = installed->name;
    if (app.name.isEmpty() && class_name) app.name = QString::fromStdString(*class_name);
    // A window that went away between the two reads cannot be read at all.
    if (!failed) {
      FocusedWindow focused;
      if (title) focused.title = QString::fromStdString(*title);
      if (state) focused.full_screen = holds_atom(state, atoms_[fullscreen]);
      app.window = focused;
    }
    return app;
  }

 private:
  void intern() {
    if (interned_ == c_) return;
    std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
    for (std::size_t i = 0; i < kAtomCount; ++i)
      cookies[i] = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::string(kAtomNames[i]).size()), kAtomNames[i]);
    for (std::size_t i = 0; i < kAtomCount; ++i) {
      xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c_, cookies[i], nullptr);
      atoms_[i] = r != nullptr ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
      std::free(r);
    }
    interned_ = c_;
  }

  // The property, or none when it is absent; `failed` is set when the window could not be read.
  PropertyReply property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type, bool& failed) {
    xcb_generic_error_t* error = nullptr;
    PropertyReply r(xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, name, type, 0, 4096), &error));
    if (error != nullptr) {
      failed = true;
      std::free(error);
      return nullptr;
    }
    if (!r || r->type == XCB_ATOM_NONE) return nullptr;
    return r;
  }

  static std::optional<xcb_window_t> window_value(const PropertyReply& r) {
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
  }
  static std::optional<std::uint32_t> cardinal(const PropertyReply& r) { return window_value(r); }
  static std::optional<std::string> text(const PropertyReply& r) {
    if (!r || r->format != 8) return std::nullopt;
    std::string s(static_cast<const char*>(xcb_get_property_value(r.get())),
                  static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
    if (const auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    return s;
  }
  // WM_CLASS holds the instance and the class, each ended by a NUL.
  static std::optional<std::string> second_string(const PropertyReply& r) {
    if (!r || r->format != 8) return std::nullopt;
    const std::string s(static_cast<const char*>(xcb_get_property_value(r.get())),
                        static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
    const auto nul = s.find('\0');
    if (nul == std::string::npos) return std::nullopt;
    std::string second = s.substr(nul + 1);
    if (const auto end = second.find('\0'); end != std::string::npos) second.resize(end);
    return second;
  }
  static bool holds_atom(const PropertyReply& r, xcb_atom_t atom) {
    if (!r || r->format != 32 || atom == XCB_ATOM_NONE) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
    const int n = xcb_get_property_value_length(r.get()) / 4;
    for (int i = 0; i < n; ++i)
      if (atoms[i] == atom) return true;
    return false;
  }

  xcb_connection_t* c_ = nullptr;
  xcb_connection_t* interned_ = nullptr;  // the connection the atoms belong to
  std::array<xcb_atom_t, kAtomCount> atoms_{};
};

}  // namespace

std::unique_ptr<ForegroundProbe> x11_foreground_probe() { return std::make_unique<X11ForegroundProbe>(); }

}  // namespace vesk_app::interjection
