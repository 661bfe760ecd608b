// The status item and its menu: drawing the state, refreshing the rows from the daemon on every
// opening, and the switches.
#include <QAction>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include "vesk_app/app_delegate.h"
#include "vesk_app/presentation_mode.h"
#include "vesk_app/status_image.h"

namespace vesk_app {
namespace {

// Menu texts are plain: "&" would otherwise mark a mnemonic and vanish.
QString menu_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).replace(QLatin1Char('&'), QLatin1String("&&"));
}

std::string short_time(std::int64_t ms) {
  return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(ms).time(), QLocale::ShortFormat).toStdString();
}

}  // namespace

QAction* AppDelegate::action(const std::string& key) const {
  auto it = rows_.find(key);
  return it == rows_.end() ? nullptr : it->second;
}

QString AppDelegate::tooltip() const { return item_ ? item_->toolTip() : QString(); }

void AppDelegate::build_menu() {
  menu_ = std::make_unique<QMenu>();
  QMenu* m = menu_.get();
  auto row = [&](const std::string& key, std::string_view title, std::function<void()> act = {},
                 QKeySequence keys = {}) {
    QAction* a = m->addAction(menu_text(title));
    if (act) connect(a, &QAction::triggered, this, std::move(act));
    else a->setEnabled(false);  // an information row
    if (!keys.isEmpty()) a->setShortcut(keys);
    rows_[key] = a;
    return a;
  };
  auto hook = [](const std::function<void()>& f) { if (f) f(); };

  row("state", "\u2026");
  row("setup", "Set up Vesk\u2026", [this] { if (hooks.show_onboarding) hooks.show_onboarding(false); })->setVisible(false);
  m->addSeparator();
  row("disk", "Pixels \u2026");
  row("database", "Database \u2026");
  m->addSeparator();
  row("capture", "Pause recording", [this] { toggle_capture(); }, QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_P));
  row("injection", "Injection \u2026", [this] { toggle_injection(); }, QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_I));
  QAction* presentation = row("presentation", "Presentation Mode", [this] { toggle_presentation_mode(); });
  presentation->setCheckable(true);
  render_presentation_mode();
  QMenu* egress = m->addMenu(menu_text("What leaves this machine"));
  rows_["egress"] = egress->menuAction();
  for (const Tier& tier : tier_order()) {
    QAction* a = egress->addAction(menu_text(tier.label));
    a->setCheckable(true);
    const QString name = QString::fromUtf8(tier.name.data(), static_cast<qsizetype>(tier.name.size()));
    a->setData(name);
    connect(a, &QAction::triggered, this, [this, name] { toggle_tier(name); });
    rows_["tier:" + std::string(tier.name)] = a;
  }
  m->addSeparator();
  // A shortcut another application holds is not offered; the row says so instead.
  row("ask", ask_row_title(hotkey_taken_), [this, hook] { hook(hooks.open_ask); },
      hotkey_taken_ ? QKeySequence() : QKeySequence(Qt::ALT | Qt::Key_Space));
  m->addSeparator();
  row("inbox", "What it knows about you", [this, hook] {
    hook(hooks.open_inbox);
    client_.send(requests::proposals(200), [self = QPointer(this)](std::optional<Reply> r) {
      if (self) self->refresh_proposal_count(r);
    });
  }, QKeySequence(Qt::CTRL | Qt::Key_K));
  row("digest", "Weekly review", [this, hook] { hook(hooks.open_weekly_digest); })->setEnabled(false);
  row("interjection_settings", "Interjection settings\u2026", [this, hook] { hook(hooks.open_interjection_settings); });
  m->addSeparator();
  row("data", "Your data\u2026", [this, hook] { hook(hooks.open_data); });
  row("privacy", "Privacy exclusions\u2026", [this, hook] { hook(hooks.open_privacy); });
  row("review_setup", "Review setup & permissions\u2026", [this] { if (hooks.show_onboarding) hooks.show_onboarding(true); });
  row("doctor", "Run diagnostics", [this] {
    run_doctor(std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "vesk-daemon", launcher_);
  });
  // No update item: updates arrive as packages through the system's package manager.
  row("quit", "Quit Vesk", [] { QCoreApplication::quit(); }, QKeySequence(Qt::CTRL | Qt::Key_Q));
  render_tiers();
  render_switches();
  connect(m, &QMenu::aboutToShow, this, [this] { menu_will_open(); });
  // A reply that widens the open menu grows it from where it was placed; it is moved back in.
  m->installEventFilter(this);
}

void AppDelegate::render(const CaptureState& state) {
  if (!item_) return;
  last_state_ = state;
  const GlyphLook look = glyph_look(state, pending_proposals_);
  item_->setIcon(status_icon(look, pending_proposals_, Ink::is_dark(QGuiApplication::palette())));
  item_->setToolTip(QString::fromStdString(look.tooltip));
  const QString row_title = QString::fromStdString(look.row_title);
  if (QAction* s = action("state")) s->setText(menu_text(look.row_title));
  if (hooks.update_capture_status) hooks.update_capture_status(row_title);
}

void AppDelegate::menu_will_open() {
  QPointer self(this);
  client_.send(requests::hello(), [self](std::optional<Reply> r) { if (self) self->quit_if_stale(r); });
  client_.send(requests::proposals(200), [self](std::optional<Reply> r) { if (self) self->refresh_proposal_count(r); });
  client_.send(requests::status(), [self](std::optional<Reply> r) { if (self) self->apply_status(r); });
}

