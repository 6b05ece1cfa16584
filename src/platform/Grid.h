#pragma once
// StringGrid: the application's table of text cells (summaries, channel and
// file tables, result lists). Cells are addressed column first, as
// Cells(col, row). The first FixedRows rows and FixedCols columns are header
// cells: drawn in the button colour and never edited. Cells may carry a check
// box beside their text. The grid copies itself to the clipboard as
// tab-separated text and saves itself as an .xlsx workbook or as the summaries'
// comma-terminated text (the text rules live in Workbook.h, free of Qt).
//
// Out-of-range addresses are harmless: reading gives "" (false for check
// boxes), writing changes nothing and returns false. Counts below 0 count as
// 0. Shrinking a count drops the cells beyond it; growing adds empty cells.
// The column and row headers of the underlying table view are hidden: row 0
// and column 0 are ordinary (by default fixed) cells of the grid.
//
// Contracts
//  - GUI thread only. The grid owns its cells: one small record for each cell
//    that was given text or a check box, none for the others, so a list of
//    tens of thousands of rows costs what its set cells cost.
//  - Assistive tools, the clipboard and the saves read a cell as the grid
//    shows it (its own text, else its source's). A cell an assistive tool
//    has read is held by it (one persistent index each); these cost the
//    grid's changes and its end time in proportion to their number, however
//    many columns the grid has (bench/gui/grid.cpp).
//  - Widths: FitColumns widens a column to the widest text it holds (never
//    narrows one); with SetAutoFit(true) the grid does so by itself once the
//    program has finished changing its cells (in the next turn of the event
//    loop). A list filled from a source is measured over its first
//    kFitRows rows.
//  - Signals come from the user (a click, typing, a check box, moving the
//    current cell), never from the program's own calls; only SetCurrentCell
//    reports its move too (SelectCell).
//  - The keyboard never stays trapped in a grid: Tab and Shift+Tab (with
//    Ctrl or without, from a cell or from a cell's editor, which then keeps
//    its text) move the focus to the next or previous control of the
//    window; the arrow keys move the current cell.
#include "platform/Workbook.h"

#include <QString>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

namespace morvane {

class StringGrid : public QTableView {
  Q_OBJECT
 public:
  // 5 columns, 5 rows, one fixed row and one fixed column, not editable.
  explicit StringGrid(QWidget* parent = nullptr);
  StringGrid(int colCount, int rowCount, QWidget* parent = nullptr);

  // Cell text (UTF-8 for std::string).
  std::string Cells(int col, int row) const;
  QString CellText(int col, int row) const;
  bool SetCells(int col, int row, const std::string& text);
  bool SetCells(int col, int row, const char* text);
  bool SetCells(int col, int row, const QString& text);

  int ColCount() const;
  void SetColCount(int n);
  int RowCount() const;
  void SetRowCount(int n);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int n);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int n);
  bool IsFixedCell(int col, int row) const { return row < fixedRows_ || col < fixedCols_; }

  // Cells of a whole list at once: the grid becomes cols x rows without text
  // or check boxes of its own, and a cell that holds no text of its own shows
  // source(col, row), read when the grid (or an assistive tool, the
  // clipboard, a save) reads the cell. The source must stay valid until
  // Clear(), a new SetSource or the grid's end. Setting a cell's text
  // overrides the source for that cell. Showing 60,000 rows this way takes
  // well under a millisecond.
  using CellSource = std::function<QString(int col, int row)>;
  void SetSource(int colCount, int rowCount, CellSource source);
  bool HasSource() const;
  // Empties the text of every cell (check boxes stay).
  void Clear();
  // Empties the text of rows fromRow .. toRow inclusive (clipped to the grid).
  void ClearRows(int fromRow, int toRow);
  // Empties the text of every cell outside the fixed rows and columns.
  void ClearNormalCells();

  // Check boxes. AddCheckBox on a cell that has one only sets its state.
  bool AddCheckBox(int col, int row, bool checked);
  void RemoveCheckBox(int col, int row);
  bool HasCheckBox(int col, int row) const;
  bool GetCheckBoxState(int col, int row) const;  // false without a check box
  bool SetCheckBoxState(int col, int row, bool checked);

  // The user may type into the normal cells (fixed cells never), except in
  // the columns set read-only.
  void SetEditable(bool editable);
  bool Editable() const { return editable_; }
  void SetColReadOnly(int col, bool readOnly);
  bool ColReadOnly(int col) const;

  // Current cell (-1 when none).
  int Col() const { return currentIndex().column(); }
  int Row() const { return currentIndex().row(); }
  void SetCurrentCell(int col, int row);

  void SetColWidth(int col, int width) { setColumnWidth(col, width); }
  int ColWidth(int col) const { return columnWidth(col); }

  // Rows measured by FitColumns and TextWidthOf.
  static constexpr int kFitRows = 2000;
  // The width column `col` needs to show every text of its first `maxRows`
  // rows whole (cell margins and check box included), in pixels.
  int TextWidthOf(int col, int maxRows = kFitRows) const;
  // Widens the columns fromCol .. toCol (toCol < 0: to the last) to
  // TextWidthOf; a column already wide enough keeps its width.
  void FitColumns(int fromCol = 0, int toCol = -1, int maxRows = kFitRows);
  // Fits the columns by itself after each change of cells or counts.
  void SetAutoFit(bool on);
  bool AutoFit() const { return autoFit_; }

  using QTableView::edit;  // keeps the public edit(index) next to the override below

  // Every cell's text, RowCount rows of ColCount cells.
  CellTable Contents() const;
  // The whole grid as tab-separated text, each row ended by "\n".
  std::string ClipboardText() const;
  // Puts ClipboardText() on the system clipboard.
  void CopyToClipboard() const;
  // Every cell to an .xlsx workbook (see WriteWorkbook). False with *error on failure.
  bool SaveToXLS(const std::string& path, std::string* error = nullptr) const;
  // Rows 0 .. rowCount - 1, columns 1 .. colCount - 1 as comma-terminated text
  // (see CommaTerminatedText); negative counts take the filled extent.
  bool SaveAsText(const std::string& path, int rowCount = -1, int colCount = -1,
                  std::string* error = nullptr) const;

 signals:
  // The current cell moved to (col, row), by the user or by SetCurrentCell
  // (not when a count change moves it).
  void SelectCell(int col, int row);
  // The user toggled a check box.
  void CheckBoxClick(int col, int row, bool checked);
  // The user finished editing a cell's text.
  void EditText(int col, int row, const QString& text);
  // The user clicked a cell.
  void CellClick(int col, int row);

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  // Tab in a cell editor ends the edit and leaves the grid too.
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class TCellModel;
  friend class TCellModel;

  bool InRange(int col, int row) const;
  void ScheduleFit();
  void ClearRange(int col1, int row1, int col2, int row2);  // inclusive, clipped

  TCellModel* model_ = nullptr;
  int fixedRows_ = 1;
  int fixedCols_ = 1;
  bool editable_ = false;
  std::vector<bool> readOnlyCols_;
  int updating_ = 0;  // > 0 while the grid itself changes the cells or counts
  bool autoFit_ = false;
  bool fitPending_ = false;
};

}  // namespace morvane
