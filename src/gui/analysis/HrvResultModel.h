#pragma once
// The ECG/HRV window's result grid as a model over the analysis it shows:
// row 0 the headings, rows 1..5 the statistics ("Means", "SD", "SE", "Max",
// "Min"), row 6 + k beat k; 15 columns, of which the first kFilledColumns
// can hold values. Texts are made when a view asks for a
// cell, so refilling after a segment move costs one model reset whatever the
// number of beats.
//
// Contracts
//  - GUI thread only. The analysis is held by value (the model never points
//    into another object's results); SetAnalysis replaces it and resets.
//  - Row 0 and column 0 are the grid's fixed cells: drawn in the button colour.
//  - Read only: the user selects and copies, never edits.
#include <QAbstractTableModel>

#include <string>
#include <vector>

#include "core/analysis/EcgAnalysis.h"

namespace morvane {

class THrvResultModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit THrvResultModel(QObject* parent = nullptr);

  void SetAnalysis(TEcgAnalysis analysis);
  // Back to headings and labels only.
  void Clear();
  const TEcgAnalysis& Analysis() const { return analysis_; }

  // Cell text (col, row) as the grid shows it; "" outside.
  std::string Cells(int col, int row) const;
  // Rows holding beats: row of beat k is kEcgFirstBeatRow + k.
  static int RowOfBeat(int beat) { return kEcgFirstBeatRow + beat; }
  // Columns that can hold a value (cycle .. T - R + 10 ms); the rest of the
  // kEcgGridColumns stay blank.
  static constexpr int kFilledColumns = 9;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  TEcgAnalysis analysis_;
  std::vector<std::vector<std::string>> statRows_;  // rows 1..5
};

}  // namespace morvane
