/*
 * Drives the FFT summary window through its own controls and checks what it shows, refuses and
 * saves. The fixture writes a spectrum file and a score file into a temporary folder with
 * MakePair, fills the band and group tables with Configure, lists, adds and matches the pair with
 * AddPair, and starts a pass with Run, which waits for the form's runner to finish; tests call
 * them in that order. Message boxes and file dialogs are scripted in strict mode, so a test
 * announces each box with Expect and feeds each save dialog with QueueFile or QueueCancel before
 * the call that shows it. The means and counts checked below follow from the three six-bin spectra
 * and the run layout MakePair writes.
 */
#include "gui/summaries/Fftunit.h"
#include "core/common/Errors.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <array>

#include "core/metafile/Metafile.h"
#include "gui/shared/Windows.h"
#include "gui/shared/Plotconfigunit.h"
#include "platform/Chart.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"
#include "support/SpectrumFileWriter.h"
#include "support/TempDir.h"
#include "support/PassWait.h"

using namespace morvane;
namespace lf = morvane::listfiles;

namespace {

using Spec = std::array<float, 6>;
// Six bins per segment; with Configure's bands 3-4 and 5-6, kA averages 10 and 20, and kC averages
// 40 and 10.
const Spec kA = {1, 1, 10, 10, 20, 20};
const Spec kC = {1, 1, 40, 40, 10, 10};
// kB carries 50 in bin 1, unlike the other two; the results test expects the noise tolerance to
// leave out all 90 of its segments.
const Spec kB = {50, 1, 30, 10, 5, 5};

class FFTFormTest : public ::testing::Test {
 protected:
  // Temporary folder holding the files MakePair writes; AddPair points the form's source directory
  // at it.
  test::TempDir dir;
  // Strict script: a message box that no Expect announced fails the test.
  ScriptedMessageBoxes boxes{ScriptMode::Strict};
  // Strict script: a file dialog needs a QueueFile or QueueCancel ready before it opens.
  ScriptedFileDialogs dialogs{ScriptMode::Strict};

  // 180 segments of filler, then Wake A, NREMS C, Wake B (artefact), REMS A, 90 each.
  void MakePair(const std::string& spectrumName, const std::string& scoreName) {
    // Score byte 1 for each filler segment; the 30-minute delay Configure sets is 180 segments at
    // the 10 s length given to ScoreFile (30 × 60 / 10), so the analysed hour starts right after
    // the filler.
    lf::Bytes scores(180, 1);
    // Filler power of 9e9 lies far from every value the tests expect, so a filler segment counted
    // into a mean would show at once.
    std::vector<Spec> spectra(180, Spec{9e9f, 9e9f, 9e9f, 9e9f, 9e9f, 9e9f});
    // Four runs of 90 make 360 segments, one hour at 10 s; in 30-minute blocks of 180, block 1
    // holds the Wake kA and NREMS kC runs, and block 2 the artefact Wake kB and the state-3 kA
    // runs.
    const std::pair<std::uint8_t, Spec> runs[] = {{1, kA}, {2, kC}, {1, kB}, {3, kA}};
    for (const auto& [state, power] : runs)
      for (int i = 0; i < 90; ++i) {
        scores.push_back(state);
        spectra.push_back(power);
      }
    lf::SpectrumFileLayout layout;
    layout.AD = {lf::SpectrumChannel{true, 0, 4}, lf::SpectrumChannel{true, 0, 6}};
    // 540 segments in all: 180 filler plus 4 × 90.
    layout.Segments = static_cast<std::int64_t>(spectra.size());
    // The lambda holds its own copy of spectra, so it stays valid after MakePair returns; channel
    // 0 always gives 9e9 and only the second channel carries the runs, which is why Configure
    // selects channel 2.
    layout.Power = [spectra](std::int64_t s, int ch, int bin) {
      return ch == 0 ? 9e9f : spectra[static_cast<std::size_t>(s)][static_cast<std::size_t>(bin)];
    };
    // An ASSERT in a helper only returns from the helper; the calling test goes on, so a failed
    // write shows up later as a missing file.
    ASSERT_TRUE(lf::WriteBytes(dir.File(spectrumName), lf::SpectrumFile(layout)));
    ASSERT_TRUE(lf::WriteBytes(dir.File(scoreName), lf::ScoreFile(10, scores)));
  }

