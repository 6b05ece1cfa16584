// The table writers: number recognition, clipboard and summary texts, and the
// .xlsx workbook read back by an independent reader (python3: openpyxl when
// installed, otherwise the zip and XML modules of its standard library).
#include "platform/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "core/common/FileUtil.h"
#include "support/SmallFileSystem.h"

namespace fs = std::filesystem;

namespace morvane {
namespace widgets_test {

namespace {

// The script prints one tab-separated line per non-empty cell. Under openpyxl a number prints as
// the repr of a float, so an integer cell 1 reads "1.0", text is JSON-quoted, and the fourth field
// is the cell's number format. The standard-library branch reads only the first worksheet's XML
// and the shared strings, sees no formats, and so prints "?" for the format.
const char* kReaderScript = R"PY(
import sys, json
path = sys.argv[1]
try:
    import openpyxl
except ImportError:
    openpyxl = None
if openpyxl is not None:
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    print("reader\topenpyxl")
    print("sheet\t" + ws.title)
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            num = isinstance(c.value, (int, float)) and not isinstance(c.value, bool)
            v = repr(float(c.value)) if num else json.dumps(c.value)
            print("%s\t%s\t%s\t%s" % (c.coordinate, "n" if num else "s", v, c.number_format))
else:
    import zipfile, xml.etree.ElementTree as ET
    M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    z = zipfile.ZipFile(path)
    shared = []
    if "xl/sharedStrings.xml" in z.namelist():
        for si in ET.fromstring(z.read("xl/sharedStrings.xml")).iter(M + "si"):
            shared.append("".join(t.text or "" for t in si.iter(M + "t")))
    print("reader\tzip")
    print("sheet\t" + ET.fromstring(z.read("xl/workbook.xml")).find(M + "sheets").find(M + "sheet").get("name"))
    for c in ET.fromstring(z.read("xl/worksheets/sheet1.xml")).iter(M + "c"):
        v = c.find(M + "v")
        if c.get("t") == "s":
            print("%s\ts\t%s\t?" % (c.get("r"), json.dumps(shared[int(v.text)])))
        else:
            print("%s\tn\t%s\t?" % (c.get("r"), repr(float(v.text))))
)PY";

// True only when the shell command exits with status 0; its output is thrown away so that probing
// prints nothing.
bool Runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The python interpreter to use: one with openpyxl when there is one.
std::string Python() {
  // The choice is made once per process by a static initialised from a lambda. The first pass
  // takes any candidate that can import openpyxl, the second one that has only the standard
  // modules, and an empty string means neither worked. If /usr/bin/python3 lacks openpyxl but
  // python3 on PATH has it, the first pass returns "python3".
  static const std::string chosen = [] {
    const char* candidates[] = {"/usr/bin/python3", "python3"};
    for (const char* p : candidates)
      if (Runs(std::string(p) + " -c 'import openpyxl'")) return std::string(p);
    for (const char* p : candidates)
      if (Runs(std::string(p) + " -c 'import zipfile, json'")) return std::string(p);
    return std::string();
  }();
  return chosen;
}

// Reads the file's bytes in binary mode; a file that cannot be opened yields an empty string,
// which the tests compare against the bytes read before.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Runs the reader over an .xlsx file: 1 with its output (a line "reader\t<name>",
// a line "sheet\t<first sheet's name>", then "<ref>\t<n|s>\t<value>\t<format>"
// per cell, the format "?" when the reader cannot tell), 0 when the reader
// failed on the file (output holds why), -1 when no python3 is there.
// Shared with the grid tests.
int ReadXlsxRaw(const std::string& path, std::string* output) {
  output->clear();
  const std::string py = Python();
  if (py.empty()) {
    *output = "no python3 to read workbooks";
    return -1;
  }
  // The script's name carries the process id, so test processes running at once each write their
  // own copy.
  const fs::path script = fs::temp_directory_path() / ("morvane-xlsx-reader-" + std::to_string(getpid()) + ".py");
  {
    // The inner scope closes the stream, which flushes the script to disk before python is started
    // on it.
    std::ofstream out(script);
    out << kReaderScript;
  }
  // Both paths are quoted for the shell, and 2>&1 folds python's error trace into the output so
  // that a failed read reaches the caller as text.
  const std::string command = py + " '" + script.string() + "' '" + path + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    *output = "cannot run " + py;
    return -1;
  }
  char buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, got);
  // pclose gives the wait status: only a clean exit 0 counts as a read, and anything else, such as
  // a python exception on a damaged file, yields 0 with the trace in output.
  const int status = pclose(p);
  fs::remove(script);
  return status == 0 ? 1 : 0;
}

