// The privacy exclusions window: lists, adding and removing.
#include "vesk_app/privacy_exclusions_window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <array>

#include "vesk_app/alert.h"
#include "vesk_app/application_picker.h"
#include "vesk_app/display_formats.h"
#include "vesk_app/forget_excluded_data.h"
#include "vesk_app/ink_widgets.h"
#include "vesk_app/presentation_mode.h"
#include "vesk_app/reply_lists.h"
#include "vesk_app/symbols.h"
#include "vesk_app/window_placement.h"

namespace vesk_app {
namespace {

using Mode = PrivacyExclusionsWindow::Mode;

// Display text for one section of the window; each field is shown as is, except value_member,
// which is a key into the daemon's reply.
struct ModeCopy {
  const char* segment;
  const char* heading;
  const char* explanation;
  const char* empty;
  const char* add;
  // Name of the member in each listed rule that holds the rule's value, read by reload() alongside
  // "id".
  const char* value_member;
  // Headline of the confirmation alert in remove_selected().
  const char* removal_question;
  const char* detail;  // empty: the rule value itself
};

// Entries are in button-id order 0, 1, 2, which mode() maps to applications, websites and window
// titles; copy_of() indexes by the enum's numeric value, so the enum must keep that same order.
constexpr std::array<ModeCopy, 3> kCopy = {{
    {"Applications", "Applications Vesk must not capture",
     "Choose an application to exclude. Removing its rule allows future capture, subject to the other exclusions.",
     "No application exclusions yet.", "Add application\u2026", "bundle_id",
     "Allow future capture of this application?", ""},
    {"Websites", "Websites Vesk must not capture",
     "A website rule includes its subdomains. Vesk stores only the hostname. Detecting the website requires "
     "Accessibility permission.",
     "No website exclusions yet.", "Add website\u2026", "host", "Allow future capture of this website?",
     "Includes subdomains"},
    {"Window titles", "Window titles Vesk must not capture",
     "Matching is case-insensitive and applies when the phrase appears anywhere in a title. Broad phrases may "
     "exclude more windows than you expect.",
     "No window-title exclusions yet.", "Add title phrase\u2026", "phrase",
     "Allow future capture of matching window titles?", "Case-insensitive substring"},
}};

// Valid only for the three enumerators: the enum value is used directly as the array index.
const ModeCopy& copy_of(Mode mode) { return kCopy[static_cast<std::size_t>(mode)]; }

// Picks the daemon request that lists the current section's rules; the return after the switch is
// reached only for a value outside the three enumerators.
RequestLine list_request(Mode mode) {
  switch (mode) {
    case Mode::applications: return requests::app_blocks();
    case Mode::websites: return requests::website_blocks();
    case Mode::window_titles: return requests::window_title_blocks();
  }
  return requests::app_blocks();
}

// Same mapping as list_request, for deleting one rule by the id the daemon gave it in the list
// reply.
RequestLine remove_request(Mode mode, std::int64_t rule_id) {
  switch (mode) {
    case Mode::applications: return requests::unblock_app(rule_id);
    case Mode::websites: return requests::unblock_website(rule_id);
    case Mode::window_titles: return requests::unblock_window_title(rule_id);
  }
  return requests::unblock_app(rule_id);
}


// fromStdString reads the bytes as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Returns a parentless label; it becomes owned by the window once a layout adds it.
InkLabel* styled(const QString& text, Ink::Colour colour, double points, QFont::Weight weight) {
  auto* l = new InkLabel(text, colour);
  QFont f = l->font();
  f.setPointSizeF(points);
  f.setWeight(weight);
  l->setFont(f);
  return l;
}

// An alert's accessory text field, 320 x 24.
QLineEdit* accessory_field(const QString& placeholder) {
  auto* field = new QLineEdit();
  field->setPlaceholderText(placeholder);
  // 320 x 24 keeps the field the same size whatever its placeholder.
  field->setFixedSize(320, 24);
  return field;
}

}  // namespace

// An empty chooser falls back to ApplicationPicker::choose, so choose_ is always callable.
PrivacyExclusionsWindow::PrivacyExclusionsWindow(DaemonClient& client, ChooseApplication choose)
    : client_(client), choose_(choose ? std::move(choose) : ChooseApplication(&ApplicationPicker::choose)) {}

// The window is created without a parent, so it is deleted here; the button group and every child
// widget go with it.
PrivacyExclusionsWindow::~PrivacyExclusionsWindow() { delete window_; }

// Maps the checked section button to a mode. Before build() (no group) or with nothing checked
// (checkedId() is -1) it answers applications; id 1 gives websites and id 2 window titles.
Mode PrivacyExclusionsWindow::mode() const {
  const int id = sections_ != nullptr ? sections_->checkedId() : 0;
  if (id == 1) return Mode::websites;
  if (id == 2) return Mode::window_titles;
  return Mode::applications;
}

// Null before build(); the button id equals the enum's numeric value.
QPushButton* PrivacyExclusionsWindow::section_button(Mode m) const {
  return sections_ != nullptr ? qobject_cast<QPushButton*>(sections_->button(static_cast<int>(m))) : nullptr;
}
QLabel* PrivacyExclusionsWindow::heading() const { return heading_; }
QLabel* PrivacyExclusionsWindow::explanation() const { return explanation_; }
QLabel* PrivacyExclusionsWindow::empty_label() const { return empty_; }
QLabel* PrivacyExclusionsWindow::load_state() const { return load_state_; }

// Nothing opens while Presentation Mode is on. The window is built once and reused, but the list
// is fetched again on every show so it reflects the daemon's current rules.
void PrivacyExclusionsWindow::show() {
  if (PresentationMode::shared().is_enabled()) return;
  if (!window_) build();
  reload();
  window_->show();
  window_->raise();
  window_->activateWindow();
}

// Hides only; the built window and its state stay for the next show().
void PrivacyExclusionsWindow::suppress_for_presentation() {
  if (window_) window_->hide();
}

// Builds the widget tree once; every member pointer used by the other methods is set here.
void PrivacyExclusionsWindow::build() {
  auto* w = new InkView([](QPainter& p, const QRect& r, bool dark) { p.fillRect(r, Ink::color(Ink::Colour::surface, dark)); });
  w->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  w->setWindowTitle(QStringLiteral("Privacy exclusions"));
  // Fixed 600 wide with 24-point side margins leaves 600 − 24 − 24 = 552, the width given to every
  // wrapped label below.
  w->setFixedSize(600, 460);
  centre_on_screen(w);
  window_ = w;

  auto* stack = new QVBoxLayout(w);
  stack->setContentsMargins(24, 24, 24, 20);
  stack->setSpacing(12);

  // The three sections, one selected at a time.
  auto* segments = new QHBoxLayout();
  segments->setSpacing(0);
  // Parented to the window so it is deleted with it; exclusive, so exactly one section stays
  // checked once the first is checked.
  sections_ = new QButtonGroup(w);
  sections_->setExclusive(true);
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(kCopy[static_cast<std::size_t>(i)].segment));
    b->setCheckable(true);
    // The selected segment also reads in a heavier weight, in either palette.
    connect(b, &QPushButton::toggled, b, [b](bool on) {
      QFont f = b->font();
      f.setWeight(on ? QFont::DemiBold : QFont::Normal);
      b->setFont(f);
    });
    // Checked before joining the group, which fires toggled and applies the heavier weight to the
    // first segment.
    b->setChecked(i == 0);
    sections_->addButton(b, i);
    segments->addWidget(b);
  }
  segments->addStretch(1);
  // idClicked fires only on user clicks, not on setChecked, so this runs only for a real section
  // change: new texts first, then the new section's list.
  connect(sections_, &QButtonGroup::idClicked, this, [this](int) {
    update_copy();
    reload();
  });
  stack->addLayout(segments);

  heading_ = styled(QString(), Ink::Colour::text, 20, QFont::DemiBold);
  heading_->setWordWrap(true);
  heading_->setFixedWidth(552);
  stack->addWidget(heading_);
  explanation_ = styled(QString(), Ink::Colour::text2, 13, QFont::Normal);
  explanation_->setWordWrap(true);
  explanation_->setFixedWidth(552);
  stack->addWidget(explanation_);

  // One list item per entry of rules_, in the same order, so a row index is also an index into
  // rules_.
  table_ = new QListWidget();
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setFrameShape(QFrame::NoFrame);
  table_->setMinimumHeight(180);
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QPalette palette = table_->palette();
  palette.setColor(QPalette::Base, Ink::color(Ink::Colour::surface));
  table_->setPalette(palette);
  // Keeps the Remove button in step with the selection.
  connect(table_, &QListWidget::itemSelectionChanged, this, [this] { selection_changed(); });
  stack->addWidget(table_, 1);

  // Starts hidden; reload() shows it only after a successful read with no rules. update_copy()
  // replaces this text for the current section.
  empty_ = styled(QStringLiteral("No application exclusions yet."), Ink::Colour::text2, 13, QFont::Normal);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setFixedWidth(552);
  empty_->hide();
  stack->addWidget(empty_);

  auto* load_row = new QVBoxLayout();
  load_row->setSpacing(8);
  // Shows progress while loading and the failure message after a failed read.
  load_state_ = styled(QStringLiteral("Loading privacy exclusions\u2026"), Ink::Colour::text2, 13, QFont::Normal);
  load_state_->setWordWrap(true);
  load_state_->setAlignment(Qt::AlignCenter);
  load_state_->setFixedWidth(552);
  load_row->addWidget(load_state_, 0, Qt::AlignHCenter);
  retry_ = new QPushButton(QStringLiteral("Retry"));
  retry_->hide();
  // Retry simply repeats the load for the current section.
  connect(retry_, &QPushButton::clicked, this, [this] { reload(); });
  load_row->addWidget(retry_, 0, Qt::AlignHCenter);
  stack->addLayout(load_row);

  auto* button_row = new QHBoxLayout();
  button_row->setSpacing(8);
  add_ = new QPushButton(QStringLiteral("Add application\u2026"));
  connect(add_, &QPushButton::clicked, this, [this] { add_exclusion(); });
  remove_ = new QPushButton(QStringLiteral("Remove selected"));
  // Stays disabled until a loaded row is selected; see selection_changed().
  remove_->setEnabled(false);
  connect(remove_, &QPushButton::clicked, this, [this] { remove_selected(); });
  button_row->addWidget(add_);
  button_row->addWidget(remove_);
  button_row->addStretch(1);
  stack->addLayout(button_row);

  auto* footnote = styled(QStringLiteral("Exclusions stop future capture. Existing data stays unless you separately "
                                         "choose to forget it. Built-in safety exclusions remain active."),
                          Ink::Colour::text2, 11, QFont::Normal);
  footnote->setWordWrap(true);
  footnote->setFixedWidth(552);
  stack->addWidget(footnote);
  // Must come last: it writes into heading_, explanation_, empty_ and add_, which all exist only
  // from here.
  update_copy();
}