  // The check-value settings: 1 hour in blocks of 30 min, 6 bins, bands 3-4 and 5-6,
  // channel 2, delay 30 min, one group.
  static void Configure(TFFTForm& form) {
    // One group, one hour analysed in two 30-minute blocks, and two bands typed by hand with equal
    // band width switched off.
    form.GroupNumEdit->setValue(1);
    form.TotalHoursEdit->setValue(1);
    form.BlockSizeEdit->setValue(30);
    form.EqualBandWidthCheckBox->setChecked(false);
    form.HighBinEdit->setValue(6);
    form.BandNumberEdit->setValue(2);
    // Column 1 holds a band's low bin and column 2 its high bin; the tests below see these columns
    // headed Low Limit and High Limit.
    form.FBandSG->SetCells(1, 1, "3");
    form.FBandSG->SetCells(2, 1, "4");
    form.FBandSG->SetCells(1, 2, "5");
    form.FBandSG->SetCells(2, 2, "6");
    // Group row 1: column 1 the name, column 5 the selected channel, column 7 the delay in
    // minutes.
    form.GroupSG->SetCells(1, 1, "Saline");
    form.GroupSG->SetCells(5, 1, "2");
    form.GroupSG->SetCells(7, 1, "30");
  }

  void AddPair(TFFTForm& form) {
    // Only *.PDD files are listed, so item 0 is the spectrum file; MatchBtnClick then fills in the
    // score file of the same name.
    form.SetSourceDirectory(QString::fromStdString(dir.Path()));
    form.SetMask("*.PDD");
    ASSERT_GE(form.SourceFiles->count(), 1);
    form.SourceFiles->item(0)->setSelected(true);
    form.AddBtnClick();
    form.MatchBtnClick();
    // Column 7 is the group Index and column 8 the Subject ID, as the error messages in
    // AnInputErrorNamesItsRowAndColumn name them; without an Index the start is refused.
    form.StringGrid->SetCells(7, 1, "1");
    form.StringGrid->SetCells(8, 1, "1");
  }

  static void Run(TFFTForm& form) {
    // StartButtonClick returns false when it refuses; otherwise the pass runs on the form's
    // runner, and 20000 is the limit passed to WaitForFinished.
    ASSERT_TRUE(form.StartButtonClick());
    ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner(), 20000));
  }
};

