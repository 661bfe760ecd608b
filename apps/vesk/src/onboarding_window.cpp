// The onboarding panel.
#include "vesk_app/onboarding_window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "vesk_app/ink_widgets.h"
#include "vesk_app/layouts.h"
#include "vesk_app/presentation_mode.h"
#include "vesk_app/reply_lists.h"
#include "vesk_app/status_texts.h"
#include "vesk_app/text_styles.h"
#include "vesk_app/user_defaults.h"

namespace vesk_app {
namespace {

namespace ts = text_styles;

constexpr int kPanelW = 640;
constexpr int kPanelH = 520;
constexpr int kTextW = 576;  // the page column less the panel's side insets
// After a permission button the daemon is asked again once a second for up to 15 s.
constexpr int kFollowUps = 15;
constexpr int kFollowUpMs = 1000;

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

InkLabel* system_label(const QString& text, Ink::Colour colour, double points, int wrap, int fixed) {
  auto* l = new InkLabel(text, colour);
  QFont f = l->font();
  f.setPointSizeF(points);
  l->setFont(f);
  l->setWordWrap(true);
  l->setMaximumWidth(wrap);
  l->setFixedWidth(fixed);
  return l;
}

QString agent_status(const OnboardingWindow::AgentEntry& e) {
  if (!e.registered && e.detected)
    return e.command.isEmpty() ? QStringLiteral("installed \u00B7 not supported yet")
                               : QStringLiteral("installed \u00B7 not connected");
  return e.registered ? QStringLiteral("connected") : QStringLiteral("not installed");
}

// A flag the consents keep for a tier, by its name.
bool* consent_of(OnboardingWindow::Consents& c, std::string_view tier) {
  if (tier == "answers") return &c.answer_generation;
  if (tier == "embeddings") return &c.embeddings;
  if (tier == "relations") return &c.relations;
  return &c.profile;
}

}  // namespace

OnboardingWindow::OnboardingWindow(DaemonClient& client, Launcher launch)
    : client_(client), launch_(std::move(launch)) {
  // Coming back to the application is how the panel learns of a permission granted elsewhere or
  // an agent set up in a terminal; there is no timer.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || !panel_) return;
    refresh_readiness();
    if (step_ == 5) refresh_connections();
  });
}

OnboardingWindow::~OnboardingWindow() {
  if (key_monitor_) qApp->removeEventFilter(this);
  delete panel_;
}

QLabel* OnboardingWindow::progress_label() const { return progress_; }
QLabel* OnboardingWindow::shortcut_keys() const { return shortcut_keys_; }

bool OnboardingWindow::agent_connected() const {
  return std::any_of(agent_connections_.begin(), agent_connections_.end(),
                     [](const AgentEntry& e) { return e.registered; });
}

void OnboardingWindow::show(bool preview) {
  if (PresentationMode::shared().is_enabled()) return;
  if (panel_) {
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    return;
  }
  preview_only_ = preview;
  step_ = 0;
  if (!preview) step_ = static_cast<int>(UserDefaults::number(kStepKey).value_or(0));
  if (std::find(pages_.begin(), pages_.end(), step_) == pages_.end()) step_ = 0;
  build_panel();
  panel_->show();
  panel_->raise();
  panel_->activateWindow();
  if (!key_monitor_) {
    qApp->installEventFilter(this);
    key_monitor_ = true;
  }
  refresh_readiness();
  refresh_connections();
}

void OnboardingWindow::show_connections() {
  show(true);
  if (!panel_) return;  // Presentation Mode
  step_ = 5;
  render_step();
  refresh_connections();
}

bool OnboardingWindow::open_ask_from_guide() {
  if (step_ != 7 || !panel_ || !panel_->isVisible() || PresentationMode::shared().is_enabled()) return false;
  panel_->close();
  if (on_open_ask) on_open_ask();
  return true;
}

void OnboardingWindow::suppress_for_presentation() {
  if (panel_) panel_->hide();
}