namespace {

// One printed cell: type "n" or "s", the value still JSON-quoted for text, and the format or "?".
struct XlsxCell {
  std::string type, value, format;
};
// Cells are keyed by reference such as "B2". ok is false when the reader ran but exited non-zero,
// and failure then holds its whole output.
struct XlsxContents {
  std::map<std::string, XlsxCell> cells;
  std::string sheet, reader;
  bool ok = false;
  std::string failure;
};

// Gives nullopt only when there is no python, so callers skip. A reader that ran and failed still
// yields contents, with ok false.
std::optional<XlsxContents> ReadXlsx(const std::string& path, std::string* why) {
  std::string output;
  const int status = ReadXlsxRaw(path, &output);
  if (status < 0) {
    *why = output;
    return std::nullopt;
  }
  XlsxContents result;
  result.ok = status == 1;
  result.failure = output;
  std::istringstream lines(output);
  std::string line;
  // Each line is split at tabs. A line such as A1, s, "Hour", General gives four fields and
  // becomes a cell, and two-field reader or sheet lines set those fields. Other lines, such as a
  // python traceback, are dropped here but stay in failure.
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
      const auto tab = line.find('\t', start);
      // With npos, substr takes the rest of the line as the last field, so a line with no tab
      // gives one field.
      f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (f.size() == 2 && f[0] == "reader") result.reader = f[1];
    else if (f.size() == 2 && f[0] == "sheet") result.sheet = f[1];
    else if (f.size() == 4) result.cells[f[0]] = XlsxCell{f[1], f[2], f[3]};
  }
  return result;
}

TEST(TableNumbers, WhatReadsAsANumber) {
  struct Case {
    const char* text;
    bool number;
    double value;
  };
  // Leading and trailing spaces are accepted, but a plus sign, leading zeros, hex, inf, nan and
  // overflow are not. Fifteen significant digits are accepted and sixteen are not.
  const Case cases[] = {
      {"12", true, 12},          {"-3.5", true, -3.5},   {"  30.00", true, 30},
      {"25.00 ", true, 25},      {"1e-3", true, 0.001},  {"2.5E+2", true, 250},
      {".5", true, 0.5},         {"5.", true, 5},        {"0", true, 0},
      {"-0.25", true, -0.25},    {"0.000000000000001234", true, 1.234e-15},
      {"123456789012345", true, 123456789012345.0},
      {"1234567890123456", false, 0},  // more digits than a double keeps
      {"007", false, 0},         {"+1", false, 0},       {"0x10", false, 0},
      {"inf", false, 0},         {"nan", false, 0},      {"", false, 0},
      {"   ", false, 0},         {"1e999", false, 0},    {"12a", false, 0},
      {"1.2.3", false, 0},       {"-", false, 0},        {".", false, 0},
      {"1e", false, 0},          {"Hour", false, 0},     {"1 2", false, 0},
      {"--1", false, 0},
  };
  for (const auto& k : cases) {
    // The -999 seed makes a parse that reports a number without storing it show up as a value
    // mismatch.
    double v = -999;
    EXPECT_EQ(ReadsAsNumber(k.text, &v), k.number) << '"' << k.text << '"';
    if (k.number) {
      EXPECT_DOUBLE_EQ(v, k.value) << '"' << k.text << '"';
    }
  }
}

TEST(TableText, TabSeparatedWholeTable) {
  const CellTable rows = {{"Hour", "Wake"}, {"1", "  30.00", "x"}, {}, {"a\tb", "c\nd\r"}};
  // Each row is padded with tabs to three fields, and an embedded tab, newline or carriage return
  // each becomes one space, so the empty row gives two tabs and the last row gives "a b" and "c d
  // ".
  EXPECT_EQ(TabSeparatedText(rows, 3), "Hour\tWake\t\n1\t  30.00\tx\n\t\t\na b\tc d \t\n");
  // A width of -1 matches width 3 here, because the widest row has three cells.
  EXPECT_EQ(TabSeparatedText(rows, -1), TabSeparatedText(rows, 3));
  EXPECT_EQ(TabSeparatedText({}, 3), "");
}

