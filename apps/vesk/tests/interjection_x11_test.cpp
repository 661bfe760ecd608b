// The interjection engine and card on a private X server with a window manager: the foreground
// probe reading real windows (title, class, process, full-screen state), the decisions a cycle
// takes from them, and the card never taking the focus from the window in front, even when
// clicked. Pictures of the card, the settings window and the weekly review in the light and dark
// palettes are saved to $VESK_SHOTS_DIR when it is set.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QPalette>
#include <QScreen>
#include <QWindow>
#include <cstdlib>

#include "desktop_support.h"
#include "interjection_support.h"
#include "vesk_app/ink_widgets.h"
#include "vesk_platform/x11_test_server.h"
#include "x_connection.h"

namespace vesk_app::interjection {
namespace {

using vesk_app_test::window_palette;
using vesk_app_test::have;
using vesk_app_test::InterjectionRig;
using vesk_app_test::pump_until;
using vesk_app_test::run;
namespace x11 = vesk_platform::x11;

// A second client that acts as the user does and reads what the window manager publishes.
class Desk {
 public:
  // Opens a second connection of its own to the test display, separate from the one Qt uses.
  explicit Desk(const std::string& display) : x_(display) {}

  // What the window manager says is active.
  xcb_window_t active() const {
    // Reads a single WINDOW value from the root's _NET_ACTIVE_WINDOW property. An empty result,
    // meaning the property is absent, is reported as XCB_NONE.
    const auto w = x_.property(x_.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 1);
    return w.empty() ? static_cast<xcb_window_t>(XCB_NONE) : w[0];
  }
  // The EWMH requests a pager sends: bring a window forward, switch full screen.
  void activate(xcb_window_t w) { message(w, x_.atom("_NET_ACTIVE_WINDOW"), {2, XCB_CURRENT_TIME, 0}); }
  // Under EWMH the first data word of _NET_WM_STATE is the action (1 adds the state, 0 removes it)
  // and the second is the state atom, here fullscreen.
  void full_screen(xcb_window_t w, bool on) {
    message(w, x_.atom("_NET_WM_STATE"), {on ? 1u : 0u, x_.atom("_NET_WM_STATE_FULLSCREEN"), 0});
  }
  // A window is viewable when it and all its ancestors are mapped. A failed request yields a null
  // reply, which counts as not viewable. Replies from xcb are malloc'd, hence free.
  bool viewable(xcb_window_t w) const {
    auto* r = xcb_get_window_attributes_reply(x_.raw(), xcb_get_window_attributes(x_.raw(), w), nullptr);
    const bool ok = r != nullptr && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return ok;
  }

 private:
  // The ClientMessage goes to the root with the substructure-redirect and substructure-notify
  // masks, which is where EWMH expects a window manager to pick up such requests. The flush makes
  // it leave the output buffer at once, so a test waiting on the result is not stalled.
  void message(xcb_window_t w, xcb_atom_t type, std::initializer_list<std::uint32_t> data) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = type;
    int i = 0;
    // The words are copied in order. Words not given stay zero from the value-initialized event.
    for (std::uint32_t d : data) e.data.data32[i++] = d;
    xcb_send_event(x_.raw(), 0, x_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(x_.raw());
  }