void OnboardingWindow::build_panel() {
  auto* panel = new InkView([](QPainter& p, const QRect& r, bool dark) { p.fillRect(r, Ink::color(Ink::Colour::ground, dark)); });
  panel->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  panel->setWindowTitle(QStringLiteral("Set up Vesk"));
  panel->setFixedSize(kPanelW, kPanelH);  // grown by fit_panel when a page needs more
  if (QScreen* screen = QGuiApplication::primaryScreen())
    panel->move(screen->availableGeometry().center() - QPoint(kPanelW / 2, kPanelH / 2));
  panel->installEventFilter(this);
  panel_ = panel;

  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(32, 24, 32, 24);
  column->setSpacing(0);
  progress_ = ts::section(QStringLiteral("1 OF 3"));
  column->addWidget(progress_);
  column->addSpacing(20);
  column_ = column;
  page_ = new QWidget();
  column->addWidget(page_);
  column->addStretch(1);
  auto* footer = new QHBoxLayout();
  footer->setSpacing(10);
  back_ = new QPushButton(QStringLiteral("Back"));
  connect(back_, &QPushButton::clicked, this, [this] { previous_step(); });
  continue_ = new QPushButton(QStringLiteral("Continue"));
  continue_->setDefault(true);
  continue_->setMinimumHeight(32);
  connect(continue_, &QPushButton::clicked, this, [this] { next_step(); });
  footer->addWidget(back_);
  footer->addStretch(1);
  footer->addWidget(continue_);
  column->addLayout(footer);
  render_step();
}

void OnboardingWindow::render_step() {
  if (!page_ || !column_ || finishing_) return;
  // The page is rebuilt whole on every render.
  auto* fresh = new QWidget();
  column_->replaceWidget(page_, fresh);
  retire(page_);
  page_ = fresh;
  command_by_tag_.clear();
  auto* col = new QVBoxLayout(fresh);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);

  const auto at = std::find(pages_.begin(), pages_.end(), step_);
  const long position = at == pages_.end() ? 0 : at - pages_.begin();
  progress_->setText(step_ == 7 ? QStringLiteral("ALL SET") : QString::number(position + 1) + QStringLiteral(" OF 3"));
  back_->setVisible(step_ != 0 && step_ != 7);
  continue_->setText(step_ == 7 ? QStringLiteral("Open Ask Vesk")
                                : step_ == 6 ? QStringLiteral("Start Vesk") : QStringLiteral("Continue"));
  continue_->setEnabled(true);

  switch (step_) {
    case 0:
      col->addWidget(ts::title(QStringLiteral("Your work, connected.")));
      col->addWidget(ts::body(QStringLiteral("Vesk remembers context across your apps and AI agents."), kTextW));
      col->addWidget(ts::step(1, QStringLiteral("Ask about your work"),
                              QStringLiteral("Find what you discussed, decided, or left unfinished."), kTextW));
      col->addWidget(ts::step(2, QStringLiteral("Give your agents context"),
                              QStringLiteral("Carry useful context into the next session."), kTextW));
      col->addWidget(ts::step(3, QStringLiteral("Get a timely heads-up"),
                              QStringLiteral("Surface relevant context while you work."), kTextW));
      break;
    case 5: {
      col->addWidget(ts::title(QStringLiteral("Connect your agents.")));
      col->addWidget(ts::body(QStringLiteral("Bring past sessions forward and share context with new ones."), kTextW));
      render_agent_connections(col);
      auto* again = new QPushButton(QStringLiteral("Check again"));
      connect(again, &QPushButton::clicked, this, [this] { refresh_connections(); });
      col->addWidget(again, 0, Qt::AlignLeft);
      continue_->setEnabled(agent_connected());
      break;
    }
    case 7: {
      col->addWidget(ts::title(QStringLiteral("Try your first shortcut.")));
      col->addWidget(ts::body(QStringLiteral("Press Alt+Space to ask about your work."), kTextW));
      auto* keys = new InkLabel(QStringLiteral("Alt  +  Space"), Ink::Colour::muted);
      QFont f = keys->font();
      f.setPointSizeF(36);
      f.setWeight(QFont::DemiBold);
      keys->setFont(f);
      shortcut_keys_ = keys;
      col->addWidget(keys);
      col->addWidget(ts::meta(QStringLiteral("Hold Alt, then press Space."), kTextW));
      break;
    }
    default:
      render_readiness(col);
      continue_->setEnabled(ready_ && agent_connected());
      break;
  }
  fit_panel();
}

