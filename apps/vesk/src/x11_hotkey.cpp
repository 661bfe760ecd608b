// Alt+Space grabbed on the root window through the application's own X connection, and its
// presses picked out of the event stream before Qt sees them.
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <cstdlib>
#include <vector>

#include "vesk_app/hotkey.h"

namespace vesk_app {
namespace {

constexpr xcb_keysym_t kSpace = 0x20;
// Caps Lock and Num Lock must not stop the shortcut, so each of their combinations is grabbed.
constexpr std::uint16_t kIgnored[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Fetches the whole keycode range in one request and lists each keycode having the keysym in any
// of its columns.
std::vector<xcb_keycode_t> keycodes_for(xcb_connection_t* c, xcb_keysym_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_keycode_t first = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  std::vector<xcb_keycode_t> out;
  auto* reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
  if (reply == nullptr) return out;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  const int per = reply->keysyms_per_keycode;
  for (int k = 0; k < count; ++k)
    for (int i = 0; i < per; ++i)
      if (syms[k * per + i] == keysym) {
        out.push_back(static_cast<xcb_keycode_t>(first + k));
        break;
      }
  // Replies from xcb are allocated with malloc and are freed by the caller.
  std::free(reply);
  return out;
}

}  // namespace

// Holds a pointer to the Hotkey's action rather than a copy, so a later register_action changes
// what fires without grabbing again.
struct Hotkey::Grab final : QAbstractNativeEventFilter {
  xcb_connection_t* connection = nullptr;
  std::vector<xcb_keycode_t> keycodes;
  std::function<void()>* action = nullptr;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The mask drops the bit that marks events sent by another client, so those count as presses
    // too.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    auto* press = static_cast<xcb_key_press_event_t*>(message);
    // Caps Lock and Num Lock are removed before comparing, so any of the four grabbed combinations
    // matches; any further modifier, such as Shift, does not.
    const auto mods = press->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    if (mods != XCB_MOD_MASK_1) return false;
    for (xcb_keycode_t k : keycodes)
      if (press->detail == k) {
        if (*action) (*action)();
        // Returning true consumes the press so Qt never delivers it to a widget.
        return true;
      }
    return false;
  }
};

Hotkey::Hotkey() = default;

Hotkey::~Hotkey() {
  if (!grab_) return;
  // The filter is removed before ungrabbing, so no event reaches a Grab that is about to be
  // destroyed.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(grab_.get());
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(grab_->connection)).data->root;
  for (xcb_keycode_t k : grab_->keycodes)
    for (std::uint16_t extra : kIgnored) xcb_ungrab_key(grab_->connection, k, root, XCB_MOD_MASK_1 | extra);
  xcb_flush(grab_->connection);
}

bool Hotkey::register_action(std::function<void()> action) {
  action_ = std::move(action);
  // With a grab in place only the action is replaced; the action is also stored when registration
  // fails.
  if (grab_) return true;
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return false;
  auto grab = std::make_unique<Grab>();
  grab->connection = x11->connection();
  grab->keycodes = keycodes_for(grab->connection, kSpace);
  grab->action = &action_;
  // No keycode carries the keysym: nothing was grabbed and the grab is discarded.
  if (grab->keycodes.empty()) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(grab->connection)).data->root;
  std::vector<xcb_void_cookie_t> cookies;
  for (xcb_keycode_t k : grab->keycodes)
    for (std::uint16_t extra : kIgnored)
      cookies.push_back(xcb_grab_key_checked(grab->connection, 1, root, XCB_MOD_MASK_1 | extra, k,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  // Every cookie is checked, each waiting for the server's answer, so all errors are collected
  // before deciding.
  bool taken = false;
  for (auto cookie : cookies) {
    // BadAccess: another client grabbed the same combination first.
    if (xcb_generic_error_t* error = xcb_request_check(grab->connection, cookie)) {
      taken = true;
      std::free(error);
    }
  }
  // One refused combination undoes every grab, including those that succeeded, so the shortcut is
  // never held partly.
  if (taken) {
    for (xcb_keycode_t k : grab->keycodes)
      for (std::uint16_t extra : kIgnored) xcb_ungrab_key(grab->connection, k, root, XCB_MOD_MASK_1 | extra);
    xcb_flush(grab->connection);
    return false;
  }
  // The filter is installed only after every grab succeeded, and the grab is kept only then.
  QCoreApplication::instance()->installNativeEventFilter(grab.get());
  grab_ = std::move(grab);
  return true;
}

}  // namespace vesk_app
