#pragma once
// The ask panel under test: a fresh HOME, a fake daemon answering from JSON texts by operation,
// dialogs that record what they were asked and answer from a script, and readers of what the
// panel's column and inspector show.

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <deque>
#include <ostream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qt_support.h"
#include "scripted_daemon.h"
#include "vesk_app/ask/ask_window.h"
#include "vesk_app/daemon_client.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"

namespace vesk_app_test {

namespace proto = vesk_server::proto;
using vesk_app::ask::AskDialogs;
using vesk_app::ask::AskWindow;

// Hidden on purpose: a view the layout has not shown yet is still on screen for these readers.
inline bool hidden(const QWidget* w) { return w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden(); }

// Texts of the labels and buttons under `root`, in layout order (hidden ones left out).
inline void collect_texts(QWidget* root, std::vector<QString>& out) {
  if (root == nullptr || hidden(root)) return;
  if (auto* label = qobject_cast<QLabel*>(root)) {
    if (!label->text().isEmpty()) out.push_back(label->text());
    return;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(root)) {
    out.push_back(button->text().trimmed());
    return;
  }
  std::function<void(QLayout*)> walk = [&](QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i) {
      QLayoutItem* item = layout->itemAt(i);
      if (QWidget* w = item->widget()) collect_texts(w, out);
      else if (QLayout* inner = item->layout()) walk(inner);
    }
  };
  if (root->layout() != nullptr) walk(root->layout());
  else
    for (QObject* child : root->children())
      if (auto* w = qobject_cast<QWidget*>(child)) collect_texts(w, out);
}

inline std::vector<QString> texts(QWidget* root) {
  std::vector<QString> out;
  collect_texts(root, out);
  return out;
}

inline QString joined(QWidget* root) {
  QStringList all;
  for (const QString& t : texts(root)) all << t;
  return all.join(QStringLiteral("\n"));
}

// Whether `w` and every view between it and `root` are on screen.
inline bool shown_under(const QWidget* w, const QWidget* root) {
  for (; w != nullptr && w != root; w = w->parentWidget())
    if (hidden(w)) return false;
  return true;
}

// The visible button whose text (without its padding) is `title`.
inline QAbstractButton* find_button(QWidget* root, const QString& title) {
  for (auto* b : root->findChildren<QAbstractButton*>())
    if (b->text().trimmed() == title && shown_under(b, root)) return b;
  return nullptr;
}

// The views of a class without its own meta-object (rows, choosers) under `root`, shown ones only.
template <class T>
std::vector<T*> shown_views(QWidget* root) {
  std::vector<T*> out;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (auto* t = dynamic_cast<T*>(w); t != nullptr && shown_under(w, root)) out.push_back(t);
  return out;
}

// The alerts the panel showed, answered in turn from `answers` (the first button when empty).
struct DialogLog {
  std::vector<AskDialogs::Alert> shown;
  std::deque<int> answers;
  std::deque<std::optional<QString>> typed;
  AskDialogs dialogs() {
    AskDialogs d;
    d.alert = [this](const AskDialogs::Alert& a) {
      shown.push_back(a);
      if (answers.empty()) return 0;
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    };
    d.prompt = [this](const AskDialogs::Alert& a, const QString& initial) -> std::optional<QString> {
      shown.push_back(a);
      if (typed.empty()) return initial;
      const bool answered = typed.front().has_value();
      const QString text = typed.front().value_or(QString());
      typed.pop_front();
      return answered ? std::optional(text) : std::nullopt;
    };
    return d;
  }
};

class AskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(qt_app("offscreen"), nullptr);
    window = std::make_unique<AskWindow>(client, log.dialogs());
    window->visible_area = [] { return std::optional(QRect(0, 0, 1500, 1000)); };
    window->now_ms = [this] { return now; };
  }
  void TearDown() override { window.reset(); }

  // Waits until the column's texts hold `text`.
  bool column_shows(const QString& text) {
    return pump_until([&] { return joined(window->column()).contains(text); });
  }
  bool inspector_shows(const QString& text) {
    return pump_until([&] { return joined(window->inspector_column()).contains(text); });
  }

  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  // Operations the test did not script get an error reply.
  ScriptedDaemon daemon{vesk_server::proto::Response::error("no")};
  vesk_app::DaemonClient client;
  DialogLog log;
  std::int64_t now = 1'765'000'000'000;
  std::unique_ptr<AskWindow> window;
};

// Replies held back by the test and handed over in any order.
struct HeldReplies {
  struct Pending {
    std::string line;
    std::function<void(std::optional<vesk_app::Reply>)> done;
  };
  std::vector<Pending> pending;
  void attach(AskWindow& w) {
    w.send = [this](vesk_app::RequestLine line, std::function<void(std::optional<vesk_app::Reply>)> done) {
      pending.push_back({line.text, std::move(done)});
    };
  }
  // Hands `reply` (JSON text, or "" for none) to the first pending request of `op`.
  void answer(const std::string& op, const std::string& reply) {
    for (auto it = pending.begin(); it != pending.end(); ++it)
      if (it->line.find("\"op\":\"" + op + "\"") != std::string::npos) {
        auto done = std::move(it->done);
        pending.erase(it);
        done(reply.empty() ? std::nullopt : vesk_app::parse_reply(reply));
        return;
      }
    ADD_FAILURE() << "no pending " << op;
  }
};

}  // namespace vesk_app_test
