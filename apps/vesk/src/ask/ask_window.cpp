// The ask panel's shell: the panel and its layout, its sizes, keys, screens and inspector pane,
// and the drawing operations every screen uses.
#include "vesk_app/ask/ask_window.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "vesk_app/alert.h"
#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/panel_geometry.h"
#include "vesk_app/ask/result_rows.h"
#include "vesk_app/ask/stack_column.h"
#include "vesk_app/daemon_client.h"
#include "vesk_app/ink_widgets.h"
#include "vesk_app/presentation_mode.h"
#include "vesk_app/text_styles.h"

namespace vesk_app::ask {
namespace {

// Shown whenever the panel is freshly shown.
constexpr const char* kDefaultMessage = "Search your local memory, or press return to ask a question.";

// A line one pixel thick in the palette's line colour.
QWidget* separator(bool vertical) {
  // The colour is looked up on every paint with the current dark flag, so the line follows theme
  // changes.
  auto* line = new InkView([](QPainter& p, const QRect& r, bool dark) { p.fillRect(r, Ink::color(Ink::Colour::line, dark)); });
  if (vertical) line->setFixedWidth(1);
  else line->setFixedHeight(1);
  return line;
}

}  // namespace

// Builds the dialogs on run_alert: alert returns run_alert's result directly. prompt adds a
// 320-wide text field as the accessory, with its text preselected, and returns the typed text only
// when run_alert returns 0.
AskDialogs AskDialogs::modal() {
  // The application's own alert: the question in its body, the title bar naming the application.
  const auto parts = [](const Alert& a) {
    return AlertParts{.message = a.message,
                      .informative = a.informative,
                      .buttons = a.buttons,
                      .critical = a.style == Style::critical,
                      .destructive = a.destructive};
  };
  AskDialogs d;
  d.alert = [parts](const Alert& a) { return run_alert(parts(a)); };
  d.prompt = [parts](const Alert& a, const QString& initial) -> std::optional<QString> {
    auto* field = new QLineEdit(initial);
    // 320 wide; as high as the font needs, never less than 24.
    field->setFixedWidth(320);
    field->setMinimumHeight(std::max(24, field->sizeHint().height()));
    field->selectAll();
    std::optional<QString> typed;
    AlertParts p = parts(a);
    p.accessory = field;
    // typed is captured by reference, so on_close must run before run_alert returns; if it never
    // runs, prompt returns nothing even on 0.
    p.on_close = [field, &typed] { typed = field->text(); };
    if (run_alert(std::move(p)) != 0) return std::nullopt;
    return typed;
  };
  return d;
}

KeyPanel::KeyPanel() : QWidget(nullptr, Qt::Window) {}

// Modifiers are masked to these four so other flags, such as the keypad flag, do not block a
// match. Ctrl+K opens the inbox. Ctrl+Shift+C returns the copy result, so a refused copy leaves
// the key unhandled.
bool KeyPanel::perform_key_equivalent(const QKeyEvent& event) {
  const auto mods = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (mods == Qt::ControlModifier && event.key() == Qt::Key_K && on_inbox) {
    on_inbox();
    return true;
  }
  if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && event.key() == Qt::Key_C && on_copy_for_agent)
    return on_copy_for_agent();
  return false;
}

void KeyPanel::keyPressEvent(QKeyEvent* event) {
  if (perform_key_equivalent(*event)) return;
  QWidget::keyPressEvent(event);
}

// now_ms and send are replaceable members; by default they read the wall clock and forward to the
// daemon client.
AskWindow::AskWindow(DaemonClient& client, AskDialogs dialogs)
    : client_(client), dialogs_(std::move(dialogs)), stack_(std::make_unique<StackColumn>(3)),
      ins_stack_(std::make_unique<StackColumn>(3)) {
  now_ms = [] { return QDateTime::currentMSecsSinceEpoch(); };
  send = [&client](RequestLine line, std::function<void(std::optional<Reply>)> done) { client.send(std::move(line), std::move(done)); };
}

// The panel is created without a Qt parent, so it is deleted here; the QPointers skip windows that
// are already gone.
AskWindow::~AskWindow() {
  if (frame_window_) delete frame_window_.data();
  if (panel_) delete panel_.data();
}

