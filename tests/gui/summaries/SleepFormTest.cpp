// The sleep group summary window: listing score files, the run from the
// tables, the views and charts it fills, the text and workbook saves, the
// refusals with their messages, the chart-settings dialog and the close
// question.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

#include "platform/Workbook.h"

#include <QLineEdit>
#include <QCoreApplication>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QScrollArea>
#include <QTabWidget>
#include <QMdiArea>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "gui/app/Mainunit.h"
#include "gui/shared/Windows.h"
#include "gui/shared/Plotconfigunit.h"
#include "gui/summaries/Sleepunit.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"
#include "support/PassWait.h"

using namespace morvane;

namespace {

// RAT1.slp's score bytes, one segment per pair of hex digits; the values checked in
// StartFillsTheViewsAndSavesText come from them.
const char* kCheckHex =
    "110101020202010701020202010101020202020208020202020202010101010202020101010303030903030000000101010202020202020202022202";

// Reads two hex digits at a time; a lone last digit is dropped, and std::stoi throws
// std::invalid_argument on a pair that does not start with a hex digit.
test::ByteVector FromHex(const std::string& hex) {
  test::ByteVector v;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) v.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return v;
}

// Binary mode keeps any \r bytes, so tests can check line ends; a file that cannot be opened gives
// an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Splits at \n and keeps any \r in a line; text after the last newline is dropped, so a file not
// ending in \n loses its last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t a = 0;
  while (a < text.size()) {
    const std::size_t b = text.find('\n', a);
    if (b == std::string::npos) break;
    out.push_back(text.substr(a, b - a));
    a = b + 1;
  }
  return out;
}

class SleepFormTest : public ::testing::Test {
 protected:
  // Each test starts from reset shared dialogs and the same folder: two score files whose
  // extensions differ in letter case, plus a folder and a text file that the listing must skip.
  void SetUp() override {
    ResetSharedDialogs();
    // Both files use 10 s segments; rat2's 60 segments fill exactly the 10 minutes TenMinutes sets
    // (600 s / 10 s).
    test::WriteFileBytes(dir.File("RAT1.slp"), test::ScoreFileBytes(10, FromHex(kCheckHex)));
    test::WriteFileBytes(dir.File("rat2.SLP"), test::ScoreFileBytes(10, test::ByteVector(60, 2)));
    std::filesystem::create_directory(dir.File("folder.slp"));
    test::WriteFileBytes(dir.File("notes.txt"), {1, 2, 3});
    // Held by unique_ptr, so a test can free the form with reset and see what the chart-settings
    // dialog does then.
    form = std::make_unique<TSleepForm>();
    form->resize(1200, 800);
  }

  // Lists the folder, selects the named files and adds them with the given groups.
  void AddFiles(const std::vector<std::pair<std::string, std::string>>& files, TSleepForm* to = nullptr) {
    // With no window given, the fixture's form is used.
    TSleepForm* f = to ? to : form.get();
    f->SetSourceDirectory(QString::fromStdString(dir.Path()));
    // The old selection is cleared first, so only the named files are added.
    for (int i = 0; i < f->SourceFiles->count(); ++i) f->SourceFiles->item(i)->setSelected(false);
    for (const auto& file : files)
      for (int i = 0; i < f->SourceFiles->count(); ++i)
        if (f->SourceFiles->item(i)->text().toStdString() == file.first) f->SourceFiles->item(i)->setSelected(true);
    // New rows follow the rows already listed, so file k's Index goes in row before + 1 + k,
    // column 2.
    const int before = f->FileCount;
    f->AddBtnClick();
    for (std::size_t k = 0; k < files.size(); ++k) f->FileSG->SetCells(2, before + 1 + static_cast<int>(k), files[k].second);
  }

