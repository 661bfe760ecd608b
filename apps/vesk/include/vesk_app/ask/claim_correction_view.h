#pragma once
// The correction chooser under one claim of an answer: the three judgements, the two readings of
// an ambiguous claim, the saving and failed states, and the receipt with its evidence links.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "vesk_app/reply.h"

class QVBoxLayout;

namespace vesk_app::ask {

class ClaimCorrectionView : public QWidget {
 public:
  struct State {
    enum class Kind : unsigned char { ready, saving, saved, failed };
    Kind kind = Kind::ready;
    QString receipt;  // of a saved correction
    static State ready() { return {}; }
    static State saving() { return {Kind::saving, {}}; }
    static State failed() { return {Kind::failed, {}}; }
    static State saved(QString receipt) { return {Kind::saved, std::move(receipt)}; }
    bool operator==(const State&) const = default;
  };
  struct Interpretation {
    QString text;
    QString quote;
    std::int64_t frame = 0;
    bool operator==(const Interpretation&) const = default;
    // Two valid readings with different texts, else none.
    static std::vector<Interpretation> parse(const std::vector<const Reply*>& alternatives);
  };
  // Each list sorted ascending without duplicates, every value at least 1.
  struct Evidence {
    std::vector<std::int64_t> frames;
    std::vector<std::int64_t> nodes;
    std::vector<std::int64_t> relations;
    bool truncated = false;
    bool operator==(const Evidence&) const = default;
    // The links of a correct_claim reply, none when it carries no frame list.
    static std::optional<Evidence> of(const std::optional<Reply>& reply);
  };
  // The state a correct_claim reply leads to.
  static State result(const std::optional<Reply>& reply);

  ClaimCorrectionView(int width, std::int64_t source_count);

  void set_interpretations(std::vector<Interpretation> readings);
  void set_evidence(std::optional<Evidence> evidence);
  void set_state(State state);
  const State& state() const { return state_; }
  bool expanded() const { return expanded_; }
  // Closes an open chooser or evidence list (not while saving): whether it did.
  bool collapse();

  std::function<void(const Interpretation&)> on_reject_interpretation;
  std::function<void(const QString& kind, std::int64_t id)> on_inspect_memory;
  std::function<void(std::int64_t frame)> on_inspect_source;
  std::function<void(const QString& judgement)> on_choose;

 private:
  void render();
  void toggle();
  void add_label(const QString& text, bool secondary);
  void add_button(QLayout* into, const QString& title, std::function<void()> action);

  QVBoxLayout* layout_;
  std::vector<Interpretation> interpretations_;
  std::optional<Evidence> evidence_;
  State state_;
  bool expanded_ = false;
  int text_width_;
  std::int64_t source_count_;
};

}  // namespace vesk_app::ask
