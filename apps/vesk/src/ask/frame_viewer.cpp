// The frame viewer in the inspector pane: one captured moment behind a citation.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/ask_window.h"
#include "vesk_app/ask/frame_view.h"
#include "vesk_app/ask/frame_window.h"
#include "vesk_app/ask/stack_column.h"
#include "vesk_app/daemon_client.h"
#include "vesk_app/ink_widgets.h"

namespace vesk_app::ask {

// The inspector has its own generation counter. The reply is dropped if the window is gone, panel_
// is unset, or another frame has been opened since.
void AskWindow::open_frame(std::int64_t id, const Origin& origin) {
  if (panel_) field_->setFocus();
  inspecting_ = {{id, origin}};
  update_hint();
  // The pane's own token: the page beside it keeps its pending replies.
  const std::uint64_t g = ++inspector_generation_;
  clear_inspector();
  set_inspector(true);
  ins_stack_->add(note(QStringLiteral("opening the frame\u2026")));
  send(requests::frame(id), [self = QPointer(this), g, origin](std::optional<Reply> reply) {
    if (!self || !self->panel_ || self->inspector_generation_ != g) return;
    self->show_frame(origin, reply);
  });
}

void AskWindow::show_frame(const Origin& origin, const std::optional<Reply>& reply) {
  // The "opening the frame…" placeholder is removed before the frame is drawn.
  ins_stack_->remove_all();
  const int w = Style::inspector_text;
  if (!reply) {
    ins_stack_->add(note(QStringLiteral("Vesk is not running.")));
    ins_stack_->layout_and_scroll_to_top();
    return;
  }
  const auto app_name = string_member(*reply, "app_name");
  ins_stack_->add(one_line(app_name ? QString::fromStdString(*app_name) : QStringLiteral("unknown app"), title_font(),
                           Ink::Colour::text, w));
  auto place = string_member(*reply, "window_title");
  if (!place) place = string_member(*reply, "document_url");
  if (place) ins_stack_->add(note(QString::fromStdString(*place), w));
  // Missing timestamps become 0.
  const auto captured = static_cast<std::int64_t>(number_member(*reply, "captured_at_ms").value_or(0));
  const auto expires = static_cast<std::int64_t>(number_member(*reply, "expires_at_ms").value_or(0));
  ins_stack_->add(note(QStringLiteral("captured ") + Style::captured(captured), w));
  ins_stack_->add(spacer(12));

  std::optional<QImage> image;
  // The image is loaded only when the reply gives a path that resolves inside the frames folder
  // next to the daemon socket. Otherwise the view shows that the pixels are gone.
  if (auto path = string_member(*reply, "image_path")) image = load_frame_image(*path, frames_folder(client_.path()));
  // Lines are marked using the label of the entity the citation came from.
  std::vector<QRectF> marks = highlights(origin.label, objects_of(*reply, "lines"));
  const std::size_t count = marks.size();
  // Height keeps the image's aspect ratio. Example: w=320 and a 1600×1000 image give 200. Without
  // an image the ratio is 10:16, which also gives 200. max(1, width) avoids dividing by zero.
  const double height = image ? w * (static_cast<double>(image->height()) / std::max(1, image->width())) : w * 10.0 / 16.0;
  const bool readable = image.has_value();
  auto* view = new FrameView(std::move(image), std::move(marks));
  view->setFixedSize(w, static_cast<int>(std::lround(height)));
  // The thumbnail is too small to read: a click opens the frame large.
  if (readable) {
    const QString title = (app_name ? QString::fromStdString(*app_name) : QStringLiteral("unknown app")) +
                          QStringLiteral(" \u00B7 captured ") + Style::captured(captured);
    // The large window copies the image and marks from this view and is placed within
    // visible_frame(). Any earlier frame window is closed before the new one is stored.
    view->set_on_open([this, view, title] {
      if (frame_window_) frame_window_->close();
      frame_window_ = frame_window(*view, title, visible_frame());
      frame_window_->show();
      frame_window_->raise();
      frame_window_->activateWindow();
    });
  }
  ins_stack_->add(view);
  ins_stack_->add(spacer(10));

  // Example: 1 match gives "1 matching line marked", and 3 give "3 matching lines marked".
  QString status = count == 0 ? QStringLiteral("nothing on this frame matched by text")
                              : QString::number(count) + QStringLiteral(" matching line") +
                                    (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" marked");
  // A redaction reason replaces the expiry date in the status line.
  if (auto reason = string_member(*reply, "redaction_reason"))
    status += QStringLiteral("   \u00B7   pixels gone \u2014 ") + QString::fromStdString(*reason);
  else
    status += QStringLiteral("   \u00B7   pixels kept until ") + Style::expires(expires);
  ins_stack_->add(note(status, w));
  ins_stack_->add(note(QStringLiteral("No next, no previous \u2014 a frame is reachable only through a citation, and esc goes "
                                      "back to it."),
                       w));
  ins_stack_->add(spacer(6));

  auto* buttons = new QWidget();
  auto* h = new QHBoxLayout(buttons);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  const auto bundle = string_member(*reply, "app_bundle_id");
  // The stop button appears only for a non-empty bundle id. Its label falls back to the bundle id
  // when there is no app name, and its object name holds the bundle id.
  if (bundle && !bundle->empty()) {
    const QString bundle_id = QString::fromStdString(*bundle);
    const QString name = app_name ? QString::fromStdString(*app_name) : bundle_id;
    auto* stop = InkButton::make(QStringLiteral("Stop capturing ") + name, InkButton::Tone::quiet);
    stop->setFocusPolicy(Qt::NoFocus);
    stop->setObjectName(bundle_id);
    QObject::connect(stop, &QPushButton::clicked, this, [this, stop, bundle_id, name] { start_block(stop, bundle_id, name); });
    h->addWidget(stop);
  }
  h->addStretch();
  ins_stack_->add(buttons);
  ins_stack_->layout_and_scroll_to_top();
}

// An empty bundle id does nothing. The alert returns 0 for its first button, "Stop capturing it",
// and any other choice cancels.
void AskWindow::start_block(QPushButton* sender, const QString& bundle_id, const QString& app_name) {
  if (bundle_id.isEmpty()) return;
  const int choice = dialogs_.alert(
      {AskDialogs::Style::warning, QStringLiteral("Stop capturing this app?"),
       QStringLiteral("New frames from ") + bundle_id +
           QStringLiteral(" will not be captured, and its text will not reach the graph.\n\nWhat is already stored is kept. "
                          "You can remove it one entity at a time, from that entity's page."),
       {QStringLiteral("Stop capturing it"), QStringLiteral("Cancel")}});
  if (choice != 0) return;
  QPointer<QPushButton> button_ref(sender);
  send(requests::block_app(bundle_id.toStdString(), app_name.toStdString()),
               [self = QPointer(this), button_ref](std::optional<Reply> reply) {
                 if (!self) return;
                 // Only a reply of kind "ok" disables the button and changes its text; anything
                 // else goes to report. The button may be gone by then, so it is checked through
                 // its QPointer.
                 if (reply && string_member(*reply, "kind") == "ok") {
                   if (button_ref) {
                     button_ref->setEnabled(false);
                     button_ref->setText(QStringLiteral("  Not capturing this app  "));
                   }
                   return;
                 }
                 self->report(reply, QStringLiteral("Could not add the rule."));
               });
}

}  // namespace vesk_app::ask
