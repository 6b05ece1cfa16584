#pragma once
// The result views of an FFT group summary as text tables and chart points,
// built from one run (FFTSummaryRun) so that the window only copies them.
//
// Contracts
//  - Pure functions of the run; no files, no Qt.
//  - Tables: row 0 holds the headers; column 0 is the grid's row-number column
//    (left empty where the window does not write it). Numbers "%7.2f".
//  - Rows/Columns of each table are the filled extent (the text-save bounds).
#include <string>
#include <vector>

#include "core/lists/ListTable.h"
#include "core/summary/FFTSummary.h"

namespace morvane {

// "%7.2f".
std::string FFTValueText(float value);

// Results grid: normal layout (state, group, block rows; mean and SE of each
// band side by side) or rotated (state, group, band rows; mean and SE of each
// block).
ListTable FFTResultsTable(const FFTSummaryRun& run, bool rotated);
// Statistics list: one row per state, group, subject and block with the
// subject's value of every band, for the subjects read (those the
// statistics use); a subject left out is not listed.
ListTable FFTStatTable(const FFTSummaryRun& run);
// Data list: one row per subject: row number, treatment, group number, file,
// the subject's number in its group.
ListTable FFTDataList(const FFTSummaryRun& run);
// One subject's values (group and subject 0-based): "State", "Block", "Time",
// band labels; empty when out of range.
ListTable FFTSubjectTable(const FFTSummaryRun& run, int group, int subject);

// The run settings of the "Memo" page's test grid: row 1 "Group" and the
// group count (columns 1, 2); for group g, column g + 3 holds in rows 1-4 its
// number (0-based), treatment, total channels and selected channel minus 1,
// in row 5 its subject count and in rows 6 onward the block count of each
// state of its first subject (nothing there for a group without subjects);
// rows 15-18 "Block", "State", "Data", "Bands" and the summary's block,
// state and band counts and the parameters' band count.
ListTable FFTRunSettings(const FFTSummaryRun& run);

// Chart lines, one per group: x and y of each point.
struct FFTChartLine {
  std::string Title;  // "Group 1", ...
  std::vector<double> X, Y;
};
// Group means of `state` and `band` over the blocks: x = block start in hours.
std::vector<FFTChartLine> FFTTimeCourse(const FFTSummaryRun& run, int state, int band);
// Group means of `state` and `block` over the bands: x = band index x bandWidthHz.
std::vector<FFTChartLine> FFTPowerDensity(const FFTSummaryRun& run, int state, int block, double bandWidthHz);

// Labels of the band and block lists under the charts.
std::vector<std::string> FFTBandLabels(const FFTSummaryRun& run);
std::vector<std::string> FFTBlockLabels(const FFTSummaryRun& run);  // "Block1", "Block2", ...

}  // namespace morvane
