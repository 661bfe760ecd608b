#pragma once
// The privacy exclusions window: the user's own capture exclusions of applications, websites and
// window titles, listed, added and removed; after a new exclusion, the offer to forget what was
// already captured under it, with exact counts first.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

#include "vesk_app/daemon_client.h"
#include "vesk_app/desktop_entries.h"

class QButtonGroup;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

namespace vesk_app {

class InkLabel;

class PrivacyExclusionsWindow : public QObject {
 public:
  enum class Mode : unsigned char { applications, websites, window_titles };
  struct Rule {
    std::int64_t id = 0;
    QString value;  // the bundle identifier, host or phrase
  };
  // How the user picks an application to exclude; the real one shows the installed applications.
  using ChooseApplication = std::function<std::optional<InstalledApplication>(QWidget* parent)>;

  explicit PrivacyExclusionsWindow(DaemonClient& client, ChooseApplication choose = {});
  ~PrivacyExclusionsWindow() override;

  // Builds the window on first use, reloads the selected list and brings the window forward.
  void show();
  void suppress_for_presentation();

  // What the window shows now (for tests).
  QWidget* window() const { return window_; }
  Mode mode() const;
  const std::vector<Rule>& rules() const { return rules_; }
  bool is_loaded() const { return loaded_; }
  QListWidget* table() const { return table_; }
  QPushButton* section_button(Mode mode) const;
  QPushButton* add_button() const { return add_; }
  QPushButton* remove_button() const { return remove_; }
  QPushButton* retry_button() const { return retry_; }
  QLabel* heading() const;
  QLabel* explanation() const;
  QLabel* empty_label() const;
  QLabel* load_state() const;

 private:
  void build();
  void update_copy();
  void reload();
  void selection_changed();
  void add_exclusion();
  void add_application();
  void add_website();
  void add_window_title();
  void remove_selected();
  void fill_rows();
  void show_error(const std::optional<Reply>& reply, const QString& fallback);

  // Forgetting what was captured before an exclusion.
  void forget_application(const QString& bundle_id, const QString& name);
  void offer_retroactive_forget(const QString& kind, const QString& value, const QString& subject);
  void confirm_irreversible_app_forget(const QString& bundle_id, const QString& name, const QString& summary);
  void confirm_irreversible_rule_forget(const QString& kind, const QString& value, const QString& subject,
                                        const QString& summary);

  DaemonClient& client_;
  ChooseApplication choose_;
  QPointer<QWidget> window_;  // built once; closing it hides it
  QButtonGroup* sections_ = nullptr;
  std::vector<Rule> rules_;
  bool loaded_ = false;
  QUuid load_revision_;
  QListWidget* table_ = nullptr;
  InkLabel* heading_ = nullptr;
  InkLabel* explanation_ = nullptr;
  InkLabel* empty_ = nullptr;
  InkLabel* load_state_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* retry_ = nullptr;
};

}  // namespace vesk_app
