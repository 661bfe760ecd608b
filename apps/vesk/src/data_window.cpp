// The data window: sections, storage and retention, agent connections, the profile.
#include "vesk_app/data_window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontDatabase>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>

#include "vesk_app/alert.h"
#include "vesk_app/display_formats.h"
#include "vesk_app/ink_widgets.h"
#include "vesk_app/layouts.h"
#include "vesk_app/presentation_mode.h"
#include "vesk_app/reply_lists.h"
#include "vesk_app/text_styles.h"
#include "vesk_app/window_placement.h"

namespace vesk_app {
namespace {

namespace ts = text_styles;
// Short alias for the width that section texts wrap to.
constexpr int kTextW = DataWindow::kTextWidth;

QString printf_text(const char* format, auto... args) {
  // snprintf truncates anything past 511 bytes and always ends the buffer with a null; the format
  // must match the argument types, which here are doubles.
  char buf[512];
  std::snprintf(buf, sizeof buf, format, args...);
  return QString::fromUtf8(buf);
}

// A label in the system's fixed-pitch font that wraps and is never wider than `wrap` pixels.
InkLabel* mono(const QString& text, double points, Ink::Colour colour, int wrap) {
  auto* l = new InkLabel(text, colour);
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSizeF(points);
  l->setFont(f);
  l->setWordWrap(true);
  l->setMaximumWidth(wrap);
  return l;
}

InkButton* retry_button(QObject* target, const std::function<void()>& reload) {
  auto* retry = InkButton::make(QStringLiteral("Retry"), InkButton::Tone::quiet);
  // Passing target as the context object ends the connection when target is deleted.
  QObject::connect(retry, &QPushButton::clicked, target, reload);
  // Hidden until a load fails; each loader shows it on failure and hides it on success.
  retry->hide();
  return retry;
}

// A non-negative integer member; none when missing, not an integer or negative (the daemon writes
// -1 for what it could not measure).
std::optional<std::int64_t> known_count(const Reply& reply, std::string_view name) {
  const auto v = int_member(reply, name);
  // A negative value is treated as unknown, so the daemon's -1 shows as "unavailable" and never as
  // a negative size or count.
  if (!v || *v < 0) return std::nullopt;
  return v;
}

QString size_or_unavailable(const Reply& reply, std::string_view name, const char* format) {
  const auto bytes = known_count(reply, name);
  // Bytes are divided by 1048576 before formatting; for example 3145728 pixel bytes with "%.0f MB
  // of 5120 MB" gives "3 MB of 5120 MB".
  return bytes ? printf_text(format, static_cast<double>(*bytes) / 1048576.0) : QStringLiteral("unavailable");
}

QString count_or_unavailable(const Reply& reply, std::string_view name, const QString& plural) {
  const auto n = known_count(reply, name);
  // For example 42 frames gives "42 frames", and a missing count gives "frames unavailable".
  return n ? QString::number(*n) + QLatin1Char(' ') + plural : plural + QStringLiteral(" unavailable");
}

}  // namespace

QString storage_totals(const Reply& status) {
  // The padding after each name lines the two sizes up in the fixed-pitch label; the third line
  // joins the frame and entity counts.
  return QStringLiteral("Screenshots  ") + size_or_unavailable(status, "pixel_bytes", "%.0f MB of 5120 MB") +
         QStringLiteral("\nDatabase     ") + size_or_unavailable(status, "db_bytes", "%.0f MB, uncapped") +
         QStringLiteral("\n") + count_or_unavailable(status, "frames", QStringLiteral("frames")) + QStringLiteral(", ") +
         count_or_unavailable(status, "nodes", QStringLiteral("entities"));
}

QString retention_text(const Reply& status) {
  // The first sentence states the retention days or says they are unavailable; the second is
  // chosen in order: expired count unknown, one or more expired, a next expiry time known, or
  // nothing waiting.
  const auto days = known_count(status, "retention_days");
  const auto expired = known_count(status, "expired_pixel_frames");
  QString text = days ? QStringLiteral("Screenshot pixels are retained for ") + QString::number(*days) + QStringLiteral(" days. ")
                      : QStringLiteral("The screenshot retention period is unavailable. ");
  const auto next = number_member(status, "next_pixel_expiry_ms");
  if (!expired)
    text += QStringLiteral("The number of expired screenshot payloads is unavailable.");
  else if (*expired >= 1)
    text += QString::number(*expired) + QStringLiteral(" screenshot payload") +
            (*expired == 1 ? QStringLiteral(" is") : QStringLiteral("s are")) + QStringLiteral(" expired now.");
  else if (next)
    text += QStringLiteral("The next screenshot pixels expire ") + medium_date_short_time(static_cast<std::int64_t>(*next)) +
            QStringLiteral(".");
  else
    text += QStringLiteral("There are no stored screenshot pixels waiting to expire.");
  return text;
}

DataWindow::DataWindow(DaemonClient& client) : client_(client) {}

// The panel is created without a Qt parent, so this window deletes it; deleting a null panel_ does
// nothing.
DataWindow::~DataWindow() { delete panel_; }

void DataWindow::show() {
  // While presentation mode is on the window is not shown at all, not even built.
  if (PresentationMode::shared().is_enabled()) return;
  // The panel is built on first show and reused; window_will_close clears panel_, so the next show
  // builds a new one.
  if (!panel_) build_panel();
  panel_->show();
  panel_->raise();
  panel_->activateWindow();
  // Every show reloads each section, so what is displayed reflects the daemon at that moment.
  reload();
}

void DataWindow::suppress_for_presentation() {
  // Only hides; the panel and its loaded sections stay for the next show.
  if (panel_) panel_->hide();
}

void DataWindow::build_panel() {
  // The view paints its own background in the ground colour for the current light or dark mode.
  auto* panel = new InkView([](QPainter& p, const QRect& r, bool dark) { p.fillRect(r, Ink::color(Ink::Colour::ground, dark)); });
  panel->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  panel->setWindowTitle(QStringLiteral("Your data"));
  panel->resize(kWidth, 620);
  centre_on_screen(panel);
  // The filter catches the panel's Close event, which starts window_will_close.
  panel->installEventFilter(this);
  auto* fill = new QVBoxLayout(panel);
  fill->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea();
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The area sizes the page: at the page's fixed width, as high as its wrapped texts need
  // (their height-for-width), whenever a reply changes a text.
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  fill->addWidget(scroll);
  auto* stack = new QWidget();
  stack->setAutoFillBackground(false);
  // The page keeps a fixed width, which together with the horizontal bar being off means only
  // vertical scrolling happens.
  stack->setFixedWidth(kWidth);
  auto* layout = new QVBoxLayout(stack);
  layout->setContentsMargins(24, 22, 24, 22);
  layout->setSpacing(12);
  scroll->setWidget(stack);
  panel_ = panel;
  scroll_ = scroll;
  stack_ = stack;
}

void DataWindow::reload() {
  if (!stack_) return;
  // The static_cast holds because build_panel gave stack_ a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(stack_->layout());
  empty_layout(layout);
  // A new id marks this reload; each reply callback captures the id it started with and ignores
  // itself once a newer reload or a close has replaced it.
  reload_id_ = QUuid::createUuid();
  delivery_ids_.clear();
  delivery_details_.clear();
  delivery_requests_.clear();

  add_handoffs(layout);
  layout->addWidget(ts::rule(kTextW));
  add_connections(layout);
  layout->addWidget(ts::rule(kTextW));
  add_storage(layout);
  layout->addWidget(ts::rule(kTextW));
  add_profile(layout);
  layout->addWidget(ts::rule(kTextW));
  layout->addWidget(ts::section(QStringLiteral("what you can change")));
  layout->addWidget(ts::body(QStringLiteral("You fix what Vesk got wrong where you see it. When two names look like one "
                                            "thing, it asks you which to keep instead of deciding. A relation it read "
                                            "off a screen takes one click to remove, and does not come back."),
                             kTextW));
  layout->addWidget(ts::meta(QStringLiteral("Forget takes an entity and everything derived from it, and shows you the "
                                            "counts before it does. None of this needs a file, a query, or a support "
                                            "request."),
                             kTextW));
  layout->addWidget(ts::rule(kTextW));
  // Scrolling waits for the next event-loop turn so the freshly added widgets are laid out first;
  // the QPointer skips it if the window is destroyed meanwhile.
  QTimer::singleShot(0, this, [self = QPointer(this)] { if (self) self->scroll_to_top(); });
}

void DataWindow::scroll_to_top() {
  if (!scroll_ || !stack_) return;
  // Activating the layout first brings the scroll range up to date, so setting 0 lands on the real
  // top.
  stack_->layout()->activate();
  scroll_->verticalScrollBar()->setValue(0);
}

void DataWindow::add_connections(QVBoxLayout* stack) {
  stack->addWidget(ts::section(QStringLiteral("what can read this")));
  // Widgets are held through QPointer because a reply can arrive after a reload or close has
  // deleted them; the pointer then reads null and the step is skipped.
  QPointer<InkLabel> anchor = mono(QStringLiteral("Checking agent connections\u2026"), 11.5, Ink::Colour::text2, kTextW);
  anchor->setObjectName(QStringLiteral("connections"));
  stack->addWidget(anchor);
  QPointer<InkButton> retry = retry_button(this, [this] { reload(); });
  stack->addWidget(retry, 0, Qt::AlignLeft);
  QPointer<QWidget> rows = new QWidget();
  rows->setObjectName(QStringLiteral("connection_rows"));
  auto* rows_layout = new QVBoxLayout(rows);
  rows_layout->setContentsMargins(0, 0, 0, 0);
  rows_layout->setSpacing(10);
  stack->addWidget(rows);
  client_.send(requests::connections(), [self = QPointer(this), id = reload_id_, anchor, retry, rows](std::optional<Reply> reply) {
    if (!self || self->reload_id_ != id) return;
    // A missing reply and a reply without a "clis" list are both treated as a failed load.
    const auto clis = reply ? object_list(*reply, "clis") : std::nullopt;
    if (!clis) {
      if (anchor) anchor->setText(QStringLiteral(
          "Could not load agent connections. Vesk could not look; no connection state is shown."));
      if (retry) retry->show();
      self->scroll_to_top();
      return;
    }
    if (retry) retry->hide();
    // Later steps need both the rows container and the anchor; if either was deleted, nothing is
    // drawn.
    if (!rows || !anchor) return;
    anchor->setText(QString());
    anchor->hide();
    auto* layout = static_cast<QVBoxLayout*>(rows->layout());
    layout->addWidget(ts::body(QStringLiteral("Agents can read your memory and cannot change it. Nothing an agent says "
                                              "gets written back, so a model\u2019s mistake cannot end up in your history."),
                               kTextW));
    for (const Reply* cli : *clis) {
      const QString name = QString::fromStdString(string_member(*cli, "name").value_or("?"));
      const bool detected = bool_member(*cli, "detected").value_or(false);
      const bool registered = bool_member(*cli, "registered").value_or(false);
      const QString command = QString::fromStdString(string_member(*cli, "command").value_or(""));
      // The state is chosen in order; for example detected true, registered false and an empty
      // command gives "installed — Vesk does not speak to it yet".
      const QString state = registered ? QStringLiteral("connected")
                            : detected && !command.isEmpty() ? QStringLiteral("installed, not connected")
                            : detected ? QStringLiteral("installed \u2014 Vesk does not speak to it yet")
                                       : QStringLiteral("not installed");
      auto* row = new QWidget();
      auto* v = new QVBoxLayout(row);
      v->setContentsMargins(0, 0, 0, 0);
      v->setSpacing(2);
      auto* line = new InkLabel(name + QStringLiteral("   \u00B7   ") + state,
                                registered ? Ink::Colour::text : Ink::Colour::text2);
      QFont f = line->font();
      f.setPointSizeF(13);
      f.setWeight(registered ? QFont::Medium : QFont::Normal);
      line->setFont(f);
      v->addWidget(line);
      // The selectable command block appears only in the "installed, not connected" case, the one
      // where a command is available to run.
      if (detected && !registered && !command.isEmpty()) {
        auto* text = mono(command, 12, Ink::Colour::text, kTextW - 8);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setAutoFillBackground(true);
        QPalette p = text->palette();
        p.setColor(QPalette::Window, Ink::color(Ink::Colour::sunken));
        text->setPalette(p);
        text->setContentsMargins(6, 4, 6, 4);
        text->setFixedWidth(kTextW - 8);
        v->addWidget(text);
      }
      layout->addWidget(row);
    }
    // Adding rows changes the page height, so the view is scrolled to the top again.
    self->scroll_to_top();
  });
}

void DataWindow::add_storage(QVBoxLayout* stack) {
  stack->addWidget(ts::section(QStringLiteral("on this machine")));
  QPointer<InkLabel> totals = mono(QStringLiteral("Loading storage totals\u2026"), 11.5, Ink::Colour::text2, kTextW);
  totals->setObjectName(QStringLiteral("storage_totals"));
  stack->addWidget(totals);
  QPointer<InkLabel> retention = ts::body(QStringLiteral("Loading retention policy\u2026"), kTextW);
  retention->setObjectName(QStringLiteral("retention"));
  stack->addWidget(retention);
  QPointer<InkButton> retry = retry_button(this, [this] { reload(); });
  stack->addWidget(retry, 0, Qt::AlignLeft);
  stack->addWidget(ts::meta(QStringLiteral("Retention deletes screenshot pixels only. Extracted text, provenance, and "
                                           "memory remain until you use Forget on the relevant entity."),
                            kTextW));
  auto* remove = new QPushButton(QStringLiteral("Delete expired pixels now"));
  remove->setObjectName(QStringLiteral("delete_expired"));
  // Stays disabled until a status reply reports at least one expired frame.
  remove->setEnabled(false);
  connect(remove, &QPushButton::clicked, this, [this] { delete_expired_pixels(); });
  // Stored so the status reply and the delete reply can enable or disable it later.
  delete_expired_ = remove;
  stack->addWidget(remove, 0, Qt::AlignLeft);
  client_.send(requests::status(), [self = QPointer(this), id = reload_id_, totals, retention, retry](std::optional<Reply> reply) {
    if (!self || self->reload_id_ != id) return;
    if (!reply) {
      if (totals) totals->setText(QStringLiteral("Vesk is not reachable, so it cannot report its size."));
      if (retention) retention->setText(QStringLiteral(
          "Could not load retention. Vesk could not look; these are unavailable, not zero."));
      if (retry) retry->show();
      return;
    }
    if (retry) retry->hide();
    if (totals) totals->setText(storage_totals(*reply));
    // Unknown counts become 0, which leaves the delete button disabled.
    self->expired_frames_ = known_count(*reply, "expired_pixel_frames").value_or(0);
    self->expired_bytes_ = known_count(*reply, "expired_pixel_bytes").value_or(0);
    if (retention) retention->setText(retention_text(*reply));
    if (self->delete_expired_) self->delete_expired_->setEnabled(self->expired_frames_ > 0);
  });
  stack->addWidget(ts::meta(QStringLiteral("Encrypted, in a documented, open format, and it stays here."), kTextW));
}

void DataWindow::delete_expired_pixels() {
  // Does nothing unless the last status reply reported expired frames.
  if (expired_frames_ < 1) return;
  const QString plural = expired_frames_ == 1 ? QString() : QStringLiteral("s");
  // For example 3 frames and 2621440 bytes read "3 expired screenshot payloads (about 2.5 MB) will
  // be removed."
  const int choice = run_alert(
      {.message = QStringLiteral("Delete expired screenshot pixels?"),
       .informative = QString::number(expired_frames_) + QStringLiteral(" expired screenshot payload") + plural +
                      printf_text(" (about %.1f MB) will be removed.", static_cast<double>(expired_bytes_) / 1048576.0) +
                      QStringLiteral("\n\nFrame records, extracted text, provenance, entities, and memory will remain."),
       .buttons = {QStringLiteral("Delete expired pixels"), QStringLiteral("Cancel")},
       .destructive = 0},
      panel_);
  // Only the first button, marked destructive, goes on; Cancel or any other result stops here.
  if (choice != 0) return;
  // Disabled while the request is in flight so a second click cannot send it again; it is enabled
  // again only on failure.
  if (delete_expired_) delete_expired_->setEnabled(false);
  client_.send(requests::delete_expired_pixels(), [self = QPointer(this)](std::optional<Reply> reply) {
    if (!self) return;
    // Success requires the reply kind to match; any other reply, including one with an error
    // message, goes to the failure alert.
    if (!reply || string_member(*reply, "kind") != "expired_pixels_deleted") {
      if (self->delete_expired_) self->delete_expired_->setEnabled(true);
      const auto message = reply ? string_member(*reply, "message") : std::nullopt;
      run_alert({.message = QStringLiteral("Could not delete expired pixels."),
                 .informative = message ? QString::fromStdString(*message) : QStringLiteral("The daemon did not answer."),
                 .buttons = {QStringLiteral("OK")}},
                self->panel_);
      return;
    }
    const std::int64_t frames = int_member(*reply, "frames").value_or(0);
    const std::int64_t freed = int_member(*reply, "bytes_freed").value_or(0);
    // A count of 0 means the daemon found nothing left to delete by the time the request arrived.
    run_alert({.message = frames != 0 ? QStringLiteral("Expired pixels deleted.") : QStringLiteral("No expired pixels remained."),
               .informative = QString::number(frames) + QStringLiteral(" screenshot payload") +
                              (frames == 1 ? QString() : QStringLiteral("s")) +
                              printf_text(" removed; %.1f MB freed.", static_cast<double>(freed) / 1048576.0) +
                              QStringLiteral(" Extracted text and memory were kept."),
               .buttons = {QStringLiteral("OK")}},
              self->panel_);
    // run_alert returns only after the user answers, and the window may be gone by then, so self
    // is checked again before reloading.
    if (self) self->reload();
  });
}

void DataWindow::add_profile(QVBoxLayout* stack) {
  stack->addWidget(ts::section(QStringLiteral("what Vesk says about you")));
  QPointer<InkLabel> body = ts::body(QStringLiteral("Loading what Vesk says about you\u2026"), kTextW);
  body->setObjectName(QStringLiteral("profile_body"));
  stack->addWidget(body);
  QPointer<InkLabel> meta = ts::meta(QString(), kTextW);
  meta->setObjectName(QStringLiteral("profile_meta"));
  stack->addWidget(meta);
  QPointer<InkButton> retry = retry_button(this, [this] { reload(); });
  stack->addWidget(retry, 0, Qt::AlignLeft);
  client_.send(requests::profile(), [self = QPointer(this), id = reload_id_, body, meta, retry](std::optional<Reply> reply) {
    // Both labels are required here, unlike the other loaders, which check each widget separately.
    if (!self || self->reload_id_ != id || !body || !meta) return;
    if (!reply) {
      body->setText(QStringLiteral("Vesk is not reachable, so it cannot show this."));
      meta->setText(QStringLiteral("This is a failed read, not an empty profile."));
      if (retry) retry->show();
      return;
    }
    if (retry) retry->hide();
    const auto text = string_member(*reply, "body");
    // A missing or empty body is shown as an empty profile, kept apart from the failed read above.
    if (!text || text->empty()) {
      body->setText(QStringLiteral("Nothing yet. Vesk writes this from what it already recognises, a few times a day."));
      meta->setText(QString());
      return;
    }
    body->setText(QString::fromStdString(*text));
    const auto cited = known_count(*reply, "cited");
    QString m = QStringLiteral("Written from ") + count_phrase(cited, QStringLiteral("thing")) +
                QStringLiteral(" Vesk already recognises, and nothing else. Forget any one of them and this paragraph "
                               "goes with it.");
    // An unknown or negative dropped count counts as 0 and adds no sentence.
    const std::int64_t dropped = known_count(*reply, "uncited_dropped").value_or(0);
    if (dropped >= 1)
      m += QStringLiteral("\n") + QString::number(dropped) + QStringLiteral(" sentence") +
           (dropped == 1 ? QStringLiteral(" was") : QStringLiteral("s were")) +
           QStringLiteral(" thrown away for claiming something Vesk had never seen.");
    meta->setText(m);
  });
}

void DataWindow::window_will_close() {
  // Replacing the id makes replies that are still in flight ignore themselves once they arrive.
  reload_id_ = QUuid::createUuid();
  delivery_details_.clear();
  delivery_requests_.clear();
  // deleteLater is used because this runs inside the panel's own Close event; deleting it
  // immediately would destroy the object still handling that event.
  if (panel_) panel_->deleteLater();
  panel_ = nullptr;
  stack_ = nullptr;
}

bool DataWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_ && event->type() == QEvent::Close) window_will_close();
  // Returning false lets the Close event go on to the panel as usual.
  return false;
}

}  // namespace vesk_app
