// The accessibility seam over AT-SPI 2 (libatspi).
//
// libatspi keeps process-wide state (one bus connection, a main context, one call time-out), so
// every call goes through one lock, runs its own main context dry first (queued bus signals would
// otherwise pile up in a daemon that never runs a GLib loop) and sets the time-out of the element it
// works on. Caching is switched off for every application: the reads are one-off and a cache that
// is only kept fresh by a running loop would answer with stale focus and states.

#include <atspi/atspi.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "accessibility_atspi_internal.h"
#include "vesk_platform/accessibility.h"

namespace vesk_platform::accessibility {

namespace {

// The trust check gets its own short wait: it is asked before every frame.
constexpr int kTrustTimeoutMs = 500;
// libatspi's wait for applications that have only just started.
constexpr int kAtspiStartupTimeoutMs = 15000;
// Bounds of the walk that stands in for toolkits without the Collection interface.
constexpr int kWalkMaxDepth = 64;
constexpr int kWalkMaxNodes = 4000;

// Guards every call into libatspi and its process-wide state (bus connection, main context, call
// time-out); recursive because an element dropped inside a call takes it again to release itself.
std::recursive_mutex& atspi_lock() {
  static std::recursive_mutex mutex;
  return mutex;
}

struct GObjectUnref {
  void operator()(gpointer object) const noexcept {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct ErrorSlot {
  GError* error = nullptr;
  ~ErrorSlot() { g_clear_error(&error); }
  GError** out() {
    g_clear_error(&error);
    return &error;
  }
};

struct GFree {
  void operator()(gpointer p) const noexcept { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFree>;

// Started on first use, under the lock. Not ready when the accessibility bus cannot be reached.
struct Runtime {
  bool ready = false;
  GMainContext* context = nullptr;
};

Runtime& runtime() {
  static Runtime rt = [] {
    Runtime r;
    const int init = atspi_init();
    if (init != 0 && init != 1) return r;
    r.context = g_main_context_new();
    atspi_set_main_context(r.context);
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (desktop) atspi_accessible_set_cache_mask(desktop.get(), ATSPI_CACHE_NONE);
    r.ready = true;
    return r;
  }();
  if (rt.ready) {
    while (g_main_context_iteration(rt.context, FALSE)) {
    }
  }
  return rt;
}

// The seam's status for a failed libatspi call. libatspi does not publish its error codes, so the
// bus error's text tells a missing interface or method from a dead or hung application.
int status_of(const GError* error) {
  if (error == nullptr) return kSuccess;
  const char* message = error->message != nullptr ? error->message : "";
  for (const char* unsupported : {"UnknownMethod", "UnknownInterface", "UnknownProperty", "doesn't exist",
                                  "No such interface", "No such method", "not supported"}) {
    if (std::strstr(message, unsupported) != nullptr) return kErrorAttributeUnsupported;
  }
  for (const char* slow : {"NoReply", "Did not receive a reply", "Timeout", "timed out"}) {
    if (std::strstr(message, slow) != nullptr) return kErrorCannotComplete;
  }
  return kErrorFailure;
}

// The states of an object; null when they cannot be read.
GRef<AtspiStateSet> states_of(AtspiAccessible* object) {
  GRef<AtspiStateSet> states(atspi_accessible_get_state_set(object));
  if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT)) return nullptr;
  return states;
}

bool has_state(AtspiAccessible* object, AtspiStateType state) {
  auto states = states_of(object);
  return states && atspi_state_set_contains(states.get(), state);
}

// The first object under `root` (itself included) that satisfies `rule`, through the Collection
// interface when the toolkit offers it. Null when there is none; `supported` tells whether the
// interface answered.
GRef<AtspiAccessible> first_match(AtspiAccessible* root, AtspiMatchRule* rule, bool& supported) {
  supported = false;
  GRef<AtspiCollection> collection(atspi_accessible_get_collection_iface(root));
  if (!collection) return nullptr;
  ErrorSlot error;
  GArray* found = atspi_collection_get_matches(collection.get(), rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1,
                                               TRUE, error.out());
  if (found == nullptr || error.error != nullptr) {
    if (found != nullptr) g_array_free(found, TRUE);
    return nullptr;
  }
  supported = true;
  GRef<AtspiAccessible> match;
  for (guint i = 0; i < found->len; ++i) {
    auto* object = g_array_index(found, AtspiAccessible*, i);
    if (!match) {
      match.reset(object);
    } else if (object != nullptr) {
      g_object_unref(object);
    }
  }
  g_array_free(found, TRUE);
  return match;
}

// A bounded depth-first walk for toolkits without Collection. Only showing subtrees are entered, and
// never the children of objects that manage their descendants (long lists and tables).
template <class Pred>
GRef<AtspiAccessible> walk(AtspiAccessible* node, int depth, int& budget, const Pred& pred) {
  if (--budget < 0 || depth > kWalkMaxDepth) return nullptr;
  auto states = states_of(node);
  if (!states) return nullptr;
  if (pred(node, states.get())) return GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(node)));
  if (depth > 0 && !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)) return nullptr;
  if (atspi_state_set_contains(states.get(), ATSPI_STATE_MANAGES_DESCENDANTS)) return nullptr;
  ErrorSlot error;
  const gint count = atspi_accessible_get_child_count(node, error.out());
  if (error.error != nullptr) return nullptr;
  for (gint i = 0; i < count && budget > 0; ++i) {
    GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, i, error.out()));
    if (!child || error.error != nullptr) continue;
    if (auto found = walk(child.get(), depth + 1, budget, pred)) return found;
  }
  return nullptr;
}