  // Analysis and block both last 10 minutes, so each subject gives one block.
  void TenMinutes() {
    form->TotalDayUpDown->setValue(0);
    form->TotalHourUpDown->setValue(0);
    form->TotalMinUpDown->setValue(10);
    form->BlockSizeHourUpDown->setValue(0);
    form->BlockSizeMinUpDown->setValue(10);
    form->SleepOptionSG->SetCells(1, 9, "3");
  }

  // False if the start is refused; otherwise waits up to 10000 for the runner to finish.
  bool Start() {
    if (!form->StartButtonClick()) return false;
    return morvane::test::WaitForFinished(form->Runner(), 10000);
  }

  test::TempDir dir;
  std::unique_ptr<TSleepForm> form;
};

TEST_F(SleepFormTest, ListsScoreFilesInAnyCaseAndAddsThem) {
  form->SetSourceDirectory(QString::fromStdString(dir.Path()));
  ASSERT_EQ(form->SourceFiles->count(), 2);  // not the folder, not the text file
  EXPECT_EQ(form->SourceFiles->item(0)->text(), "RAT1.slp");
  EXPECT_EQ(form->SourceFiles->item(1)->text(), "rat2.SLP");
  AddFiles({{"RAT1.slp", "1"}, {"rat2.SLP", "2"}});
  EXPECT_EQ(form->FileSG->Cells(1, 1), "RAT1.slp");
  EXPECT_EQ(form->FileSG->Cells(5, 1), "580");
  EXPECT_EQ(form->FileSG->Cells(6, 2), dir.Path());
  EXPECT_EQ(form->FileCount, 2);
  EXPECT_EQ(form->SelectedFileHeading->text(), "Selected Files: (n=2)");
  // Adding the same selection again lists the files twice.
  AddFiles({{"RAT1.slp", "1"}});
  EXPECT_EQ(form->FileCount, 3);
  // Delete removes the current row, here row 1, and the rows below move up.
  form->FileSG->SetCurrentCell(1, 1);
  form->DeleteBtnClick();
  EXPECT_EQ(form->FileSG->Cells(1, 1), "rat2.SLP");
  EXPECT_EQ(form->FileCount, 2);
  form->ClearBtnClick();
  EXPECT_EQ(form->FileCount, 0);
}

TEST_F(SleepFormTest, GroupTableFollowsTheCountAndCopiesGroupValues) {
  AddFiles({{"RAT1.slp", "2"}, {"rat2.SLP", "2"}});
  form->GroupNumEdit->setText("2");
  form->GroupSG->SetCells(1, 2, "Drug");
  form->GroupSG->SetCells(4, 2, "3");
  form->Update();
  // A header row plus one row per group.
  EXPECT_EQ(form->GroupSG->RowCount(), 3);
  EXPECT_EQ(form->GroupSG->Cells(2, 2), "2");
  // Update copies group 2's name into column 3 and its column 4 into column 8 of each file row
  // with Index 2.
  EXPECT_EQ(form->FileSG->Cells(3, 1), "Drug");
  EXPECT_EQ(form->FileSG->Cells(8, 2), "3");
  // Individual delays stay when the box is checked.
  form->EnableIndividualizedDelayCheckBox->setChecked(true);
  form->FileSG->SetCells(8, 1, "5");
  form->Update();
  EXPECT_EQ(form->FileSG->Cells(8, 1), "5");
  // A count of 0 brings the last accepted count back.
  form->GroupNumEdit->setText("0");
  form->Update();
  EXPECT_EQ(form->GroupNumEdit->text(), "2");
  EXPECT_EQ(form->GroupSG->RowCount(), 3);
}