TEST(TableText, CommaTerminatedSkipsColumnZero) {
  const CellTable rows = {{"Hour", "Wake", "NREMS"}, {"1", " 30.00", ""}, {}, {"", ""}};
  int r = -1, c = -1;
  // The extent runs to the last non-empty cell. Rows 3 and 4 hold nothing but empty strings, so
  // only 2 rows count, and the widest filled row gives 3 columns.
  FilledExtent(rows, &r, &c);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(c, 3);
  // Column 0 is dropped and every kept cell ends with a comma, padding included, so a cell with
  // text "" still gives ",".
  EXPECT_EQ(CommaTerminatedText(rows), "Wake,NREMS,\n 30.00,,\n");
  // An explicit extent of 4 rows by 2 columns cuts off the NREMS column and pads the missing rows
  // with a lone comma each.
  EXPECT_EQ(CommaTerminatedText(rows, 4, 2), "Wake,\n 30.00,\n,\n,\n");
  EXPECT_EQ(CommaTerminatedText(rows, 1, 1), "\n");  // column 0 only: an empty line
  EXPECT_EQ(CommaTerminatedText({}), "");
  const CellTable onlyFirst = {{"label only"}};
  EXPECT_EQ(CommaTerminatedText(onlyFirst), "\n");
}

class TableFiles : public ::testing::Test {
 protected:
  // Each test gets its own folder named from the process id and test name, emptied first, so files
  // left by an earlier crashed run cannot affect it.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("morvane-workbook-test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  // The names are sorted so a test can compare the folder against an exact list and see that no
  // temporary file was left.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir_;
};