// Sets the section-dependent texts from kCopy for the checked section.
void PrivacyExclusionsWindow::update_copy() {
  const ModeCopy& c = copy_of(mode());
  heading_->setText(QString::fromUtf8(c.heading));
  explanation_->setText(QString::fromUtf8(c.explanation));
  empty_->setText(QString::fromUtf8(c.empty));
  add_->setText(QString::fromUtf8(c.add));
}

// Each call stamps a new revision. A reply is applied only if the window still exists, was built,
// still carries that revision and still shows the section asked for. Example: switching
// Applications to Websites to Window titles quickly sends three requests, and only the last one's
// reply changes the view.
void PrivacyExclusionsWindow::reload() {
  load_revision_ = QUuid::createUuid();
  const QUuid revision = load_revision_;
  const Mode asked = mode();
  // Clears the old rows at once so one section's rules never appear under another section's
  // heading while loading.
  loaded_ = false;
  rules_.clear();
  table_->clearSelection();
  fill_rows();
  // Adding is disabled until the load finishes, either way.
  add_->setEnabled(false);
  load_state_->setText(QStringLiteral("Loading privacy exclusions\u2026"));
  load_state_->show();
  retry_->hide();
  empty_->hide();
  remove_->setEnabled(false);
  client_.send(list_request(asked), [self = QPointer(this), revision, asked](std::optional<Reply> reply) {
    if (!self || !self->window_ || self->load_revision_ != revision || self->mode() != asked) return;
    // A missing reply and a reply without a "rules" list are both treated as a failed read.
    const auto entries = reply ? object_list(*reply, "rules") : std::nullopt;
    if (!entries) {
      // Never an empty list after a failed read: the empty text stays hidden.
      self->rules_.clear();
      self->fill_rows();
      self->load_state_->setText(QStringLiteral(
          "Could not load privacy exclusions. Vesk could not look; this is not an empty list."));
      self->retry_->show();
      // After a failure adding is allowed again, but loaded_ stays false, so Remove stays off.
      self->add_->setEnabled(true);
      return;
    }
    // Entries lacking an id or the section's value member are skipped, so rules_ can be shorter
    // than the reply's list.
    for (const Reply* entry : *entries) {
      const auto id = int_member(*entry, "id");
      const auto value = string_member(*entry, copy_of(asked).value_member);
      if (id && value) self->rules_.push_back({*id, q(*value)});
    }
    self->loaded_ = true;
    self->add_->setEnabled(true);
    self->fill_rows();
    self->load_state_->hide();
    self->retry_->hide();
    // The empty text appears only here, after a successful read with zero usable rules.
    self->empty_->setVisible(self->rules_.empty());
    self->remove_->setEnabled(false);
  });
}