TEST_F(SleepFormTest, StartFillsTheViewsAndSavesText) {
  AddFiles({{"RAT1.slp", "1"}});
  form->GroupNumEdit->setText("1");
  form->GroupSG->SetCells(1, 1, "Ctl");
  TenMinutes();
  ASSERT_TRUE(Start());
  // Fresh results are unsaved: both counters read 0.
  EXPECT_EQ(form->SummarySaved, 0);
  EXPECT_EQ(form->StatListSaved, 0);
  EXPECT_EQ(form->ResultsSG->Cells(1, 2), "Regular");
  EXPECT_EQ(form->ResultsSG->Cells(5, 3), "   3.17");
  EXPECT_EQ(form->NewDataListSG->Cells(4, 1), "RAT1.slp");
  EXPECT_EQ(form->StatSG->Cells(2, 3), "RAT1.slp");
  EXPECT_EQ(form->GraphSG->Cells(1, 1), "   3.17");
  // Charts: one series per group, one point per block, in minutes.
  ASSERT_EQ(form->Charts[0]->SeriesCount(), 1);
  EXPECT_EQ(form->Charts[0]->Series(0)->Title(), "Ctl");
  ASSERT_EQ(form->Charts[0]->Series(0)->Count(), 1);
  EXPECT_DOUBLE_EQ(form->Charts[0]->Series(0)->XValue(0), 1.0);
  EXPECT_NEAR(form->Charts[0]->Series(0)->YValue(0), 3.1667, 1e-3);
  EXPECT_EQ(form->Charts[0]->LeftAxis().Maximum(), 10);
  EXPECT_EQ(form->Charts[2]->LeftAxis().Maximum(), 2);
  EXPECT_EQ(form->Charts[0]->BottomAxis().Title(), "Time (hours)");
  // The detail of a subject.
  form->NewDataListSGSelectCell(1, 1);
  EXPECT_EQ(form->NewDataHeading->text(), "RAT1.slp");
  EXPECT_EQ(form->NewDataSG->Cells(2, 2), "   3.17");

  ScriptedFileDialogs dialogs;
  const std::string results = dir.File("Results.txt"), stat = dir.File("StatList.txt");
  dialogs.QueueFile(results);
  dialogs.QueueFile(stat);
  ASSERT_TRUE(form->SaveSummaryAsText());
  ASSERT_TRUE(form->SaveStatListAsText());
  // The text saves ask for the results file first, then the statistics list, with the titles and
  // names checked here.
  EXPECT_EQ(dialogs.Calls()[0].Title, "  Save Score Results AS");
  EXPECT_EQ(dialogs.Calls()[1].FileName, "StatList");
  const std::string text = ReadText(results);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 12u);  // one group, one block: rows 0 .. 11
  // Each value is followed by its SE column, every number printed 7 wide with two decimals; here
  // every SE reads 0.00.
  EXPECT_EQ(lines[3],
            "1,Ctl,1,1,   3.17,   0.00,   5.33,   0.00,   1.00,   0.00,   0.00,   0.00,   6.00,   0.00,   5.00,   0.00,"
            "   1.00,   0.00,   0.00,   0.00,  31.67,   0.00,  64.00,   0.00,  60.00,   0.00,   0.00,   0.00,");
  const auto statLines = Lines(ReadText(stat));
  EXPECT_EQ(statLines[0].substr(0, 22), "No.,Name,Subject,Group");
  // A successful save sets each counter to 1.
  EXPECT_EQ(form->SummarySaved, 1);
  EXPECT_EQ(form->StatListSaved, 1);

  // The graph as one picture: bitmap, Windows metafile, enhanced metafile.
  dialogs.QueueFile(dir.File("G.bmp"));
  dialogs.QueueFile(dir.File("G.wmf"));
  dialogs.QueueFile(dir.File("G.emf"));
  ASSERT_TRUE(form->SaveGraphAsBitmap());
  ASSERT_TRUE(form->SaveGraphAsWmf());
  ASSERT_TRUE(form->SaveGraphAsEmf());
  const std::string bmp = ReadText(dir.File("G.bmp")), wmf = ReadText(dir.File("G.wmf")), emf = ReadText(dir.File("G.emf"));
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  ASSERT_GT(wmf.size(), 22u);
  EXPECT_EQ(wmf.substr(0, 4), std::string("\xD7\xCD\xC6\x9A", 4));  // placeable metafile key
  ASSERT_GT(emf.size(), 44u);
  // An EMF header holds its signature at byte 40.
  EXPECT_EQ(emf.substr(40, 4), " EMF");
  EXPECT_GT(wmf.size(), 5000u);  // the charts' lines and texts, not an empty picture
  // Percent format: % of block on the charts, axes to 100 and 40.
  form->PercentRadioButton->setChecked(true);
  form->ShowGraphs();
  // 3.1667 minutes of a 10-minute block is 31.667 %.
  EXPECT_NEAR(form->Charts[0]->Series(0)->YValue(0), 31.667, 1e-3);
  EXPECT_EQ(form->Charts[2]->LeftAxis().Maximum(), 40);
}

