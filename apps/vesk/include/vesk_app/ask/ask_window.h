#pragma once
// The ask panel: one query field, a scrolling column of content, a one-line key hint and an
// inspector pane on the right. Its screens (search, answers, the inbox, the first run and entity
// pages) and the inspector's frame viewer and memory pages are member operations, each in the
// source file named for it. Everything runs on the GUI thread; every request's reply carries the
// token it was sent under and is dropped once the screen has moved on.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "vesk_app/ask/claim_correction_view.h"
#include "vesk_app/ink_widgets.h"
#include "vesk_app/reply.h"
#include "vesk_app/request_lines.h"

class QLabel;
class QLineEdit;
class QKeyEvent;
class QPushButton;
class QStackedLayout;
class QWidget;

namespace vesk_app {

class DaemonClient;

namespace ask {

class KeyPanel;
struct MergeCard;
class Row;
class StackColumn;

// The modal dialogs the panel shows, replaceable in tests.
struct AskDialogs {
  enum class Style : unsigned char { warning, critical, informational };
  struct Alert {
    Style style = Style::warning;
    QString message;
    QString informative;
    QStringList buttons;  // the first is the default, unless it is destructive
    int destructive = -1;  // the button that deletes or removes: drawn so, and never the default
  };
  // The index of the button pressed (0 for the first); -1 when dismissed otherwise.
  std::function<int(const Alert&)> alert;
  // An alert with a text field (320 x 24) holding `initial`, all selected: the field's text when
  // the first button was pressed, else none.
  std::function<std::optional<QString>(const Alert&, const QString& initial)> prompt;
  static AskDialogs modal();
};

class AskWindow : public QObject {
 public:
  // An entity page and the row it was opened from.
  struct Origin {
    std::int64_t id = 0;
    QString label;
    QString kind;
    std::int64_t sources = 0;
    bool operator==(const Origin&) const = default;
  };
  enum class ScreenKind : unsigned char { results, inbox, entity };
  struct Screen {
    ScreenKind kind = ScreenKind::results;
    Origin origin;  // the entity page's, when kind is entity
  };
  enum class TopKind : unsigned char { search, answer, inbox };
  struct Top {
    TopKind kind = TopKind::search;
    QString question;  // of an answer
    Reply reply;       // of an answer
  };

  explicit AskWindow(DaemonClient& client, AskDialogs dialogs = AskDialogs::modal());
  AskWindow(const AskWindow&) = delete;
  AskWindow& operator=(const AskWindow&) = delete;
  ~AskWindow() override;

  // Called by the application shell.
  void toggle();
  void show();
  void close();
  void suppress_for_presentation();
  void update_capture_status(const QString& text);
  void show_first_run();
  void show_inbox();
  void show_entity(std::int64_t id, const QString& label, const QString& kind, std::int64_t sources);
  std::function<void()> on_open_agent_connections;
  std::function<void()> on_open_privacy_exclusions;
  // Whether Alt+Space is held by another application: the first run then points to the menu.
  std::function<bool()> shortcut_taken;
  // The clock of the time phrases ("3 min ago", "yesterday").
  std::function<std::int64_t()> now_ms;
  // Where the panel's requests go: the client, unless a test holds the replies back to hand
  // them over in another order.
  std::function<void(RequestLine, std::function<void(std::optional<Reply>)>)> send;
  // The screen whose visible area places the panel; the primary screen's when unset.
  std::function<std::optional<QRect>()> visible_area;

  // The screens and actions, public for the shell and for tests.
  void search(const QString& text);
  void ask(const QString& question);
  void open_inbox();
  void open_entity(const Origin& origin);
  void open_frame(std::int64_t id, const Origin& origin);
  void open_correction_memory(const QString& kind, std::int64_t id);
  void correct_claim(int tag, const QString& judgement, std::optional<ClaimCorrectionView::Interpretation> reading);
  bool copy_for_agent();
  void handle_escape();
  void restore_top();

  // What the panel shows now.
  KeyPanel* panel() const { return panel_; }
  QLineEdit* field() const { return field_; }
  QWidget* column() const;
  QWidget* inspector_column() const;
  QString hint() const;
  QString title() const;
  const Screen& screen() const { return screen_; }
  const Top& top() const { return top_; }
  bool is_compact() const { return compact_; }
  bool inspector_open() const;
  std::optional<std::pair<std::int64_t, Origin>> inspecting() const { return inspecting_; }
  int width() const;
  const std::map<int, ClaimCorrectionView::State>& correction_states() const { return correction_states_; }
  const std::map<int, QPointer<ClaimCorrectionView>>& correction_views() const { return correction_views_; }

 private:
  struct Claim {
    QString text;
    std::vector<std::int64_t> frames;
  };

  // The shell (ask_window.cpp).
  void build_panel();
  void clear();
  void message(const QString& text);
  void state(const QString& title, const QString& detail);
  void set_compact(bool compact);
  void update_hint();
  void set_hint(const QString& text);
  void close_inspector();
  void clear_inspector();
  void set_inspector(bool open);
  void report(const std::optional<Reply>& reply, const QString& fallback);
  QString field_text() const;
  QRect visible_frame() const;
  bool key_equivalent(QKeyEvent* event);
  bool eventFilter(QObject* watched, QEvent* event) override;
  InkButton* button(const QString& title, InkButton::Tone tone, std::function<void()> action);

