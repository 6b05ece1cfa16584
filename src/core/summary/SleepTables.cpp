/*
 * Turns the text fields of the input page into a validated run input and lays out a finished
 * TSummary as grids of text cells. BuildSleepInput range-checks each field with ParseInteger,
 * sorts the file rows into groups and ends with TSummary::Validate. The table builders read the
 * tree through TSummary::Block and write cells with Put, which grows the grid as needed. Each sets
 * LastRow and LastCol to its last used cell. SubjectDetailTable takes a row number in the order
 * DataListTable lists subjects.
 */
#include "core/common/TextFormat.h"
#include "core/summary/SleepTables.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace morvane::sleep {

namespace {

std::string Trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string Num(long long v) { return std::to_string(v); }

// Negative positions are ignored; rows and columns grow on demand, so a table may become ragged
// beyond its blank size.
void Put(CellRows& t, int col, int row, std::string text) {
  if (row < 0 || col < 0) return;
  if (t.size() <= static_cast<std::size_t>(row)) t.resize(static_cast<std::size_t>(row) + 1);
  auto& r = t[static_cast<std::size_t>(row)];
  if (r.size() <= static_cast<std::size_t>(col)) r.resize(static_cast<std::size_t>(col) + 1);
  r[static_cast<std::size_t>(col)] = std::move(text);
}

// A table of rows x cols empty cells, column 0 numbered from row 1.
CellRows Blank(int rows, int cols, bool number) {
  // Never smaller than 1 x 1. When numbered, column 0 holds each row's own index, so row 5 reads
  // "5".
  CellRows t(static_cast<std::size_t>(std::max(rows, 1)), std::vector<std::string>(static_cast<std::size_t>(std::max(cols, 1))));
  if (number)
    for (int r = 1; r < rows; ++r) t[static_cast<std::size_t>(r)][0] = Num(r);
  return t;
}

// Indexed by state minus 1; Undefined has an empty title.
const char* const kStateTitles[4] = {"Wake", "NREMS", "REMS", ""};
// Indexed by section q; value kinds 3q to 3q + 2 belong to section q.
const char* const kSectionLabels[4] = {"Regular", "Out-Cluster", "Cluster", "In-Cluster"};

}  // namespace

bool ParseInteger(const std::string& text, long long* value) {
  const std::string t = Trim(text);
  // Allowing at most 18 characters keeps the digits below the long long limit, since 18 nines are
  // under 9.22e18.
  if (t.empty() || t.size() > 18) return false;
  std::size_t i = 0;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    i = 1;
  }
  // A lone sign has no digit and is refused, while "+7" and "-0" are accepted.
  if (i == t.size()) return false;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    v = v * 10 + (t[i] - '0');
  }
  // value is written only on success, so a caller's preset value survives a failed parse.
  if (value) *value = negative ? -v : v;
  return true;
}

