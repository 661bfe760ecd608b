// The entity page: name and kind, merge proposals that name it, what it connects to, and the
// captured moments it came from, grouped by hour, application and place.
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/ask_window.h"
#include "vesk_app/ask/inbox_texts.h"
#include "vesk_app/ask/neighbourhood_view.h"
#include "vesk_app/ask/result_rows.h"
#include "vesk_app/ask/stack_column.h"
#include "vesk_app/daemon_client.h"
#include "vesk_app/text_styles.h"

namespace vesk_app::ask {
namespace {

QString local(double ms, const QString& pattern) {
  return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(static_cast<std::int64_t>(ms)), pattern);
}

// The provenance of a relation, by what recorded it.
QString provenance(const std::optional<std::string>& extractor) {
  if (!extractor) return QStringLiteral("Vesk has no record of where this came from");
  const QString e = QString::fromStdString(*extractor);
  if (e.startsWith(QLatin1String("relation"))) return QStringLiteral("read from screen text by a model");
  if (e.startsWith(QLatin1String("ax-"))) return QStringLiteral("derived from the page itself, not guessed");
  return QStringLiteral("recorded by ") + e;
}

}  // namespace

// Clearing top_ first means the back row on the entity page is built from an empty top, not from
// whatever page was open before.
void AskWindow::show_entity(std::int64_t id, const QString& label, const QString& kind, std::int64_t sources) {
  show();
  top_ = {};
  open_entity({id, label, kind, sources});
}

// The fixed parts of the page are built at once. Three requests (proposals, relations and why)
// then fill the placeholder labels left for them. Each callback compares the generation captured
// here with the current one, so a reply that arrives after the user has moved to another page is
// dropped.
void AskWindow::open_entity(const Origin& origin) {
  if (panel_) field_->setFocus();
  close_inspector();
  screen_ = {ScreenKind::entity, origin};
  update_hint();
  // Bumping generation_ before clear() invalidates the pending callbacks of the previous page.
  const std::uint64_t g = ++generation_;
  clear();
  const int w = width();
  const QString back = top_.kind == TopKind::inbox    ? QStringLiteral("back to the inbox")
                       : top_.kind == TopKind::answer ? QStringLiteral("back to the answer")
                                                      : QStringLiteral("back to results");
  // The row is openable, and its handler goes through a QPointer, so a click after the window is
  // destroyed does nothing.
  auto* back_row = new Row(w, {note(QStringLiteral("\u2039  ") + back)}, true);
  back_row->set_on_open([self = QPointer(this)] {
    if (self) self->restore_top();
  });
  stack_->add(back_row);
  stack_->custom_spacing_after_last(12);
  stack_->add(one_line(origin.label, title_font(), Ink::Colour::text, w));
  // The header is kept as a QPointer because show_sources later rewrites it with the source count
  // from the reply and the first-seen date. Until then it shows origin.sources.
  QPointer<QLabel> header = note(origin.kind + QStringLiteral("  \u00B7  ") + plural(origin.sources, QStringLiteral("source")));
  stack_->add(header);
  const std::int64_t id = origin.id;
  stack_->add(button(QStringLiteral("Rename"), InkButton::Tone::quiet, [this, id] { start_rename(id); }));
  auto* forget = InkButton::make(QStringLiteral("Forget everything about this"), InkButton::Tone::destructive);
  // The buttons on this page take no keyboard focus, so clicking one leaves focus where
  // open_entity put it.
  forget->setFocusPolicy(Qt::NoFocus);
  // The button itself is handed to start_forget_entity along with the captured id.
  QObject::connect(forget, &QPushButton::clicked, this, [this, forget, id] { start_forget_entity(forget, id); });
  stack_->add(forget);
  stack_->add(spacer(12));

  // This empty label marks where show_proposals inserts merge cards. If no proposal names this
  // entity, it stays empty.
  QPointer<QLabel> slot = note(QString(), w);
  stack_->add(slot);
  QPointer self(this);
  // Only the first 20 open proposals are requested, and show_proposals keeps those whose label
  // matches this entity.
  send(requests::proposals(20), [self, g, origin, slot](std::optional<Reply> reply) {
    if (self && self->generation_ == g) self->show_proposals(origin, slot, reply);
  });

  stack_->add(text_styles::section(QStringLiteral("what it connects to")));
  // show_relations either replaces this text with an explanation or hides it and inserts the graph
  // and rows after it.
  QPointer<QLabel> relations_status = wrapping(QStringLiteral("reading\u2026"), 12, Ink::Colour::text2, w);
  stack_->add(relations_status);
  stack_->add(spacer(14));
  send(requests::relations(id), [self, g, origin, relations_status](std::optional<Reply> reply) {
    if (self && self->generation_ == g) self->show_relations(origin, relations_status, reply);
  });

  // The sources section must stay last, because show_sources appends its rows to the end of the
  // stack instead of inserting them after a placeholder.
  stack_->add(text_styles::section(QStringLiteral("where it came from")));
  QPointer<QLabel> sources_status = note(QStringLiteral("reading its sources\u2026"));
  stack_->add(sources_status);
  // Laying out before the why request lets the page appear at once; show_sources lays out again
  // once its rows exist.
  stack_->layout_and_scroll_to_top();
  send(requests::why(id), [self, g, origin, header, sources_status](std::optional<Reply> reply) {
    if (self && self->generation_ == g) self->show_sources(origin, header, sources_status, reply);
  });
}