TEST_F(SleepFormTest, TheClusterIntervalRowsAreInViewWithoutScrolling) {
  form->show();
  StringGrid& options = *form->SleepOptionSG;
  for (QWidget* w = &options; w; w = w->parentWidget())  // its page in front
    if (auto* pages = qobject_cast<QStackedWidget*>(w->parentWidget())) pages->setCurrentWidget(w);
  // Handling the posted layout requests gives the grid its final size before the scroll bar and
  // row positions are read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  ASSERT_TRUE(options.isVisible());
  ASSERT_EQ(options.Cells(0, 8), "Cluster interval");
  EXPECT_EQ(options.verticalScrollBar()->maximum(), 0);
  // Row 11's bottom edge lies inside the viewport, and there is nothing to scroll.
  EXPECT_LE(options.rowViewportPosition(11) + options.rowHeight(11), options.viewport()->height());
  EXPECT_EQ(options.rowViewportPosition(0), 0);
}

// The width and height a BMP file states in its header.
std::pair<int, int> BitmapSize(const std::string& bytes) {
  // Fewer than the 26 bytes holding both fields: reports 0 by 0.
  if (bytes.size() < 26) return {0, 0};
  // Little-endian 32-bit read; width sits at offset 18 and height at 22, negative for a top-down
  // bitmap, hence the abs.
  const auto at = [&](std::size_t i) {
    return static_cast<int>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]) << 16 | static_cast<unsigned char>(bytes[i + 3]) << 24);
  };
  return {at(18), std::abs(at(22))};
}

TEST_F(SleepFormTest, TheGraphSavedBeforeItsPageWasShownHasTheShownSizeAndTheBarEndsFull) {
  form->show();
  AddFiles({{"RAT1.slp", "1"}});
  form->GroupNumEdit->setText("1");
  form->GroupSG->SetCells(1, 1, "Ctl");
  TenMinutes();
  ASSERT_TRUE(Start());
  EXPECT_EQ(form->ProgressBar->value(), form->ProgressBar->maximum());  // not back at 0 %
  QWidget* front = form->PageControl->currentWidget();
  // The chart page must not be in front yet, so the first save draws charts never shown.
  ASSERT_NE(front, form->ChartScrollBox->parentWidget());
  ScriptedFileDialogs dialogs;
  dialogs.QueueFile(dir.File("Before.bmp"));
  ASSERT_TRUE(form->SaveGraphAsBitmap());
  EXPECT_EQ(form->PageControl->currentWidget(), front);  // the user's page stays in front
  form->PageControl->setCurrentWidget(form->ChartScrollBox->parentWidget());
  dialogs.QueueFile(dir.File("After.bmp"));
  ASSERT_TRUE(form->SaveGraphAsBitmap());
  const auto before = BitmapSize(ReadText(dir.File("Before.bmp")));
  const auto after = BitmapSize(ReadText(dir.File("After.bmp")));
  EXPECT_GT(after.first, 400);
  // Saved before and after the page was shown, the two bitmaps must be the same size.
  EXPECT_EQ(before, after);
}

