/*
 * Places the items in rows that wrap at the available width, like words in a line. DoLayout does
 * both jobs: from setGeometry it sets each item's rectangle, and from heightForWidth it only
 * measures the height the rows need. The layout owns its items and deletes them when destroyed.
 */
#include "platform/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace morvane {

TFlowLayout::TFlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {}

// takeAt returns null once the list is empty, which ends the loop.
TFlowLayout::~TFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }
int TFlowLayout::count() const { return static_cast<int>(items_.size()); }
QLayoutItem* TFlowLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }
QLayoutItem* TFlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}
Qt::Orientations TFlowLayout::expandingDirections() const { return {}; }
bool TFlowLayout::hasHeightForWidth() const { return true; }
int TFlowLayout::heightForWidth(int width) const { return DoLayout(QRect(0, 0, width, 0), false); }

QSize TFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const {
  int w = 0, h = 0, n = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize s = item->sizeHint();
    // Spacing goes only between non-empty items, so n counts the items already added.
    w += s.width() + (n++ ? hSpacing_ : 0);
    h = std::max(h, s.height());
  }
  const QMargins m = contentsMargins();
  return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void TFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  DoLayout(rect, true);
}

// Returns the height the rows need, top and bottom margins included.
int TFlowLayout::DoLayout(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int right = area.right();
  int y = area.y();
  int i = 0;
  const int n = static_cast<int>(items_.size());
  while (i < n) {
    // One row: as many items as fit (at least one).
    int x = area.x(), rowHeight = 0, first = i, last = i;
    for (; last < n; ++last) {
      const QLayoutItem* item = items_[last];
      if (item->isEmpty()) continue;
      // An item wider than the area is narrowed to the area's width, and to at least 1 pixel.
      const int w = std::min(item->sizeHint().width(), std::max(area.width(), 1));
      // The first item of a row is always placed. For example, with width 100 (right edge 99),
      // items 60 and 50 wide and spacing 6, x reaches 66, and 66+50-1=115 is beyond 99, so the
      // second item starts a new row.
      if (x > area.x() && x + w - 1 > right) break;
      x += w + hSpacing_;
      rowHeight = std::max(rowHeight, item->sizeHint().height());
    }
    if (apply) {
      x = area.x();
      for (int k = first; k < last; ++k) {
        QLayoutItem* item = items_[k];
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        const int w = std::min(hint.width(), std::max(area.width(), 1));
        item->setGeometry(QRect(x, y + (rowHeight - hint.height()) / 2, w, hint.height()));
        x += w + hSpacing_;
      }
    }
    i = std::max(last, first + 1);
    // Vertical spacing goes only between rows, never after the last one.
    y += rowHeight + (i < n ? vSpacing_ : 0);
  }
  return y - rect.y() + contentsMargins().bottom();
}

}  // namespace morvane
