/*
 * Serves the ECG/HRV result grid to a QTableView as a read-only table model. SetAnalysis takes the
 * analysis by value and builds the statistic rows in advance under one model reset. Headings and
 * beat cells are formatted on request in Cells, which data() calls for both display text and
 * accessible text. Row 0 and column 0 get the palette's button brush and left alignment; all other
 * cells are right-aligned.
 */
#include "gui/analysis/HrvResultModel.h"

#include <QApplication>
#include <QPalette>

namespace morvane {

THrvResultModel::THrvResultModel(QObject* parent) : QAbstractTableModel(parent) { Clear(); }

void THrvResultModel::SetAnalysis(TEcgAnalysis analysis) {
  beginResetModel();
  analysis_ = std::move(analysis);
  statRows_.clear();
  // Statistic rows 1 to kEcgFirstBeatRow - 1 are formatted once here; beat rows are left to Cells.
  for (int r = 1; r < kEcgFirstBeatRow; ++r) statRows_.push_back(EcgStatsCells(analysis_, r));
  endResetModel();
}

// An empty analysis leaves the headings and the statistic rows with no beat rows.
void THrvResultModel::Clear() { SetAnalysis(TEcgAnalysis{}); }

std::string THrvResultModel::Cells(int col, int row) const {
  // Anything outside the grid is an empty string, not an error.
  if (col < 0 || col >= kEcgGridColumns || row < 0 || row >= rowCount()) return "";
  if (row == 0) {
    const auto& h = EcgGridHeadings();
    return static_cast<std::size_t>(col) < h.size() ? h[static_cast<std::size_t>(col)] : "";
  }
  if (row < kEcgFirstBeatRow) {
    const auto& cells = statRows_[static_cast<std::size_t>(row - 1)];
    return static_cast<std::size_t>(col) < cells.size() ? cells[static_cast<std::size_t>(col)] : "";
  }
  // Beat rows fill only columns 0..8; the remaining kEcgGridColumns stay blank.
  if (col >= 9) return "";
  return EcgBeatCells(analysis_.Beats[static_cast<std::size_t>(row - kEcgFirstBeatRow)])[static_cast<std::size_t>(col)];
}

int THrvResultModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a child index has no rows.
  return parent.isValid() ? 0 : kEcgFirstBeatRow + static_cast<int>(analysis_.Beats.size());
}

int THrvResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kEcgGridColumns; }

QVariant THrvResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return QString::fromStdString(Cells(index.column(), index.row()));
    case Qt::BackgroundRole:
      if (index.row() == 0 || index.column() == 0) return QApplication::palette().button();
      return {};
    case Qt::TextAlignmentRole:
      return index.row() == 0 || index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                     : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default: return {};
  }
}

Qt::ItemFlags THrvResultModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace morvane
