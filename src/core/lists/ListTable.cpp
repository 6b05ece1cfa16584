/*
 * Implements ListTable's sparse, copy-on-write cell storage and the locale-independent number
 * texts used in the list. Cells live in one row-major vector that holds rows only up to the last
 * one written, while rows_ and columns_ give the logical size. Every write goes through
 * OwnCells(), which copies a shared vector before changing it. Reset and ClearCells just drop the
 * pointer, so sizing and clearing allocate nothing until a cell is written again.
 */
#include "core/lists/ListTable.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>

#include "core/common/Errors.h"

namespace morvane {

namespace {
// Cell() returns a reference, so out-of-range reads need an empty string that outlives every call.
const std::string kEmpty;
}  // namespace

std::vector<std::string>& ListTable::OwnCells() {
  // A null pointer means no row is stored; a use count above 1 means another copy shares the
  // vector, so it is duplicated before any write could show through.
  if (!cells_) cells_ = std::make_shared<std::vector<std::string>>();
  else if (cells_.use_count() > 1) cells_ = std::make_shared<std::vector<std::string>>(*cells_);
  return *cells_;
}

void ListTable::Reset(std::int64_t rows, std::int64_t columns) {
  rows_ = std::max<std::int64_t>(rows, 0);
  columns_ = std::max<std::int64_t>(columns, 0);
  cells_.reset();
}

void ListTable::Resize(std::int64_t rows, std::int64_t columns) {
  rows = std::max<std::int64_t>(rows, 0);
  columns = std::max<std::int64_t>(columns, 0);
  // Only rows already stored can be kept, so growing the row count allocates nothing.
  const std::int64_t keepRows = std::min(rows, StoredRows());
  if (keepRows == 0) {
    cells_.reset();
    rows_ = rows;
    columns_ = columns;
    return;
  }
  std::vector<std::string>& cells = OwnCells();
  if (columns == columns_) {
    // With the width unchanged, row-major offsets stay valid; keepRows never exceeds the stored
    // rows, so this resize only shrinks or keeps the vector.
    cells.resize(static_cast<std::size_t>(keepRows * columns));
    rows_ = rows;
    return;
  }
  // A new width shifts every row's offset, so cells move into a fresh vector: going from 9 to 12
  // columns, cell (2, 5) moves from index 23 to index 29.
  std::vector<std::string> next(static_cast<std::size_t>(keepRows * columns));
  const std::int64_t keepColumns = std::min(columns, columns_);
  for (std::int64_t r = 0; r < keepRows; ++r)
    for (std::int64_t c = 0; c < keepColumns; ++c)
      next[static_cast<std::size_t>(r * columns + c)] = std::move(cells[static_cast<std::size_t>(r * columns_ + c)]);
  cells = std::move(next);
  rows_ = rows;
  columns_ = columns;
}

void ListTable::ClearCells() { cells_.reset(); }

const std::string& ListTable::Cell(std::int64_t row, std::int64_t column) const {
  if (row < 0 || row >= StoredRows() || column < 0 || column >= columns_) return kEmpty;
  return (*cells_)[static_cast<std::size_t>(row * columns_ + column)];
}

void ListTable::SetCell(std::int64_t row, std::int64_t column, std::string text) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
  // An empty text past the stored rows would change nothing visible, so nothing is allocated for
  // it.
  if (row >= StoredRows() && text.empty()) return;
  std::vector<std::string>& cells = OwnCells();
  // Storage grows up to the written row: writing row 5 of a 9-column table makes 54 cells, and the
  // rows in between read as "".
  if (row >= StoredRows()) cells.resize(static_cast<std::size_t>((row + 1) * columns_));
  cells[static_cast<std::size_t>(row * columns_ + column)] = std::move(text);
}

std::string ListText(const ListTable& table, std::int64_t rows, std::int64_t columns) {
  std::string text;
  for (std::int64_t r = 0; r < rows; ++r) {
    for (std::int64_t c = 0; c < columns; ++c) {
      text += table.Cell(r, c);
      // Every cell, the last one of a row included, is followed by a comma.
      text += ',';
    }
    text += '\n';
  }
  return text;
}

// Both formatters use to_chars so that the text never depends on the process
// locale (a decimal comma would break the comma-separated list).
std::string FloatText(double value) {
  // What is no finite number is shown as what it is.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  // General format with precision 15 drops trailing zeros; 1e20 comes out as "1e+20" and becomes
  // "1E+20" after the upper-casing below.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text(buffer, result.ptr);
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string TemperatureText(float value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 1);
  std::string text(buffer, result.ptr);
  // Pads on the left to width 7 as "%7.1f" would; longer texts are kept whole.
  if (text.size() < 7) text.insert(0, 7 - text.size(), ' ');
  return text;
}

TResult<double> TextToFloat(const std::string& text) {
  const auto notBlank = [](char c) { return c != ' ' && c != '\t'; };
  const auto first = std::find_if(text.begin(), text.end(), notBlank);
  // base() turns the reverse position into the one just past the last non-blank character.
  const auto last = std::find_if(text.rbegin(), text.rend(), notBlank).base();
  double value = 0.0;
  if (first < last) {
    const char* begin = &*first;
    const char* end = begin + (last - first);
    // The plus sign is skipped only when more text follows and the next character is not '-', so
    // "+" and "+-1" still fail.
    if (*begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;  // from_chars takes no plus sign
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // The whole trimmed text must parse to a finite value, so "1.5x", "inf" and "nan" are all
    // refused.
    if (result.ec == std::errc() && result.ptr == end && std::isfinite(value)) return value;
  }
  return TError("'" + text + "' is not a valid floating point value");
}

}  // namespace morvane