// Proposals are matched to this entity by exact label text on either side (a_label or b_label),
// not by id. Example: with origin label "inbox.cpp", a proposal with b_label "inbox.cpp" is kept.
void AskWindow::show_proposals(const Origin& origin, QPointer<QLabel> slot, const std::optional<Reply>& reply) {
  std::vector<const Reply*> kept;
  if (reply)
    for (const Reply* p : objects_of(*reply, "proposals")) {
      const QString label = origin.label;
      if (QString::fromStdString(string_member(*p, "a_label").value_or("")) == label ||
          QString::fromStdString(string_member(*p, "b_label").value_or("")) == label)
        kept.push_back(p);
    }
  // With no match, nothing is inserted and the slot stays an empty label.
  if (kept.empty()) return;
  if (slot) {
    // The slot turns into the section header above the cards.
    slot->setText(QStringLiteral("POSSIBLY THE SAME THING"));
    slot->setFont(text_styles::font(9, QFont::Medium, true));
  }
  // Cards go right after the slot, or at the end if the slot is gone (index_of gives -1). Example:
  // slot at index 7 puts cards at 8, 9 and so on, then the spacer.
  int at = slot ? stack_->index_of(slot) : -1;
  at = at < 0 ? stack_->count() : at + 1;
  const int w = width();
  for (const Reply* p : kept) {
    const auto proposal = MergeCard::of(*p);
    if (!proposal) continue;
    // The card gets 4 px spacing, an inner width 14 px narrower than the row, and no method line.
    QWidget* card = merge_card(*proposal, 4, w - 14, QString());
    stack_->insert(at++, new Row(w, {card}, false));
  }
  stack_->insert(at, spacer(10));
}