// The panel is as tall as its page needs, never shorter than its usual height: a larger theme font
// or a longer answer would otherwise squeeze the last texts below their lines.
void OnboardingWindow::fit_panel() {
  if (!panel_ || !column_) return;
  // A page built into a panel on screen is shown only later by its layout, and a hidden page
  // measures nothing: it is shown now, with everything put on it.
  if (page_ && panel_->isVisible()) page_->show();
  column_->invalidate();
  const int needed = column_->hasHeightForWidth() ? column_->totalHeightForWidth(kPanelW)
                                                  : column_->totalSizeHint().height();
  const int height = std::max(kPanelH, needed);
  if (height != panel_->height()) panel_->setFixedSize(kPanelW, height);
}

void OnboardingWindow::render_readiness(QVBoxLayout* col) {
  col->addWidget(ts::title(QStringLiteral("Let Vesk follow your work.")));
  col->addWidget(ts::body(QStringLiteral("Screen context helps Vesk connect what happens across apps."), kTextW));
  struct Row {
    const char* title;
    const char* button;
    std::function<void()> action;
    bool granted;
    const char* yes;
    const char* no;
    QPointer<InkLabel>* state;
  };
  const Row rows[] = {
      {"Background service", nullptr, {}, daemon_reachable_, "running", "not reachable", &daemon_state_},
      {"Screen Recording", "Allow recording",
       // X11 asks no permission of the application: opening a display is enough.
       [this] { check_until([this] { return screen_recording_granted_; }); }, screen_recording_granted_, "allowed", "not allowed", &screen_recording_state_},
      {"Accessibility", "Allow access",
       [this] {
         // The desktop's accessibility switch, and the live switch of the accessibility bus.
         (void)launch_(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                                     QStringLiteral("toolkit-accessibility"), QStringLiteral("true")});
         (void)launch_(QStringLiteral("busctl"),
                       {QStringLiteral("--user"), QStringLiteral("set-property"), QStringLiteral("org.a11y.Bus"),
                        QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                        QStringLiteral("b"), QStringLiteral("true")});
         check_until([this] { return accessibility_granted_; });
       },
       accessibility_granted_, "allowed", "not allowed", &accessibility_state_},
  };
  for (const Row& r : rows) {
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addWidget(system_label(QString::fromUtf8(r.title), Ink::Colour::text, 13.5, 242, 219), 0, Qt::AlignVCenter);
    auto* state = system_label(r.granted ? QString::fromUtf8(r.yes) : QString::fromUtf8(r.no),
                               r.granted ? Ink::Colour::text : Ink::Colour::flag, 11.5, 127, 104);
    *r.state = state;
    row->addWidget(state, 0, Qt::AlignVCenter);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(6);
    if (r.button != nullptr) {
      auto* b = new QPushButton(QString::fromUtf8(r.button));
      connect(b, &QPushButton::clicked, this, r.action);
      actions->addWidget(b);
    }
    row->addLayout(actions);
    row->addStretch(1);
    col->addLayout(row);
  }
  auto* again = new QPushButton(QStringLiteral("Check again"));
  connect(again, &QPushButton::clicked, this, [this] { refresh_readiness(); });
  col->addWidget(again, 0, Qt::AlignLeft);
  render_tier_choices(col);
}

// One box per hosted tier, saying what it sends; nothing leaves unseen.
void OnboardingWindow::render_tier_choices(QVBoxLayout* col) {
  col->addWidget(ts::section(QStringLiteral("What leaves this machine")));
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  int i = 0;
  // Each cell is exactly its column's width, so its text wraps at the width it is measured at.
  constexpr int kCellW = (kTextW - 16) / 2;
  for (const Tier& tier : tier_order()) {
    auto* holder = new QWidget();
    holder->setFixedWidth(kCellW);
    auto* cell = new QVBoxLayout(holder);
    cell->setContentsMargins(0, 0, 0, 0);
    cell->setSpacing(2);
    auto* box = new QCheckBox(q(tier.label));
    bool* flag = consent_of(consents_, tier.name);
    box->setChecked(*flag);
    box->setObjectName(QStringLiteral("tier:") + q(tier.name));
    connect(box, &QCheckBox::toggled, this, [flag](bool on) { *flag = on; });
    cell->addWidget(box);
    auto* sends = ts::meta(q(tier.sends), kCellW);
    sends->setContentsMargins(22, 0, 0, 0);
    cell->addWidget(sends);
    cell->addStretch(1);
    grid->addWidget(holder, i / 2, i % 2, Qt::AlignTop);
    ++i;
  }
  col->addLayout(grid);
}

