// The first-run screen: how to come back, one example question, and whether the memory is ready.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/ask_window.h"
#include "vesk_app/ask/stack_column.h"
#include "vesk_app/daemon_client.h"

namespace vesk_app::ask {
// Screen and top are reset, and the bumped generation makes pending replies from the previous page
// stale. The example question stays disabled until the status reply shows searchable items.
void AskWindow::show_first_run() {
  show();
  set_compact(false);
  close_inspector();
  screen_ = {};
  top_ = {};
  update_hint();
  const std::uint64_t stamp = ++generation_;
  clear();
  const int w = width();
  stack_->add(one_line(QStringLiteral("Pick up where you left off."), title_font(), Ink::Colour::text, w));
  // shortcut_taken is an optional callback; an empty one counts as not taken.
  const QString come_back = shortcut_taken && shortcut_taken()
                               ? QStringLiteral("Alt+Space is taken by another app, so choose Ask something in the Vesk "
                                                "menu to return here.")
                               : QStringLiteral("Press Alt+Space from any app to return here.");
  stack_->add(wrapping(come_back + QStringLiteral(" Ask a question, then open a source to verify the answer against the "
                                                  "exact local evidence."),
                       13.5, Ink::Colour::text, w));
  stack_->add(spacer(12));
  // The question goes into the field before asking, so the field shows what was asked.
  auto* example = button(QStringLiteral("Ask: What was I working on?"), InkButton::Tone::quiet, [this] {
    const QString question = QStringLiteral("What was I working on?");
    field_->setText(question);
    ask(question);
  });
  // The button pointer is kept so show_first_run_status can enable it later.
  example->setEnabled(false);
  first_run_ask_button_ = example;
  stack_->add(example);
  QPointer<QLabel> status = note(QStringLiteral("Checking your local memory\u2026"), w);
  stack_->add(status);
  // "Check memory again" rebuilds the whole screen, which sends a fresh status request under a new
  // generation.
  stack_->add(button(QStringLiteral("Check memory again"), InkButton::Tone::quiet, [this] { show_first_run(); }));
  stack_->add(spacer(16));
  auto* links = new QWidget();
  auto* h = new QHBoxLayout(links);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  h->addWidget(button(QStringLiteral("Connect an agent"), InkButton::Tone::quiet, [this] {
    if (on_open_agent_connections) on_open_agent_connections();
  }));
  h->addWidget(button(QStringLiteral("Privacy exclusions"), InkButton::Tone::quiet, [this] {
    if (on_open_privacy_exclusions) on_open_privacy_exclusions();
  }));
  stack_->add(links);
  stack_->layout_and_scroll_to_top();
  // The reply is dropped if the window is gone, another page has been opened, or the status label
  // no longer exists.
  send(requests::status(), [self = QPointer(this), stamp, status](std::optional<Reply> reply) {
    if (!self || self->generation_ != stamp || !status) return;
    self->show_first_run_status(status, reply);
  });
}

void AskWindow::show_first_run_status(QPointer<QLabel> status, const std::optional<Reply>& reply) {
  // A missing reply, or one whose kind is not "status", gets the unreachable text.
  if (!reply || string_member(*reply, "kind") != "status") {
    status->setText(QStringLiteral("Vesk is not reachable yet. Your setup is saved; try again shortly."));
    return;
  }
  const auto frames = static_cast<std::int64_t>(number_member(*reply, "frames").value_or(0));
  const auto nodes = static_cast<std::int64_t>(number_member(*reply, "nodes").value_or(0));
  // Readiness depends only on nodes; frames is reported either way. Example: frames=120 and
  // nodes=0 gives the building message and leaves the button disabled.
  if (nodes != 0) {
    status->setText(QStringLiteral("Ready on this computer: ") + plural(frames, QStringLiteral("screenshot")) + QStringLiteral(" and ") +
                    plural(nodes, QStringLiteral("searchable memory item")) + QStringLiteral("."));
    if (first_run_ask_button_) first_run_ask_button_->setEnabled(true);
  } else {
    status->setText(QStringLiteral("Vesk is building local memory. ") + plural(frames, QStringLiteral("screenshot")) +
                    QStringLiteral(" captured; no searchable memory items are ready yet. Leave Vesk running and try again "
                                   "shortly."));
    if (first_run_ask_button_) first_run_ask_button_->setEnabled(false);
  }
}

}  // namespace vesk_app::ask