TResult<TSleepSummaryInput> BuildSleepInput(const TSleepInputRequest& req) {
  long long groups = 0;
  if (!ParseInteger(req.GroupCountText, &groups))
    return TError("Total number of treatment: '" + req.GroupCountText + "' is not a valid integer value");
  if (groups < 1 || groups > kMaxGroups)
    return TError("Total number of treatment should be from 1 to 8 (it is " + Num(groups) + ")");

  TSleepSummaryInput in;
  in.AnalysisMinutes = req.AnalysisMinutes;
  in.BlockMinutes = req.BlockMinutes;
  in.Groups.resize(static_cast<std::size_t>(groups));
  // Groups beyond the supplied names get an empty treatment.
  for (std::size_t g = 0; g < in.Groups.size(); ++g)
    in.Groups[g].Treatment = g < req.GroupNames.size() ? req.GroupNames[g] : std::string();

  const char* const states[3] = {"Wake", "NREMS", "REMS"};
  for (int s = 0; s < 3; ++s) {
    long long v = 0;
    // Values above a billion are refused as invalid so that the cast to int below cannot overflow.
    if (!ParseInteger(req.ClusterText[s], &v) || v > 1000000000LL)
      return TError(std::string("Cluster interval of ") + states[s] + ": '" + req.ClusterText[s] +
                    "' is not a valid integer value");
    if (v < 0)
      return TError(std::string("Cluster interval of ") + states[s] + " should not be negative (it is " + Num(v) + ")");
    in.ClusterInterval[static_cast<std::size_t>(s + 1)] = static_cast<int>(v);
  }
  // Only Wake, NREMS and REMS take intervals from the page; unscored and Undefined are fixed at 0,
  // so Undefined episodes link only when they touch.
  in.ClusterInterval[0] = 0;
  in.ClusterInterval[4] = 0;

  for (const TSleepFileRow& row : req.Files) {
    const std::string name = Trim(row.FileName);
    if (name.empty()) continue;  // an empty row between file rows
    const std::string at = "Row " + Num(row.Row) + " (" + name + "): ";
    long long index = 0;
    // The index is 1-based, and a row that names no group stops the whole build.
    if (!ParseInteger(row.Index, &index) || index < 1 || index > groups)
      return TError(at + "Index '" + row.Index + "' names no group (1 to " + Num(groups) + ")");
    long long d = 0, h = 0, m = 0;
    const struct {
      const std::string* text;
      const char* field;
      long long* out;
    } delays[3] = {{&row.DelayDays, "Delay (d)", &d}, {&row.DelayHours, "Delay (h)", &h}, {&row.DelayMinutes, "Delay (m)", &m}};
    for (const auto& dl : delays) {
      if (Trim(*dl.text).empty()) continue;  // an empty delay is 0
      // Bounding each part at 100000 keeps the total delay within int: at most 100000 d + 100000 h
      // + 100000 min = 150100000 min.
      if (!ParseInteger(*dl.text, dl.out) || *dl.out < 0 || *dl.out > 100000)
        return TError(at + dl.field + " '" + *dl.text + "' is not a valid delay (a whole number from 0)");
    }
    long long subject = 0;
    ParseInteger(row.Subject, &subject);  // a subject that is no number reads 0
    TSleepSubjectInput si;
    const std::string dir = Trim(row.Directory);
    // With no directory, the name is used as the path as given.
    si.Path = dir.empty() ? name : (std::filesystem::path(dir) / name).string();
    si.FileName = name;
    si.Treatment = row.Treatment;
    // Clamped to plus or minus 2147483647 before narrowing to int.
    si.SubjectNumber = static_cast<int>(std::clamp<long long>(subject, -2147483647LL, 2147483647LL));
    si.DelayMinutes = static_cast<int>(d * 1440 + h * 60 + m);
    in.Groups[static_cast<std::size_t>(index - 1)].Subjects.push_back(std::move(si));
  }
  // The length checks and the no-file check are left to the run's own validation, so both give the
  // same messages.
  if (TStatus st = TSummary::Validate(in); !st.Ok()) return st.Error();
  return in;
}

std::string FormatValue(float v) {
  // Two decimals, right-aligned in at least 7 characters: 3.14159 gives "   3.14".
  return FormatText("%7.2f", static_cast<double>(v));
}

TSleepTable SummaryTable(const TSummary& s) {
  const int G = s.GroupCount, B = s.BlockCount;
  TSleepTable t;
  t.LastCol = 28;
  // Five sections of G * (B + 1) rows each, starting at row 3; the last (percent) section ends at
  // 4G(B + 1) + GB + 2. With G 2 and B 3 this is 32 + 6 + 2 = 40.
  t.LastRow = G > 0 && B > 0 ? 4 * G * (B + 1) + (G - 1) * B + (B - 1) + 3 : 2;
  // At least 200 x 100 blank cells, even for small runs.
  t.Cells = Blank(std::max(t.LastRow + 1, 200), std::max(t.LastCol + 1, 100), true);
  const char* head[] = {"Group", "Treatment", "n", "Block", "Wake", "", "NREMS", "", "REMS", "", "Undef", "",
                        "nWake", "", "nNREMS", "", "nREMS", "", "nUndef", "", "dWake", "", "dNREMS", "",
                        "dREMS", "", "dUndef"};
  for (int c = 1; c <= 27; ++c) Put(t.Cells, c, 0, head[c - 1]);
  for (int m = 0; m < 3; ++m) {
    Put(t.Cells, 2 * m + 5, 2, "Mean (min)");
    Put(t.Cells, 2 * m + 6, 2, "SE (min)");
    Put(t.Cells, 2 * m + 13, 2, "Mean");
    Put(t.Cells, 2 * m + 14, 2, "SE");
    Put(t.Cells, 2 * m + 21, 2, "Mean (sec)");
    Put(t.Cells, 2 * m + 22, 2, "SE (sec)");
  }
  for (int g = 0; g < G; ++g) {
    const TGroup& grp = s.Groups[static_cast<std::size_t>(g)];
    for (int b = 0; b < B; ++b) {
      for (int v = 0; v < kValueCount; ++v) {
        // Section D = v / 3: regular, out-cluster, cluster and in-cluster, then the percent value
        // alone in a fifth, unlabelled section.
        const int D = v / 3;
        // Row is the section offset plus group-major block rows: v 4, G 2, B 3, g 1, b 2 gives 1 *
        // 8 + 3 + 2 + 3 = 16.
        const int row = D * G * (B + 1) + g * B + b + 3;
        Put(t.Cells, 1, row, Num(g + 1));
        Put(t.Cells, 2, row, grp.Treatment);
        Put(t.Cells, 3, row, Num(grp.SubjectCount));
        Put(t.Cells, 4, row, Num(b + 1));
        if (D < 4) Put(t.Cells, 1, D * G * (B + 1) + 2, kSectionLabels[D]);
        for (int st = 1; st <= 4; ++st) {
          const TBlock& blk = s.Block(g, st, b);
          // v % 3 picks the time, count or duration band, eight columns each starting at column 5,
          // and state st takes the pair 2st + 3 and 2st + 4. kOutEpisodes for NREMS lands in
          // column 8 + 4 + 3 = 15, "nNREMS".
          const int col = (v % 3) * 8 + 2 * st + 3;
          // Invalid means print as 0.00, since unset values stay 0.
          Put(t.Cells, col, row, FormatValue(blk.Mean.Values[static_cast<std::size_t>(v)]));
          Put(t.Cells, col + 1, row, FormatValue(blk.SE.Values[static_cast<std::size_t>(v)]));
        }
      }
    }
  }
  return t;
}