// An empty edge list has three meanings. No reply at all means Vesk is unreachable. State
// "none_found" means it looked and found nothing. State "off" means relation reading is disabled.
// Any other state also falls back to the unreachable text.
void AskWindow::show_relations(const Origin& origin, QPointer<QLabel> status, const std::optional<Reply>& reply) {
  const auto edges = reply ? objects_of(*reply, "edges") : std::vector<const Reply*>{};
  if (edges.empty()) {
    const auto s = reply ? string_member(*reply, "state") : std::nullopt;
    QString text = QStringLiteral("Vesk is not reachable, so it cannot say.");
    if (s == "none_found")
      text = QStringLiteral("Vesk has read the screen text behind this and found nothing it was confident enough to state. "
                            "Most batches of screen text contain no clear relation, so this is the ordinary answer.");
    else if (s == "off")
      text = QStringLiteral("Nobody has looked. Reading relations means sending lines of screen text to a model, and you "
                            "turned that one off during setup. `veskd relations --on` turns it back on and says what it "
                            "costs first.");
    if (status) status->setText(text);
    return;
  }
  if (status) status->hide();
  // Graph, caption and rows are inserted after the hidden status label, or at the end if that
  // label is gone.
  int at = status ? stack_->index_of(status) : -1;
  at = at < 0 ? stack_->count() : at + 1;
  const int w = width();
  std::vector<NeighbourhoodView::Neighbour> neighbours;
  for (const Reply* e : edges) {
    const auto other = int_member(*e, "other_id");
    const auto label = string_member(*e, "other_label");
    const auto phrase = string_member(*e, "phrase");
    const auto edge = int_member(*e, "edge_id");
    // An edge missing any of these four fields is left out of the graph. It can still get a text
    // row below, which needs only label and phrase.
    if (!other || !label || !phrase || !edge) continue;
    // Missing optional fields default to kind "?", 0 sources and outgoing true.
    neighbours.push_back({*other, QString::fromStdString(*label),
                          QString::fromStdString(string_member(*e, "other_kind").value_or("?")),
                          int_member(*e, "other_sources").value_or(0), QString::fromStdString(*phrase),
                          bool_member(*e, "outgoing").value_or(true), *edge});
  }
  const auto n = static_cast<std::int64_t>(neighbours.size());
  if (n >= 1) {
    QPointer self(this);
    auto* graph = new NeighbourhoodView(
        origin.label, neighbours, w,
        [self](const NeighbourhoodView::Neighbour& nb) {
          if (self) self->open_entity({nb.id, nb.label, nb.kind, nb.sources});
        },
        [self](const NeighbourhoodView::Neighbour& nb, NeighbourhoodView*) {
          // Rejecting from the graph goes through confirm_reject_relation. The "This is wrong"
          // button on a text row calls reject_relation directly.
          if (self) self->confirm_reject_relation(nb.edge_id, nb.phrase, nb.label);
        });
    stack_->insert(at++, graph);
    // total comes from the reply and defaults to the number of neighbours parsed.
    const std::int64_t total = int_member(*reply, "total").value_or(n);
    // Caption trace: n=8 and total=12 gives "strongest 5 of 12 · 3 more below" and "4 beyond the
    // 8-relation limit are not shown". With n=3 and total=3, only the neighbour count and the
    // click hint appear.
    QStringList parts{QStringLiteral("one hop")};
    if (n <= 5)
      parts << plural(total, QStringLiteral("neighbour")) + QStringLiteral(" \u00B7 click one to open it");
    else
      parts << QStringLiteral("strongest %1 of %2 \u00B7 %3 more below").arg(std::min<std::int64_t>(n, 5)).arg(total).arg(n - 5);
    if (total - n >= 1) parts << QStringLiteral("%1 beyond the %2-relation limit are not shown").arg(total - n).arg(n);
    stack_->insert(at++, note(parts.join(QStringLiteral(" \u00B7 ")), w));
    stack_->insert(at++, spacer(14));
  }
  // Every edge with a label and a phrase also gets a sentence row, in reply order, below the graph
  // and its caption.
  for (const Reply* e : edges) {
    const auto label = string_member(*e, "other_label");
    const auto phrase = string_member(*e, "phrase");
    if (!label || !phrase) continue;
    const QString other = QString::fromStdString(*label);
    const QString words = QString::fromStdString(*phrase);
    const bool outgoing = bool_member(*e, "outgoing").value_or(true);
    // Direction decides word order. With phrase "works on" and other "Vesk", an outgoing edge
    // reads "works on Vesk" and an incoming one reads "Vesk works on this".
    const QString sentence = outgoing ? words + QLatin1Char(' ') + other : other + QLatin1Char(' ') + words + QStringLiteral(" this");
    const std::int64_t sightings = int_member(*e, "sightings").value_or(0);
    // A missing edge_id becomes 0 and is passed to reject_relation as is.
    const std::int64_t edge = int_member(*e, "edge_id").value_or(0);
    auto* wrong = InkButton::make(QStringLiteral("This is wrong"), InkButton::Tone::quiet);
    wrong->setFocusPolicy(Qt::NoFocus);
    QObject::connect(wrong, &QPushButton::clicked, this, [this, wrong, edge] { reject_relation(wrong, edge); });
    auto* row = new Row(w,
                        {wrapping(sentence, 13, Ink::Colour::text, w - 14),
                         note(plural(sightings, QStringLiteral("observation")) + QStringLiteral("  \u00B7  ") +
                                  provenance(string_member(*e, "extractor")),
                              w - 14),
                         wrong},
                        false);
    stack_->insert(at++, row);
  }
}

// The status label is removed rather than hidden, because the source rows are appended at the end
// of the stack anyway.
void AskWindow::show_sources(const Origin& origin, QPointer<QLabel> header, QPointer<QLabel> status,
                             const std::optional<Reply>& reply) {
  if (status) stack_->remove(status);
  const auto sources = reply ? objects_of(*reply, "sources") : std::vector<const Reply*>{};
  // source_count from the reply wins; without it, the count is the number of sources listed.
  const std::int64_t c =
      (reply ? int_member(*reply, "source_count") : std::nullopt).value_or(static_cast<std::int64_t>(sources.size()));
  QString line = origin.kind + QStringLiteral("  \u00B7  ") + plural(c, QStringLiteral("source"));
  // First seen is added only when the reply carries first_seen_ms.
  if (const auto first = reply ? number_member(*reply, "first_seen_ms") : std::nullopt)
    line += QStringLiteral("  \u00B7  first seen ") + Style::medium_date_short_time(static_cast<std::int64_t>(*first));
  if (header) header->setText(line);
  if (sources.empty()) stack_->add(note(QStringLiteral("no visible sources \u2014 a blocklist rule may cover them")));
  else add_sources(sources, origin);
  // Laid out again because rows were appended after open_entity's layout.
  stack_->layout_and_scroll_to_top();
}

