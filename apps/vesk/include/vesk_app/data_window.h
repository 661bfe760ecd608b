#pragma once
// The data window ("Your data"): what was handed to agents and to the user, what can read the
// memory, what is stored on this machine (with deleting expired screenshot pixels), what Vesk says
// about the user, and what the user can change. Every section loads when the window is shown and
// says so in words when it could not: a failed read is never shown as empty.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <cstdint>
#include <map>
#include <vector>

#include "vesk_app/daemon_client.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vesk_app {

class InkLabel;

// The three monospaced lines of the storage totals of a status reply; a size or count the daemon
// could not measure (missing, not an integer, or negative) reads "unavailable".
QString storage_totals(const Reply& status);
// The retention sentence of a status reply.
QString retention_text(const Reply& status);

class DataWindow : public QObject {
 public:
  static constexpr int kWidth = 560;
  static constexpr int kTextWidth = kWidth - 48;

  explicit DataWindow(DaemonClient& client);
  ~DataWindow() override;

  void show();
  // Rebuilds every section and sends the four requests.
  void reload();
  void suppress_for_presentation();

  // What the window shows now (for tests): the panel, the stack of sections, and named views
  // ("handoffs", "handoff_rows", "connections", "storage_totals", "retention", "profile_body",
  // "profile_meta", "delete_expired").
  QWidget* panel() const { return panel_; }
  QWidget* stack() const { return stack_; }
  template <class T>
  T* view(const QString& name) const;
  const std::vector<QString>& delivery_ids() const { return delivery_ids_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_panel();
  void add_handoffs(QVBoxLayout* stack);
  void add_connections(QVBoxLayout* stack);
  void add_storage(QVBoxLayout* stack);
  void add_profile(QVBoxLayout* stack);
  void show_handoffs(const std::optional<Reply>& reply, QPointer<InkLabel> text, QPointer<QPushButton> retry,
                     QPointer<QWidget> rows);
  void toggle_delivery(int index, QPushButton* button);
  void toggle_earlier_deliveries(QPushButton* button);
  void delete_expired_pixels();
  void scroll_to_top();
  void window_will_close();

  DaemonClient& client_;
  QPointer<QWidget> panel_;
  QPointer<QScrollArea> scroll_;
  QPointer<QWidget> stack_;
  std::int64_t expired_frames_ = 0;
  std::int64_t expired_bytes_ = 0;
  QPointer<QPushButton> delete_expired_;
  std::vector<QString> delivery_ids_;
  std::map<int, QPointer<QWidget>> delivery_details_;
  std::map<int, QUuid> delivery_requests_;
  QPointer<QWidget> older_delivery_rows_;
  QUuid reload_id_ = QUuid::createUuid();
};

template <class T>
T* DataWindow::view(const QString& name) const {
  return stack_ ? stack_->findChild<T*>(name) : nullptr;
}

}  // namespace vesk_app