TSleepTable GraphTable(const TSummary& s) {
  const int G = s.GroupCount, B = s.BlockCount;
  TSleepTable t;
  // For each of four states there is a title row and B block rows, with two columns per group from
  // column 1.
  t.Cells = Blank(std::max(4 * (B + 1), 100), std::max(2 * G + 1, 10), false);
  Put(t.Cells, 0, 0, "Block");
  int row = 0;
  for (int st = 1; st <= 4; ++st) {
    // The first title shares row 0 with the "Block" header.
    for (int g = 0; g < G; ++g) Put(t.Cells, 2 * g + 1, row, kStateTitles[st - 1]);
    ++row;
    for (int b = 0; b < B; ++b, ++row) {
      Put(t.Cells, 0, row, Num(b + 1));
      for (int g = 0; g < G; ++g) {
        const TBlock& blk = s.Block(g, st, b);
        // Only the time value is charted.
        Put(t.Cells, 2 * g + 1, row, FormatValue(blk.Mean.Values[kTime]));
        Put(t.Cells, 2 * g + 2, row, FormatValue(blk.SE.Values[kTime]));
      }
    }
  }
  t.LastRow = row - 1;
  t.LastCol = 2 * G;
  return t;
}

TSleepTable StatListTable(const TSummary& s) {
  const int G = s.GroupCount, B = s.BlockCount;
  int subjects = 0;  // those the statistics use
  for (const TGroup& g : s.Groups)
    for (const TSubjectRecord& rec : g.Records) subjects += rec.Included ? 1 : 0;
  TSleepTable t;
  t.LastCol = 18;
  // Each of the four sections holds a label row, a data row per included subject and block, and a
  // blank row.
  const int rowsNeeded = 4 * (subjects * B + 2) + 2;
  t.Cells = Blank(std::max(rowsNeeded, 2000), std::max(t.LastCol + 1, 50), true);
  const char* head[] = {"Row", "No.", "Name", "Subject", "Group", "Block", "Hour", "WAKE", "NREMS", "REMS", "UNDEF",
                        "nWAKE", "nNREMS", "nREMS", "nUNDEF", "dWAKE", "dNREMS", "dREMS", "dUNDEF"};
  for (int c = 0; c <= 18; ++c) Put(t.Cells, c, 0, head[c]);
  // Whole hours per block, truncated: 720 min in 12 blocks gives 1, and 90 min in 3 blocks gives
  // 0.
  const int hourStep = B > 0 ? s.AnalysisMinutes / 60 / B : 0;
  int label = 2;
  int last = label;
  for (int q = 0; q < 4; ++q) {
    // Data rows follow right under this label, and the next label comes two rows after the last of
    // them.
    Put(t.Cells, 1, label, kSectionLabels[q]);
    int row = label;
    // The numbers in column 1 restart at 1 in each section.
    int running = 0;
    for (int g = 0; g < G; ++g) {
      const TGroup& grp = s.Groups[static_cast<std::size_t>(g)];
      for (std::size_t i = 0; i < grp.Records.size(); ++i) {
        const TSubjectRecord& rec = grp.Records[i];
        // Records[i] and Subjects[i] share an index, so skipping a record keeps the pair aligned.
        if (!rec.Included) continue;  // left out of the statistics
        for (int b = 0; b < B; ++b) {
          ++row;
          Put(t.Cells, 1, row, Num(++running));
          Put(t.Cells, 2, row, rec.FileName);
          Put(t.Cells, 3, row, Num(rec.SubjectNumber));
          Put(t.Cells, 4, row, grp.Treatment);
          Put(t.Cells, 5, row, Num(b + 1));
          Put(t.Cells, 6, row, Num(static_cast<long long>(b) * hourStep));
          for (int k = 0; k < 3; ++k) {
            for (int st = 1; st <= 4; ++st) {
              const TSubject& sub = s.Block(g, st, b).Subjects[i];
              // Column 7 + 4k + st - 1 holds value 3q + k, and the percent value is not listed. In
              // the cluster section, REMS cluster counts (q 2, k 1, st 3) go to column 13 as value
              // 7.
              Put(t.Cells, 7 + 4 * k + (st - 1), row, FormatValue(sub.Values[static_cast<std::size_t>(3 * q + k)]));
            }
          }
        }
      }
    }
    last = row;
    label = row + 2;
  }
  t.LastRow = last;
  return t;
}

