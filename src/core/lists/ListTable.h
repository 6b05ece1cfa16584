#pragma once
// The text table behind the score and SEF list window: a rectangle of cells
// (row 0 holds the column headers) that the window copies into its grid and
// that the list is saved from. Cells are plain text; an empty cell is "".
// Only the rows up to the last one written are stored, so a day-sized list
// that holds a few rows costs what those rows cost (sizing and clearing are
// cheap). Copies share their cells until one of them changes (a week's SEF
// list passes from the FFT pass to the recording's results to the list
// window without a copy); a table is used by one thread at a time, but
// copies may live on different threads.
//
// Contracts
//  - Cell() and SetCell() never throw for any index; the reference Cell()
//    returns stays valid until the table is next changed.
//  - Sizes are never negative; storage grows only with the rows written,
//    never with RowCount() alone.
//  - Copy-on-write: changing one copy never shows in another.
//  - Nothing throws: TextToFloat() returns the error (with the text);
//    FloatText() and TemperatureText() accept any value.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/common/Result.h"

namespace morvane {

class ListTable {
 public:
  ListTable() = default;
  ListTable(std::int64_t rows, std::int64_t columns) { Resize(rows, columns); }

  // Empties every cell and sets the size (negative sizes count as 0).
  void Reset(std::int64_t rows, std::int64_t columns);
  // Changes the size keeping the cells that stay inside it.
  void Resize(std::int64_t rows, std::int64_t columns);
  // Empties every cell, keeping the size.
  void ClearCells();

  std::int64_t RowCount() const { return rows_; }
  std::int64_t ColumnCount() const { return columns_; }

  // Out-of-range reads give "" and out-of-range writes are ignored.
  const std::string& Cell(std::int64_t row, std::int64_t column) const;
  void SetCell(std::int64_t row, std::int64_t column, std::string text);

 private:
  std::int64_t rows_ = 0;
  std::int64_t columns_ = 0;
  // Row-major, rows 0 .. StoredRows() - 1; null when no row is stored.
  std::shared_ptr<std::vector<std::string>> cells_;
  std::int64_t StoredRows() const {
    return columns_ > 0 && cells_ ? static_cast<std::int64_t>(cells_->size()) / columns_ : 0;
  }
  // The cells, of this table alone (copied first when a copy shares them).
  std::vector<std::string>& OwnCells();
};

// The list text as saved: for each row 0 .. rows - 1 the first `columns` cells,
// each followed by ",", and "\n" after each row. Rows and columns beyond the
// table give empty cells.
std::string ListText(const ListTable& table, std::int64_t rows, std::int64_t columns);

// A float value as the list shows it: general format with up to 15 significant
// digits, no trailing zeros ("10.5", "0", "12.25"); "nan", "inf" and "-inf"
// for what is no finite number.
std::string FloatText(double value);

// A temperature as the old score list shows it ("%7.1f": "   36.5").
std::string TemperatureText(float value);

// Parses a decimal number typed in a limit field (leading and trailing blanks
// allowed). Otherwise the error "'<text>' is not a valid floating point value".
TResult<double> TextToFloat(const std::string& text);

}  // namespace morvane
