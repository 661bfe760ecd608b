// The application's dialogs and windows as a user meets them on a private X server with a window
// manager, in the light and dark palettes and with the application font one and two points
// bigger: the ask panel's confirmations and alerts (their question in the body, the safe choice on
// Return, the rename field beside its buttons), the data window read from top to bottom, the
// privacy window's place on the screen, a cited frame opened large from the inspector, and the
// interjection settings' pop-up rows. Pictures are saved to $VESK_SHOTS_DIR when it is set.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <tuple>

#include "ask_support.h"
#include "desktop_support.h"
#include "interjection_support.h"
#include "data_window_replies.h"
#include "qt_support.h"
#include "modal_support.h"
#include "vesk_app/alert.h"
#include "vesk_app/ask/frame_view.h"
#include "vesk_app/ask/neighbourhood_view.h"
#include "vesk_app/data_window.h"
#include "vesk_app/privacy_exclusions_window.h"
#include "vesk_platform/x11_test_server.h"
#include "x_connection.h"

namespace vesk_app {
namespace {

namespace fs = std::filesystem;
namespace proto = vesk_server::proto;
using ask::AskWindow;
using ask::FrameView;
using vesk_app_test::click;
using vesk_app_test::find_button;
using vesk_app_test::layout_faults;
using vesk_app_test::ModalAnswerer;
using vesk_app_test::pump_until;

// Where the window stands with its frame, once the window manager has framed it: asked of the X
// server, since a widget updates its own record of the frame only when a move or resize reaches it
// and can keep an unframed one when the window manager frames it later.
std::optional<QRect> frame_on_x(QWidget* window) {
  const char* display = std::getenv("DISPLAY");
  if (window == nullptr || display == nullptr) return std::nullopt;
  const vesk_app_test::XConnection x(display);
  if (!x.ok()) return std::nullopt;
  return x.frame_of(static_cast<xcb_window_t>(window->winId()));
}

// Once the window is on screen and the window manager has framed it; what was missing when not.
::testing::AssertionResult on_screen(QWidget* window) {
  const auto exposed = [&] {
    return window != nullptr && window->windowHandle() != nullptr && window->windowHandle()->isExposed();
  };
  if (pump_until([&] { return exposed() && frame_on_x(window).has_value(); })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "visible " << (window != nullptr && window->isVisible()) << ", exposed "
                                       << exposed() << ", framed " << frame_on_x(window).has_value();
}

// Where a window on screen stands with its frame.
QRect framed(QWidget* window) { return frame_on_x(window).value_or(QRect()); }

// The palette (light or dark) and how many points the application font grows.
using Look = std::tuple<bool, int>;

class AppDialogsX11Test : public ::testing::TestWithParam<Look> {
 protected:
  static void SetUpTestSuite() {
    if (!vesk_platform::x11::TestServer::available() || !vesk_app_test::have("openbox")) return;
    server_ = new vesk_platform::x11::TestServer(1280, 900);
    if (!server_->name()) return;
    ::setenv("DISPLAY", server_->name()->c_str(), 1);
    if (vesk_app_test::qt_app("xcb") == nullptr) return;
    base_font_ = new QFont(QApplication::font());
    wm_ = new vesk_app_test::WindowManager();
    ready_ = wm_->started() && wm_->manages_windows(*server_);
  }
  static void TearDownTestSuite() {
    delete wm_;
    wm_ = nullptr;
    vesk_app_test::end_qt_app();
    delete base_font_;
    base_font_ = nullptr;
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "needs Xvfb, openbox and a process of its own";
    QApplication::setPalette(vesk_app_test::window_palette(dark()));
    QFont font = *base_font_;
    font.setPointSizeF(base_font_->pointSizeF() + std::get<1>(GetParam()));
    QApplication::setFont(font);
  }
  void TearDown() override {
    if (!ready_) return;
    QApplication::setPalette(QPalette());
    QApplication::setFont(*base_font_);
  }
  bool dark() const { return std::get<0>(GetParam()); }
  std::string look() const {
    const int bigger = std::get<1>(GetParam());
    return std::string(dark() ? "-dark" : "-light") + (bigger == 0 ? "" : "-font+" + std::to_string(bigger));
  }
  // Saves a picture of the widget, or of the whole screen, as the user sees it.
  void shoot(QWidget* widget, const std::string& what) const {
    const char* dir = std::getenv("VESK_SHOTS_DIR");
    if (dir == nullptr) return;
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    const QString path = QString::fromStdString(std::string(dir) + "/" + what + look() + ".png");
    if (widget != nullptr) widget->grab().save(path);
    else QGuiApplication::primaryScreen()->grabWindow(0).save(path);
  }
  static QRect screen_area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  static inline vesk_platform::x11::TestServer* server_ = nullptr;
  static inline vesk_app_test::WindowManager* wm_ = nullptr;
  static inline QFont* base_font_ = nullptr;
  static inline bool ready_ = false;
  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
};

// Everything a user reads in an alert, checked as it stands on screen; then it is answered by
// `answer` (a button title, or "Return" for the key).
struct AlertCheck {
  std::vector<std::string> faults;  // layout faults, and texts out of place
  std::vector<std::string> seen;    // "message / informative / [buttons]"
  std::vector<QString> defaults;    // the default button of each
};

ModalAnswerer::Handler answer_alerts(AlertCheck& check, const std::function<void(Alert&)>& act) {
  return [&check, act](QWidget* dialog) {
    auto* alert = dynamic_cast<Alert*>(dialog);
    if (alert == nullptr) {
      check.faults.push_back(std::string("not the application's alert: ") + dialog->metaObject()->className() + " titled \"" +
                             dialog->windowTitle().toStdString() + "\"");
      if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
      return;
    }
    // Drawn on screen (a window manager may leave a dialog undecorated); answered either way, so
    // that a fault never leaves the test waiting in the dialog's loop.
    if (!pump_until([&] { return alert->windowHandle() != nullptr && alert->windowHandle()->isExposed(); }))
      check.faults.push_back("not shown: " + alert->message().toStdString());
    check.seen.push_back(vesk_app_test::describe(*alert));
    // The question is the body's first line; the title bar names the application only.
    if (alert->windowTitle().contains(alert->message()) || alert->message().isEmpty())
      check.faults.push_back("title \"" + alert->windowTitle().toStdString() + "\" for \"" + alert->message().toStdString() + "\"");
    for (const std::string& f : layout_faults(alert)) check.faults.push_back(alert->message().toStdString() + ": " + f);
    QString default_title;
    for (const QString& t : alert->button_titles())
      if (alert->button(t)->isDefault()) default_title = t;
    check.defaults.push_back(default_title);
    act(*alert);
  };
}

void press_return(Alert& alert) {
  QWidget* target = alert.focusWidget() != nullptr ? alert.focusWidget() : &alert;
  QTest::keyClick(target, Qt::Key_Return);
}

class AskPanelDialogs : public AppDialogsX11Test {
 protected:
  void SetUp() override {
    AppDialogsX11Test::SetUp();
    if (IsSkipped()) return;
    window = std::make_unique<AskWindow>(client);  // the dialogs a user gets
    window->visible_area = [] { return std::optional(screen_area()); };
    daemon.on("proposals", R"({"kind":"proposals","proposals":[]})");
    daemon.on("relations", R"({"kind":"relations","node_id":2,"state":"found","total":1,"edges":[
        {"edge_id":50,"other_id":3,"other_label":"billing-proxy","phrase":"blocks","outgoing":true,"sightings":2,"last_seen_ms":1,"extractor":"ax-path","other_kind":"repo","other_sources":4}]})");
    daemon.on("why", R"({"kind":"why","node_id":2,"source_count":2,"label":"KES-142","sources":[
        {"frame_id":7,"observed_at_ms":1},{"frame_id":8,"observed_at_ms":1}]})");
    window->show();
    window->search("billing proxy");  // the page opens from a result, in the expanded panel
    window->open_entity({2, kLabel, "issue", 2});
    ASSERT_TRUE(pump_until([&] { return vesk_app_test::joined(window->column()).contains("derived from the page itself"); }));
  }
  void TearDown() override {
    window.reset();
    AppDialogsX11Test::TearDown();
  }
  static constexpr const char* kLabel = "KES-142 retry budget for the billing proxy";
  vesk_app_test::ScriptedDaemon daemon{proto::Response::error("no")};
  DaemonClient client;
  std::unique_ptr<AskWindow> window;
};

