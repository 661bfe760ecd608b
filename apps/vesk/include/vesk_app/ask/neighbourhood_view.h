#pragma once
// One hop of the graph around an entity: the entity as a centre chip, up to five related
// entities as chips on an ellipse around it, and a line to each with the relation's phrase at its
// middle. A click on a chip opens that neighbour; a click near a line's middle rejects it.
// Drawn in the widget's downward y axis: the first neighbour sits straight above the centre and
// the others follow clockwise.

#include <QPointF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

namespace vesk_app::ask {

class NeighbourhoodView : public QWidget {
 public:
  struct Neighbour {
    std::int64_t id = 0;
    QString label;
    QString kind;
    std::int64_t sources = 0;
    QString phrase;
    bool outgoing = true;
    std::int64_t edge_id = 0;
    bool operator==(const Neighbour&) const = default;
  };
  static constexpr int nodeW = 116;
  static constexpr int nodeH = 26;
  // The middle of a line wins a click closer than this.
  static constexpr double kHitRadius = 34;

  NeighbourhoodView(const QString& centre, const std::vector<Neighbour>& neighbours, int width,
                    std::function<void(const Neighbour&)> on_open,
                    std::function<void(const Neighbour&, NeighbourhoodView*)> on_reject);

  const std::vector<Neighbour>& shown() const { return shown_; }
  const std::vector<QPointF>& points() const { return points_; }
  QPointF centre_point() const;
  // The neighbour whose line's middle is nearest to `at` and closer than the hit radius.
  std::optional<std::size_t> line_at(const QPointF& at) const;
  // The label drawn at a line's middle: the phrase, after "← " for an incoming relation.
  static QString line_label(const Neighbour& n);
  static double line_width(const Neighbour& n) { return n.sources >= 4 ? 2.0 : 1.2; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* chip(const QString& text, bool centre, int tag);

  QString centre_;
  std::vector<Neighbour> shown_;
  std::vector<QPointF> points_;
  std::function<void(const Neighbour&)> on_open_;
  std::function<void(const Neighbour&, NeighbourhoodView*)> on_reject_;
};

}  // namespace vesk_app::ask