void OnboardingWindow::render_agent_connections(QVBoxLayout* col) {
  command_by_tag_.clear();
  switch (connection_load_) {
    case ConnectionLoad::loading:
      col->addWidget(ts::meta(QStringLiteral("Checking installed agents\u2026"), kTextW));
      return;
    case ConnectionLoad::failed: {
      auto* failed = ts::body(QStringLiteral("Could not check agent connections. Choose Check again to retry; no "
                                             "connection status is available yet."),
                              kTextW);
      failed->set_colour(Ink::Colour::flag);
      col->addWidget(failed);
      return;
    }
    case ConnectionLoad::loaded: break;
  }
  if (agent_connections_.empty()) {
    col->addWidget(ts::body(QStringLiteral("Install Codex or Claude Code, then choose Check again to connect it."), kTextW));
    return;
  }
  int number = 0;
  for (const AgentEntry& e : agent_connections_) {
    ++number;
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addWidget(system_label(e.name + QStringLiteral("   \u00B7   ") + agent_status(e),
                                e.registered ? Ink::Colour::text : Ink::Colour::text2, 13.5, 380, 390),
                   0, Qt::AlignVCenter);
    if (e.detected && !e.registered && !e.command.isEmpty()) {
      auto* copy = new QPushButton(QStringLiteral("Copy setup command"));
      copy->setProperty("tag", number);
      command_by_tag_[number] = e.command;
      connect(copy, &QPushButton::clicked, this, [this, copy, number] {
        auto it = command_by_tag_.find(number);
        if (it == command_by_tag_.end()) return;
        QGuiApplication::clipboard()->setText(it->second);
        copy->setText(QStringLiteral("Copied"));
      });
      row->addWidget(copy, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    col->addLayout(row);
  }
  col->addWidget(ts::meta(QStringLiteral("Run a copied command in a terminal, then return and Check again. Existing "
                                         "configuration is backed up by Vesk\u2019s installer before it writes."),
                          kTextW));
}

void OnboardingWindow::refresh_connections() {
  connection_revision_ = QUuid::createUuid();
  const QUuid revision = connection_revision_;
  connection_load_ = ConnectionLoad::loading;
  agent_connections_.clear();
  if (step_ == 5) render_step();
  client_.send(requests::connections(), [self = QPointer(this), revision](std::optional<Reply> reply) {
    if (!self || self->connection_revision_ != revision) return;
    const auto clis = reply && string_member(*reply, "kind") == "connections" ? object_list(*reply, "clis") : std::nullopt;
    if (clis) {
      self->connection_load_ = ConnectionLoad::loaded;
      for (const Reply* cli : *clis) {
        AgentEntry e;
        e.name = QString::fromStdString(string_member(*cli, "name").value_or("Agent"));
        if (e.name != QStringLiteral("Codex") && e.name != QStringLiteral("Claude Code")) continue;
        e.detected = bool_member(*cli, "detected").value_or(false);
        e.registered = bool_member(*cli, "registered").value_or(false);
        e.command = QString::fromStdString(string_member(*cli, "command").value_or(""));
        self->agent_connections_.push_back(std::move(e));
      }
    } else {
      self->connection_load_ = ConnectionLoad::failed;
      self->agent_connections_.clear();
    }
    if (self->step_ == 5 || self->step_ == 6) self->render_step();
  });
}

void OnboardingWindow::refresh_readiness(bool quiet) {
  if (finishing_) return;
  readiness_revision_ = QUuid::createUuid();
  const QUuid revision = readiness_revision_;
  if (!quiet) {
    for (InkLabel* label : {daemon_state_.data(), screen_recording_state_.data(), accessibility_state_.data()})
      if (label != nullptr) {
        label->setText(QStringLiteral("checking\u2026"));
        label->set_colour(Ink::Colour::muted);
      }
    if (continue_) {
      continue_->setEnabled(false);
      continue_->setText(QStringLiteral("Checking Vesk\u2026"));
    }
  }
  client_.send(requests::status(), [self = QPointer(this), revision, quiet](std::optional<Reply> reply) {
    if (!self || self->readiness_revision_ != revision || self->finishing_) return;
    const bool before[] = {self->daemon_reachable_, self->screen_recording_granted_, self->accessibility_granted_};
    if (reply && string_member(*reply, "kind") == "status") {
      self->daemon_reachable_ = true;
      self->screen_recording_granted_ = bool_member(*reply, "screen_recording").value_or(false);
      self->accessibility_granted_ = bool_member(*reply, "accessibility").value_or(false);
      self->ready_ = self->screen_recording_granted_ && self->accessibility_granted_;
    } else {
      self->daemon_reachable_ = self->screen_recording_granted_ = self->accessibility_granted_ = self->ready_ = false;
    }
    const bool changed = before[0] != self->daemon_reachable_ || before[1] != self->screen_recording_granted_ ||
                         before[2] != self->accessibility_granted_;
    if (!quiet || changed) self->render_step();
    if (self->follow_ups_left_ > 0 && self->panel_ && self->follow_up_until_ && !self->follow_up_until_()) {
      --self->follow_ups_left_;
      QTimer::singleShot(kFollowUpMs, self, [self] {
        if (self && self->panel_) self->refresh_readiness(true);
      });
    } else {
      self->follow_ups_left_ = 0;
    }
  });
}

void OnboardingWindow::check_until(std::function<bool()> granted) {
  follow_up_until_ = std::move(granted);
  follow_ups_left_ = kFollowUps;
  refresh_readiness();
}

void OnboardingWindow::move_to(int step) {
  step_ = step;
  if (!preview_only_) (void)UserDefaults::set(kStepKey, step);
  render_step();
}

void OnboardingWindow::next_step() {
  if (finishing_) return;
  if (step_ == 5 && !agent_connected()) return;
  if (step_ == 7) {
    (void)open_ask_from_guide();
    return;
  }
  if (step_ == 6) {
    finish();
    return;
  }
  const auto at = std::find(pages_.begin(), pages_.end(), step_);
  if (at == pages_.end() || at + 1 == pages_.end()) return;
  move_to(*(at + 1));
  if (step_ == 6) {
    refresh_readiness();
    refresh_connections();
  } else if (step_ == 5) {
    refresh_connections();
  }
}

void OnboardingWindow::previous_step() {
  if (step_ <= 0 || finishing_) return;
  const auto at = std::find(pages_.begin(), pages_.end(), step_);
  if (at == pages_.end() || at == pages_.begin()) return;
  move_to(*(at - 1));
}

void OnboardingWindow::finish() {
  if (finishing_) return;
  if (preview_only_) {
    step_ = 7;
    render_step();
    return;
  }
  if (!ready_ || !agent_connected()) {
    refresh_readiness();
    return;
  }
  finishing_ = true;
  back_->setEnabled(false);
  QPointer<QPushButton> sender = continue_;
  sender->setEnabled(false);
  sender->setText(QStringLiteral("Saving setup\u2026"));
  const Consents c = consents_;
  client_.send(requests::complete_onboarding(c.answer_generation, c.embeddings, c.relations, c.profile),
               [self = QPointer(this), sender](std::optional<Reply> reply) {
    if (!self) return;
    self->finishing_ = false;
    if (self->back_) self->back_->setEnabled(true);
    if (reply && string_member(*reply, "kind") == "ok") {
      self->step_ = 7;
      self->render_step();
      if (self->on_finished) self->on_finished();
      return;
    }
    if (sender) {
      sender->setEnabled(true);
      sender->setText(QStringLiteral("Could not reach Vesk \u2014 try again"));
    }
  });
}

void OnboardingWindow::window_will_close() {
  connection_revision_ = QUuid::createUuid();
  readiness_revision_ = QUuid::createUuid();
  follow_ups_left_ = 0;
  if (panel_) panel_->deleteLater();
  panel_ = nullptr;
}

bool OnboardingWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_ && event->type() == QEvent::Close) {
    window_will_close();
    return false;
  }
  const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
  if (!key || step_ != 7 || !panel_ || !panel_->isActiveWindow()) return false;
  auto* k = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers mods =
      k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (k->key() == Qt::Key_Alt || k->key() == Qt::Key_Shift || k->key() == Qt::Key_Control || k->key() == Qt::Key_Meta) {
    if (shortcut_keys_) shortcut_keys_->set_colour(mods == Qt::AltModifier ? Ink::Colour::text : Ink::Colour::muted);
    return false;
  }
  if (event->type() == QEvent::KeyPress && k->key() == Qt::Key_Space && mods == Qt::AltModifier) {
    if (!k->isAutoRepeat()) (void)open_ask_from_guide();
    return true;
  }
  return false;
}

}  // namespace vesk_app