TEST_F(FFTFormTest, DefaultsBandsAndTableRules) {
  TFFTForm form;
  EXPECT_EQ(form.windowTitle(), "FFT Summary");
  EXPECT_TRUE(form.Saved());
  // Defaults: four group rows and ten bands of 8 bins from bin 2, so band 10 spans 2 + 8 × 9 = 74
  // to 81.
  EXPECT_EQ(form.GroupSG->Cells(0, 4), "4");
  EXPECT_EQ(form.GroupSG->Cells(4, 1), "1");
  EXPECT_TRUE(form.GroupSG->HasCheckBox(3, 1));
  EXPECT_EQ(form.FBandSG->Cells(1, 1), "2");
  EXPECT_EQ(form.FBandSG->Cells(2, 1), "9");
  EXPECT_EQ(form.FBandSG->Cells(1, 10), "74");
  EXPECT_EQ(form.FBandSG->Cells(2, 10), "81");
  EXPECT_EQ(form.StringGrid->Cells(0, 3), "3");

  form.BandNumberEdit->setValue(20);  // 20 bands of 8 bins do not fit in 101: width 5
  EXPECT_EQ(form.BinsEdit->value(), 5);
  // Band 20 starts at 2 + 5 × 19 = 97 and ends four bins later at 101.
  EXPECT_EQ(form.FBandSG->Cells(1, 20), "97");
  EXPECT_EQ(form.FBandSG->Cells(2, 20), "101");
  // The results test heads bins 3-4 as 1-1.5Hz, so bins lie 0.5 Hz apart and 5 bins make 2.5.
  EXPECT_EQ(form.BandWidthStaticText->text(), "2.5");

  form.TotalHoursEdit->setValue(1);
  // With a one-hour analysis the block length is expected at 60 minutes.
  EXPECT_EQ(form.BlockSizeEdit->value(), 60);

  // Index 5 names none of the four default group rows; the box is answered Ok and the cell is then
  // expected empty.
  boxes.Expect("Group Number Assignment Violation", Answer::Ok);
  form.StringGrid->SetCells(7, 2, "5");
  form.Update();
  EXPECT_EQ(form.StringGrid->Cells(7, 2), "");

  // File row 3 joins group 2; on Update the file row takes the group row's values, unless
  // IndividualizedDelayCheckBox is checked, in which case the row's own delay of 7 stays.
  form.StringGrid->SetCells(7, 3, "2");
  form.GroupSG->SetCells(6, 2, "3");
  form.GroupSG->SetCheckBoxState(3, 2, true);
  form.Update();
  EXPECT_EQ(form.StringGrid->Cells(9, 3), "Yes");
  EXPECT_EQ(form.StringGrid->Cells(12, 3), "3");
  EXPECT_EQ(form.GroupSG->Cells(8, 2), "1");
  form.IndividualizedDelayCheckBox->setChecked(true);
  form.StringGrid->SetCells(12, 3, "7");
  form.Update();
  EXPECT_EQ(form.StringGrid->Cells(12, 3), "7");
}

TEST_F(FFTFormTest, TheBandTableShowsOnlyTheBandsInUse) {
  // In both band modes, lowering the band count from 10 to 4 must empty rows 5 to 10 of FBandSG
  // and leave the header row alone.
  for (bool equal : {true, false}) {
    SCOPED_TRACE(equal ? "equal band width" : "the user's own bands");
    TFFTForm form;
    form.EqualBandWidthCheckBox->setChecked(equal);
    form.Update();
    ASSERT_EQ(form.FBandSG->Cells(2, 10), "81");
    form.BandNumberEdit->setValue(4);
    EXPECT_EQ(form.FBandSG->Cells(1, 4), "26");  // band 4 stays
    EXPECT_EQ(form.FBandSG->Cells(2, 4), "33");
    for (int row = 5; row <= 10; ++row)
      for (int col = 0; col < 3; ++col) EXPECT_EQ(form.FBandSG->Cells(col, row), "") << "row " << row;
    EXPECT_EQ(form.FBandSG->Cells(1, 0), "Low Limit");
  }
}

TEST_F(FFTFormTest, AnInputErrorNamesItsRowAndColumn) {
  MakePair("RAT1.PDD", "RAT1.slp");
  // table picks the grid from the grids array below; col and row locate the cell given the bad
  // text, and message is the exact text of the thrown Error.
  struct Case {
    int table;  // 0 files, 1 groups, 2 bands
    int col, row;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {0, 8, 1, "", "Row 1 (RAT1.PDD): Subject ID '' is not a valid integer value"},
      {0, 7, 1, "ab", "Row 1 (RAT1.PDD): Index 'ab' is not a valid integer value"},
      {1, 5, 1, "x", "Group 1 (Saline): Selected Ch 'x' is not a valid integer value"},
      {2, 2, 2, "6.5", "Band 2: High Limit '6.5' is not a valid integer value"},
  };
  // A fresh form for each case, so one bad cell never hides another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TFFTForm form;
    Configure(form);
    AddPair(form);
    morvane::StringGrid* grids[] = {form.StringGrid, form.GroupSG, form.FBandSG};
    grids[c.table]->SetCells(c.col, c.row, c.text);
    // Stays empty if StartButtonClick throws nothing, which fails the comparison below.
    std::string told;
    try {
      form.StartButtonClick();
    } catch (const Error& e) {
      told = e.what();
    }
    EXPECT_EQ(told, c.message);
    // A refused start leaves no pass running.
    EXPECT_FALSE(form.Running());
  }
}