  // Search rows (search.cpp).
  void retry_search();
  Row* entity_row(const Reply& node, bool cited);

  // Answers (answers.cpp).
  void render_answer(const Reply& reply);
  void render_ask_failure(const QString& question, const QString& code, const QString& message, bool retryable,
                          std::optional<std::int64_t> reset_at);
  void toggle_answer_details();
  QWidget* answer_evidence_row(const Reply& evidence);

  // Claim correction (claim_correction.cpp).
  void file_correction(int tag, std::uint64_t answer, std::optional<ClaimCorrectionView::Interpretation> reading,
                       const std::optional<Reply>& reply);
  void show_correction_memory(const QString& kind, std::int64_t id, const std::optional<Reply>& reply);

  // The frame viewer (frame_viewer.cpp).
  void show_frame(const Origin& origin, const std::optional<Reply>& reply);
  void start_block(QPushButton* sender, const QString& bundle_id, const QString& app_name);

  // The entity page (entity_page.cpp).
  void show_proposals(const Origin& origin, QPointer<QLabel> slot, const std::optional<Reply>& reply);
  void show_relations(const Origin& origin, QPointer<QLabel> status, const std::optional<Reply>& reply);
  void show_sources(const Origin& origin, QPointer<QLabel> header, QPointer<QLabel> status,
                    const std::optional<Reply>& reply);
  void add_sources(const std::vector<const Reply*>& sources, const Origin& origin);

  // Entity corrections (entity_corrections.cpp).
  void start_rename(std::int64_t id);
  void start_forget_entity(QPushButton* sender, std::int64_t id);
  void forget_confirmed(const Origin& origin, std::int64_t expected, std::vector<std::int64_t> known_frames);
  void verify_forget(const Origin& origin, std::int64_t expected, std::vector<std::int64_t> known_frames);
  void reject_relation(QPushButton* sender, std::int64_t edge_id);
  void confirm_reject_relation(std::int64_t edge_id, const QString& phrase, const QString& other);

  // The inbox (inbox.cpp).
  void show_inbox_proposals(QPointer<QLabel> status, QPointer<QWidget> retry, const std::optional<Reply>& reply);
  void show_recognised(QPointer<QLabel> status, QPointer<QWidget> retry, const std::optional<Reply>& reply);
  // A decision card: the question, how it was found (when given), the two names to keep and
  // the separate choice, with the card's identifier naming both nodes.
  QWidget* merge_card(const MergeCard& proposal, int spacing, int inner, const QString& how);
  void judge(QPushButton* sender, std::int64_t proposal, std::optional<std::int64_t> keep, const QString& settled);
  void retire_cards(std::int64_t node, QWidget* except);

  // The first run (first_run.cpp).
  void show_first_run_status(QPointer<QLabel> status, const std::optional<Reply>& reply);

  DaemonClient& client_;
  AskDialogs dialogs_;
  QPointer<KeyPanel> panel_;
  QLineEdit* field_ = nullptr;
  InkLabel* hint_ = nullptr;
  QWidget* inspector_ = nullptr;
  std::unique_ptr<StackColumn> stack_;
  std::unique_ptr<StackColumn> ins_stack_;
  int inspector_width_ = 0;  // 0 closed, Style::panelW open

  QPointer<QPushButton> first_run_ask_button_;
  QPointer<QWidget> frame_window_;  // the cited frame opened large, while it is open
  QPointer<Row> cited_row_;
  std::optional<std::pair<std::int64_t, Origin>> inspecting_;

  std::map<int, Claim> claim_correction_by_tag_;
  int next_claim_correction_tag_ = 1;
  std::map<int, QPointer<ClaimCorrectionView>> correction_views_;
  std::map<int, ClaimCorrectionView::Evidence> correction_evidence_;
  std::map<int, ClaimCorrectionView::State> correction_states_;
  std::optional<std::uint64_t> correction_memory_request_;
  std::optional<Origin> correction_memory_origin_;
  std::uint64_t answer_id_ = 1;
  bool answer_details_expanded_ = false;
  std::optional<QString> failed_question_;

  bool compact_ = true;
  Screen screen_;
  Top top_;
  QString capture_status_ = QStringLiteral("Capture status unavailable");
  // Stamps the column's requests; a reply whose stamp differs is dropped.
  std::uint64_t generation_ = 0;
  // Stamps the inspector's requests apart from the column's, so opening a frame beside a page
  // never drops the page's own pending replies.
  std::uint64_t inspector_generation_ = 0;
  std::uint64_t next_token_ = 1;  // fresh answer ids and memory-page requests
  std::set<std::int64_t> pending_merge_judgments_;
  bool showing_message_ = false;
  std::optional<QString> failed_search_query_;
};

// The panel's window: the two key equivalents of the panel (Ctrl-K, Ctrl-Shift-C).
class KeyPanel : public QWidget {
 public:
  KeyPanel();
  std::function<void()> on_inbox;
  std::function<bool()> on_copy_for_agent;
  // Whether the key was one of the panel's and its closure took it.
  bool perform_key_equivalent(const QKeyEvent& event);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ask
}  // namespace vesk_app