// Rebuilds every row from rules_ for the checked section; with no rules the list is just cleared.
void PrivacyExclusionsWindow::fill_rows() {
  table_->clear();
  const Mode m = mode();
  // Read once for all rows: each row names its application from these.
  const auto applications = m == Mode::applications && !rules_.empty() ? installed_applications()
                                                                         : std::vector<InstalledApplication>{};
  for (const Rule& rule : rules_) {
    QString title = rule.value;
    QIcon icon;
    QString detail = QString::fromUtf8(copy_of(m).detail);
    switch (m) {
      case Mode::websites: icon = symbols::website(); break;
      case Mode::window_titles: icon = symbols::window_title(); break;
      case Mode::applications: {
        // Rows are matched by the stored bundle id; an unmatched id gets a placeholder title and
        // icon, and the detail line always shows the id itself.
        const InstalledApplication* app = find_application(applications, rule.value.toStdString());
        title = app ? app->row_name() : QStringLiteral("Application not currently installed");
        icon = app ? application_icon(*app) : symbols::missing_application();
        detail = rule.value;
        break;
      }
    }
    auto* row = new QWidget();
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 0, 8, 0);
    h->setSpacing(10);
    auto* image = new QLabel();
    image->setPixmap(icon.pixmap(36, 36));
    image->setFixedSize(36, 36);
    image->setToolTip(title);
    h->addWidget(image, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title_label = styled(QString(), Ink::Colour::text, 13, QFont::Medium);
    // Titles lose their end when too long; details are shortened in the middle so both ends of a
    // long host or id stay visible. Both stop at 470 pixels, and the detail's tooltip carries the
    // full value.
    title_label->setText(QFontMetrics(title_label->font()).elidedText(title, Qt::ElideRight, 470));
    title_label->setObjectName(QStringLiteral("title"));
    auto* detail_label = styled(QString(), Ink::Colour::text2, 11, QFont::Normal);
    detail_label->setText(QFontMetrics(detail_label->font()).elidedText(detail, Qt::ElideMiddle, 470));
    detail_label->setObjectName(QStringLiteral("detail"));
    detail_label->setToolTip(rule.value);
    texts->addWidget(title_label);
    texts->addWidget(detail_label);
    h->addLayout(texts, 1);
    auto* item = new QListWidgetItem(table_);
    // Fixed 52-pixel rows; a width of 0 leaves the width to the list.
    item->setSizeHint(QSize(0, 52));
    table_->setItemWidget(item, row);
  }
}