GRef<AtspiStateSet> state_set_of(std::initializer_list<AtspiStateType> states) {
  GArray* array = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
  for (AtspiStateType s : states) g_array_append_val(array, s);
  GRef<AtspiStateSet> set(atspi_state_set_new(array));
  g_array_free(array, TRUE);
  return set;
}

GRef<AtspiAccessible> focused_within(AtspiAccessible* window) {
  if (has_state(window, ATSPI_STATE_FOCUSED)) return GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(window)));
  auto focused = state_set_of({ATSPI_STATE_FOCUSED});
  GRef<AtspiMatchRule> rule(atspi_match_rule_new(focused.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                 ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                                                 nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
  bool supported = false;
  auto match = first_match(window, rule.get(), supported);
  if (supported) return match;
  int budget = kWalkMaxNodes;
  return walk(window, 0, budget, [](AtspiAccessible*, AtspiStateSet* states) {
    return atspi_state_set_contains(states, ATSPI_STATE_FOCUSED) != FALSE;
  });
}

// The showing web document inside a window, or the window itself when it is a document.
GRef<AtspiAccessible> document_within(AtspiAccessible* window) {
  auto showing = state_set_of({ATSPI_STATE_SHOWING});
  GArray* roles = g_array_new(FALSE, FALSE, sizeof(AtspiRole));
  const AtspiRole web = ATSPI_ROLE_DOCUMENT_WEB;
  g_array_append_val(roles, web);
  GRef<AtspiMatchRule> rule(atspi_match_rule_new(showing.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                 ATSPI_Collection_MATCH_ALL, roles, ATSPI_Collection_MATCH_ANY,
                                                 nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
  g_array_free(roles, TRUE);
  bool supported = false;
  auto match = first_match(window, rule.get(), supported);
  if (supported) return match;
  int budget = kWalkMaxNodes;
  return walk(window, 0, budget, [](AtspiAccessible* node, AtspiStateSet*) {
    ErrorSlot error;
    return atspi_accessible_get_role(node, error.out()) == ATSPI_ROLE_DOCUMENT_WEB && error.error == nullptr;
  });
}

std::string document_url(AtspiAccessible* document) {
  GRef<AtspiDocument> iface(atspi_accessible_get_document_iface(document));
  if (!iface) return {};
  // Gecko names the attribute DocURL, WebKit and Chromium URI.
  for (const char* name : {"DocURL", "URI"}) {
    ErrorSlot error;
    GText value(atspi_document_get_document_attribute_value(iface.get(), const_cast<gchar*>(name), error.out()));
    if (value && error.error == nullptr && *value.get() != '\0') return value.get();
  }
  return {};
}

enum class Kind { system_wide, application, node };

// Whether the process still runs (a process of another user counts). A window that names no process
// (no _NET_WM_PID) has an application too, only not one whose tree could be looked up.
bool process_exists(pid_t pid) { return pid <= 0 || ::kill(pid, 0) == 0 || errno == EPERM; }

class AtspiElement final : public Element {
 public:
  AtspiElement(Kind kind, AtspiAccessible* object, int timeout_ms)
      : kind_(kind), object_(object), timeout_ms_(timeout_ms) {}
  ~AtspiElement() override {
    std::lock_guard lock(atspi_lock());
    if (object_ != nullptr) g_object_unref(object_);
  }
  AtspiElement(const AtspiElement&) = delete;
  AtspiElement& operator=(const AtspiElement&) = delete;

  Guarded<AttributeReply> copy_attribute_value(std::string_view name) const override {
    return guarded([&] { return attribute(name); });
  }

  Guarded<NamesReply> copy_attribute_names() const override {
    return guarded([&] { return names(); });
  }

  Guarded<int> set_messaging_timeout(float seconds) const override {
    if (!(seconds > 0.0f)) return kErrorFailure;
    timeout_ms_ = static_cast<int>(std::lround(seconds * 1000.0f));
    return kSuccess;
  }

 private:
  template <class F>
  auto guarded(F&& body) const -> Guarded<decltype(body())> {
    try {
      std::lock_guard lock(atspi_lock());
      if (!runtime().ready) {
        if constexpr (std::is_same_v<decltype(body()), AttributeReply>) {
          return AttributeReply{kErrorCannotComplete, std::nullopt};
        } else {
          return NamesReply{kErrorCannotComplete, {}};
        }
      }
      const int ms = timeout_ms_;
      atspi_set_timeout(ms, ms == kAtspiDefaultTimeoutMs ? kAtspiStartupTimeoutMs : ms);
      return body();
    } catch (...) {
      return std::unexpected(Raised{});
    }
  }

  static AttributeReply ok(Value value) { return AttributeReply{kSuccess, std::move(value)}; }
  static AttributeReply no_value() { return AttributeReply{kSuccess, std::nullopt}; }
  static AttributeReply failed(int status) { return AttributeReply{status, std::nullopt}; }
  static AttributeReply unsupported() { return failed(kErrorAttributeUnsupported); }

  static ElementRef node(AtspiAccessible* owned, int timeout_ms) {
    return std::make_shared<AtspiElement>(Kind::node, owned, timeout_ms);
  }

  AttributeReply attribute(std::string_view name) const {
    switch (kind_) {
      case Kind::system_wide: return system_wide_attribute(name);
      case Kind::application: return application_attribute(name);
      case Kind::node: return node_attribute(name);
    }
    return unsupported();
  }

  AttributeReply system_wide_attribute(std::string_view name) const {
    if (name == kRole) return ok(std::string("AXSystemWide"));
    if (name != kFocusedElement) return unsupported();
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) return failed(kErrorCannotComplete);
    ErrorSlot error;
    const gint apps = atspi_accessible_get_child_count(desktop.get(), error.out());
    if (error.error != nullptr) return failed(status_of(error.error));
    // The focus is in the active window of whichever application has one.
    for (gint a = 0; a < apps; ++a) {
      GRef<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), a, error.out()));
      if (!app || error.error != nullptr) continue;
      const gint windows = atspi_accessible_get_child_count(app.get(), error.out());
      if (error.error != nullptr) continue;
      for (gint w = 0; w < windows; ++w) {
        GRef<AtspiAccessible> window(atspi_accessible_get_child_at_index(app.get(), w, error.out()));
        if (!window || error.error != nullptr) continue;
        if (!has_state(window.get(), ATSPI_STATE_ACTIVE)) continue;
        if (auto focused = focused_within(window.get())) return ok(node(focused.release(), timeout_ms_));
      }
    }
    return no_value();
  }

  AttributeReply application_attribute(std::string_view name) const {
    ErrorSlot error;
    if (name == kRole) return ok(std::string("AXApplication"));
    if (object_ == nullptr) {
      // A running application that publishes no tree (xterm, any X client without a toolkit
      // bridge): it has no windows to match, as a macOS application without any has none.
      if (name == kWindows) return ok(std::vector<ElementRef>{});
      return name == kTitle ? no_value() : unsupported();
    }
    if (name == kTitle) {
      GText title(atspi_accessible_get_name(object_, error.out()));
      if (error.error != nullptr) return failed(status_of(error.error));
      return title && *title.get() != '\0' ? ok(std::string(title.get())) : no_value();
    }
    if (name != kWindows) return unsupported();
    const gint count = atspi_accessible_get_child_count(object_, error.out());
    if (error.error != nullptr) return failed(status_of(error.error));
    std::vector<ElementRef> windows;
    for (gint i = 0; i < count; ++i) {
      GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(object_, i, error.out()));
      if (error.error != nullptr) return failed(status_of(error.error));
      if (child) windows.push_back(node(child.release(), timeout_ms_));
    }
    return ok(std::move(windows));
  }

  AttributeReply node_attribute(std::string_view name) const {
    ErrorSlot error;
    if (name == kRole || name == kSubrole) {
      const AtspiRole role = atspi_accessible_get_role(object_, error.out());
      if (error.error != nullptr) return failed(status_of(error.error));
      if (name == kRole) return ok(std::string(atspi::ax_role(role)));
      const auto subrole = atspi::ax_subrole(role);
      return subrole ? ok(std::string(*subrole)) : no_value();
    }
    if (name == kRoleDescription) {
      GText text(atspi_accessible_get_localized_role_name(object_, error.out()));
      if (error.error != nullptr) return failed(status_of(error.error));
      return text ? ok(std::string(text.get())) : no_value();
    }
    if (name == kTitle) {
      GText text(atspi_accessible_get_name(object_, error.out()));
      if (error.error != nullptr) return failed(status_of(error.error));
      return text && *text.get() != '\0' ? ok(std::string(text.get())) : no_value();
    }
    if (name == kIdentifier) {
      GText text(atspi_accessible_get_accessible_id(object_, error.out()));
      if (error.error != nullptr) return failed(status_of(error.error));
      return text && *text.get() != '\0' ? ok(std::string(text.get())) : no_value();
    }
    if (name == kPosition || name == kSize) {
      GRef<AtspiComponent> component(atspi_accessible_get_component_iface(object_));
      if (!component) return unsupported();
      AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out());
      std::unique_ptr<AtspiRect, GFree> owned(rect);
      if (error.error != nullptr) return failed(status_of(error.error));
      if (!rect) return no_value();
      if (name == kPosition) return ok(Point{static_cast<double>(rect->x), static_cast<double>(rect->y)});
      return ok(Size{static_cast<double>(rect->width), static_cast<double>(rect->height)});
    }
    if (name == kMain || name == kFocused || name == kMinimized || name == kModal) {
      auto states = states_of(object_);
      if (!states) return failed(kErrorInvalidElement);
      const AtspiStateType state = name == kMain        ? ATSPI_STATE_ACTIVE
                                   : name == kFocused   ? ATSPI_STATE_FOCUSED
                                   : name == kMinimized ? ATSPI_STATE_ICONIFIED
                                                        : ATSPI_STATE_MODAL;
      return ok(atspi_state_set_contains(states.get(), state) != FALSE);
    }
    if (name == kDocument) {
      const AtspiRole role = atspi_accessible_get_role(object_, error.out());
      if (error.error != nullptr) return failed(status_of(error.error));
      if (!atspi::is_window_role(role) && role != ATSPI_ROLE_DOCUMENT_WEB) return unsupported();
      auto document = role == ATSPI_ROLE_DOCUMENT_WEB
                          ? GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(object_)))
                          : document_within(object_);
      if (!document) return no_value();
      std::string url = document_url(document.get());
      return url.empty() ? no_value() : ok(std::move(url));
    }
    return unsupported();
  }

  NamesReply names() const {
    std::vector<Value> out;
    switch (kind_) {
      case Kind::system_wide:
        out = {std::string(kRole), std::string(kFocusedElement)};
        break;
      case Kind::application:
        out = {std::string(kRole), std::string(kTitle), std::string(kWindows)};
        break;
      case Kind::node: {
        ErrorSlot error;
        const AtspiRole role = atspi_accessible_get_role(object_, error.out());
        if (error.error != nullptr) return NamesReply{status_of(error.error), {}};
        out = {std::string(kRole)};
        if (atspi::ax_subrole(role)) out.emplace_back(std::string(kSubrole));
        for (const char* name : {kRoleDescription, kTitle, kIdentifier, kMain, kFocused, kMinimized, kModal})
          out.emplace_back(std::string(name));
        if (GRef<AtspiComponent>(atspi_accessible_get_component_iface(object_))) {
          out.emplace_back(std::string(kPosition));
          out.emplace_back(std::string(kSize));
        }
        if (atspi::is_window_role(role) || role == ATSPI_ROLE_DOCUMENT_WEB) out.emplace_back(std::string(kDocument));
        // The toolkit's own object attributes ("toolkit", "id", "xml-roles", …) by their names.
        GArray* attributes = atspi_accessible_get_attributes_as_array(object_, error.out());
        if (attributes != nullptr) {
          for (guint i = 0; i < attributes->len; ++i) {
            gchar* pair = g_array_index(attributes, gchar*, i);
            if (pair == nullptr) continue;
            const char* colon = std::strchr(pair, ':');
            out.emplace_back(std::string(pair, colon != nullptr ? static_cast<std::size_t>(colon - pair) : std::strlen(pair)));
            g_free(pair);
          }
          g_array_free(attributes, TRUE);
        }
        break;
      }
    }
    return NamesReply{kSuccess, std::move(out)};
  }

  Kind kind_;
  AtspiAccessible* object_;  // owned reference; null for the system-wide element and a treeless application
  mutable std::atomic<int> timeout_ms_;
};

