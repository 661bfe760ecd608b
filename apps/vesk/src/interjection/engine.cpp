// The interjection engine: start-up, the decision cycle, the semantic and search paths, the gate
// and the daemon's routing, and the outcome records.
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cassert>
#include <cmath>

#include "vesk_app/environment.h"
#include "vesk_app/interjection/delivery_policy.h"
#include "vesk_app/interjection/interjection_controller.h"
#include "vesk_app/presentation_mode.h"
#include "vesk_app/reply_lists.h"

namespace vesk_app::interjection {
namespace {

// Every reason for staying silent shares this prefix in the last-decision text.
QString stayed_quiet(const QString& why) { return QStringLiteral("Stayed quiet \u00B7 ") + why; }
const QString kUnavailable = QStringLiteral("Delivery unavailable \u00B7 vesk could not apply its policy");
// Only the first six search hits are used as anchors for relation lookups.
constexpr std::size_t kAnchors = 6;

// Blanks and tabs only, as a window title is trimmed before its length is judged.
QString trim_blanks(const QString& s) {
  // Only the ASCII space and tab are trimmed; other whitespace stays and counts toward the length.
  qsizetype begin = 0, end = s.size();
  while (begin < end && (s[begin] == QLatin1Char(' ') || s[begin] == QLatin1Char('\t'))) ++begin;
  while (end > begin && (s[end - 1] == QLatin1Char(' ') || s[end - 1] == QLatin1Char('\t'))) --end;
  return s.mid(begin, end - begin);
}

std::optional<QString> text_of(const std::optional<Reply>& reply, std::string_view name) {
  // Absent when there is no reply or the member is not a string.
  if (!reply) return std::nullopt;
  auto s = string_member(*reply, name);
  if (!s) return std::nullopt;
  return QString::fromStdString(*s);
}

// The preview card is shown with Accounting::none and has no package id, so report_outcome sends
// nothing for it.
const Candidate kPreview{.id = 0,
                         .label = QStringLiteral("Confirm whether the production proxy keeps quota after restart"),
                         .kind = QStringLiteral("open_question"),
                         .sources = 4,
                         .confidence = 0.86,
                         .context = QStringLiteral("services/vesk-proxy"),
                         .package_id = std::nullopt};

}  // namespace

InterjectionController::InterjectionController(DaemonClient& client, OpenSources open_sources,
                                               std::unique_ptr<ForegroundProbe> probe, InterjectionTimings timings,
                                               Clock clock)
    : client_(client),
      open_sources_(std::move(open_sources)),
      probe_(std::move(probe)),
      timings_(timings),
      clock_(std::move(clock)) {}

// The windows are deleted at once rather than through deleteLater.
InterjectionController::~InterjectionController() {
  delete panel_;
  delete settings_window_;
  delete digest_window_;
}

void InterjectionController::start() {
  // A second call does nothing. The repeating cycle is set up first, then the digest count, policy
  // and signals refresh, and the stale keys are removed. A separate first cycle follows, using the
  // test delay when a test context is set. The card preview is shown at once, while the digest and
  // settings previews are queued to the event loop.
  if (timer_ != nullptr) return;
  QPointer self(this);
  timer_ = new QTimer(this);
  timer_->setInterval(timings_.cycle);
  connect(timer_, &QTimer::timeout, this, [self] { if (self) self->consider(); });
  timer_->start();
  if (on_digest_count_changed) on_digest_count_changed(digest_count());
  refresh_delivery_policy();
  refresh_signals();
  policy::forget_the_old_plist_copy();
  const bool under_test = vesk_environment("VESK_INTERJECTION_TEST_CONTEXT").has_value();
  QTimer::singleShot(under_test ? timings_.first_cycle_under_test : timings_.first_cycle, this,
                     [self] { if (self) self->consider(); });
  if (switch_on("VESK_INTERJECTION_PREVIEW")) show(kPreview, Accounting::none);
  if (switch_on("VESK_DIGEST_PREVIEW")) QTimer::singleShot(0, this, [self] { if (self) self->show_digest_preview(); });
  if (switch_on("VESK_INTERJECTION_SETTINGS_PREVIEW"))
    QTimer::singleShot(0, this, [self] { if (self) self->show_settings(); });
}

bool InterjectionController::card_on_screen() const { return panel_ && panel_->isVisible(); }

bool InterjectionController::cap_reached() const {
  // Extra allowance is added to the stored cap. For example, with a cap of 2 and no extra, a third
  // card is refused once shown_today is 2.
  return signals_.shown_today >= policy::daily_cap() + extra_today_;
}

double InterjectionController::gate_of(const Candidate& candidate) const {
  // The gate depends on the lifetime shown and opened totals and on whether this kind is
  // encouraged.
  return gate_for(signals_.shown_total, signals_.opened_total, signals_.encouraged.contains(candidate.kind));
}

void InterjectionController::record_decision(const QString& text) {
  policy::record_decision_text(text);
  // A visible settings window is re-rendered so it shows the newest decision.
  if (settings_window_ && settings_window_->isVisible()) render_settings();
}

void InterjectionController::consider() {
  // The checks run in order, and each refusal records its reason, except for a card already on
  // screen and a missing context, where foreground_context has already recorded its own.
  if (card_on_screen()) return;
  if (!policy::human_enabled(policy::kEnabledKey)) return record_decision(stayed_quiet(QStringLiteral("interruptions are off")));
  if (policy::in_quiet_hours(clock_()))
    return record_decision(stayed_quiet(QStringLiteral("quiet hours ") +
                                        quiet_span(policy::quiet_start_hour(), policy::quiet_end_hour())));
  const bool presenting = PresentationMode::shared().is_enabled();
  if (cap_reached()) return record_decision(stayed_quiet(QStringLiteral("daily cap reached")));
  const auto context = foreground_context();
  if (!context) return;
  // The muted set is copied now, so the reply is judged against the kinds muted when the request
  // was sent.
  const KindSet muted = signals_.muted;
  client_.send(requests::next_semantic_interjection(!presenting, clock_().toLocalTime().time().hour()),
               [self = QPointer(this), muted, context = *context](std::optional<Reply> reply) {
                 if (self) self->on_semantic_reply(reply, muted, context);
               });
}

std::optional<ForegroundContext> InterjectionController::foreground_context() {
  // A non-empty test context replaces the foreground probe entirely and has no bundle id.
  if (auto v = vesk_environment("VESK_INTERJECTION_TEST_CONTEXT"); v && !v->empty()) {
    const QString value = QString::fromStdString(*v);
    return ForegroundContext{search_query(value), QStringLiteral("QA \u00B7 ") + value, std::nullopt};
  }
  const auto app = probe_->frontmost();
  if (!app || app->is_self || app->bundle_id == QLatin1String(kOwnBundleId)) {
    record_decision(stayed_quiet(QStringLiteral("Vesk itself was in front")));
    return std::nullopt;
  }
  if (is_meeting_app(app->bundle_id.value_or(QString()))) {
    record_decision(stayed_quiet(QStringLiteral("meeting or presentation app detected")));
    return std::nullopt;
  }
  if (!app->window) {
    record_decision(stayed_quiet(QStringLiteral("the foreground window title was unavailable")));
    return std::nullopt;
  }
  const auto& title = app->window->title;
  // The title is judged in code points after trimming. For example, "  ab " trims to "ab", which
  // has two code points, so the controller stays quiet.
  if (!title || trim_blanks(*title).toUcs4().size() < 3) {
    record_decision(stayed_quiet(QStringLiteral("the foreground window had no usable title")));
    return std::nullopt;
  }
  // An unknown full-screen state counts as not full screen; only an explicit true stops the card.
  if (app->window->full_screen == true) {
    record_decision(stayed_quiet(QStringLiteral("full-screen focus detected")));
    return std::nullopt;
  }
  const QString name = app->name.isEmpty() ? QStringLiteral("this window") : app->name;
  return ForegroundContext{search_query(*title), name + QStringLiteral(" \u00B7 ") + *title, app->bundle_id};
}

void InterjectionController::on_semantic_reply(const std::optional<Reply>& reply, const KindSet& muted,
                                               const ForegroundContext& context) {
  // Both checks run again because a card or Presentation Mode may have appeared while the request
  // was out.
  if (card_on_screen()) return;
  if (PresentationMode::shared().is_enabled()) return record_decision(stayed_quiet(QStringLiteral("Presentation Mode")));
  const SemanticReply r = classify_semantic_reply(reply, muted, context.display);
  switch (r.kind) {
    case SemanticReply::Case::muted:
      record_decision(stayed_quiet(kind_phrase(r.muted_kind) + QStringLiteral(" is muted")));
      report_outcome(QStringLiteral("muted"), r.package_id);
      return;
    case SemanticReply::Case::unclassified:
      return record_decision(stayed_quiet(QStringLiteral("vesk could not say what kind of item this is")));
    case SemanticReply::Case::card:
      return show(r.card, Accounting::semantic_card);
    case SemanticReply::Case::unavailable:
      return record_decision(kUnavailable);
    case SemanticReply::Case::silent:
      // A silent semantic reply falls through to the window-title search.
      return search_context(context, muted);
  }
}

void InterjectionController::search_context(const ForegroundContext& context, const KindSet& muted) {
  // Up to 40 search results are requested. A missing node list and an empty one record different
  // reasons.
  client_.send(requests::search(context.query.toStdString(), 40),
               [self = QPointer(this), context, muted](std::optional<Reply> reply) {
    if (!self || self->card_on_screen()) return;
    const auto nodes = reply ? object_list(*reply, "nodes") : std::nullopt;
    if (!nodes) return self->record_decision(stayed_quiet(QStringLiteral("local memory was unavailable")));
    if (nodes->empty()) return self->record_decision(stayed_quiet(QStringLiteral("nothing matched this window")));
    std::vector<Candidate> found;
    for (const Reply* node : *nodes)
      if (auto c = search_candidate(*node, context.query, muted, context.display)) found.push_back(*c);
    std::vector<std::int64_t> anchors;
    // Anchors come from the first six nodes only; nodes without an id are skipped.
    for (std::size_t i = 0; i < nodes->size() && i < kAnchors; ++i)
      if (auto id = int_member(*(*nodes)[i], "node_id")) anchors.push_back(*id);
    self->related_candidates(anchors, context, muted, [self, found, context](std::vector<Candidate> related) {
      if (!self) return;
      std::vector<Candidate> all = found;
      all.insert(all.end(), related.begin(), related.end());
      self->choose_and_show(all, context);
    });
  });
}

void InterjectionController::related_candidates(const std::vector<std::int64_t>& anchors,
                                                const ForegroundContext& context, const KindSet& muted,
                                                std::function<void(std::vector<Candidate>)> done) {
  // With no anchors, done runs at once with an empty list.
  if (anchors.empty()) return done({});
  // Replies arrive one by one on the GUI thread, so the shared results need no lock.
  struct Gathering {
    std::size_t outstanding = 0;
    std::vector<Candidate> found;
    std::function<void(std::vector<Candidate>)> done;
  };
  auto gathering = std::make_shared<Gathering>();
  gathering->outstanding = anchors.size();
  gathering->done = std::move(done);
  for (const std::int64_t id : anchors) {
    client_.send(requests::relations(id), [gathering, context, muted](std::optional<Reply> reply) {
      assert(QThread::currentThread() == QCoreApplication::instance()->thread());
      if (reply)
        if (const auto edges = object_list(*reply, "edges"))
          for (const Reply* edge : *edges)
            if (auto c = related_candidate(*edge, context.query, muted, context.display)) gathering->found.push_back(*c);
      // Every reply counts down, failed ones included, so done runs exactly once after the last
      // reply, with duplicates reduced by best_per_id.
      if (--gathering->outstanding == 0) gathering->done(best_per_id(gathering->found));
    });
  }
}

void InterjectionController::choose_and_show(const std::vector<Candidate>& candidates,
                                             const ForegroundContext& context) {
  const auto best = best_candidate(candidates);
  if (!best) return record_decision(stayed_quiet(QStringLiteral("no relevant open item was found")));
  // An open card or a reached cap drops the choice without recording a decision.
  if (card_on_screen() || cap_reached()) return;
  const double gate = gate_of(*best);
  bool fresh = true;
  // With a bundle id, the same app must still be in front to count as fresh. A context without a
  // bundle id, such as the test context, always counts as fresh.
  if (context.bundle_id) {
    const auto now = probe_->frontmost();
    fresh = now && now->bundle_id && *now->bundle_id == *context.bundle_id;
  }
  const requests::RouteDeliveryInput input{.relevance = best->confidence,
                                           .minimum = gate,
                                           .policy_allows = policy::human_enabled(policy::kEnabledKey),
                                           .fresh = fresh,
                                           .muted = signals_.muted.contains(best->kind),
                                           .cooling_down = was_recently_shown(*best),
                                           .within_budget = true,
                                           .agent_can_act = false,
                                           .requires_human = true,
                                           .interruption_safe = !PresentationMode::shared().is_enabled()};
  // The daemon decides the route; a reply without both a route and a reason is treated as
  // unavailable.
  client_.send(requests::route_delivery(input), [self = QPointer(this), candidate = *best, gate](std::optional<Reply> reply) {
    if (!self) return;
    const auto route = text_of(reply, "route");
    const auto reason = text_of(reply, "reason");
    if (!route || !reason) return self->record_decision(kUnavailable);
    self->client_.send(
        requests::record_human_delivery(candidate.id, std::llround(candidate.confidence * 1000), route->toStdString(),
                                        reason->toStdString()),
        [self, candidate, route = *route, reason = *reason, gate](std::optional<Reply> recorded) {
          if (self) self->on_delivery_recorded(recorded, candidate, route, reason, gate);
        });
  });
}

void InterjectionController::on_delivery_recorded(const std::optional<Reply>& reply, Candidate candidate,
                                                  const QString& route, const QString& reason, double gate) {
  if (route == QLatin1String("human")) {
    // The card's package id comes from the record reply and may be absent.
    candidate.package_id = text_of(reply, "package_id");
    return show(candidate, Accounting::search_card);
  }
  if (reason == QLatin1String("held_low_relevance")) {
    record(QStringLiteral("held_back"), candidate);
    return record_decision(stayed_quiet(QString::number(percent(candidate.confidence)) +
                                        QStringLiteral(" relevance was below the ") + QString::number(percent(gate)) +
                                        QStringLiteral(" gate")));
  }
  if (reason == QLatin1String("held_cooldown"))
    return record_decision(stayed_quiet(QStringLiteral("this item is in its 7-day cooldown")));
  // Any other reason is shown with underscores turned into spaces, so "a_b" reads "a b".
  QString words = reason;
  record_decision(stayed_quiet(words.replace(QLatin1Char('_'), QLatin1Char(' '))));
}

bool InterjectionController::was_recently_shown(const Candidate& candidate) const {
  return policy::recently_shown(card_key(candidate), clock_());
}

void InterjectionController::record(const QString& outcome, const std::optional<Candidate>& candidate,
                                    const std::optional<QString>& kind) {
  // An explicit kind wins, then the candidate's kind, otherwise empty text.
  const QString item_kind = kind ? *kind : candidate ? candidate->kind : QString();
  client_.send(requests::record_interjection_outcome(
                   candidate ? std::optional(candidate->id) : std::nullopt, item_kind.toStdString(),
                   outcome.toStdString(), candidate ? std::optional(candidate->confidence) : std::nullopt,
                   candidate ? std::optional(candidate->sources) : std::nullopt),
               [self = QPointer(this)](std::optional<Reply>) { if (self) self->refresh_signals(); });
}

void InterjectionController::report_outcome(const QString& outcome, const std::optional<QString>& package_id) {
  // Nothing is sent without a package id, and the reply is ignored.
  if (!package_id) return;
  client_.send(requests::record_human_outcome(package_id->toStdString(), outcome.toStdString()), [](std::optional<Reply>) {});
}

}  // namespace vesk_app::interjection