TSleepTable DataListTable(const TSummary& s) {
  int subjects = 0;
  // Every record is listed, including left-out subjects, so the rows match SubjectDetailTable's
  // numbering; the Source column stays blank.
  for (const TGroup& g : s.Groups) subjects += static_cast<int>(g.Records.size());
  TSleepTable t;
  t.Cells = Blank(std::max(subjects + 1, 100), 10, true);
  const char* head[] = {"Count", "Group", "Treatment", "No.", "Name", "Source"};
  for (int c = 0; c < 6; ++c) Put(t.Cells, c, 0, head[c]);
  int row = 1;
  for (std::size_t g = 0; g < s.Groups.size(); ++g) {
    const TGroup& grp = s.Groups[g];
    for (std::size_t i = 0; i < grp.Records.size(); ++i, ++row) {
      Put(t.Cells, 1, row, Num(static_cast<long long>(g) + 1));
      Put(t.Cells, 2, row, grp.Records[i].Treatment);
      Put(t.Cells, 3, row, Num(static_cast<long long>(i) + 1));
      Put(t.Cells, 4, row, grp.Records[i].FileName);
    }
  }
  t.LastRow = row - 1;
  t.LastCol = 4;
  return t;
}

TSleepTable SubjectDetailTable(const TSummary& s, int dataListRow) {
  const int B = s.BlockCount;
  TSleepTable t;
  t.Cells = Blank(std::max(4 * B + 8, 50), 20, true);
  const char* head[] = {"Block", "Time", "WAKE", "NREMS", "REMS", "Undef", "nWAKE", "nNREMS", "nREMS", "nUndef",
                        "dWAKE", "dNREMS", "dREMS", "dUndef"};
  for (int c = 0; c < 14; ++c) Put(t.Cells, c, 0, head[c]);
  t.LastCol = 13;
  t.LastRow = 0;
  // FileCount counts all records, so this bound matches the rows of DataListTable.
  if (dataListRow < 1 || dataListRow > s.FileCount) return t;
  // The subject at that row of the data list (group by group).
  int row = 1;
  int group = -1, subject = -1;
  // The outer loop stops once the inner loop finds the row; row advances once per record, in
  // data-list order.
  for (std::size_t g = 0; g < s.Groups.size() && group < 0; ++g) {
    for (std::size_t i = 0; i < s.Groups[g].Records.size(); ++i, ++row) {
      if (row == dataListRow) {
        group = static_cast<int>(g);
        subject = static_cast<int>(i);
        break;
      }
    }
  }
  if (group < 0) return t;
  t.Title = s.Groups[static_cast<std::size_t>(group)].Records[static_cast<std::size_t>(subject)].FileName;
  for (int b = 0; b < B; ++b) {
    for (int st = 1; st <= 4; ++st) {
      const TSubject& sub = s.Block(group, st, b).Subjects[static_cast<std::size_t>(subject)];
      // Four sections of B + 2 rows, one per value group (regular, out-cluster, cluster,
      // in-cluster), starting at row 2.
      const int rows[4] = {b + 2, b + B + 4, b + 2 * B + 6, b + 3 * B + 8};
      for (int part = 0; part < 4; ++part) {
        // Column st + 1 + 4k, so the time, count and duration bands start at columns 2, 6 and 10.
        for (int k = 0; k < 3; ++k)
          Put(t.Cells, st + 1 + 4 * k, rows[part], FormatValue(sub.Values[static_cast<std::size_t>(3 * part + k)]));
      }
    }
  }
  // The last row of the in-cluster section, 4B + 7: three blocks give 19.
  t.LastRow = 3 * B + 8 + B - 1;
  return t;
}

}  // namespace morvane::sleep
