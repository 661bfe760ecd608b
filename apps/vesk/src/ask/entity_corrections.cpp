// Correcting an entity from its page: rename it, forget everything about it after a counted
// preview (and measure a forget whose outcome the reply does not tell), reject one of its relations.
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <memory>

#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/ask_window.h"
#include "vesk_app/ask/entity_corrections.h"
#include "vesk_app/ask/result_rows.h"
#include "vesk_app/ask/stack_column.h"
#include "vesk_app/daemon_client.h"

namespace vesk_app::ask {
namespace {

// A missing reply never matches.
bool is_kind(const std::optional<Reply>& reply, std::string_view kind) {
  return reply && string_member(*reply, "kind") == kind;
}

}  // namespace

// Works only from an entity page; the origin is copied so the reply callback holds its own value.
void AskWindow::start_rename(std::int64_t id) {
  if (screen_.kind != ScreenKind::entity) return;
  const Origin origin = screen_.origin;
  const auto typed = dialogs_.prompt({AskDialogs::Style::informational, QStringLiteral("What is this actually called?"),
                                      QStringLiteral("The old spelling is kept, so anything that mentions it still finds this entity."),
                                      {QStringLiteral("Rename"), QStringLiteral("Cancel")}},
                                     origin.label);
  // With no typed label, nothing is sent.
  if (!typed) return;
  const QString label = *typed;
  send(requests::rename(id, label.toStdString()), [self = QPointer(this), id, origin, label](std::optional<Reply> reply) {
    if (!self) return;
    if (!is_kind(reply, "renamed")) {
      self->report(reply, QStringLiteral("Could not rename that."));
      return;
    }
    // After a successful rename, the page is reopened under the new label, and the note and spacer
    // are inserted afterwards so they sit at the top of the rebuilt page.
    self->open_entity({id, label, origin.kind, origin.sources});
    self->stack_->insert(0, note(rename_note(*reply, label), self->width()));
    self->stack_->insert(1, spacer(14 - 6));
  });
}

void AskWindow::start_forget_entity(QPushButton* sender, std::int64_t id) {
  if (screen_.kind != ScreenKind::entity) return;
  const Origin origin = screen_.origin;
  // The button is disabled while the preview is pending and re-enabled, if it still exists,
  // whatever the reply.
  sender->setEnabled(false);
  QPointer<QPushButton> button_ref(sender);
  send(requests::forget_entity_preview(id), [self = QPointer(this), button_ref, origin](std::optional<Reply> reply) {
    if (!self) return;
    if (button_ref) button_ref->setEnabled(true);
    if (!is_kind(reply, "forget_entity_preview")) {
      self->report(reply, QStringLiteral("Could not work out what that would remove."));
      return;
    }
    const ForgetPreview preview = ForgetPreview::of(*reply);
    if (preview.nothing_to_forget()) {
      self->dialogs_.alert({AskDialogs::Style::warning,
                            QStringLiteral("There is nothing to forget about ") + origin.label + QStringLiteral("."),
                            QStringLiteral("Vesk holds no frames, no conversation lines and no source records for it. If you "
                                           "expected something here, it may already be gone."),
                            {QStringLiteral("OK")}});
      return;
    }
    const int choice = self->dialogs_.alert({AskDialogs::Style::critical,
                                             QStringLiteral("Forget everything about ") + origin.label + QStringLiteral("?"),
                                             forget_confirmation(preview),
                                             {QStringLiteral("Forget it"), QStringLiteral("Cancel")},
                                             0});
    // Any choice other than the first button cancels.
    if (choice != 0) return;
    // The frames the entity's sources list now are the set the after-check looks for.
    self->send(requests::why(origin.id), [self, origin, expected = preview.frames](std::optional<Reply> why) {
      if (!self) return;
      std::vector<std::int64_t> known;
      if (is_kind(why, "why"))
        for (const Reply* source : objects_of(*why, "sources"))
          if (auto f = int_member(*source, "frame_id"); f && *f >= 1) known.push_back(*f);
      // If the why request fails, known stays empty; the forget still goes ahead, but
      // verify_forget then has no frames to probe.
      self->forget_confirmed(origin, expected, std::move(known));
    });
  });
}

// An "ok" reply closes the inspector and returns to the top; any other reply, including none, goes
// through verify_forget.
void AskWindow::forget_confirmed(const Origin& origin, std::int64_t expected, std::vector<std::int64_t> known_frames) {
  send(requests::forget_entity(origin.id),
               [self = QPointer(this), origin, expected, known = std::move(known_frames)](std::optional<Reply> reply) {
                 if (!self) return;
                 if (is_kind(reply, "ok")) {
                   self->close_inspector();
                   self->restore_top();
                   return;
                 }
                 // The daemon may still be deleting: measure what is left before saying anything.
                 self->verify_forget(origin, expected, known);
               });
}

// Asks for a fresh preview to learn how many frames remain, then probes each known frame before a
// single dialog reports the outcome.
void AskWindow::verify_forget(const Origin& origin, std::int64_t expected, std::vector<std::int64_t> known_frames) {
  send(requests::forget_entity_preview(origin.id), [self = QPointer(this), origin, expected,
                                                            known = std::move(known_frames)](std::optional<Reply> reply) {
    if (!self) return;
    const auto remaining = reply ? int_member(*reply, "frames") : std::nullopt;
    const auto finish = [self, origin, expected, remaining](std::optional<std::int64_t> known_gone, std::size_t known) {
      if (!self) return;
      const ForgetOutcome outcome = forget_outcome(expected, remaining, known_gone, known);
      self->dialogs_.alert({AskDialogs::Style::warning, outcome.message, outcome.informative(origin.label), {QStringLiteral("OK")}});
      self->close_inspector();
      self->restore_top();
    };
    // There is no probing when the remaining count is missing or zero, or when no frames are
    // known; the outcome then rests on the count alone.
    if (!remaining || *remaining == 0 || known.empty()) {
      finish(std::nullopt, known.size());
      return;
    }
    // Which of the set's frames are gone: a forgotten frame is no longer served.
    struct Probe {
      std::size_t answered = 0;
      std::int64_t gone = 0;
    };
    // One shared counter serves every probe callback, and the answer that brings answered up to
    // total calls finish, exactly once.
    auto probe = std::make_shared<Probe>();
    const std::size_t total = known.size();
    for (std::int64_t frame : known)
      self->send(requests::frame(frame), [probe, total, finish](std::optional<Reply> r) {
        // Any reply not of kind "frame", including no reply, counts that frame as gone.
        if (!is_kind(r, "frame")) ++probe->gone;
        if (++probe->answered == total) finish(probe->gone, total);
      });
  });
}

// On success, the nearest enclosing Row is dimmed to 40% opacity and the button is relabelled but
// left disabled, so the removal cannot be sent twice; on failure, the button is re-enabled and the
// error is reported.
void AskWindow::reject_relation(QPushButton* sender, std::int64_t edge_id) {
  sender->setEnabled(false);
  QPointer<QPushButton> button_ref(sender);
  send(requests::reject_relation(edge_id), [self = QPointer(this), button_ref](std::optional<Reply> reply) {
    if (!self) return;
    if (is_kind(reply, "ok")) {
      if (!button_ref) return;
      QWidget* row = button_ref->parentWidget();
      while (row != nullptr && dynamic_cast<Row*>(row) == nullptr) row = row->parentWidget();
      if (row != nullptr) {
        auto* dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(0.4);
        row->setGraphicsEffect(dim);
      }
      button_ref->setText(QStringLiteral("  removed  "));
      return;
    }
    if (button_ref) button_ref->setEnabled(true);
    self->report(reply, QStringLiteral("Could not remove that relation."));
  });
}

// Asks for confirmation first. On success, if an entity page is still showing, it is reopened so
// its relations reflect the removal.
void AskWindow::confirm_reject_relation(std::int64_t edge_id, const QString& phrase, const QString& other) {
  const int choice = dialogs_.alert(
      {AskDialogs::Style::warning, QStringLiteral("Remove this relation?"),
       QStringLiteral("\"") + phrase + QLatin1Char(' ') + other +
           QStringLiteral("\" goes. The frames stay, both entities stay, and the correction is remembered so extraction "
                          "does not propose it again within the hour."),
       {QStringLiteral("This is wrong"), QStringLiteral("Cancel")},
       0});
  if (choice != 0) return;
  send(requests::reject_relation(edge_id), [self = QPointer(this)](std::optional<Reply> reply) {
    if (!self) return;
    if (!is_kind(reply, "ok")) {
      self->report(reply, QStringLiteral("Could not remove that relation."));
      return;
    }
    if (self->screen_.kind == ScreenKind::entity) self->open_entity(self->screen_.origin);
  });
}

}  // namespace vesk_app::ask