// Sources are grouped by local hour, application and detail. order keeps the keys in first-seen
// order, and each group remembers the frame of its latest source as the row's anchor.
void AskWindow::add_sources(const std::vector<const Reply*>& sources, const Origin& origin) {
  struct Group {
    QString app;
    std::optional<QString> detail;
    std::int64_t count = 0;
    double latest_ms = 0;
    std::int64_t anchor = 0;
  };
  std::map<QString, Group> groups;
  std::vector<QString> order;
  for (const Reply* s : sources) {
    // A missing time becomes 0, so that source lands in the hour of the epoch.
    const double t = number_member(*s, "observed_at_ms").value_or(0);
    // The application falls back from app_name to app_bundle_id and then to "unknown". The detail
    // falls back from document_url to context, or to none.
    auto app = string_member(*s, "app_name");
    if (!app) app = string_member(*s, "app_bundle_id");
    auto detail = string_member(*s, "document_url");
    if (!detail) detail = string_member(*s, "context");
    const std::int64_t anchor = int_member(*s, "frame_id").value_or(0);
    const QString app_text = QString::fromStdString(app.value_or("unknown"));
    // Key trace: sources at 14:05 and 14:50 on the same day, with the same app and URL, share
    // "yyyyMMdd14|app|url" and form one group; one at 15:02 starts a new group.
    const QString key = local(t, QStringLiteral("yyyyMMddHH")) + QLatin1Char('|') + app_text + QLatin1Char('|') +
                        QString::fromStdString(detail.value_or(""));
    // try_emplace inserts a default Group only for a new key, and fresh reports that first
    // occurrence.
    auto [it, fresh] = groups.try_emplace(key);
    if (fresh) {
      it->second = {app_text, detail ? std::optional(QString::fromStdString(*detail)) : std::nullopt, 1, t, anchor};
      order.push_back(key);
      continue;
    }
    ++it->second.count;
    // On equal times the earlier source keeps the anchor.
    if (it->second.latest_ms < t) {
      it->second.latest_ms = t;
      it->second.anchor = anchor;
    }
  }
  const int w = width();
  // At most 40 groups are shown, in the order their first source appeared in the reply, not sorted
  // by time.
  for (std::size_t i = 0; i < order.size() && i < 40; ++i) {
    const Group& g = groups[order[i]];
    // The title shows the group's latest time. The ×count suffix appears only for 2 or more
    // sources.
    QString title_text = local(g.latest_ms, QStringLiteral("MMM d, HH:mm")) + QStringLiteral("    ") + g.app;
    if (g.count >= 2) title_text += QStringLiteral("   \u00D7") + QString::number(g.count);
    std::vector<QWidget*> views{one_line(title_text, text_styles::font(12.5, QFont::Normal), Ink::Colour::text, w - 14)};
    if (g.detail) views.push_back(note(*g.detail, w - 14));
    // An anchor below 1 means no frame_id came with the source. The row gets the agent note and no
    // open handler.
    if (g.anchor < 1) views.push_back(note(QStringLiteral("from an agent conversation \u2014 no pixels to open"), w - 14, Ink::Colour::agent));
    auto* row = new Row(w, views, false);
    if (g.anchor >= 1) {
      QPointer<Row> me(row);
      // Opening a row un-cites the previously cited row, cites this one, opens the frame in the
      // inspector and remembers this row so the next open can clear it. The me pointer guards
      // against a row that has been deleted.
      row->set_on_open([self = QPointer(this), me, anchor = g.anchor, origin] {
        if (!self || !me) return;
        if (self->cited_row_) self->cited_row_->set_cited(false);
        me->set_cited(true);
        self->open_frame(anchor, origin);
        self->cited_row_ = me;
      });
    }
    stack_->add(row);
  }
  // The remaining group count is reported, e.g. 52 groups gives "… and 12 more".
  if (order.size() > 40) stack_->add(note(QStringLiteral("\u2026 and %1 more").arg(order.size() - 40)));
}

}  // namespace vesk_app::ask
