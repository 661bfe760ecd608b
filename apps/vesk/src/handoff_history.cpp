// The recent handoffs of the data window: rows, earlier rows, and each package's detail.
#include "vesk_app/handoff_history.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QPushButton>
#include <array>
#include <cmath>

#include "vesk_app/data_window.h"
#include "vesk_app/display_formats.h"
#include "vesk_app/ink_widgets.h"
#include "vesk_app/layouts.h"
#include "vesk_app/text_styles.h"

namespace vesk_app {
namespace {

namespace ts = text_styles;

// Rows at index 0 through 2 go straight into the list; later ones go into the hidden "earlier
// handoffs" container.
constexpr int kVisibleRows = 3;

// A whole number at a row's position; none when the position is missing or not a number.
std::optional<std::int64_t> row_number(const JsonArray& row, std::size_t at) {
  // Out-of-range positions and values outside ±9e18 (near the int64 limit) give nullopt; a
  // fraction is dropped by the cast.
  if (at >= row.size()) return std::nullopt;
  const auto n = number_value(row[at]);
  if (!n || !std::isfinite(*n) || std::fabs(*n) > 9.0e18) return std::nullopt;
  return static_cast<std::int64_t>(*n);
}

// "1200 tokens", or "tokens unavailable" when the daemon did not give the count.
QString counted(std::optional<std::int64_t> n, const QString& noun) {
  // A missing count gives "tokens unavailable", which is not the same as "0 tokens".
  if (!n) return noun + QStringLiteral("s unavailable");
  return count_phrase(*n, noun);
}

// Callers pass n = 2 to force the plural, e.g. "entities unavailable"; only "entity" has an
// irregular plural here.
QString plural_noun(const QString& noun, std::int64_t n) {
  if (n == 1) return noun;
  if (noun == QStringLiteral("entity")) return QStringLiteral("entities");
  return noun + QStringLiteral("s");
}

InkLabel* detail_label(const QString& text) {
  auto* l = new InkLabel(text, Ink::Colour::text2);
  // Details use the system fixed-width font so the padded labels ("Cost     ", "ID       ") line
  // up.
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSizeF(11.5);
  l->setFont(f);
  l->setWordWrap(true);
  l->setMaximumWidth(DataWindow::kTextWidth);
  return l;
}

}  // namespace

// Row positions used: 1 destination, 2 time in ms, 4 tokens, 5 evidence references, 6 left-out
// count; position 0 is the package id, read by show_handoffs.
QString delivery_line(const JsonArray& row) {
  QString destination = QStringLiteral("unknown");
  // A destination that is not text becomes empty; a row shorter than two cells keeps "unknown".
  if (row.size() >= 2) destination = QString::fromStdString(text_value(row[1]).value_or(""));
  if (destination == QStringLiteral("agent")) destination = QStringLiteral("an agent");
  else if (destination == QStringLiteral("human")) destination = QStringLiteral("you");
  const auto at = row_number(row, 2);
  const auto tokens = row_number(row, 4);
  const auto items = row_number(row, 5);
  const auto omitted = row_number(row, 6);
  // A typical result is "<date>, <time>  to an agent" on one line, then "5 evidence references ·
  // 1200 tokens  ·  2 left out" on the next.
  return (at ? short_date_medium_time(*at) : QStringLiteral("Time unavailable")) + QStringLiteral("  to ") + destination +
         QStringLiteral("\n") + counted(items, QStringLiteral("evidence reference")) + QStringLiteral(" \u00B7 ") +
         counted(tokens, QStringLiteral("token")) + QStringLiteral("  \u00B7  ") +
         (omitted ? QString::number(*omitted) + QStringLiteral(" left out") : QStringLiteral("left out unavailable"));
}

QString readable_omission(const QString& reason) {
  if (reason == QStringLiteral("budget")) return QStringLiteral("no room left in the message");
  if (reason == QStringLiteral("policy")) return QStringLiteral("a rule said not to send it");
  if (reason == QStringLiteral("scope")) return QStringLiteral("it belonged to different work");
  if (reason == QStringLiteral("stale")) return QStringLiteral("newer evidence had replaced it");
  // An unknown reason code is shown as it came.
  return reason;
}

QString package_detail(const Reply& package) {
  QStringList lines;
  if (const auto built = number_member(package, "created_at_ms"))
    lines << QStringLiteral("Built ") + medium_date_short_time(static_cast<std::int64_t>(*built));
  static constexpr std::array<std::pair<const char*, const char*>, 6> kReferences = {{
      {"node_ids", "entity"},
      {"state_ids", "state"},
      {"frame_ids", "screen"},
      {"message_ids", "message"},
      {"sighting_ids", "sighting"},
      {"contradiction_ids", "contradiction"},
  }};
  QStringList referenced;
  // A missing list reads "<plural> unavailable", while an empty list is left out. If every list is
  // empty, the line reads "Referenced  nothing".
  for (const auto& [name, noun] : kReferences) {
    const JsonArray* list = any_list(package, name);
    const QString n = QString::fromUtf8(noun);
    if (list == nullptr) referenced << plural_noun(n, 2) + QStringLiteral(" unavailable");
    else if (!list->empty())
      referenced << QString::number(list->size()) + QLatin1Char(' ') + plural_noun(n, static_cast<std::int64_t>(list->size()));
  }
  lines << QStringLiteral("Referenced  ") + (referenced.isEmpty() ? QStringLiteral("nothing") : referenced.join(QStringLiteral(", ")));
  if (const JsonArray* changes = any_list(package, "transition_ids"); changes != nullptr && !changes->empty())
    lines << QStringLiteral("Delivered changes  ") + QString::number(changes->size());
  const auto cost = int_member(package, "token_cost");
  lines << QStringLiteral("Cost     ") + (cost ? QString::number(*cost) + QStringLiteral(" tokens") : QStringLiteral("unavailable"));
  // Each omission entry is a [reason, count] pair; entries with a missing or non-text reason, or a
  // non-number count, are skipped rather than shown partly.
  if (const auto omissions = row_list(package, "omissions"); omissions && !omissions->empty()) {
    lines << QStringLiteral("Left out");
    for (const JsonArray* entry : *omissions) {
      const auto reason = entry->size() >= 1 ? text_value((*entry)[0]) : std::nullopt;
      const auto count = entry->size() >= 2 ? number_value((*entry)[1]) : std::nullopt;
      if (!reason || !count) continue;
      lines << QStringLiteral("  ") + QString::number(static_cast<std::int64_t>(*count)) + QStringLiteral(" left out \u2014 ") +
                   readable_omission(QString::fromStdString(*reason));
    }
  }
  const auto policy = string_member(package, "policy_version");
  lines << QStringLiteral("Policy   ") + (policy ? QString::fromStdString(*policy) : QStringLiteral("unknown"));
  const auto id = string_member(package, "package_id");
  lines << QStringLiteral("ID       ") + (id ? QString::fromStdString(*id) : QStringLiteral("unknown"));
  return lines.join(QLatin1Char('\n'));
}

void DataWindow::add_handoffs(QVBoxLayout* stack) {
  stack->addWidget(ts::section(QStringLiteral("recent handoffs")));
  // Widgets are held through QPointer because a reload can delete them before the reply arrives.
  QPointer<InkLabel> text = ts::body(QStringLiteral("Loading what Vesk has sent\u2026"), kTextWidth);
  text->setObjectName(QStringLiteral("handoffs"));
  stack->addWidget(text);
  QPointer<QPushButton> retry = InkButton::make(QStringLiteral("Retry"), InkButton::Tone::quiet);
  connect(retry, &QPushButton::clicked, this, [this] { reload(); });
  retry->hide();
  stack->addWidget(retry, 0, Qt::AlignLeft);
  QPointer<QWidget> rows = new QWidget();
  rows->setObjectName(QStringLiteral("handoff_rows"));
  auto* rows_layout = new QVBoxLayout(rows);
  rows_layout->setContentsMargins(0, 0, 0, 0);
  rows_layout->setSpacing(12);
  stack->addWidget(rows);
  // reload_id_ is captured so a reply from before a later reload is dropped instead of filling
  // widgets from the old view.
  client_.send(requests::recent_deliveries(8), [self = QPointer(this), id = reload_id_, text, retry, rows](std::optional<Reply> reply) {
    if (!self || self->reload_id_ != id) return;
    self->show_handoffs(reply, text, retry, rows);
  });
}

void DataWindow::show_handoffs(const std::optional<Reply>& reply, QPointer<InkLabel> text, QPointer<QPushButton> retry,
                               QPointer<QWidget> rows) {
  if (!text || !rows) return;
  // A missing reply or list ("unavailable") is kept apart from an empty list ("nothing sent") in
  // the text shown.
  const auto deliveries = reply ? row_list(*reply, "deliveries") : std::nullopt;
  if (!deliveries) {
    text->setText(QStringLiteral("Could not load handoffs. Vesk could not look; this is unavailable, not none."));
    if (retry) retry->show();
    return;
  }
  if (deliveries->empty()) {
    text->setText(QStringLiteral("Nothing sent yet. Agent and desktop handoffs will appear here."));
    return;
  }
  text->setText(QStringLiteral("Evidence references can include memories, screens and messages. Inspect a handoff to "
                               "see the breakdown."));
  auto* layout = static_cast<QVBoxLayout*>(rows->layout());
  auto* older = new QWidget();
  older->setObjectName(QStringLiteral("older_handoffs"));
  auto* older_layout = new QVBoxLayout(older);
  older_layout->setContentsMargins(0, 0, 0, 0);
  older_layout->setSpacing(12);
  older->hide();
  // The container is recorded before the rows are built; toggle_earlier_deliveries uses it later.
  older_delivery_rows_ = older;
  for (const JsonArray* row : *deliveries) {
    const auto package_id = row->empty() ? std::nullopt : text_value(row->front());
    // Rows without a text package id are skipped and get no index, so indices stay aligned with
    // delivery_ids_.
    if (!package_id) continue;
    const int index = static_cast<int>(delivery_ids_.size());
    delivery_ids_.push_back(QString::fromStdString(*package_id));
    QVBoxLayout* into = index < kVisibleRows ? layout : older_layout;
    auto* line = ts::body(delivery_line(*row), kTextWidth);
    line->setObjectName(QStringLiteral("handoff_line"));
    into->addWidget(line);
    auto* inspect = InkButton::make(QStringLiteral("Inspect handoff"), InkButton::Tone::quiet);
    inspect->setObjectName(QStringLiteral("inspect_handoff"));
    connect(inspect, &QPushButton::clicked, this, [this, index, inspect] { toggle_delivery(index, inspect); });
    into->addWidget(inspect, 0, Qt::AlignLeft);
    auto* detail = new QWidget();
    detail->setObjectName(QStringLiteral("handoff_detail"));
    auto* detail_layout = new QVBoxLayout(detail);
    detail_layout->setContentsMargins(0, 0, 0, 0);
    detail_layout->setSpacing(8);
    detail->hide();
    // Index keys both delivery_details_ and delivery_ids_; toggle_delivery relies on that pairing.
    delivery_details_[index] = detail;
    into->addWidget(detail);
  }
  // The toggle and the older container are added only when more than kVisibleRows rows were kept.
  if (delivery_ids_.size() > kVisibleRows) {
    auto* earlier = InkButton::make(QStringLiteral("Show earlier handoffs"), InkButton::Tone::quiet);
    earlier->setObjectName(QStringLiteral("earlier_handoffs"));
    connect(earlier, &QPushButton::clicked, this, [this, earlier] { toggle_earlier_deliveries(earlier); });
    layout->addWidget(earlier, 0, Qt::AlignLeft);
    layout->addWidget(older);
  } else {
    // With three rows or fewer, the container was never put in a layout and has no parent, so it
    // is deleted here.
    delete older;
  }
}

void DataWindow::toggle_earlier_deliveries(QPushButton* button) {
  if (!older_delivery_rows_) return;
  // The current visibility decides the new state, and the button text flips to match.
  const bool hide = older_delivery_rows_->isVisible();
  older_delivery_rows_->setVisible(!hide);
  button->setText(QStringLiteral("  ") + (hide ? QStringLiteral("Show earlier handoffs") : QStringLiteral("Hide earlier handoffs")) +
                  QStringLiteral("  "));
}

void DataWindow::toggle_delivery(int index, QPushButton* button) {
  // Out-of-range indices and details already destroyed are ignored.
  if (index < 0 || index >= static_cast<int>(delivery_ids_.size())) return;
  auto it = delivery_details_.find(index);
  if (it == delivery_details_.end() || !it->second) return;
  QWidget* detail = it->second;
  auto title = [button](const QString& t) { button->setText(QStringLiteral("  ") + t + QStringLiteral("  ")); };
  if (detail->isVisible()) {
    detail->hide();
    // Removing the request entry means the reply check below no longer finds a match for this
    // index.
    delivery_requests_.erase(index);  // a reply still under way is then ignored
    title(QStringLiteral("Inspect handoff"));
    return;
  }
  auto* layout = detail->layout();
  // Each opening clears the old contents and fetches anew, so the details are never cached between
  // openings.
  empty_layout(layout);
  detail->show();
  title(QStringLiteral("Hide details"));
  QPointer<InkLabel> label = detail_label(QStringLiteral("Loading handoff details\u2026"));
  layout->addWidget(label);
  // A fresh id for each opening means a reply to an earlier opening of the same row fails the
  // check below, even if the panel is open again.
  const QUuid request = QUuid::createUuid();
  delivery_requests_[index] = request;
  client_.send(requests::inspect_context_package(delivery_ids_[static_cast<std::size_t>(index)].toStdString()),
               [self = QPointer(this), id = reload_id_, index, request, label, detail = QPointer<QWidget>(detail),
                button = QPointer<QPushButton>(button)](std::optional<Reply> reply) {
    if (!self || self->reload_id_ != id) return;
    auto it = self->delivery_requests_.find(index);
    if (it == self->delivery_requests_.end() || it->second != request || !label) return;
    // A reply counts as a package only if it carries "package_id"; anything else is shown as
    // unavailable.
    if (reply && string_member(*reply, "package_id")) {
      label->setText(package_detail(*reply));
      if (detail) detail->adjustSize();
      return;
    }
    label->setText(QStringLiteral("Could not open this handoff. Vesk could not look; this is unavailable, not empty. "
                                  "Close the details and inspect again to retry."));
    // The button now says "Close details"; closing and inspecting again sends a new request.
    if (button) button->setText(QStringLiteral("  Close details  "));
  });
}

}  // namespace vesk_app