TEST_F(SleepFormTest, RefusalsNameTheFieldAndChangeNothing) {
  AddFiles({{"RAT1.slp", "1"}});
  form->GroupNumEdit->setText("1");
  struct Case {
    std::function<void()> set;
    const char* text;
  };
  // 2940 minutes is 2 days (2880) plus the one-hour block length the loop sets; 1440 is the
  // one-day analysis.
  const std::vector<Case> cases = {
      {[&] { form->BlockSizeHourUpDown->setValue(0); }, "Block length should be greater than 0 minutes"},
      {[&] { form->TotalDayUpDown->setValue(0); }, "Analysis length should be greater than 0 minutes"},
      {[&] { form->BlockSizeDayUpDown->setValue(2); }, "Analysis length (1440 minutes) is shorter than one block (2940 minutes)"},
      {[&] { form->FileSG->SetCells(2, 1, "3"); }, "Row 1 (RAT1.slp): Index '3' names no group (1 to 1)"},
      {[&] { form->SleepOptionSG->SetCells(1, 10, "-1"); }, "Cluster interval of NREMS should not be negative (it is -1)"},
      {[&] { form->GroupNumEdit->setText("9"); }, "Total number of treatment should be from 1 to 8 (it is 9)"},
      {[&] { form->GroupNumEdit->setText("two"); }, "Total number of treatment: 'two' is not a valid integer value"},
      {[&] { form->FileSG->SetCells(7, 1, "x"); form->EnableIndividualizedDelayCheckBox->setChecked(true); },
       "Row 1 (RAT1.slp): Delay (d) 'x' is not a valid delay (a whole number from 0)"},
  };
  for (const Case& c : cases) {
    // Back to good settings, then one fault.
    form->TotalDayUpDown->setValue(1);
    form->BlockSizeDayUpDown->setValue(0);
    form->BlockSizeHourUpDown->setValue(1);
    form->FileSG->SetCells(2, 1, "1");
    form->FileSG->SetCells(7, 1, "0");
    form->EnableIndividualizedDelayCheckBox->setChecked(false);
    form->SleepOptionSG->SetCells(1, 10, "18");
    form->GroupNumEdit->setText("1");
    c.set();
    // A new script for each case, so each case expects only its own message.
    ScriptedMessageBoxes boxes;
    boxes.Expect(c.text);
    EXPECT_FALSE(form->StartButtonClick()) << c.text;
    // SummarySaved stays 1 and the results grid stays empty: a refused start changes neither.
    EXPECT_EQ(form->SummarySaved, 1);
    EXPECT_EQ(form->ResultsSG->Cells(1, 2), "");
  }
}