QWidget* AskWindow::column() const { return stack_->column(); }
QWidget* AskWindow::inspector_column() const { return ins_stack_->column(); }
QString AskWindow::hint() const { return hint_ != nullptr ? hint_->text() : QString(); }
QString AskWindow::title() const { return QStringLiteral("Ask Vesk \u00B7 ") + capture_status_; }
bool AskWindow::inspector_open() const { return inspector_width_ > 0; }

// Uses 760, the panel's initial width, until the panel exists.
int AskWindow::width() const {
  return column_width(panel_ ? panel_->width() : 760, inspector_width_);
}

// Built lazily by show(). A main column holds the field, a separator, the scrolling stack and the
// hint, beside an inspector whose width toggles between 0 and Style::panelW. The panel, field and
// inspector all route their events through eventFilter.
void AskWindow::build_panel() {
  auto* panel = new KeyPanel();
  panel_ = panel;
  panel->setWindowTitle(title());
  panel->resize(760, 620);
  panel->setMinimumSize(560, 190);
  panel->on_inbox = [self = QPointer(this)] {
    if (self) self->open_inbox();
  };
  panel->on_copy_for_agent = [self = QPointer(this)] { return self ? self->copy_for_agent() : false; };
  panel->installEventFilter(this);

  auto* outer = new QHBoxLayout(panel);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new InkView([](QPainter& p, const QRect& r, bool dark) { p.fillRect(r, Ink::color(Ink::Colour::ground, dark)); });
  outer->addWidget(content);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* main = new QWidget();
  auto* v = new QVBoxLayout(main);
  v->setContentsMargins(0, 38, 0, 14);
  v->setSpacing(0);
  const auto padded = [](QWidget* w, int leading, int trailing) {
    auto* h = new QHBoxLayout();
    h->setContentsMargins(leading, 0, trailing, 0);
    h->addWidget(w);
    return h;
  };
  field_ = new QLineEdit();
  field_->setPlaceholderText(QStringLiteral("What were you working on?"));
  field_->setFont(text_styles::font(18, QFont::Normal));
  field_->setFrame(false);
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  field_->installEventFilter(this);
  v->addLayout(padded(field_, Style::pad, Style::pad));
  v->addSpacing(14);
  v->addLayout(padded(separator(false), Style::pad, Style::pad));
  v->addSpacing(12);
  v->addLayout(padded(stack_->scroll(), Style::pad - 7, Style::pad - 7), 1);
  v->addSpacing(12);
  hint_ = new InkLabel(QStringLiteral("return to ask \u00B7 esc to close"), Ink::Colour::muted);
  hint_->setFont(text_styles::font(10, QFont::Normal, true));
  v->addLayout(padded(hint_, Style::pad, Style::pad));
  row->addWidget(main, 1);

  inspector_ = new QWidget();
  // The inspector starts collapsed. Its body is a child outside any layout, so eventFilter
  // positions it at full panel width on every resize and collapsing clips the body rather than
  // squeezing it.
  inspector_->setFixedWidth(0);
  auto* body = new QWidget(inspector_);
  body->setFixedWidth(Style::panelW);
  auto* b = new QHBoxLayout(body);
  b->setContentsMargins(0, 0, 0, 0);
  b->setSpacing(0);
  b->addWidget(separator(true));
  auto* ins = new QVBoxLayout();
  ins->setContentsMargins(14, 20, 13, 14);
  ins->addWidget(ins_stack_->scroll());
  b->addLayout(ins);
  inspector_->installEventFilter(this);
  row->addWidget(inspector_);
}

// Prefers the visible_area override, then the panel's screen, then the primary screen, and last
// the panel's own geometry or an empty rect.
QRect AskWindow::visible_frame() const {
  if (visible_area) {
    if (auto v = visible_area()) return *v;
  }
  if (panel_ && panel_->screen() != nullptr) return panel_->screen()->availableGeometry();
  if (QScreen* s = QGuiApplication::primaryScreen()) return s->availableGeometry();
  return panel_ ? panel_->geometry() : QRect();
}