// "Start" with no files: the message comes before any pass or progress
// dialog, which could come up over it.
TEST_F(FFTFormTest, StartWithoutFilesIsRefusedBeforeAnyProgress) {
  TFFTForm form;
  Configure(form);
  // RunFinished is expected exactly once, even for a start that is refused.
  int finished = 0;
  QObject::connect(&form, &TFFTForm::RunFinished, [&] { ++finished; });
  boxes.Expect("No FFT file is assigned to a treatment: give each file row its group Index.");
  EXPECT_FALSE(form.StartButtonClick());
  EXPECT_FALSE(form.Running());
  // No progress dialog exists among the form's children after the refusal.
  EXPECT_EQ(form.findChild<QProgressDialog*>(), nullptr);
  EXPECT_EQ(finished, 1);
}

TEST_F(FFTFormTest, AddAndMatchFindTheScoreFileInAnyLetterCase) {
  // The score file's name differs from the spectrum file's only in letter case.
  MakePair("RAT1.PDD", "rat1.SLP");
  TFFTForm form;
  AddPair(form);
  EXPECT_EQ(form.StringGrid->Cells(1, 1), "RAT1.PDD");
  EXPECT_EQ(form.StringGrid->Cells(4, 1), "rat1.SLP");
  EXPECT_EQ(form.StringGrid->Cells(3, 1), std::to_string(3744 + 540 * 40));
  EXPECT_EQ(form.SpectrumFileCount(), 1);
  EXPECT_EQ(form.ScoreFileCount(), 1);
}