// Remove is allowed only after a successful load, with a selected row whose index lies inside
// rules_.
void PrivacyExclusionsWindow::selection_changed() {
  const int row = table_->currentRow();
  const bool selected = !table_->selectedItems().isEmpty();
  remove_->setEnabled(loaded_ && selected && row >= 0 && row < static_cast<int>(rules_.size()));
}

// Repeats the enabling checks, then copies the chosen rule before asking.
void PrivacyExclusionsWindow::remove_selected() {
  const int row = table_->currentRow();
  if (!loaded_ || table_->selectedItems().isEmpty() || row < 0 || row >= static_cast<int>(rules_.size())) return;
  const Rule rule = rules_[static_cast<std::size_t>(row)];
  const int choice = run_alert({.message = QString::fromUtf8(copy_of(mode()).removal_question),
                                .informative = QStringLiteral("Vesk will be allowed to capture ") + rule.value +
                                               QStringLiteral(" after this rule is removed. Existing data is unchanged."),
                                .buttons = {QStringLiteral("Remove exclusion"), QStringLiteral("Cancel")}},
                               window_);
  // Only the first button, "Remove exclusion", goes ahead; Cancel or any other result stops here.
  if (choice != 0) return;
  // On success the list is fetched again; on failure the daemon's message, if any, is shown.
  client_.send(remove_request(mode(), rule.id), [self = QPointer(this)](std::optional<Reply> reply) {
    if (!self) return;
    if (is_ok(reply)) self->reload();
    else self->show_error(reply, QStringLiteral("Could not remove that exclusion."));
  });
}

