// The panel's memory search and the rows of the entities it lists.
#include <QLineEdit>

#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/ask_window.h"
#include "vesk_app/ask/result_rows.h"
#include "vesk_app/ask/stack_column.h"
#include "vesk_app/daemon_client.h"
#include "vesk_app/text_styles.h"

namespace vesk_app::ask {

// Every call bumps generation_, and the reply checks it, so replies to older queries are dropped.
// A query shorter than three characters after trimming never reaches the daemon. QString::size
// counts UTF-16 units.
void AskWindow::search(const QString& text) {
  close_inspector();
  screen_ = {};
  top_ = {};
  update_hint();
  const QString q = text.trimmed();
  const std::uint64_t stamp = ++generation_;
  if (q.size() < 3) {
    set_compact(true);
    message(q.isEmpty() ? QStringLiteral("Search your local memory, or press return to ask a question.")
                        : QStringLiteral("Three characters or more."));
    return;
  }
  set_compact(false);
  // Earlier results stay on screen until the reply replaces them.
  if (showing_message_)
    state(QStringLiteral("Searching local memory"),
          QStringLiteral("Looking for names and things seen alongside \u201C") + q + QStringLiteral("\u201D."));
  // Asks for up to 25 nodes. The QPointer lets the callback see that the window has gone.
  send(requests::search(q.toStdString(), 25), [self = QPointer(this), stamp, q](std::optional<Reply> reply) {
    if (!self || self->generation_ != stamp) return;
    if (!reply) {
      // The query is kept so that Retry can send it again. Any later reply that is not a failure
      // clears it.
      self->failed_search_query_ = q;
      self->state(QStringLiteral("Could not search local memory"),
                  QStringLiteral("Vesk could not complete the search \u2014 its daemon is unreachable or could not open "
                                 "your memory. Nothing was looked at, and your query is preserved."));
      // Retry re-runs the kept query through retry_search.
      self->stack_->add(self->button(QStringLiteral("Retry"), InkButton::Tone::quiet, [w = self.data()] { w->retry_search(); }));
      self->stack_->layout_and_scroll_to_top();
      return;
    }
    // The daemon can also refuse a short query. In that case only a message is shown.
    if (bool_member(*reply, "query_too_short").value_or(false)) {
      self->message(QStringLiteral("Three characters or more \u2014 the index needs them."));
      return;
    }
    const auto nodes = objects_of(*reply, "nodes");
    self->failed_search_query_.reset();
    if (nodes.empty()) {
      self->state(QStringLiteral("Nothing relevant found"),
                  QStringLiteral("Vesk looked successfully, but found no local memory for \u201C") + q +
                      QStringLiteral("\u201D. Try broader words; it may also not have been captured or may be excluded."));
      return;
    }
    // Old rows are cleared only once a non-empty result has arrived.
    self->clear();
    for (const Reply* node : nodes)
      if (Row* row = self->entity_row(*node, false)) self->stack_->add(row);
    self->stack_->layout_and_scroll_to_top();
  });
}

void AskWindow::retry_search() {
  if (!failed_search_query_) return;
  const QString q = *failed_search_query_;
  // The field is refilled before searching, so it shows the query being retried. search bumps
  // generation_ again, so any older pending reply is ignored.
  field_->setText(q);
  search(q);
}

// Returns nullptr when the label or node_id is missing. A cited row says on how many of the
// answer's screens the entity appears. A search row says whether the name matched or the entity
// was seen alongside, then gives the source phrase. Example: "person  ·  name  ·  3 sources".
Row* AskWindow::entity_row(const Reply& node, bool cited) {
  const auto label = string_member(node, "label");
  const auto id = int_member(node, "node_id");
  if (!label || !id) return nullptr;
  const QString kind = QString::fromStdString(string_member(node, "node_type").value_or("?"));
  const std::int64_t sources = int_member(node, "sources").value_or(0);
  const QString name = QString::fromStdString(*label);
  const int w = width();
  auto* title_label = one_line(name, text_styles::font(13.5, QFont::Normal), Ink::Colour::text, w - 14);
  const QString detail =
      cited ? kind + QStringLiteral("  \u00B7  on ") + QString::number(sources) + QStringLiteral(" of the screens this answer used")
            : kind + QStringLiteral("  \u00B7  ") +
                  (bool_member(node, "matched_label").value_or(false) ? QStringLiteral("name") : QStringLiteral("seen alongside")) +
                  QStringLiteral("  \u00B7  ") + source_phrase(node);
  auto* row = new Row(w, {title_label, note(detail, w - 14)}, false);
  const Origin origin{*id, name, kind, sources};
  // The origin is copied into the action. The QPointer check makes a click after the window is
  // gone do nothing.
  row->set_on_open([self = QPointer(this), origin] {
    if (self) self->open_entity(origin);
  });
  return row;
}

}  // namespace vesk_app::ask
