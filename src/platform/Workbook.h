#pragma once
// Writers of tables of cell texts: the .xlsx workbook (through libxlsxwriter),
// the tab-separated clipboard text and the comma-terminated text of the group
// summaries. Standard library only (no Qt), so the text rules can be tested
// and reused without a window. A table is a list of rows, each a list of cell
// texts in UTF-8; rows may have different lengths (missing cells are empty).
//
// Contracts
//  - The text functions are pure and thread-safe; tables are only read.
//  - Both writers go through the atomic save: on failure they return false with
//    a reason naming the file, and an existing file at `path` is untouched.
//  - A workbook is whole or not written: its parts are staged in memory
//    (nothing goes to the system's temporary folder) and the finished zip is
//    checked against every part written before it replaces anything.
//  - Workbook.cpp defines the library's lxw_tmpfile for the whole program
//    (streams in memory); each thread's save records its own parts, so
//    workbooks may be written from several threads at once.
//  - Text output uses LF line ends only.
//  - Bad or oversized input is reported through *error, never thrown.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

using CellTable = std::vector<std::vector<std::string>>;

// True when `text`, without surrounding blanks, is a plain decimal number
// ("12", "-3.5", "  30.00", "1e-3", ".5") that is finite. Texts with a
// leading zero before another digit ("007") stay text, as do "+1", "0x10",
// "inf", "nan" and the empty text. The value goes to *value when given.
bool ReadsAsNumber(std::string_view text, double* value = nullptr);

// Writes `rows` into the first sheet ("Sheet1") of a new .xlsx workbook at
// `path`: cell (row r, column c) of the table goes to the sheet's row r,
// column c. Cells that read as numbers are stored as numbers (with as many
// decimals shown as the text had), others as strings, empty cells are left
// out. Invalid UTF-8 is replaced by U+FFFD. The library writes the workbook's
// parts into streams in memory and the zip into an anonymous file in memory
// (where the system has none: into the atomic save's temporary beside
// `path`); the zip is then checked (CheckStagedWorkbook) and only a whole one
// is written to `path` through the atomic save. So a failure leaves a previous
// file at `path` as it was, and a temporary left by a killed save goes with
// the next save of `path`. Returns false with a reason in *error (when given)
// on failure: "Cannot write <path>: <reason>", including tables beyond the
// sheet limits (1048576 rows, 16384 columns, 32767 characters a cell).
bool WriteWorkbook(const std::string& path, const CellTable& rows, std::string* error = nullptr);

// What the library wrote into one part of a workbook: the bytes it handed
// over, those kept, and the CRC-32 of those kept.
struct TStagedPart {
  std::uint64_t Offered = 0;
  std::uint64_t Kept = 0;
  std::uint32_t Crc = 0;
};
// Checks a finished workbook's zip (its bytes in `zip`) from its central
// directory: every entry's header and data lie whole in the file, and the
// entries are exactly `parts`, each whole, by length and CRC-32 (no parts
// known is refused: the library made them unseen). "" when it holds; else why, as the end
// of a message ("the workbook came out incomplete (...)").
std::string CheckStagedWorkbook(const std::string& zip, const std::vector<TStagedPart>& parts);

// While one lives, part `part` (0 = the first the library makes in a save;
// -1 = every part) of every workbook written keeps only its first
// `keepBytes` bytes; what comes after fails with errno value `error`, or with
// error 0 is lost without a word, as a disk that lies would. One at a time;
// for tests.
class TWorkbookPartFault {
 public:
  TWorkbookPartFault(int part, std::size_t keepBytes, int error);
  ~TWorkbookPartFault();
  TWorkbookPartFault(const TWorkbookPartFault&) = delete;
  TWorkbookPartFault& operator=(const TWorkbookPartFault&) = delete;
};

// The number of rows up to the last one holding a non-empty cell, and of
// columns up to the last non-empty column of any row (0 and 0 when empty).
void FilledExtent(const CellTable& rows, int* rowCount, int* colCount);

// Clipboard text of a whole table: cells separated by tabs, every row ended by
// "\n", `colCount` cells a row (rows shorter than that padded with empty
// cells). Tabs and line breaks inside a cell become spaces, so the shape of
// the table survives a paste.
std::string TabSeparatedText(const CellTable& rows, int colCount);

// Summary text: rows 0 .. rowCount - 1; in each, the cells of columns 1 ..
// colCount - 1 each written as its text followed by ","; "\n" after each row.
// Column 0 is never written. Negative counts take the filled extent.
std::string CommaTerminatedText(const CellTable& rows, int rowCount = -1, int colCount = -1);

// CommaTerminatedText written to `path` (LF line ends) through a temporary
// file and rename. False with *error when the file cannot be written.
bool WriteCommaTerminatedText(const std::string& path, const CellTable& rows, int rowCount = -1,
                              int colCount = -1, std::string* error = nullptr);

}  // namespace morvane