TEST_P(AskPanelDialogs, ForgetAsksInTheBodyAndReturnKeepsTheEntity) {
  daemon.on("forget_entity_preview",
            R"({"kind":"forget_entity_preview","node_id":2,"frames":3,"messages":2,"text_lines":41,"sightings":9,"nodes_deleted":1,"nodes_kept":2,"kept_sightings_lost":4,"bytes_freed":2500000})");
  AlertCheck check;
  ModalAnswerer answerer(answer_alerts(check, [&](Alert& a) {
    shoot(&a, "ask-forget-confirmation");
    press_return(a);
  }));
  click(find_button(window->column(), "Forget everything about this"));
  ASSERT_TRUE(pump_until([&] { return check.seen.size() + check.faults.size() >= 1 && QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(check.faults, std::vector<std::string>{});
  ASSERT_EQ(check.seen.size(), 1u);
  EXPECT_EQ(check.seen[0],
            "Forget everything about KES-142 retry budget for the billing proxy? / 3 frames of pixels\n41 line(s) of text "
            "and their index\n2 lines of your agent conversations, and they stay forgotten when the history is read "
            "again\n9 source record(s)\n1 entit(ies) that nothing else saw\n2.5 MB freed\n\n2 entit(ies) stay \u2014 "
            "something else saw them too.\nThey lose 4 source record(s) between them.\n\nThis cannot be undone. / "
            "[Forget it, Cancel]");
  EXPECT_EQ(check.defaults, std::vector<QString>{"Cancel"});
  // Return took the safe choice: nothing was forgotten and the page stays.
  EXPECT_TRUE(daemon.requests_of("forget_entity\"").empty());
  EXPECT_EQ(window->screen().kind, AskWindow::ScreenKind::entity);
}

TEST_P(AskPanelDialogs, AFailedForgetIsMeasuredAndSaidInTheBody) {
  daemon.on("forget_entity_preview",
            std::vector<std::string>{R"({"kind":"forget_entity_preview","node_id":2,"frames":3,"messages":0,"text_lines":4,"sightings":3,"nodes_deleted":1,"nodes_kept":0,"kept_sightings_lost":0,"bytes_freed":1000000})",
                                     ""});
  daemon.on("forget_entity", "");
  AlertCheck check;
  ModalAnswerer answerer(answer_alerts(check, [&](Alert& a) {
    shoot(&a, check.seen.size() == 1 ? "ask-forget-confirmation-short" : "ask-forget-after-check");
    click(a.button(a.button_titles().front()));
  }));
  click(find_button(window->column(), "Forget everything about this"));
  ASSERT_TRUE(pump_until([&] { return check.seen.size() + check.faults.size() >= 2 && QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(check.faults, std::vector<std::string>{});
  ASSERT_EQ(check.seen.size(), 2u);
  EXPECT_EQ(check.seen[1],
            "Vesk did not answer. / The delete may or may not have run, and this could not find out. Re-open KES-142 retry "
            "budget for the billing proxy to see what is left before trying anything else. / [OK]");
}

TEST_P(AskPanelDialogs, RenameShowsItsFieldBesideItsButtonsAndItsFailureInTheBody) {
  AlertCheck check;
  std::vector<std::string> field_faults;
  ModalAnswerer answerer(answer_alerts(check, [&](Alert& a) {
    auto* field = a.findChild<QLineEdit*>();
    if (field == nullptr) {  // the failure that follows
      shoot(&a, "ask-rename-failed");
      click(a.button("OK"));
      return;
    }
    shoot(&a, "ask-rename");
    if (field->text() != kLabel || field->selectedText() != kLabel) field_faults.push_back("field holds " + field->text().toStdString());
    // The explanation reads as a paragraph at least as wide as the field under it.
    for (auto* l : a.findChildren<QLabel*>())
      if (l->text().startsWith("The old spelling") && l->width() < field->width())
        field_faults.push_back("explanation " + std::to_string(l->width()) + " wide");
    // The dialog's window takes the focus once the window manager activates it.
    if (!pump_until([&] { return field->hasFocus(); }, std::chrono::seconds(10)))
      field_faults.push_back("the field does not have the focus");
    QTest::keyClicks(field, "KES-142 billing proxy retries");
    QTest::keyClick(field, Qt::Key_Return);
  }));
  click(find_button(window->column(), "Rename"));
  ASSERT_TRUE(pump_until([&] { return check.seen.size() + check.faults.size() >= 2 && QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(check.faults, std::vector<std::string>{});
  EXPECT_EQ(field_faults, std::vector<std::string>{});
  ASSERT_EQ(check.seen.size(), 2u);
  EXPECT_EQ(check.seen[0],
            "What is this actually called? / The old spelling is kept, so anything that mentions it still finds this "
            "entity. / [Rename, Cancel]");
  EXPECT_EQ(check.defaults[0], "Rename");
  EXPECT_EQ(check.seen[1], "Could not rename that. / Vesk did not answer. / [OK]");
  EXPECT_EQ(daemon.requests_of("rename").back(), R"({"op":"rename","node_id":2,"label":"KES-142 billing proxy retries"})");
}

TEST_P(AskPanelDialogs, RemovingARelationFromTheGraphKeepsItOnReturn) {
  auto graphs = vesk_app_test::shown_views<ask::NeighbourhoodView>(window->column());
  ASSERT_EQ(graphs.size(), 1u);
  auto* g = graphs[0];
  AlertCheck check;
  ModalAnswerer answerer(answer_alerts(check, [&](Alert& a) {
    shoot(&a, "ask-remove-relation");
    press_return(a);
  }));
  QTest::mouseClick(g, Qt::LeftButton, {}, ((g->centre_point() + g->points()[0]) / 2).toPoint());
  ASSERT_TRUE(pump_until([&] { return check.seen.size() + check.faults.size() >= 1 && QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(check.faults, std::vector<std::string>{});
  ASSERT_EQ(check.seen.size(), 1u);
  EXPECT_TRUE(QString::fromStdString(check.seen[0]).startsWith("Remove this relation? / \"blocks billing-proxy\" goes."));
  EXPECT_EQ(check.defaults, std::vector<QString>{"Cancel"});
  EXPECT_TRUE(daemon.requests_of("reject_relation").empty());
}

INSTANTIATE_TEST_SUITE_P(Looks, AskPanelDialogs, ::testing::Combine(::testing::Bool(), ::testing::Values(0, 1, 2)));

// A captured screen with lines of text at the size a display shows them.
std::string sample_frame(const fs::path& socket) {
  const fs::path path = ask::frames_folder(socket) / "seg-1" / "frame-7.png";
  fs::create_directories(path.parent_path());
  QImage image(1600, 1000, QImage::Format_RGB32);
  image.fill(QColor(0xF4, 0xF4, 0xF2));
  QPainter p(&image);
  p.fillRect(0, 0, 1600, 60, QColor(0x30, 0x34, 0x3A));
  QFont f;
  f.setPixelSize(22);
  p.setFont(f);
  p.setPen(Qt::black);
  const char* lines[] = {"billing-proxy/src/retry.rs", "fn retry_budget(attempt: u32) -> Duration {",
                         "KES-142: retries exhaust the budget after a reset", "    let delay = base * 2u32.pow(attempt);"};
  int y = 130;
  for (const char* line : lines) {
    p.drawText(80, y, line);
    y += 60;
  }
  p.end();
  image.save(QString::fromStdString(path.string()));
  return path.string();
}

TEST_P(AskPanelDialogs, ACitedFrameOpensLargeEnoughToRead) {
  const std::string image = sample_frame(client.path());
  daemon.on("frame", R"({"kind":"frame","frame_id":7,"captured_at_ms":1764999910000,"expires_at_ms":1767591910000,
      "app_name":"Code","app_bundle_id":"code","window_title":"retry.rs — billing-proxy","image_path":")" + image + R"(","lines":[
      {"text":"KES-142: retries exhaust the budget after a reset","x":0.05,"y":0.23,"w":0.4,"h":0.03}]})");
  window->open_frame(7, {2, kLabel, "issue", 2});
  ASSERT_TRUE(pump_until([&] { return !vesk_app_test::shown_views<FrameView>(window->inspector_column()).empty(); }));
  FrameView* thumbnail = vesk_app_test::shown_views<FrameView>(window->inspector_column()).front();
  ASSERT_TRUE(on_screen(window->panel()));
  shoot(window->panel(), "ask-frame-inspector");
  click(thumbnail);
  // The frame at a size whose text can be read: its own size, or the most of the screen it fits in.
  FrameView* large = nullptr;
  ASSERT_TRUE(pump_until([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top != window->panel())
        if (auto* v = top->findChild<FrameView*>(); v != nullptr && v->image()) large = v;
    return large != nullptr;
  }));
  // The window deletes itself once closed: held by a guarded pointer.
  QPointer<QWidget> frame_window = large->window();
  ASSERT_TRUE(on_screen(frame_window));
  EXPECT_TRUE(screen_area().contains(framed(frame_window))) << framed(frame_window).x() << "," << framed(frame_window).y();
  const QSize fitted = QSize(1600, 1000).scaled(screen_area().size() * 0.9, Qt::KeepAspectRatio);
  EXPECT_GE(large->width(), fitted.width() - 2);
  EXPECT_GE(large->height(), fitted.height() - 2);
  EXPECT_EQ(large->marks(), thumbnail->marks());
  shoot(nullptr, "ask-frame-large");
  QTest::keyClick(frame_window, Qt::Key_Escape);
  EXPECT_TRUE(pump_until([&] { return frame_window.isNull() || !frame_window->isVisible(); }));
}

class DataWindowLooks : public AppDialogsX11Test {
 protected:
  vesk_app_test::ScriptedDaemon daemon;
  DaemonClient client;
};

TEST_P(DataWindowLooks, EverySectionHasTheHeightItsTextNeeds) {
  vesk_app_test::answer_data_window(daemon, 38);

  DataWindow w(client);
  w.show();
  ASSERT_TRUE(on_screen(w.panel()));
  ASSERT_TRUE(pump_until([&] {
    auto* r = w.view<QLabel>("retention");
    auto* h = w.view<QLabel>("handoffs");
    auto* m = w.view<QLabel>("profile_meta");
    return r != nullptr && !r->text().startsWith("Loading") && h != nullptr && !h->text().startsWith("Loading") &&
           m != nullptr && !m->text().isEmpty() && w.view<QWidget>("connection_rows")->findChildren<QLabel*>().size() > 4;
  }));
  click(w.stack()->findChildren<QPushButton*>("inspect_handoff").front());
  ASSERT_TRUE(pump_until([&] {
    for (auto* l : w.stack()->findChildren<QLabel*>())
      if (l->text().contains("Policy")) return true;
    return false;
  }));
  click(find_button(w.stack(), "Show earlier handoffs"));
  auto* area = w.panel()->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  // Whatever the window's size, every label keeps its text's height and the page scrolls to all of it.
  for (const QSize size : {QSize(560, 620), QSize(760, 420)}) {
    w.panel()->resize(size);
    const auto settled = [&] {
      return pump_until([&] { return layout_faults(w.stack()).empty() && w.stack()->height() >= w.stack()->heightForWidth(w.stack()->width()); },
                        std::chrono::seconds(5));
    };
    EXPECT_TRUE(settled()) << ::testing::PrintToString(layout_faults(w.stack())) << " page " << w.stack()->height()
                           << " needs " << w.stack()->heightForWidth(w.stack()->width());
    EXPECT_GE(area->verticalScrollBar()->maximum(), w.stack()->height() - area->viewport()->height());
  }
  w.panel()->resize(560, 620);
  pump_until([&] { return w.panel()->height() == 620; }, std::chrono::seconds(5));
  for (int page = 0; area->verticalScrollBar()->value() < area->verticalScrollBar()->maximum() || page == 0; ++page) {
    if (page > 0) area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + area->viewport()->height() - 40);
    shoot(w.panel(), "data-" + std::to_string(page + 1));
    if (page > 6) break;
  }

  // Return in the deletion's confirmation keeps the pixels.
  AlertCheck check;
  ModalAnswerer answerer(answer_alerts(check, [&](Alert& a) {
    shoot(&a, "data-delete-confirmation");
    press_return(a);
  }));
  click(w.view<QPushButton>("delete_expired"));
  ASSERT_TRUE(pump_until([&] { return check.seen.size() + check.faults.size() >= 1 && QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(check.faults, std::vector<std::string>{});
  EXPECT_EQ(check.defaults, std::vector<QString>{"Cancel"});
  EXPECT_TRUE(daemon.requests_of("delete_expired_pixels").empty());
}

INSTANTIATE_TEST_SUITE_P(Looks, DataWindowLooks, ::testing::Combine(::testing::Bool(), ::testing::Values(0, 1, 2)));

class PrivacyWindowLooks : public AppDialogsX11Test {
 protected:
  vesk_app_test::ScriptedDaemon daemon;
  DaemonClient client;
};

TEST_P(PrivacyWindowLooks, OpensInTheMiddleOfTheScreen) {
  proto::Response::AppBlocks apps;
  apps.rules = {{1, "com.1password.1password"}, {2, "org.example.Gone"}};
  daemon.answer("app_blocks", apps);
  // Another application's window takes the middle of the screen, where a window manager would
  // not place a new window of its own accord.
  const std::uint32_t other = server_->create_window({.area = {200, 150, 880, 600}, .color = 0x607080});
  PrivacyExclusionsWindow w(client);
  w.show();
  ASSERT_TRUE(on_screen(w.window()));
  ASSERT_TRUE(pump_until([&] { return w.is_loaded(); }));
  // In the middle, give or take the window manager's frame.
  const QPoint off = framed(w.window()).center() - screen_area().center();
  EXPECT_LE(std::abs(off.x()), 30) << off.x() << "," << off.y();
  EXPECT_LE(std::abs(off.y()), 30) << off.x() << "," << off.y();
  EXPECT_EQ(layout_faults(w.window()), std::vector<std::string>{});
  shoot(nullptr, "privacy-placed");
  // Shown again after it was closed, it comes back where it was.
  const QRect was = framed(w.window());
  w.window()->close();
  ASSERT_TRUE(pump_until([&] { return !w.window()->isVisible(); }));
  w.show();
  ASSERT_TRUE(on_screen(w.window()));
  EXPECT_TRUE(pump_until([&] { return framed(w.window()) == was; }, std::chrono::seconds(5)))
      << framed(w.window()).x() << "," << framed(w.window()).y();
  server_->destroy_window(other);
}

INSTANTIATE_TEST_SUITE_P(Looks, PrivacyWindowLooks, ::testing::Combine(::testing::Bool(), ::testing::Values(0, 1, 2)));

class InterjectionSettingsLooks : public AppDialogsX11Test {};

TEST_P(InterjectionSettingsLooks, ThePopUpsLineUpAndNothingIsCut) {
  vesk_app_test::InterjectionRig rig;
  rig.daemon.answer("status", proto::Response::Status{});
  auto& controller = rig.make();
  controller.show_settings();
  QWidget* settings = controller.settings_window();
  ASSERT_TRUE(on_screen(settings));
  ASSERT_TRUE(pump_until([&] { return controller.policy_loaded(); }));
  auto* daily = settings->findChild<QComboBox*>("daily");
  auto* retry = settings->findChild<QComboBox*>("retry");
  ASSERT_TRUE(daily != nullptr && retry != nullptr);
  EXPECT_EQ(daily->mapTo(settings, QPoint(0, 0)).x(), retry->mapTo(settings, QPoint(0, 0)).x());
  EXPECT_EQ(layout_faults(settings), std::vector<std::string>{});
  const QPoint off = framed(settings).center() - screen_area().center();
  EXPECT_LE(std::abs(off.x()), 30) << off.x() << "," << off.y();
  EXPECT_LE(std::abs(off.y()), 30) << off.x() << "," << off.y();
  shoot(settings, "interjection-settings");
}

INSTANTIATE_TEST_SUITE_P(Looks, InterjectionSettingsLooks, ::testing::Combine(::testing::Bool(), ::testing::Values(0, 1, 2)));

}  // namespace
}  // namespace vesk_app