// Each section has its own add flow, chosen by the checked section.
void PrivacyExclusionsWindow::add_exclusion() {
  switch (mode()) {
    case Mode::applications: add_application(); break;
    case Mode::websites: add_website(); break;
    case Mode::window_titles: add_window_title(); break;
  }
}

// Steps in order: pick an application, ask the daemon how many frames it already has, confirm with
// an optional forget box, add the rule, then reload and forget only if the box was ticked.
void PrivacyExclusionsWindow::add_application() {
  const auto app = choose_(window_);
  // No choice, or a bundle id that is only whitespace, ends the flow silently.
  if (!app || app->bundle_id.trimmed().isEmpty()) return;
  const QString bundle_id = app->bundle_id;
  const QString name = app->question_name();
  client_.send(requests::forget_app_preview(bundle_id.toStdString()),
               [self = QPointer(this), bundle_id, name](std::optional<Reply> preview) {
    if (!self) return;
    // The preview counts only when its kind is "app_forget_preview" and it carries a frame count;
    // anything else is reported as an error.
    const auto frames = preview && string_member(*preview, "kind") == "app_forget_preview"
                            ? forget_count(*preview, "frames")
                            : std::nullopt;
    if (!frames) {
      self->show_error(preview, QStringLiteral("Could not inspect existing data for that application."));
      return;
    }
    // Example: 3 frames gives "Also forget existing data from this application (" +
    // count_phrase(3, "screenshot") + ")"; with 0 the box explains there is nothing and stays
    // disabled.
    auto* forget = new QCheckBox(*frames != 0 ? QStringLiteral("Also forget existing data from this application (") +
                                                    count_phrase(*frames, QStringLiteral("screenshot")) + QStringLiteral(")")
                                              : QStringLiteral("No existing captures from this application"));
    forget->setChecked(false);
    forget->setEnabled(*frames >= 1);
    // The box is read in on_close, while the alert still has it; the guard yields unticked if the
    // box is already gone.
    QPointer<QCheckBox> box(forget);
    bool ticked = false;
    const int choice = run_alert(
        {.message = QStringLiteral("Exclude ") + name + QStringLiteral(" from future capture?"),
         .informative = QStringLiteral("Vesk will identify the application by ") + bundle_id +
                        QStringLiteral(". New frames from it will not be stored. Existing screenshots, extracted text, "
                                       "and memory stay unless you select the separate option below."),
         .buttons = {QStringLiteral("Exclude application"), QStringLiteral("Cancel")},
         .accessory = forget,
         .on_close = [&] { ticked = box && box->isChecked(); }},
        self->window_);
    // The window may have been destroyed while the alert ran, so self is checked again before
    // sending.
    if (choice != 0 || !self) return;
    self->client_.send(requests::block_app(bundle_id.toStdString(), name.toStdString()),
                       [self, bundle_id, name, ticked](std::optional<Reply> reply) {
      if (!self) return;
      if (!is_ok(reply)) {
        self->show_error(reply, QStringLiteral("Could not exclude that application."));
        return;
      }
      self->reload();
      // Forgetting is asked for only after the rule was added, so a failed add never deletes data.
      if (ticked) self->forget_application(bundle_id, name);
    });
  });
}