TEST_F(SleepFormTest, LeftOutFilesAreNamedAndSaveFailuresKeepTheFlags) {
  AddFiles({{"RAT1.slp", "1"}, {"rat2.SLP", "1"}});
  // Row 3 names a file that is not in the folder.
  form->FileSG->SetCells(1, 3, "MISSING.slp");
  form->FileSG->SetCells(2, 3, "1");
  form->FileSG->SetCells(6, 3, dir.Path());
  form->GroupNumEdit->setText("1");
  TenMinutes();
  {
    ScriptedMessageBoxes boxes;
    // Queue lets the boxes show and records them; afterwards exactly one must name MISSING.slp.
    boxes.Queue();
    ASSERT_TRUE(Start());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].Text.find("MISSING.slp"), std::string::npos);
  }
  EXPECT_EQ(form->ResultsSG->Cells(3, 3), "2");  // n counts the subjects the statistics use
  ScriptedFileDialogs dialogs;
  ScriptedMessageBoxes boxes;
  // A path inside a folder that does not exist makes the save fail with the system's message, and
  // the counter stays 0.
  dialogs.QueueFile(dir.File("no/such/folder/Results.txt"));
  boxes.Expect("Cannot open file\n" + dir.File("no/such/folder/Results.txt") + ": No such file or directory");
  EXPECT_FALSE(form->SaveSummaryAsText());
  EXPECT_EQ(form->SummarySaved, 0);
  dialogs.QueueFile(dir.File("no/such/folder/StatList.xlsx"));
  boxes.Expect("Cannot open file\n" + dir.File("no/such/folder/StatList.xlsx") + ": No such file or directory");
  EXPECT_FALSE(form->SaveStatListAsXLS());
  EXPECT_EQ(form->StatListSaved, 0);
  dialogs.QueueFile(dir.File("StatList.xlsx"));
  EXPECT_TRUE(form->SaveStatListAsXLS());
  EXPECT_EQ(form->StatListSaved, 1);
  EXPECT_GT(std::filesystem::file_size(dir.File("StatList.xlsx")), 0u);
  // "Save Summary as XLS File" over a saved workbook while a part of the new
  // one is cut short (as a full temporary folder once did): told, the old
  // workbook unchanged, the summary still unsaved.
  dialogs.QueueFile(dir.File("Summary.xlsx"));
  ASSERT_TRUE(form->SaveSummaryAsXLS());
  // Marks the summary unsaved again, so the failed save below can be seen to leave it unsaved.
  form->SummarySaved = 0;
  const auto bytes = [](const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  const std::string saved = bytes(dir.File("Summary.xlsx"));
  {
    // While cut lives, writing a workbook part fails with ENOSPC; the fault ends with the block.
    TWorkbookPartFault cut(0, 100, ENOSPC);
    dialogs.QueueFile(dir.File("Summary.xlsx"));
    boxes.Expect("Cannot open file\n" + dir.File("Summary.xlsx") + ": No space left on device");
    EXPECT_FALSE(form->SaveSummaryAsXLS());
  }
  EXPECT_EQ(form->SummarySaved, 0);
  // The workbook saved before is byte for byte unchanged.
  EXPECT_EQ(bytes(dir.File("Summary.xlsx")), saved);
  // The frame's question: the summary is still unsaved.
  boxes.Expect("File has not been saved, Quit anyway?", Answer::Cancel);
  EXPECT_FALSE(form->FormCloseQuery());
  EXPECT_EQ(boxes.Shown().back().Caption, "Group Summary: Sleep");  // the window that asks
  boxes.Expect("File has not been saved, Quit anyway?", Answer::Ok);
  EXPECT_TRUE(form->FormCloseQuery());
}

// A score file that ends before its delay plus the analysis length: the
// message names it with its length and the length needed; "n" and the
// statistics list leave it out.
TEST_F(SleepFormTest, AShortScoreFileIsNamedWithItsLengthAndLeftOut) {
  // 40 segments × 10 s is 6 min 40 s, short of the 60 segments (10 min) that TenMinutes needs with
  // a delay of 0.
  test::WriteFileBytes(dir.File("SHORT.slp"), test::ScoreFileBytes(10, test::ByteVector(40, 2)));
  AddFiles({{"RAT1.slp", "1"}, {"SHORT.slp", "1"}, {"rat2.SLP", "1"}});
  form->GroupNumEdit->setText("1");
  TenMinutes();
  ScriptedMessageBoxes boxes;
  boxes.Queue();
  ASSERT_TRUE(Start());
  ASSERT_EQ(boxes.Shown().size(), 1u);
  const std::string& text = boxes.Shown()[0].Text;
  EXPECT_NE(text.find("SHORT.slp holds 40 segments (0 h 6 min 40 s); its delay plus the analysis length need 60 "
                      "segments (0 h 10 min): the subject is left out."),
            std::string::npos)
      << text;
  // n is 2: RAT1 and rat2.
  EXPECT_EQ(form->ResultsSG->Cells(3, 3), "2");
  for (int r = 1; r < form->StatSG->RowCount(); ++r) EXPECT_NE(form->StatSG->Cells(2, r), "SHORT.slp") << r;
}