// Does nothing in presentation mode. A fresh show, with the panel absent or hidden, resets
// geometry to a compact fresh frame and clears the previous session down to the default message.
// Showing an already visible panel only raises and focuses it.
void AskWindow::show() {
  if (PresentationMode::shared().is_enabled()) return;
  const bool anew = !panel_ || !panel_->isVisible();
  if (!panel_) build_panel();
  if (anew) {
    close_inspector();
    // Setting compact_ here makes the later set_compact(true) return early, so fresh_frame alone
    // decides the size.
    compact_ = true;
    panel_->setGeometry(fresh_frame(visible_frame()));
  }
  panel_->show();
  panel_->raise();
  panel_->activateWindow();
  field_->setFocus();
  if (!anew) return;
  ++generation_;
  answer_id_ = next_token_++;
  correction_states_.clear();
  correction_evidence_.clear();
  close_inspector();
  field_->clear();
  screen_ = {};
  top_ = {};
  set_compact(true);
  update_hint();
  message(QString::fromUtf8(kDefaultMessage));
}

// Hides an active visible panel and brings an inactive one forward; otherwise it shows.
void AskWindow::toggle() {
  if (PresentationMode::shared().is_enabled()) return;
  if (panel_ && panel_->isVisible()) {
    if (panel_->isActiveWindow()) {
      panel_->hide();
    } else {
      panel_->raise();
      panel_->activateWindow();
    }
    return;
  }
  show();
}

void AskWindow::close() {
  if (panel_) panel_->hide();
}

void AskWindow::suppress_for_presentation() {
  close();
  if (frame_window_) frame_window_->close();
}

void AskWindow::update_capture_status(const QString& text) {
  capture_status_ = text;
  if (panel_) panel_->setWindowTitle(title());
}

// Forgets the correction views along with the widgets, so handle_escape does not reach views the
// stack removed.
void AskWindow::clear() {
  correction_views_.clear();
  showing_message_ = false;
  stack_->remove_all();
}

void AskWindow::message(const QString& text) {
  clear();
  // Unlike state(), a plain message also drops the claim data of the last answer.
  claim_correction_by_tag_.clear();
  showing_message_ = true;
  stack_->add(wrapping(text, 13.5, Ink::Colour::text2, width()));
  stack_->layout_and_scroll_to_top();
}

void AskWindow::state(const QString& title_text, const QString& detail) {
  clear();
  showing_message_ = true;
  stack_->add(text_styles::section(title_text));
  stack_->add(wrapping(detail, 13.5, Ink::Colour::text2, width()));
  stack_->layout_and_scroll_to_top();
}

// Does nothing before the panel exists or when the mode is unchanged.
void AskWindow::set_compact(bool compact) {
  if (compact == compact_ || !panel_) return;
  compact_ = compact;
  panel_->setGeometry(sized_frame(panel_->geometry(), visible_frame(), compact));
}

void AskWindow::set_hint(const QString& text) {
  if (hint_ != nullptr) hint_->setText(text);
}

// Picks the first match in priority order: inspector, entity screen, inbox, answer, then the
// default.
void AskWindow::update_hint() {
  if (inspecting_) set_hint(QStringLiteral("esc back to ") + inspecting_->second.label);
  else if (screen_.kind == ScreenKind::entity) set_hint(QStringLiteral("esc to go back"));
  else if (screen_.kind == ScreenKind::inbox) set_hint(QStringLiteral("esc to close"));
  else if (top_.kind == TopKind::answer) set_hint(QStringLiteral("\u2303\u21E7C copy for agent \u00B7 return to ask \u00B7 esc to close"));
  else set_hint(QStringLiteral("return to ask \u00B7 esc to close"));
}

// Ignores calls that would not change the state, then resizes the panel so the main column keeps
// its width.
void AskWindow::set_inspector(bool open) {
  if (!panel_ || inspector_ == nullptr || open == (inspector_width_ > 0)) return;
  inspector_width_ = open ? Style::panelW : 0;
  inspector_->setFixedWidth(inspector_width_);
  panel_->setGeometry(inspector_frame(panel_->geometry(), visible_frame(), open));
}