TEST_F(FFTFormTest, StartShowsResultsChartsAndDiagnosticsAndTwoWindowsStayApart) {
  MakePair("RAT1.PDD", "RAT1.slp");
  TFFTForm form, other;
  Configure(form);
  AddPair(form);
  Run(form);
  ASSERT_TRUE(form.LastRun().has_value());
  QCoreApplication::processEvents();  // the result grids fit their columns to the texts once filled
  for (morvane::StringGrid* g : {form.ResultsSG, form.StatSG})
    for (int c = 0; c < g->ColCount(); ++c) EXPECT_GE(g->ColWidth(c), g->TextWidthOf(c)) << g->objectName().toStdString() << " " << c;
  EXPECT_EQ(form.StringGrid->Cells(14, 1), "3744");
  EXPECT_EQ(form.StringGrid->Cells(15, 1), "6");
  EXPECT_EQ(form.StringGrid->Cells(16, 1), "40");
  // Normal layout: rows by state, group, block; mean and SE of each band.
  EXPECT_EQ(form.ResultsSG->Cells(1, 1), "Wake");
  EXPECT_EQ(form.ResultsSG->Cells(4, 1), "  10.00");
  EXPECT_EQ(form.ResultsSG->Cells(6, 1), "  20.00");
  EXPECT_EQ(form.ResultsSG->Cells(4, 3), "  40.00");  // NREMS block 1
  EXPECT_EQ(form.ResultsSG->Cells(4, 0), "1-1.5Hz");
  // Wake of block 2 held artefacts only and reads 0.00: the line under the
  // table says how many segments the tolerance left out.
  EXPECT_FALSE(form.NoiseLabel->isHidden());
  // 90 of 360: the kB run is left out, and it makes up all of Wake in block 2.
  EXPECT_EQ(form.NoiseLabel->text().toStdString(),
            "The noise tolerance left out 90 of 360 scored segments (RAT1.PDD: 90); in 1 state block of a subject "
            "it left out every segment, so that block reads 0.00 in every band.");
  EXPECT_EQ(form.NoiseLabel->accessibleName(), QStringLiteral("Noise tolerance"));
  // The second window never ran, so its label stays hidden.
  EXPECT_TRUE(other.NoiseLabel->isHidden());
  EXPECT_EQ(form.StatSG->Cells(9, 1), "1--0");
  EXPECT_EQ(form.FrequencyListBox->count(), 2);
  EXPECT_EQ(form.BlockListBox->item(1)->text(), "Block2");
  // The memo page's test grid: the first subject's block count of each state.
  for (int r = 6; r <= 9; ++r) EXPECT_EQ(form.TestSG->Cells(3, r), "2") << r;
  // One hour in 30-minute blocks gives 2 blocks in each of rows 6 to 9; row 10 stays empty.
  EXPECT_EQ(form.TestSG->Cells(3, 10), "");
  EXPECT_EQ(form.TestSG->Cells(2, 15), "2");
  // NREMS is shown first: one series, group 1, a point per band / block.
  ASSERT_EQ(form.PowerDensityChart->SeriesCount(), 1);
  EXPECT_EQ(form.PowerDensityChart->Series(0)->Count(), 2);
  // Band 1 of NREMS block 1 is kC's 40.
  EXPECT_DOUBLE_EQ(form.PowerDensityChart->Series(0)->YValue(0), 40.0);
  // X is in hours: the second 30-minute block sits at 0.5.
  EXPECT_DOUBLE_EQ(form.FFTTimeChart->Series(0)->XValue(1), 0.5);
  // The third state button shows score 3, found only in block 2, where kA's band 1 reads 10.
  form.SRadioButton3->setChecked(true);
  EXPECT_DOUBLE_EQ(form.FFTTimeChart->Series(0)->YValue(1), 10.0);
  // The copy menu copies either grid.
  form.CopyFFTStatListtoClipboard1->trigger();
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("\tRow\tState\tFileName"));
  // Rotating swaps the results layout; row 0 then heads a Band column.
  form.RotateBitBtn->click();
  EXPECT_EQ(form.ResultsSG->Cells(3, 0), "Band");
  // The other window has its own (empty) results.
  EXPECT_FALSE(other.LastRun().has_value());
  EXPECT_EQ(other.ResultsSG->Cells(1, 1), "");
}

// Neither file exists: the score file's box comes before the FFT file's, and the run still
// finishes with no subject read.
TEST_F(FFTFormTest, SubjectProblemsAreShownInOrderAndRefusedRunsReadNothing) {
  TFFTForm form;
  Configure(form);
  form.StringGrid->SetCells(1, 1, "NONE.PDD");
  form.StringGrid->SetCells(2, 1, dir.Path());
  form.StringGrid->SetCells(4, 1, "NONE.slp");
  form.StringGrid->SetCells(5, 1, dir.Path());
  form.StringGrid->SetCells(7, 1, "1");
  form.StringGrid->SetCells(8, 1, "1");
  boxes.Expect("Can't open score file.\n" + dir.File("NONE.slp"));
  boxes.Expect("Can't open FFT file.\n" + dir.File("NONE.PDD"));
  Run(form);
  EXPECT_EQ(form.LastRun()->Summary.Groups[0].ReadCount, 0);

  // Refused before the pass starts: no progress comes up for nothing.
  form.FBandSG->SetCells(2, 2, "2000");
  // Bin 2000 lies past the 1024 bins the message names, so the start is refused before any pass
  // and the last run's counts stay as they were.
  boxes.Expect("Band 2 from bin 5 to bin 2000 is not a band of bins 1 to 1024.");
  EXPECT_FALSE(form.StartButtonClick());
  EXPECT_FALSE(form.Running());
  EXPECT_EQ(form.LastRun()->Summary.Groups[0].ReadCount, 0);
}