// "Start" with no score file listed says so and shows no summary of zeros;
// every save before a run says there is nothing to save, before any dialog.
TEST_F(SleepFormTest, StartWithoutFilesAndSavesBeforeARunSayWhyAndChangeNothing) {
  {
    ScriptedMessageBoxes boxes;
    boxes.Expect(
        "No score files to summarise: add them on the \"File\" page (\"Add\") and give each its group in \"Index\"");
    EXPECT_FALSE(form->StartButtonClick());
  }
  // Nothing ran: the results grid is empty, SummarySaved still reads 1 and HasResults is false.
  EXPECT_EQ(form->ResultsSG->Cells(1, 2), "");
  EXPECT_EQ(form->SummarySaved, 1);
  EXPECT_FALSE(form->HasResults());

  const std::vector<std::pair<const char*, std::function<bool()>>> saves = {
      {"summary as text", [&] { return form->SaveSummaryAsText(); }},
      {"statistics list as text", [&] { return form->SaveStatListAsText(); }},
      {"summary as workbook", [&] { return form->SaveSummaryAsXLS(); }},
      {"statistics list as workbook", [&] { return form->SaveStatListAsXLS(); }},
      {"graph as bitmap", [&] { return form->SaveGraphAsBitmap(); }},
      {"graph as metafile", [&] { return form->SaveGraphAsWmf(); }},
      {"graph as enhanced metafile", [&] { return form->SaveGraphAsEmf(); }},
      {"frame's Save", [&] { form->FrameSave(); return false; }},
  };
  // Fresh scripts for each save; no file dialog may open before the message.
  for (const auto& [what, save] : saves) {
    ScriptedFileDialogs dialogs;
    ScriptedMessageBoxes boxes;
    boxes.Expect("There is nothing to save yet: \"Start\" computes the summary first.");
    EXPECT_FALSE(save()) << what;
    EXPECT_TRUE(dialogs.Calls().empty()) << what;
  }
  // "Copy" says the same and leaves the clipboard alone.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  // Each action of the copy menu must show the message and leave the clipboard as it was.
  for (QAction* copy : form->CopyPopupMenu->actions()) {
    ScriptedMessageBoxes boxes;
    boxes.Expect("There is nothing to copy yet: \"Start\" computes the summary first.");
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")) << copy->text().toStdString();
  }
}

// Score files of another segment length than most of the run's are left out
// and named with both lengths.
TEST_F(SleepFormTest, AScoreFileOfAnotherSegmentLengthIsNamedAndLeftOut) {
  // 120 segments of 5 s also make 10 minutes, but the other two files use 10 s, so RAT5 is the one
  // left out.
  test::WriteFileBytes(dir.File("RAT5.slp"), test::ScoreFileBytes(5, test::ByteVector(120, 1)));
  AddFiles({{"RAT1.slp", "1"}, {"RAT5.slp", "1"}, {"rat2.SLP", "1"}});
  form->GroupNumEdit->setText("1");
  TenMinutes();
  ScriptedMessageBoxes boxes;
  boxes.Expect("These score files were left out:\nScore file " + dir.File("RAT5.slp") +
               " has segments of 5 s, but 2 of the 3 score files have segments of 10 s; episodes and clusters count "
               "segments, so the subject is left out.");
  ASSERT_TRUE(Start());
  EXPECT_EQ(form->ResultsSG->Cells(3, 3), "2");
  for (int r = 1; r < form->StatSG->RowCount(); ++r) EXPECT_NE(form->StatSG->Cells(2, r), "RAT5.slp") << r;
}

TEST_F(SleepFormTest, FreshWindowClosesWithoutAQuestion) {
  ScriptedMessageBoxes boxes;  // strict: any box fails
  EXPECT_TRUE(form->FormCloseQuery());
}

