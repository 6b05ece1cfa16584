#pragma once
// The sleep summary's tables as cell texts: the run's input read from the
// window's file, group and option tables, and the result views (data list,
// subject detail, summary grid, graph grid, statistics list) laid out from a
// computed TSummary. Values are written "%7.2f"; counts and labels as they are.
//
// Contracts
//  - No Qt. Pure functions of their arguments.
//  - BuildSleepInput validates every row before returning an input: a file
//    row whose Index names no group, a delay that is no whole number, a group
//    count outside 1 to 8 or a negative cluster interval gives an error naming
//    the row or field; rows without a file name are skipped.
//  - Table layouts: row 0 and column 0 as the window's grids show them
//    (column 0 numbered from row 1 where the grid numbers it); the text saves
//    write rows 0 .. LastRow and columns 1 .. LastCol.
#include <string>
#include <vector>

#include "core/common/Result.h"
#include "core/summary/SleepSummary.h"

namespace morvane::sleep {

using CellRows = std::vector<std::vector<std::string>>;

// One row of the file table as typed (texts of columns 1-9).
struct TSleepFileRow {
  int Row = 0;  // the table row (1 ...), for messages
  std::string FileName, Index, Treatment, Subject, Directory, DelayDays, DelayHours, DelayMinutes;
};

struct TSleepInputRequest {
  std::string GroupCountText;              // "Total number of treatment"
  std::vector<std::string> GroupNames;     // group table column 1, rows 1 ..
  std::vector<TSleepFileRow> Files;        // rows 1 .. in table order
  int AnalysisMinutes = 0;
  int BlockMinutes = 0;
  std::string ClusterText[3];              // Wake, NREMS, REMS cluster intervals (segments)
};

// "'x' is not a valid integer value" rules: optional blanks, an optional sign,
// digits; nothing else.
bool ParseInteger(const std::string& text, long long* value);

TResult<TSleepSummaryInput> BuildSleepInput(const TSleepInputRequest& request);

// A value as the views write it ("%7.2f").
std::string FormatValue(float v);

struct TSleepTable {
  CellRows Cells;
  int LastRow = 0;  // the last filled row
  int LastCol = 0;  // the last filled column
  std::string Title;  // the subject detail: its file name
};

// Summary grid (group means and SEs of the 13 values, five sections).
TSleepTable SummaryTable(const TSummary& s);
// Graph grid: minutes in each state per block, mean and SE per group.
TSleepTable GraphTable(const TSummary& s);
// Statistics list: the values of every subject the statistics use (those
// left out are not listed), four sections.
TSleepTable StatListTable(const TSummary& s);
// Data list: one row per subject (group, treatment, number in group, file name).
TSleepTable DataListTable(const TSummary& s);
// One subject's own values, block by block (row r of the data list; rows
// beyond the listed subjects give the headers only).
TSleepTable SubjectDetailTable(const TSummary& s, int dataListRow);

}  // namespace morvane::sleep