// A subject whose score file ends before its delay plus the analysis length
// is left out as in the sleep summary: a message names the file, its length
// and the length needed; the statistics use and list the others only.
TEST_F(FFTFormTest, AShortScoreFileIsNamedWithItsLengthAndLeftOut) {
  MakePair("RAT1.PDD", "RAT1.slp");
  MakePair("RAT2.PDD", "RAT2.slp");
  // RAT2's score file is rewritten with 400 segments: 400 × 10 s is 1 h 6 min 40 s, short of 180
  // delay plus 360 analysed segments, 540 (1 h 30 min).
  ASSERT_TRUE(lf::WriteBytes(dir.File("RAT2.slp"), lf::ScoreFile(10, lf::Bytes(400, 2))));
  TFFTForm form;
  Configure(form);
  form.SetSourceDirectory(QString::fromStdString(dir.Path()));
  form.SetMask("*.PDD");
  ASSERT_EQ(form.SourceFiles->count(), 2);
  for (int i = 0; i < 2; ++i) form.SourceFiles->item(i)->setSelected(true);
  form.AddBtnClick();
  form.MatchBtnClick();
  for (int r = 1; r <= 2; ++r) {
    form.StringGrid->SetCells(7, r, "1");
    // Subject IDs 1 and 2, both in group 1.
    form.StringGrid->SetCells(8, r, std::to_string(r));
  }
  boxes.Expect("Score file " + dir.File("RAT2.slp") +
               " holds 400 segments (1 h 6 min 40 s); its delay plus the analysis length need 540 segments "
               "(1 h 30 min): the subject is left out.");
  Run(form);
  // Only RAT1 is read, and no row of the statistics list names RAT2.
  EXPECT_EQ(form.LastRun()->Summary.Groups[0].ReadCount, 1);
  EXPECT_EQ(form.StatSG->Cells(3, 1), "RAT1.PDD");
  for (int r = 1; r < form.StatSG->RowCount(); ++r) EXPECT_NE(form.StatSG->Cells(3, r), "RAT2.PDD") << r;
}

TEST_F(FFTFormTest, SavedOnlyByItsOwnSaveWhenBothFilesAreWrittenAndCloseMinimises) {
  MakePair("RAT1.PDD", "RAT1.slp");
  QMdiArea area;
  // CreateFFTWindow puts the form in a sub-window of the MDI area, and Windows().Find returns it.
  TFFTForm* form = CreateFFTWindow(&area);
  EXPECT_EQ(Windows().Find<TFFTForm>(), form);
  Configure(*form);
  AddPair(*form);
  Run(*form);
  // A finished run leaves the form unsaved.
  EXPECT_FALSE(form->Saved());

  // The frame's Save writes both without counting.
  dialogs.QueueFile(dir.File("stat.txt"));
  // FrameSave asks for the statistics file first, then the results file.
  dialogs.QueueFile(dir.File("results.txt"));
  form->FrameSave();
  EXPECT_FALSE(form->Saved());
  QFile results(QString::fromStdString(dir.File("results.txt")));
  ASSERT_TRUE(results.open(QIODevice::ReadOnly));
  const QByteArray text = results.readAll();
  // Comma-separated, each band heading two columns, lines ending in a bare newline.
  EXPECT_TRUE(text.startsWith("State,Group,Block,1-1.5Hz,,2-2.5Hz,,\nWake,1,1,  10.00,"));
  EXPECT_FALSE(text.contains('\r'));

  // Own Save: the second dialog cancelled, so not saved.
  dialogs.QueueFile(dir.File("results2.txt"));
  // SaveBitBtnClick asks for the results file first; cancelling the second dialog leaves the form
  // unsaved.
  dialogs.QueueCancel();
  form->SaveBitBtnClick();
  EXPECT_FALSE(form->Saved());

  // Cancel leaves the sub-window as it is; Ok minimises it instead of closing, and the form stays
  // registered.
  boxes.Expect("FFT Data have not been saved, Quit anyway?", Answer::Cancel);
  form->parentWidget()->close();
  EXPECT_FALSE(form->parentWidget()->isMinimized());
  EXPECT_EQ(boxes.Shown().back().Caption, "FFT Summary");  // the window that asks
  boxes.Expect("FFT Data have not been saved, Quit anyway?", Answer::Ok);
  form->parentWidget()->close();
  EXPECT_TRUE(form->parentWidget()->isMinimized());
  EXPECT_EQ(Windows().Find<TFFTForm>(), form) << "minimised, not freed";

  dialogs.QueueFile(dir.File("results3.txt"));
  // Given stat3.xls, the workbook is written as stat3.xlsx; both files written make the form
  // saved.
  dialogs.QueueFile(dir.File("stat3.xls"));
  form->SaveBitBtnClick();
  EXPECT_TRUE(form->Saved());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.File("stat3.xlsx"))));
}