TEST_F(SleepFormTest, ChartDoubleClickOpensTheSettingsOnThatChart) {
  TPlotConfigForm dialog;
  Windows().Set<TPlotConfigForm>(&dialog);
  AddFiles({{"RAT1.slp", "1"}, {"rat2.SLP", "2"}});
  form->GroupNumEdit->setText("2");
  form->GroupSG->SetCells(1, 1, "Ctl");
  form->GroupSG->SetCells(1, 2, "Drug");
  TenMinutes();
  ASSERT_TRUE(Start());
  TSleepForm newer;  // a newer window exists; the dialog still edits the clicked chart
  form->ChartDblClick(1);
  EXPECT_EQ(dialog.Chart.data(), form->Charts[1]);
  EXPECT_EQ(dialog.CallerCode, 8);
  ASSERT_EQ(dialog.SeriesListBox->count(), 2);
  EXPECT_EQ(dialog.SeriesListBox->item(1)->text(), "Drug");
  EXPECT_EQ(dialog.GroupSeries, form->ChartSeries[10]);
  dialog.GraphTitleEdit->setText("NREM Sleep (edited)");
  ASSERT_TRUE(dialog.OKButtonClick());
  // The title edit reaches only the clicked window's chart; the newer window keeps its own title.
  EXPECT_EQ(form->Charts[1]->TitleText(), "NREM Sleep (edited)");
  EXPECT_EQ(newer.Charts[1]->TitleText(), "NREM Sleep");
  form.reset();  // freeing the window frees the charts: the dialog forgets them
  EXPECT_TRUE(dialog.Chart.isNull());
  // Unregisters the dialog before it goes out of scope.
  Windows().Set<TPlotConfigForm>(nullptr);
}

TEST_F(SleepFormTest, FrameCreatesNewWindowsAndSavesTheNewest) {
  TMainForm frame;
  frame.Sleep1Click();
  // After each Sleep1Click, Find returns the window just created, so first and second differ.
  QPointer<TSleepForm> first = Windows().Find<TSleepForm>();
  frame.Sleep1Click();
  QPointer<TSleepForm> second = Windows().Find<TSleepForm>();
  ASSERT_TRUE(first && second);
  ASSERT_NE(first, second);
  EXPECT_EQ(second->windowTitle(), "Group Summary: Sleep");
  EXPECT_TRUE(frame.IsActiveChild(second));
  ScriptedFileDialogs dialogs;
  {
    // Before a run: one message, no dialog.
    ScriptedMessageBoxes boxes;
    boxes.Expect("There is nothing to save yet: \"Start\" computes the summary first.");
    // Save1 acts on the newest window, which has no results yet.
    frame.Save1->trigger();
    EXPECT_TRUE(dialogs.Calls().empty());
  }
  AddFiles({{"RAT1.slp", "1"}}, second);
  second->GroupNumEdit->setText("1");
  second->TotalDayUpDown->setValue(0);
  second->TotalMinUpDown->setValue(10);
  second->BlockSizeHourUpDown->setValue(0);
  second->BlockSizeMinUpDown->setValue(10);
  {
    // Strict script: the run must show no box.
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    ASSERT_TRUE(second->StartButtonClick());
    ASSERT_TRUE(morvane::test::WaitForFinished(second->Runner(), 10000));
  }
  dialogs.QueueFile(dir.File("R.txt"));
  dialogs.QueueFile(dir.File("S.txt"));
  frame.Save1->trigger();
  // Save1 writes both text files, the results first and then the statistics list.
  ASSERT_EQ(dialogs.Calls().size(), 2u);
  EXPECT_EQ(dialogs.Calls()[0].Title, "  Save Score Results AS");
  EXPECT_EQ(dialogs.Calls()[1].Title, "  Save Summary of Stat List AS");
  EXPECT_TRUE(std::filesystem::exists(dir.File("R.txt")));
  delete second->parentWidget();  // its MDI frame with it
  EXPECT_EQ(Windows().Find<TSleepForm>(), nullptr);
  frame.Save1->trigger();  // no window: nothing happens
  EXPECT_EQ(dialogs.Calls().size(), 2u);
}

}  // namespace