class AtspiAccessibility final : public Accessibility {
 public:
  Guarded<bool> is_process_trusted() override {
    try {
      return atspi::accessibility_bus_enabled(kTrustTimeoutMs);
    } catch (...) {
      return std::unexpected(Raised{});
    }
  }

  Guarded<ElementRef> create_system_wide() override {
    try {
      std::lock_guard lock(atspi_lock());
      if (!runtime().ready) return ElementRef{};
      return ElementRef(std::make_shared<AtspiElement>(Kind::system_wide, nullptr, kAtspiDefaultTimeoutMs));
    } catch (...) {
      return std::unexpected(Raised{});
    }
  }

  Guarded<ElementRef> create_application(pid_t pid) override {
    try {
      std::lock_guard lock(atspi_lock());
      if (!runtime().ready) return ElementRef{};
      atspi_set_timeout(kAtspiDefaultTimeoutMs, kAtspiStartupTimeoutMs);
      GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
      if (!desktop) return ElementRef{};
      ErrorSlot error;
      const gint apps = atspi_accessible_get_child_count(desktop.get(), error.out());
      if (error.error != nullptr) return ElementRef{};
      for (gint i = 0; i < apps; ++i) {
        GRef<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, error.out()));
        if (!app || error.error != nullptr) continue;
        const guint app_pid = atspi_accessible_get_process_id(app.get(), error.out());
        if (error.error != nullptr || static_cast<pid_t>(app_pid) != pid) continue;
        return ElementRef(std::make_shared<AtspiElement>(Kind::application, app.release(), kAtspiDefaultTimeoutMs));
      }
      // The bus answered and the application is not on it: it has no tree, unless it is gone.
      if (!process_exists(pid)) return ElementRef{};
      return ElementRef(std::make_shared<AtspiElement>(Kind::application, nullptr, kAtspiDefaultTimeoutMs));
    } catch (...) {
      return std::unexpected(Raised{});
    }
  }
};

}  // namespace

Accessibility& atspi_accessibility() {
  static AtspiAccessibility instance;
  return instance;
}

}  // namespace vesk_platform::accessibility