TEST_F(TableFiles, CommaTerminatedFileBytes) {
  const CellTable rows = {{"Hour", "Wake", "NREMS"}, {"1", " 30.00", "15.50"}};
  const std::string path = PathOf("summary.txt");
  std::string error;
  // Passing -1, -1 gives the same text as the default extent: column 0 dropped and
  // comma-terminated cells.
  ASSERT_TRUE(WriteCommaTerminatedText(path, rows, -1, -1, &error)) << error;
  EXPECT_EQ(ReadAll(path), "Wake,NREMS,\n 30.00,15.50,\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"summary.txt"});
  // Writing into a folder that does not exist fails and fills in the error text.
  EXPECT_FALSE(WriteCommaTerminatedText(PathOf("missing/summary.txt"), rows, -1, -1, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(TableFiles, WorkbookCellsReadBack) {
  const CellTable rows = {
      {"Hour", "Wake", "NREMS", "REMS", "Seconds"},
      {"1", "  30.00", "  30.00", "   0.00", "3600"},
      {"2", "  15.00", "", "  -1.25", "900"},
      {"", "\xC2\xB5V \xE2\x80\x94 ok", "bad \xFF byte", "007", "1e-3"},
      {"ctl a\x01z", "<&>\"'", "", "", ""},
  };
  const std::string path = PathOf("summary.xlsx");
  std::string error;
  // The rows mix integers, two-decimal numbers padded with spaces, an exponent form, text with
  // multibyte characters, an invalid byte, markup characters and a control character.
  ASSERT_TRUE(WriteWorkbook(path, rows, &error)) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{"summary.xlsx"});  // no temporaries left
  std::string why;
  const auto book = ReadXlsx(path, &why);
  // Without python the file cannot be checked, so the test is skipped rather than failed.
  if (!book) GTEST_SKIP() << why;
  ASSERT_TRUE(book->ok) << book->failure;
  EXPECT_EQ(book->sheet, "Sheet1");
  // Formats are compared only under openpyxl, since the standard-library reader prints "?".
  const bool formats = book->reader == "openpyxl";
  struct Want {
    const char* ref;
    const char* type;
    const char* value;
    const char* format;
  };
  // A padded two-decimal text such as "  30.00" comes back as the number 30 with format "0.00",
  // while an integer or an exponent form keeps General, and "007" stays text because it does not
  // read as a number.
  const Want wants[] = {
      {"A1", "s", "\"Hour\"", "General"},     {"E1", "s", "\"Seconds\"", "General"},
      {"A2", "n", "1.0", "General"},          {"B2", "n", "30.0", "0.00"},
      {"D2", "n", "0.0", "0.00"},             {"E2", "n", "3600.0", "General"},
      {"D3", "n", "-1.25", "0.00"},           {"E3", "n", "900.0", "General"},
      {"B4", "s", "\"\\u00b5V \\u2014 ok\"", "General"},
      {"C4", "s", "\"bad \\ufffd byte\"", "General"},
      {"D4", "s", "\"007\"", "General"},      {"E4", "n", "0.001", "General"},
      {"B5", "s", "\"<&>\\\"'\"", "General"},
  };
  for (const auto& w : wants) {
    auto it = book->cells.find(w.ref);
    ASSERT_NE(it, book->cells.end()) << w.ref;
    EXPECT_EQ(it->second.type, w.type) << w.ref;
    EXPECT_EQ(it->second.value, w.value) << w.ref;
    if (formats) {
      EXPECT_EQ(it->second.format, w.format) << w.ref;
    }
  }
  // The control character survives as text of its own cell, whatever its escape.
  ASSERT_TRUE(book->cells.count("A5"));
  EXPECT_EQ(book->cells.at("A5").type, "s");
  EXPECT_NE(book->cells.at("A5").value.find("ctl a"), std::string::npos);
  // Empty cells are not written: 5 + 5 + 4 + 4 + 2 cells.
  EXPECT_EQ(book->cells.size(), 20u);
  EXPECT_FALSE(book->cells.count("C3"));
}

TEST_F(TableFiles, FailedWorkbookKeepsThePreviousFile) {
  const std::string path = PathOf("keep.xlsx");
  std::string error;
  ASSERT_TRUE(WriteWorkbook(path, {{"Hour", "1"}}, &error)) << error;
  const std::string before = ReadAll(path);
  ASSERT_FALSE(before.empty());

  // A cell text of 32768 characters is refused, the error names its cell B1, and the previous file
  // stays byte for byte.
  const CellTable tooLong = {{"ok", std::string(32768, 'x')}};
  EXPECT_FALSE(WriteWorkbook(path, tooLong, &error));
  EXPECT_NE(error.find("B1"), std::string::npos) << error;
  EXPECT_EQ(ReadAll(path), before);

  // One row more than a worksheet can hold, with the last row filled so the filled extent reaches
  // it; the error mentions rows.
  CellTable tooMany(1048577);
  tooMany.back() = {"x"};
  EXPECT_FALSE(WriteWorkbook(path, tooMany, &error));
  EXPECT_NE(error.find("rows"), std::string::npos) << error;
  EXPECT_EQ(ReadAll(path), before);

  // Likewise one column more than a worksheet can hold, filled in its last cell.
  CellTable tooWide = {std::vector<std::string>(16385)};
  tooWide[0].back() = "x";
  EXPECT_FALSE(WriteWorkbook(path, tooWide, &error));
  EXPECT_EQ(ReadAll(path), before);

  EXPECT_FALSE(WriteWorkbook(PathOf("no/such/dir.xlsx"), {{"a"}}, &error));
  EXPECT_FALSE(error.empty());
  // Neither the refused writes nor the one into a missing folder left anything beside keep.xlsx.
  EXPECT_EQ(Names(), std::vector<std::string>{"keep.xlsx"});

  // Many trailing empty rows and cells are fine: only the filled extent counts.
  CellTable sparse(1048600);
  sparse[3] = {"", "2.5"};
  ASSERT_TRUE(WriteWorkbook(path, sparse, &error)) << error;
  std::string why;
  const auto book = ReadXlsx(path, &why);
  if (!book) GTEST_SKIP() << why;
  ASSERT_TRUE(book->ok) << book->failure;
  ASSERT_EQ(book->cells.size(), 1u);
  EXPECT_EQ(book->cells.at("B4").value, "2.5");
}

TEST_F(TableFiles, WorkbookIsStagedBesideItsTargetOnly) {
  // Nothing in the system's temporary folder: TMPDIR points at an empty one.
  const fs::path tmp = dir_ / "system-tmp";
  fs::create_directories(tmp);
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  fs::create_directories(dir_ / "out");
  const std::string path = (dir_ / "out" / "Summary.xlsx").string();
  // A save killed before: its temporary beside the target (a process that is gone).
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The temporary is named as the target path plus ".tmp-" and that pid.
  const std::string stale = path + ".tmp-" + std::to_string(child);
  std::ofstream(stale) << "half a workbook";
  std::string error;
  const bool written = WriteWorkbook(path, {{"Hour", "1"}}, &error);
  // TMPDIR is put back before any ASSERT, since an ASSERT returns early and would leave it changed
  // for the tests that follow.
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
  ASSERT_TRUE(written) << error;
  // An empty TMPDIR shows the write staged nothing in the system's temporary folder.
  EXPECT_TRUE(fs::is_empty(tmp));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "out")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Summary.xlsx"});  // the stale temporary went with this save
  EXPECT_GT(fs::file_size(path), 0u);
}

// A failed or short write of any part of a workbook, or of the workbook
// itself, ends in a message naming the file and the reason; the previous
// workbook stays byte for byte and nothing else is left in its folder.
TEST_F(TableFiles, AWorkbookIsWholeOrNotWritten) {
  const std::string path = PathOf("Hourly.xlsx");
  std::string error;
  ASSERT_TRUE(WriteWorkbook(path, {{"Hour", "Wake"}, {"1", "30.00"}}, &error)) << error;
  const std::string before = ReadAll(path);
  // Forty rows of four cells give 160 cells, so each part holds more than the bytes a cut part
  // keeps.
  CellTable bigger(40, std::vector<std::string>{"Hour", "  12.50", "text of a cell", "3600"});
  struct Case {
    const char* what;
    int part;          // -1: every part; -2: no part fault
    std::size_t keep;  // bytes a faulty part keeps
    int error;         // 0: the rest is lost without a word
    int fileError;     // a failing write of the workbook itself
    const char* reason;
  };
  const Case cases[] = {
      {"every part on a full disk", -1, 0, ENOSPC, 0, "No space left on device"},
      {"the first part cut", 0, 10, EIO, 0, "Input/output error"},
      {"a later part lost silently", 3, 40, 0, 0, "the workbook came out incomplete (a part of "},
      {"every part lost silently", -1, 0, 0, 0, "the workbook came out incomplete"},
      {"the workbook on a full disk", -2, 0, 0, ENOSPC, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<TWorkbookPartFault> partFault;
    std::optional<TWriteFault> fileFault;
    // Both optionals are built inside the loop body and destroyed at the end of each pass, so each
    // case's injected failures are gone before the next case and before the final write.
    if (c.part > -2) partFault.emplace(c.part, c.keep, c.error);
    if (c.fileError != 0) fileFault.emplace("Hourly.xlsx", c.fileError);
    error.clear();
    EXPECT_FALSE(WriteWorkbook(path, bigger, &error));
    // The message must start with "Cannot write", the target path and ": ", then contain the
    // case's reason.
    EXPECT_EQ(error.rfind("Cannot write " + path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Names(), std::vector<std::string>{"Hourly.xlsx"});
  }
  // Without injected failures the same table now writes, giving 40 × 4 = 160 cells.
  ASSERT_TRUE(WriteWorkbook(path, bigger, &error)) << error;
  std::string why;
  const auto book = ReadXlsx(path, &why);
  if (!book) GTEST_SKIP() << why;
  ASSERT_TRUE(book->ok) << book->failure;
  EXPECT_EQ(book->cells.size(), 160u);
  EXPECT_EQ(book->cells.at("C40").value, "\"text of a cell\"");
}

// The check of a finished zip against the parts written, on a one-entry zip
// ("a.xml" holding "hello", stored) and damaged copies of it.
TEST(StagedWorkbook, ZipIsCheckedAgainstEveryPart) {
  // Writes v little-endian in the given number of bytes, as the zip headers store their fields.
  const auto le = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
  };
  const std::uint32_t crc = 0x3610A686u;  // CRC-32 of "hello"
  // The fields shared by both headers: version 20, flags 0, method 0 (stored), a zero time and
  // date, the checksum, then compressed and uncompressed sizes of 5.
  const std::string entry = le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(crc, 4) + le(5, 4) + le(5, 4);
  // Local header: signature, the shared fields, name length 5, no extra field, the name, then the
  // five data bytes, 40 bytes in all.
  const std::string local = le(0x04034B50u, 4) + entry + le(5, 2) + le(0, 2) + "a.xml" + "hello";
  // The directory entry adds version-made-by before the shared fields, then name, extra and
  // comment lengths, disk number, internal and external attributes, and local header offset 0.
  const std::string central = le(0x02014B50u, 4) + le(20, 2) + entry + le(5, 2) + le(0, 2) + le(0, 2) + le(0, 2) +
                              le(0, 2) + le(0, 4) + le(0, 4) + "a.xml";
  // End record: no disk numbers, one entry on this disk and in total, the directory's size, and
  // its offset, which equals the 40 bytes of the local part.
  const std::string end = le(0x06054B50u, 4) + le(0, 2) + le(0, 2) + le(1, 2) + le(1, 2) +
                          le(static_cast<std::uint32_t>(central.size()), 4) +
                          le(static_cast<std::uint32_t>(local.size()), 4) + le(0, 2);
  const std::string zip = local + central + end;
  std::string flipped = zip;
  // The first byte of the directory entry is overwritten, so its signature no longer matches.
  flipped[local.size()] = 'X';  // the directory entry's signature
  // A case below gives the first field 9 and the second 5 and expects "a part of 9 bytes kept 5",
  // so these are the bytes a part was to have and the bytes it kept, then its checksum.
  const TStagedPart hello{5, 5, crc};
  struct Case {
    const char* what;
    std::string zip;
    std::vector<TStagedPart> parts;
    const char* found;  // "" when whole
  };
  // Keeping 33 of the local part's 40 bytes puts the directory 7 bytes before the offset 40 that
  // the end record still names. Dropping the last byte leaves the 22-byte end record incomplete,
  // so no directory is found at all.
  const Case cases[] = {
      {"whole", zip, {hello}, ""},
      // The library made its parts past the staging: nothing of them was checked.
      {"whole, no part seen written", zip, {}, "none of its parts was seen being written"},
      {"a part kept short", zip, {{9, 5, crc}}, "a part of 9 bytes kept 5"},
      {"another checksum", zip, {{5, 5, crc ^ 1}}, "1 parts written, 1 in the zip"},
      {"a part missing from the zip", zip, {hello, {3, 3, 7}}, "2 parts written, 1 in the zip"},
      {"cut before its end record", zip.substr(0, zip.size() - 1), {hello}, "its zip directory is missing"},
      {"cut in its data", zip.substr(0, 33) + central + end, {hello}, "its zip directory lies outside"},
      {"a damaged directory", flipped, {hello}, "its zip directory is cut short"},
      {"empty", "", {}, "its zip directory is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string why = CheckStagedWorkbook(c.zip, c.parts);
    if (std::string(c.found).empty()) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_EQ(why.rfind("the workbook came out incomplete (", 0), 0u) << why;
      EXPECT_NE(why.find(c.found), std::string::npos) << why;
    }
  }
}

// The same with file systems that are really full: the temporary folder
// (TMPDIR) first, then the target's folder.
TEST_F(TableFiles, FullTemporaryFolderThenFullTargetFolder) {
  // Two 256k file systems are used: one for TMPDIR and one for the target's folder. Without them
  // the test is skipped and reports why each could not be mounted.
  test::SmallFileSystem tmp(dir_ / "tmp", "256k"), target(dir_ / "target", "256k");
  if (!tmp.Mounted() || !target.Mounted())
    GTEST_SKIP() << "no small file system can be mounted here (" << tmp.Why() << target.Why() << ")";
  const CellTable rows(200, std::vector<std::string>{"Hour", "  12.50", "a text cell", "3600"});
  std::string error;
  // The workbook already in the target's folder.
  const std::string path = (dir_ / "target" / "Summary.xlsx").string();
  ASSERT_TRUE(WriteWorkbook(path, {{"Hour"}, {"1"}}, &error)) << error;
  const std::string before = ReadAll(path);

  // The temporary folder is filled before the write beside the target, so that write succeeding
  // shows nothing is staged in TMPDIR.
  ASSERT_TRUE(tmp.Fill());
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  const std::string beside = PathOf("Beside.xlsx");
  const bool wrote = WriteWorkbook(beside, rows, &error);
  // The target's folder is filled only after the first workbook is there, so the replacement
  // cannot fit and must fail with exactly the no-space message.
  ASSERT_TRUE(target.Fill());
  std::string failure;
  const bool replaced = WriteWorkbook(path, rows, &failure);
  // TMPDIR is restored before the assertions, for the same reason as in the staging test.
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");

  // A full temporary folder does not matter.
  ASSERT_TRUE(wrote) << error;
  // A full target folder is told, and the old workbook stays.
  EXPECT_FALSE(replaced);
  EXPECT_EQ(failure, "Cannot write " + path + ": No space left on device");
  EXPECT_EQ(ReadAll(path), before);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_ / "target")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // Only the old workbook and the file made by Fill remain, so the failed replacement left no
  // temporary behind.
  EXPECT_EQ(left, (std::vector<std::string>{"Summary.xlsx", "filler"}));
  std::string why;
  const auto book = ReadXlsx(beside, &why);
  if (!book) GTEST_SKIP() << why;
  ASSERT_TRUE(book->ok) << book->failure;
  EXPECT_EQ(book->cells.size(), 800u);
  EXPECT_EQ(book->cells.at("B200").value, "12.5");
}

}  // namespace
}  // namespace widgets_test
}  // namespace morvane