// The alert's text field is read in on_close, before the alert closes; a vanished field gives an
// empty string.
void PrivacyExclusionsWindow::add_website() {
  QLineEdit* field = accessory_field(QStringLiteral("example.com"));
  QPointer<QLineEdit> guard(field);
  QString typed;
  const int choice = run_alert({.message = QStringLiteral("Exclude a website"),
                                .informative = QStringLiteral("Enter a hostname or paste a URL. Vesk will store only the "
                                                              "hostname and will also exclude its subdomains."),
                                .buttons = {QStringLiteral("Exclude website"), QStringLiteral("Cancel")},
                                .accessory = field,
                                .on_close = [&] { typed = guard ? guard->text() : QString(); }},
                               window_);
  if (choice != 0) return;
  // The text goes to the daemon exactly as typed.
  client_.send(requests::block_website(typed.toStdString()), [self = QPointer(this), typed](std::optional<Reply> reply) {
    if (!self) return;
    if (!is_ok(reply)) {
      self->show_error(reply, QStringLiteral("Could not exclude that website."));
      return;
    }
    self->reload();
    // After the rule is added, the user is offered to forget past data matched by the "url_host"
    // key.
    self->offer_retroactive_forget(QStringLiteral("url_host"), typed, QStringLiteral("that website"));
  });
}

// Same flow as add_website, with a title phrase and the "window_title_substr" key.
void PrivacyExclusionsWindow::add_window_title() {
  QLineEdit* field = accessory_field(QStringLiteral("For example: Payroll"));
  QPointer<QLineEdit> guard(field);
  QString typed;
  const int choice = run_alert(
      {.message = QStringLiteral("Exclude windows by title"),
       .informative = QStringLiteral("Vesk will skip capture when this phrase appears anywhere in a window title. "
                                     "Matching is case-insensitive; choose a specific phrase."),
       .buttons = {QStringLiteral("Exclude matching windows"), QStringLiteral("Cancel")},
       .accessory = field,
       .on_close = [&] { typed = guard ? guard->text() : QString(); }},
      window_);
  // Only the first button, "Exclude matching windows", continues.
  if (choice != 0) return;
  client_.send(requests::block_window_title(typed.toStdString()),
               [self = QPointer(this), typed](std::optional<Reply> reply) {
    if (!self) return;
    if (!is_ok(reply)) {
      self->show_error(reply, QStringLiteral("Could not add that title exclusion."));
      return;
    }
    self->reload();
    self->offer_retroactive_forget(QStringLiteral("window_title_substr"), typed,
                                   QStringLiteral("windows with that title"));
  });
}

// The fallback text is the headline; the daemon's "message" member is the detail. With no reply,
// or a reply without a message, the detail reads "The daemon did not answer."
void PrivacyExclusionsWindow::show_error(const std::optional<Reply>& reply, const QString& fallback) {
  const auto message = reply ? string_member(*reply, "message") : std::nullopt;
  run_alert({.message = fallback,
             .informative = message ? q(*message) : QStringLiteral("The daemon did not answer."),
             .buttons = {QStringLiteral("OK")}},
            window_);
}

}  // namespace vesk_app
