// Forgetting what was captured before an exclusion: previews, critical confirmations, deletion.
#include "vesk_app/forget_excluded_data.h"

#include <algorithm>
#include <cmath>

#include "vesk_app/alert.h"
#include "vesk_app/display_formats.h"
#include "vesk_app/privacy_exclusions_window.h"

namespace vesk_app {
namespace {

// A missing reply (nullopt) never matches any kind.
bool kind_is(const std::optional<Reply>& reply, std::string_view kind) {
  return reply && string_member(*reply, "kind") == kind;
}

}  // namespace

std::optional<std::int64_t> forget_count(const Reply& reply, std::string_view name) {
  // An integer member is used as is; otherwise a number member is accepted only when it is finite
  // and within ±9e18, which stays inside the int64 range (about ±9.22e18). The cast then drops any
  // fraction toward zero.
  if (auto i = int_member(reply, name)) return *i;
  const auto n = number_member(reply, name);
  if (!n || !std::isfinite(*n) || std::fabs(*n) > 9.0e18) return std::nullopt;
  return static_cast<std::int64_t>(*n);
}

// Every one of the seven counts must be present. If any is missing, nullopt is returned so no
// partial summary is shown; callers treat that as an error or skip the question.
std::optional<QString> deletion_summary(const Reply& preview, bool application) {
  const auto frames = forget_count(preview, "frames");
  const auto text_lines = forget_count(preview, "text_lines");
  const auto sightings = forget_count(preview, "sightings");
  const auto nodes_deleted = forget_count(preview, "nodes_deleted");
  const auto nodes_kept = forget_count(preview, "nodes_kept");
  const auto kept_lost = forget_count(preview, "kept_sightings_lost");
  const auto bytes = forget_count(preview, "bytes_freed");
  if (!frames || !text_lines || !sightings || !nodes_deleted || !nodes_kept || !kept_lost || !bytes) return std::nullopt;
  // Bytes are clamped at zero before formatting, so a negative figure reads "Zero KB".
  return QStringLiteral("This irreversibly deletes ") + count_phrase(*frames, QStringLiteral("screenshot record")) +
         QStringLiteral(" and pixels (") + file_size_text(std::max<std::int64_t>(*bytes, 0)) + QStringLiteral("), ") +
         count_phrase(*text_lines, QStringLiteral("extracted text line")) + QStringLiteral(", and ") +
         count_phrase(*sightings, QStringLiteral("memory sighting")) + QStringLiteral(".\n\n") +
         count_phrase(*nodes_deleted, QStringLiteral("memory item")) + QStringLiteral(" will be deleted. ") +
         count_phrase(*nodes_kept, QStringLiteral("item")) + QStringLiteral(" will remain but lose ") +
         count_phrase(*kept_lost, QStringLiteral("sighting")) + QStringLiteral(". ") +
         (application ? QStringLiteral("Other applications and agent conversations are not included. This cannot be undone.")
                      : QStringLiteral("This cannot be undone."));
}

void PrivacyExclusionsWindow::forget_application(const QString& bundle_id, const QString& name) {
  // The flow is preview, then an optional confirmation, then the actual forget request, then a
  // result alert. Each reply handler holds a QPointer because the window may be gone when the
  // daemon answers.
  client_.send(requests::forget_app_preview(bundle_id.toStdString()),
               [self = QPointer(this), bundle_id, name](std::optional<Reply> preview) {
    if (!self) return;
    // The summary is built only for a reply of the expected kind, and any failure path shows one
    // error.
    const auto summary = kind_is(preview, "app_forget_preview") ? deletion_summary(*preview, true) : std::nullopt;
    if (!summary) {
      self->show_error(preview, QStringLiteral("The application is excluded, but Vesk could not inspect its existing data."));
      return;
    }
    // The dereference holds because a summary exists only when every count, frames included, was
    // present.
    if (*forget_count(*preview, "frames") < 1) {
      run_alert({.message = QStringLiteral("No existing data from ") + name + QStringLiteral(" remains."),
                 .informative = QStringLiteral("The future-capture exclusion is active."),
                 .buttons = {QStringLiteral("OK")}},
                self->window_);
      return;
    }
    self->confirm_irreversible_app_forget(bundle_id, name, *summary);
  });
}

void PrivacyExclusionsWindow::confirm_irreversible_app_forget(const QString& bundle_id, const QString& name,
                                                              const QString& summary) {
  // run_alert returns the clicked button's index; 0 is "Forget existing data", which is also
  // marked destructive, and any other result keeps the data.
  const int choice = run_alert({.message = QStringLiteral("Permanently forget existing data from ") + name + QStringLiteral("?"),
                                .informative = summary,
                                .buttons = {QStringLiteral("Forget existing data"), QStringLiteral("Keep existing data")},
                                .critical = true,
                                .destructive = 0},
                               window_);
  if (choice != 0) return;
  // Only `name` is captured, since the bundle id is not needed to report the result.
  client_.send(requests::forget_app(bundle_id.toStdString()), [self = QPointer(this), name](std::optional<Reply> reply) {
    if (!self) return;
    if (!kind_is(reply, "app_forgot")) {
      self->show_error(reply, QStringLiteral("The application remains excluded, but its existing data could not be forgotten."));
      return;
    }
    // Removed frames come from the forget reply itself, not the preview; if missing, the phrase
    // says the count is unavailable.
    run_alert({.message = QStringLiteral("Existing data from ") + name + QStringLiteral(" was forgotten."),
               .informative = QStringLiteral("Removed ") +
                              count_phrase(forget_count(*reply, "frames"), QStringLiteral("screenshot record")) +
                              QStringLiteral(". The future-capture exclusion remains active."),
               .buttons = {QStringLiteral("OK")}},
              self->window_);
  });
}

void PrivacyExclusionsWindow::offer_retroactive_forget(const QString& kind, const QString& value, const QString& subject) {
  client_.send(requests::forget_rule_preview(kind.toStdString(), value.toStdString()),
               [self = QPointer(this), kind, value, subject](std::optional<Reply> preview) {
    // Unlike forget_application, any failure here is silent: the exclusion was already added, and
    // this only offers an extra step.
    if (!self || !kind_is(preview, "rule_forget")) return;
    const auto frames = forget_count(*preview, "frames");
    const auto summary = deletion_summary(*preview, false);
    // Nothing captured, or counts that cannot be shown exactly: no question at all.
    if (!frames || *frames < 1 || !summary) return;
    const int choice = run_alert(
        {.message = QStringLiteral("Also forget what Vesk already captured from ") + subject + QStringLiteral("?"),
         .informative = QStringLiteral("The exclusion is active and stops new capture. ") +
                        count_phrase(*frames, QStringLiteral("screenshot record")) +
                        QStringLiteral(" taken before it stay unless you forget them now."),
         .buttons = {QStringLiteral("Review what would be deleted"), QStringLiteral("Keep existing data")}},
        self->window_);
    // self is checked again after the modal alert, because the window can be destroyed while the
    // alert's event loop runs.
    if (choice != 0 || !self) return;
    // The preview's summary is passed on, so the critical confirmation shows the figures computed
    // before the user chose to review.
    self->confirm_irreversible_rule_forget(kind, value, subject, *summary);
  });
}

void PrivacyExclusionsWindow::confirm_irreversible_rule_forget(const QString& kind, const QString& value,
                                                               const QString& subject, const QString& summary) {
  const int choice = run_alert({.message = QStringLiteral("Permanently forget existing data from ") + subject + QStringLiteral("?"),
                                .informative = summary,
                                .buttons = {QStringLiteral("Forget existing data"), QStringLiteral("Keep existing data")},
                                .critical = true,
                                .destructive = 0},
                               window_);
  if (choice != 0) return;
  client_.send(requests::forget_rule(kind.toStdString(), value.toStdString()),
               [self = QPointer(this), subject](std::optional<Reply> reply) {
    if (!self) return;
    // Success needs "applied" to be exactly true; a missing, non-boolean or false value is
    // reported as a failure.
    if (!kind_is(reply, "rule_forget") || bool_member(*reply, "applied") != true) {
      self->show_error(reply, QStringLiteral("The exclusion remains active, but the existing data could not be forgotten."));
      return;
    }
    run_alert({.message = QStringLiteral("Existing data from ") + subject + QStringLiteral(" was forgotten."),
               .informative = QStringLiteral("Removed ") +
                              count_phrase(forget_count(*reply, "frames"), QStringLiteral("screenshot record")) +
                              QStringLiteral(". The exclusion remains active."),
               .buttons = {QStringLiteral("OK")}},
              self->window_);
  });
}

}  // namespace vesk_app