void AppDelegate::apply_status(const std::optional<Reply>& reply) {
  const MenuRefresh rows = menu_refresh(reply, QDateTime::currentMSecsSinceEpoch(), short_time);
  if (rows.setup_visible) action("setup")->setVisible(*rows.setup_visible);
  action("disk")->setText(menu_text(rows.disk));
  action("database")->setText(menu_text(rows.database));
  if (rows.capture) action("capture")->setText(menu_text(*rows.capture));
  if (rows.capture_paused) capture_paused_ = *rows.capture_paused;
  if (rows.injection) action("injection")->setText(menu_text(*rows.injection));
  if (rows.injection_on) injection_on_ = *rows.injection_on;
  if (rows.tiers_touched) {
    tier_state_ = rows.tiers;
    render_tiers();
  }
  render_switches();
}

// A switch whose state is unknown does nothing, so it is not offered as a choice.
void AppDelegate::render_switches() {
  action("capture")->setEnabled(capture_paused_.has_value());
  action("injection")->setEnabled(injection_on_.has_value());
}

void AppDelegate::keep_menu_on_screen() {
  QMenu* m = menu_.get();
  if (m == nullptr || !m->isVisible()) return;
  QScreen* screen = QGuiApplication::screenAt(m->geometry().center());
  if (screen == nullptr) screen = m->screen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  QRect placed = m->geometry();
  if (placed.right() > area.right()) placed.moveRight(area.right());
  if (placed.bottom() > area.bottom()) placed.moveBottom(area.bottom());
  if (placed.left() < area.left()) placed.moveLeft(area.left());
  if (placed.top() < area.top()) placed.moveTop(area.top());
  if (placed.topLeft() != m->geometry().topLeft()) m->move(placed.topLeft());
}

void AppDelegate::render_tiers() {
  for (const Tier& tier : tier_order()) {
    QAction* a = action("tier:" + std::string(tier.name));
    if (a == nullptr) continue;
    auto it = tier_state_.find(std::string(tier.name));
    const TierRow r = tier_row(tier, it == tier_state_.end() ? std::nullopt : std::optional<TierState>(it->second));
    a->setText(menu_text(r.title));
    a->setEnabled(r.enabled);
    a->setChecked(r.checked);
  }
}

void AppDelegate::toggle_capture() {
  if (!capture_paused_) return;
  const bool paused = !*capture_paused_;
  client_.send(requests::set_capture(paused, std::nullopt), [self = QPointer(this), paused](std::optional<Reply> r) {
    if (!self || !r || string_member(*r, "kind") != "ok") return;
    self->capture_paused_ = paused;
    self->action("capture")->setText(paused ? QStringLiteral("Resume recording") : QStringLiteral("Pause recording"));
  });
}

void AppDelegate::toggle_injection() {
  if (!injection_on_) return;
  const bool on = !*injection_on_;
  client_.send(requests::set_injection(on, std::nullopt), [self = QPointer(this), on](std::optional<Reply> r) {
    if (!self || !r || string_member(*r, "kind") != "ok") return;
    self->injection_on_ = on;
    self->action("injection")->setText(menu_text(on ? "Turn injection off  \u00B7  on" : "Turn injection on  \u00B7  off"));
  });
}

void AppDelegate::toggle_tier(const QString& name) {
  const std::string key = name.toStdString();
  auto it = tier_state_.find(key);
  if (it == tier_state_.end()) return;
  const TierState old = it->second;
  if (!old.enabled) {
    const Tier& tier = tier_for(key);
    if (!dialogs_.confirm(QString::fromUtf8(tier.confirm_title.data(), static_cast<qsizetype>(tier.confirm_title.size())),
                          QString::fromUtf8(tier.confirm_text.data(), static_cast<qsizetype>(tier.confirm_text.size()))))
      return;
  }
  client_.send(requests::set_tier(key, !old.enabled), [self = QPointer(this), key, old](std::optional<Reply> r) {
    if (!self || !r || string_member(*r, "kind") != "ok") return;
    self->tier_state_[key] = {!old.enabled, old.ready};
    self->render_tiers();
  });
}

void AppDelegate::refresh_proposal_count(const std::optional<Reply>& reply) {
  if (!reply) return;
  const JsonValue* list = member(*reply, "proposals");
  auto* array = list != nullptr ? std::get_if<vesk_server::proto::json::Array>(&list->v) : nullptr;
  if (array == nullptr) return;
  for (const JsonValue& e : *array)
    if (!std::holds_alternative<Reply>(e.v)) return;
  const auto n = static_cast<std::int64_t>(array->size());
  if (n == pending_proposals_) return;
  pending_proposals_ = n;
  action("inbox")->setText(menu_text(inbox_title(n)));
  render(last_state_);
}

void AppDelegate::set_digest_count(std::int64_t held_back) {
  QAction* digest = action("digest");
  digest->setText(menu_text(weekly_review_title(held_back)));
  digest->setEnabled(held_back >= 1);
}

void AppDelegate::toggle_presentation_mode() {
  PresentationMode& mode = PresentationMode::shared();
  mode.set_enabled(!mode.is_enabled());
  render_presentation_mode();
  if (mode.is_enabled() && hooks.suppress_for_presentation) hooks.suppress_for_presentation();
}

void AppDelegate::render_presentation_mode() {
  QAction* a = action("presentation");
  if (a == nullptr) return;
  const bool on = PresentationMode::shared().is_enabled();
  a->setChecked(on);
  a->setText(menu_text(presentation_title(on)));
}

}  // namespace vesk_app
