#pragma once
// The interjection controller under test: a fresh HOME with its own user defaults, a scripted
// daemon, a desktop that the test arranges (the frontmost application, and what it becomes after
// the first look), a clock the test sets, and short card timers.

#include <QDateTime>
#include <QTimeZone>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "qt_support.h"
#include "scripted_daemon.h"
#include "vesk_app/daemon_client.h"
#include "vesk_app/interjection/delivery_policy.h"
#include "vesk_app/interjection/interjection_controller.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"

namespace vesk_app_test {

using vesk_app::interjection::Candidate;
using vesk_app::interjection::ForegroundApp;
using vesk_app::interjection::FocusedWindow;
using vesk_app::interjection::InterjectionController;

// The desktop as the test arranges it: `front` answers every look, unless `later` is set, which
// answers every look after the first.
struct Desktop {
  std::optional<ForegroundApp> front;
  std::optional<std::optional<ForegroundApp>> later;
  int looks = 0;
};

class FakeProbe final : public vesk_app::interjection::ForegroundProbe {
 public:
  explicit FakeProbe(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}
  std::optional<ForegroundApp> frontmost() override {
    const bool first = desktop_->looks++ == 0;
    return !first && desktop_->later ? *desktop_->later : desktop_->front;
  }

 private:
  std::shared_ptr<Desktop> desktop_;
};

inline ForegroundApp editor(const QString& title = QStringLiteral("Release checklist \u2014 Notes")) {
  return ForegroundApp{.bundle_id = QStringLiteral("org.gnome.TextEditor"),
                       .is_self = false,
                       .name = QStringLiteral("Text Editor"),
                       .window = FocusedWindow{.title = title, .full_screen = false}};
}

// Everything one controller needs; made fresh for each case.
struct InterjectionRig {
  explicit InterjectionRig(std::optional<ForegroundApp> front = editor()) { desktop->front = std::move(front); }
  ~InterjectionRig() { controller.reset(); }

  InterjectionController& make(vesk_app::interjection::InterjectionTimings timings = {
                                   .cycle = std::chrono::hours(1),
                                   .first_cycle = std::chrono::hours(1),
                                   .first_cycle_under_test = std::chrono::milliseconds(10),
                                   .auto_close = std::chrono::hours(1)}) {
    controller = std::make_unique<InterjectionController>(
        client, [this](const Candidate& c) { opened.push_back(c); }, std::make_unique<FakeProbe>(desktop), timings,
        [this] { return now; });
    return *controller;
  }

  // Loads a signals snapshot from the daemon and waits until it is in.
  void load_signals(const std::string& reply) {
    daemon.on("interjection_signals", reply);
    bool done = false, ok = false;
    controller->refresh_signals([&](bool r) { done = true, ok = r; });
    EXPECT_TRUE(pump_until([&] { return done; }));
    EXPECT_TRUE(ok) << reply;
  }

  std::optional<QString> decision() const { return vesk_app::interjection::policy::last_decision(); }
  // Waits for the cycle's decision line.
  QString await_decision() {
    EXPECT_TRUE(pump_until([&] { return decision().has_value(); }));
    return decision().value_or(QString());
  }

  // The application first (offscreen, unless the process already runs on a display).
  bool has_app = (qt_app("offscreen"), true);
  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  vesk_testing::ScopedEnv test_context{"VESK_INTERJECTION_TEST_CONTEXT", std::nullopt};
  vesk_testing::ScopedEnv qiv_test_context{"QIV_INTERJECTION_TEST_CONTEXT", std::nullopt};
  vesk_testing::ScopedEnv preview{"VESK_INTERJECTION_PREVIEW", std::nullopt};
  vesk_testing::ScopedEnv digest_preview{"VESK_DIGEST_PREVIEW", std::nullopt};
  vesk_testing::ScopedEnv settings_preview{"VESK_INTERJECTION_SETTINGS_PREVIEW", std::nullopt};
  ScriptedDaemon daemon;
  vesk_app::DaemonClient client;
  std::shared_ptr<Desktop> desktop = std::make_shared<Desktop>();
  QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::systemTimeZone());
  std::vector<Candidate> opened;
  std::unique_ptr<InterjectionController> controller;
};

// Signals replies.
inline std::string signals_reply(int shown_today = 0, const std::string& counts = "[]", const std::string& stances = "[]",
                                 const std::string& held_back = "[]") {
  return R"({"kind":"interjection_signals","counts":)" + counts + R"(,"shown_today":)" + std::to_string(shown_today) +
         R"(,"stances":)" + stances + R"(,"held_back":)" + held_back + "}";
}

}  // namespace vesk_app_test