  vesk_app_test::XConnection x_;
};

// Does nothing unless VESK_SHOTS_DIR is set and a window exists. Events are processed first so
// pending paints reach the widget before grab(). The picture is saved as <dir>/<name>.png.
void shoot(QWidget* window, const std::string& name) {
  const char* dir = std::getenv("VESK_SHOTS_DIR");
  if (dir == nullptr || window == nullptr) return;
  QApplication::processEvents();
  window->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

class InterjectionX11Test : public ::testing::Test {
 protected:
  // Any missing piece returns early and leaves ready_ false, so SetUp skips every test. DISPLAY is
  // set before qt_app("xcb") so that Qt connects to the private server. The suite is ready only
  // when the window manager started and actually manages windows there.
  static void SetUpTestSuite() {
    if (!x11::TestServer::available() || !have("openbox") || !have("xdotool")) return;
    server_ = new x11::TestServer(1280, 800);
    if (!server_->name()) return;
    ::setenv("DISPLAY", server_->name()->c_str(), 1);
    if (vesk_app_test::qt_app("xcb") == nullptr) return;
    wm_ = new vesk_app_test::WindowManager();
    desk_ = new Desk(*server_->name());
    ready_ = wm_->started() && wm_->manages_windows(*server_);
  }
  // Tears down in the reverse order of setup: the desk connection, the window manager and the Qt
  // application all go before the server they talk to. The pointers are reset so a later setup
  // starts clean.
  static void TearDownTestSuite() {
    delete desk_;
    delete wm_;
    vesk_app_test::end_qt_app();
    delete server_;
    desk_ = nullptr;
    wm_ = nullptr;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "needs Xvfb, openbox and xdotool, and a process of its own";
  }
  // Destroys the windows this test created and restores the default palette, because Pictures sets
  // one for the whole application.
  void TearDown() override {
    for (std::uint32_t w : windows_) server_->destroy_window(w);
    QApplication::setPalette(QPalette());
  }

  // A window in front, as the user's editor would be.
  std::uint32_t front_window(x11::TestWindowOptions options) {
    // Every front window gets the same area, whatever the case asked for. Activation goes through
    // the window manager, and the wait ends once the manager publishes the window as active.
    options.area = {100, 100, 600, 400};
    const std::uint32_t w = server_->create_window(options);
    windows_.push_back(w);
    desk_->activate(w);
    EXPECT_TRUE(pump_until([&] { return desk_->active() == w; }));
    return w;
  }
  // Builds the controller the way rig.make() does, but with the X11 foreground probe. Every timing
  // is an hour unless auto_close is given, and the tests run cycles themselves through consider()
  // and start(). The lambdas capture the rig by reference, and the controller lives in that same
  // rig.
  InterjectionController& real_controller(InterjectionRig& rig, std::chrono::milliseconds auto_close = std::chrono::hours(1)) {
    rig.controller = std::make_unique<InterjectionController>(
        rig.client, [&rig](const Candidate& c) { rig.opened.push_back(c); }, x11_foreground_probe(),
        InterjectionTimings{.cycle = std::chrono::hours(1), .first_cycle = std::chrono::hours(1),
                            .first_cycle_under_test = std::chrono::hours(1), .auto_close = auto_close},
        [&rig] { return rig.now; });
    return *rig.controller;
  }

  // A single server, window manager and desk connection serve every test in the suite. They are
  // created once in SetUpTestSuite.
  static inline x11::TestServer* server_ = nullptr;
  static inline vesk_app_test::WindowManager* wm_ = nullptr;
  static inline Desk* desk_ = nullptr;
  static inline bool ready_ = false;
  std::vector<std::uint32_t> windows_;
};

// The probe reports the GTK application id as bundle_id and the class name as name. The
// full-screen state changes through the window manager asynchronously, so each probe read is
// repeated until it reflects the request.
TEST_F(InterjectionX11Test, TheProbeReadsTheWindowInFront) {
  InterjectionRig rig;
  auto probe = x11_foreground_probe();
  const std::uint32_t w = front_window({.title = "Release checklist \u2014 Notes", .pid = 4242, .class_instance = "gedit",
                                        .class_name = "Gedit", .gtk_application_id = "org.gnome.gedit"});
  const auto app = probe->frontmost();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->bundle_id, "org.gnome.gedit");
  EXPECT_EQ(app->name, "Gedit");
  EXPECT_FALSE(app->is_self);
  ASSERT_TRUE(app->window);
  EXPECT_EQ(app->window->title, "Release checklist \u2014 Notes");
  EXPECT_NE(app->window->full_screen, true);
  desk_->full_screen(w, true);
  EXPECT_TRUE(pump_until([&] {
    const auto now = probe->frontmost();
    return now && now->window && now->window->full_screen == true;
  }));
  desk_->full_screen(w, false);
  EXPECT_TRUE(pump_until([&] {
    const auto now = probe->frontmost();
    return now && now->window && now->window->full_screen == false;
  }));
}

// Each case puts one real window in front and runs a cycle that has a task to offer. Only the
// editor case speaks. Titles that are missing or two characters long, full screen, a meeting
// application and a window of this process each keep the engine quiet.
TEST_F(InterjectionX11Test, DecisionsFromRealWindows) {
  struct Case {
    const char* name;
    x11::TestWindowOptions window;
    bool full_screen;
    QString decision;
  } cases[] = {
      {"an editor", {.title = "Release checklist \u2014 Notes", .class_instance = "gedit", .class_name = "Gedit"}, false,
       "Spoke \u00B7 a reopened task came back"},
      {"two characters", {.title = "ab", .class_instance = "gedit", .class_name = "Gedit"}, false,
       "Stayed quiet \u00B7 the foreground window had no usable title"},
      {"no title", {.class_instance = "gedit", .class_name = "Gedit"}, false,
       "Stayed quiet \u00B7 the foreground window had no usable title"},
      {"full screen", {.title = "Slides for Monday", .class_instance = "gedit", .class_name = "Gedit"}, true,
       "Stayed quiet \u00B7 full-screen focus detected"},
      {"a meeting", {.title = "Weekly sync", .class_instance = "zoom", .class_name = "zoom", .gtk_application_id = "us.zoom.xos"},
       false, "Stayed quiet \u00B7 meeting or presentation app detected"},
      {"one of ours", {.title = "Interjection settings", .pid = static_cast<std::uint32_t>(::getpid())}, false,
       "Stayed quiet \u00B7 Vesk itself was in front"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterjectionRig rig;
    rig.daemon.on("next_semantic_interjection",
                  R"({"kind":"semantic_interjection","node_id":7,"label":"Ship it","state_class":"task"})");
    auto& controller = real_controller(rig);
    const std::uint32_t w = front_window(c.window);
    // Waits through a separate probe until full screen is visible, so the cycle cannot read the
    // window before the window manager applied the state.
    if (c.full_screen) {
      desk_->full_screen(w, true);
      auto probe = x11_foreground_probe();
      ASSERT_TRUE(pump_until([&] {
        const auto now = probe->frontmost();
        return now && now->window && now->window->full_screen == true;
      }));
    }
    controller.consider();
    EXPECT_EQ(rig.await_decision(), c.decision);
    // A card exists only when the cycle spoke. Its context joins the class name and the window
    // title.
    if (controller.current()) {
      EXPECT_EQ(controller.current()->context, "Gedit \u00B7 Release checklist \u2014 Notes");
    }
    // Closing keeps a card from one case out of the next.
    controller.close();
  }
}

// With the preview variable set, start() shows the preview card. The test checks that the editor
// stays active both after the card appears and after a real pointer click on its mute button.
TEST_F(InterjectionX11Test, TheCardNeverTakesTheFocus) {
  InterjectionRig rig;
  vesk_testing::ScopedEnv preview("VESK_INTERJECTION_PREVIEW", "1");
  auto& controller = real_controller(rig);
  const std::uint32_t editor = front_window({.title = "Release checklist \u2014 Notes", .class_instance = "gedit", .class_name = "Gedit"});
  controller.start();  // the preview card
  QWidget* card = controller.panel();
  ASSERT_NE(card, nullptr);
  // Waits until Qt sees the card exposed and X reports it viewable, so the focus checks run
  // against a card that is really on screen.
  ASSERT_TRUE(pump_until([&] { return card->windowHandle() != nullptr && card->windowHandle()->isExposed() && desk_->viewable(card->winId()); }));
  EXPECT_EQ(desk_->active(), editor);
  EXPECT_FALSE(card->isActiveWindow());
  // It sits in the top-right corner of the screen.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The card's frame sits 18 pixels in from the right and top edges of the available screen area.
  EXPECT_EQ(card->frameGeometry().right(), screen.right() - 18);
  EXPECT_EQ(card->frameGeometry().top(), screen.top() + 18);
  // A click on one of its buttons reaches the button, and the editor stays in front.
  auto* mute = card->findChild<InkButton*>("mute");
  const QPoint at = mute->mapToGlobal(mute->rect().center());
  // xdotool moves the real pointer to the button's centre in global coordinates and clicks it. An
  // exit status of 0 means the command ran.
  ASSERT_EQ(run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"}), 0);
  auto* feedback = card->findChild<InkLabel*>("feedback");
  ASSERT_TRUE(pump_until([&] { return feedback->isVisible(); }));
  EXPECT_EQ(feedback->text(), "Preview only. No preference was changed.");
  EXPECT_EQ(desk_->active(), editor);
  EXPECT_FALSE(card->isActiveWindow());
  controller.close();
}

// Runs once with the light palette and once with the dark one, saving each state under a name with
// the -light or -dark suffix. The signals hold two items for review and the status sets quiet
// hours 22–7.
TEST_F(InterjectionX11Test, Pictures) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QApplication::setPalette(window_palette(dark));
    const std::string tone = dark ? "-dark" : "-light";
    InterjectionRig rig;
    rig.daemon.on("interjection_signals",
                  vesk_app_test::signals_reply(1, R"([["shown",6],["opened",1],["held_back",3]])",
                                               R"([["task","muted"],["decision","encouraged"]])",
                                               R"([{"node_id":1,"item_kind":"open_question","label":"Is production screen-share detection reliable?","sources":2,"confidence":0.69,"at_ms":1},
                                                  {"node_id":2,"item_kind":"task","label":"Finish the weekly hold-back review","sources":4,"confidence":0.71,"at_ms":1}])"));
    vesk_server::proto::Response::Status status;
    status.interjections_quiet_start_hour = 22;
    status.interjections_quiet_end_hour = 7;
    rig.daemon.answer("status", status);
    auto& controller = real_controller(rig);
    bool loaded = false;
    controller.refresh_signals([&](bool ok) { loaded = ok; });
    ASSERT_TRUE(pump_until([&] { return loaded; }));

    controller.show({12, "Confirm whether the production proxy keeps quota after restart", "open_question", 4, 0.86,
                     "Visual Studio Code \u00B7 services/vesk-proxy", std::nullopt},
                    Accounting::search_card);
    QWidget* card = controller.panel();
    ASSERT_TRUE(pump_until([&] { return card->windowHandle() != nullptr && card->windowHandle()->isExposed(); }));
    shoot(card, "app4-card" + tone);
    // The stance request fails, so the mute click leaves the card showing its failure.
    rig.daemon.fail("set_interjection_kind_stance");
    controller.mute_clicked();
    // After the failed mute the same card is still the panel, and the mute is no longer pending.
    ASSERT_TRUE(pump_until([&] { return controller.panel() == card && !controller.mute_pending(); }));
    shoot(controller.panel(), "app4-card-mute-failed" + tone);
    controller.close();

    controller.show_settings();
    ASSERT_TRUE(pump_until([&] { return controller.policy_loaded(); }));
    shoot(controller.settings_window(), "app4-settings" + tone);
    controller.settings_window()->close();

    controller.show_weekly_digest();
    ASSERT_TRUE(pump_until([&] { return controller.digest_items().size() == 2; }));
    shoot(controller.digest_window(), "app4-review" + tone);
    // An empty snapshot has nothing held back, so showing the review again reaches "Review
    // complete".
    rig.daemon.on("interjection_signals", vesk_app_test::signals_reply());
    controller.show_weekly_digest();
    ASSERT_TRUE(pump_until([&] {
      return controller.digest_window()->findChild<InkLabel*>("progress")->text() == "Review complete";
    }));
    shoot(controller.digest_window(), "app4-review-complete" + tone);
    controller.digest_window()->close();
  }
}

}  // namespace
}  // namespace vesk_app::interjection