void AskWindow::clear_inspector() {
  correction_memory_request_.reset();
  if (frame_window_) frame_window_->close();  // it belongs to the frame the pane showed
  ins_stack_->remove_all();
}

// Bumping inspector_generation_ first makes pending loads for the pane discard their results
// before the pane is emptied and collapsed.
void AskWindow::close_inspector() {
  inspecting_.reset();
  // Whatever the pane was loading is no longer wanted.
  ++inspector_generation_;
  if (cited_row_) cited_row_->set_cited(false);
  cited_row_ = nullptr;
  clear_inspector();
  set_inspector(false);
}

// Shows a warning whose body is the reply's message when present, else a fixed line.
void AskWindow::report(const std::optional<Reply>& reply, const QString& fallback) {
  const auto why = reply ? string_member(*reply, "message") : std::nullopt;
  dialogs_.alert({AskDialogs::Style::warning, fallback,
                  why ? QString::fromStdString(*why) : QStringLiteral("Vesk did not answer."), {QStringLiteral("OK")}});
}

QString AskWindow::field_text() const { return field_ != nullptr ? field_->text() : QString(); }

// NoFocus keeps keyboard focus in the field, so return and escape still reach eventFilter.
InkButton* AskWindow::button(const QString& title_text, InkButton::Tone tone, std::function<void()> action) {
  auto* b = InkButton::make(title_text, tone);
  b->setFocusPolicy(Qt::NoFocus);
  QObject::connect(b, &QPushButton::clicked, this, std::move(action));
  return b;
}

bool AskWindow::key_equivalent(QKeyEvent* event) { return panel_ && panel_->perform_key_equivalent(*event); }

bool AskWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == inspector_ && event->type() == QEvent::Resize) {
    for (QObject* child : inspector_->children())
      if (auto* body = qobject_cast<QWidget*>(child)) body->setGeometry(0, 0, Style::panelW, inspector_->height());
  }
  if (panel_ && watched == panel_.data() && event->type() == QEvent::WindowActivate && field_ != nullptr)
    field_->setFocus();
  // Accepting ShortcutOverride for these keys stops the field's editing shortcuts and the
  // application's from taking them, so they arrive as KeyPress below.
  if (watched == field_ && event->type() == QEvent::ShortcutOverride) {
    // The panel's own keys come before the field's editing shortcuts and the application's.
    auto* key = static_cast<QKeyEvent*>(event);
    const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if ((mods == Qt::ControlModifier && key->key() == Qt::Key_K) ||
        (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key->key() == Qt::Key_C) || key->key() == Qt::Key_Escape) {
      event->accept();
      return true;
    }
  }
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key_equivalent(key)) return true;
    if (key->key() == Qt::Key_Escape) {
      handle_escape();
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ask(field_text());
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// Escape undoes one level at a time: first it collapses any expanded correction view, then it
// closes the inspector, then it leaves an entity screen for the top screen. Only after those does
// it hide the panel, closing the inspector first on the inbox.
void AskWindow::handle_escape() {
  for (auto& [tag, view] : correction_views_)
    if (view && view->collapse()) return;
  if (inspecting_) {
    close_inspector();
    update_hint();
    return;
  }
  if (screen_.kind == ScreenKind::entity) {
    close_inspector();
    restore_top();
    return;
  }
  if (screen_.kind == ScreenKind::inbox) close_inspector();
  if (panel_) panel_->hide();
}

// A search re-runs with the field's current text. An answer redraws from the stored reply without
// a new request, bumps generation_ so pending replies are dropped, and puts its question back in
// the field.
void AskWindow::restore_top() {
  switch (top_.kind) {
    case TopKind::search: search(field_text()); return;
    case TopKind::inbox: open_inbox(); return;
    case TopKind::answer: {
      screen_ = {};
      ++generation_;
      if (field_ != nullptr && field_->text().trimmed() != top_.question) field_->setText(top_.question);
      const Reply reply = top_.reply;
      render_answer(reply);
      update_hint();
      return;
    }
  }
}

}  // namespace vesk_app::ask
