#pragma once
// A layout that sets its items side by side in rows and wraps to a new row
// when the width runs out, like words in a line: a row of controls that gives
// way when its window is narrower than the row (instead of holding the window
// wide).
//
// Contracts
//  - GUI thread; owns its items as any QLayout does.
//  - Items keep their size hints (never wider than the layout) and are centred
//    vertically in their row; rows are as high as their highest item.
//  - Size hint: all items in one row. Minimum size: the largest item's
//    minimum. Height for width: the rows the width needs.
#include <QLayout>
#include <QList>

class QLayoutItem;

namespace morvane {

class TFlowLayout : public QLayout {
 public:
  explicit TFlowLayout(QWidget* parent = nullptr, int hSpacing = 6, int vSpacing = 4);
  ~TFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int DoLayout(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
  int hSpacing_, vSpacing_;
};

}  // namespace morvane