TEST_F(FFTFormTest, ClosingGivesTheMaximisedWindowBelowBackMaximised) {
  QMdiArea area;
  area.resize(1600, 900);
  area.show();
  auto* below = new QWidget;
  QMdiSubWindow* belowSub = area.addSubWindow(below);
  belowSub->showMaximized();
  TFFTForm* form = CreateFFTWindow(&area);
  auto* fftSub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
  ASSERT_NE(fftSub, nullptr);
  ASSERT_TRUE(fftSub->isMaximized());
  fftSub->close();  // saved: no question
  EXPECT_TRUE(fftSub->isMinimized());
  // Minimising the FFT window hands activation to the sub-window below, which is maximised again
  // to fill the viewport.
  EXPECT_EQ(area.activeSubWindow(), belowSub);
  EXPECT_TRUE(belowSub->isMaximized());
  EXPECT_EQ(belowSub->size(), area.viewport()->size());
}

TEST_F(FFTFormTest, ChartsSaveAsMetafilesWithTheirSeries) {
  MakePair("RAT1.PDD", "RAT1.slp");
  TFFTForm form;
  form.resize(1274, 732);
  Configure(form);
  AddPair(form);
  Run(form);
  // Each save's format follows the file name's extension: the WMF must hold a two-point polyline,
  // the EMF must parse, the BMP must start with BM.
  for (const char* name : {"density.wmf", "density.emf", "density.bmp"}) {
    dialogs.QueueFile(dir.File(name));
    ASSERT_TRUE(form.SaveChart(form.PowerDensityChart)) << name;
    QFile f(QString::fromStdString(dir.File(name)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray a = f.readAll();
    const std::vector<std::uint8_t> bytes(a.begin(), a.end());
    if (std::string(name).ends_with("wmf")) {
      const auto w = metafile::ParseWmf(bytes).Value();
      int series = 0;
      for (const auto& r : w.Records) series += r.Function == metafile::wmf::kPolyline && r.U16(0) == 2;
      EXPECT_GE(series, 1) << "the group's line of two bands";
    } else if (std::string(name).ends_with("emf")) {
      const auto parsed = metafile::ParseEmf(bytes);
      EXPECT_TRUE(parsed) << parsed.Error().Text;
    } else {
      EXPECT_TRUE(a.startsWith("BM"));
    }
  }
  // The suggested name stays PowerDensity.wmf, even after a bmp save.
  EXPECT_EQ(dialogs.Calls().back().FileName, "PowerDensity.wmf");

  // A double-click opens the chart-settings dialog on that chart with its caller code.
  TPlotConfigForm settings;
  // Registering the settings window lets a chart's double click reach it; it is hidden at the end
  // since it lives on the stack.
  Windows().Set<TPlotConfigForm>(&settings);
  emit form.FFTTimeChart->DoubleClicked();
  EXPECT_EQ(settings.Chart.data(), form.FFTTimeChart);
  EXPECT_EQ(settings.CallerCode, 12);
  emit form.PowerDensityChart->DoubleClicked();
  EXPECT_EQ(settings.CallerCode, 11);
  settings.hide();
}

}  // namespace
