/*
 * Tests the score/SEF list window. A fixture gives each test a fresh temporary directory and
 * strict scripts for boxes and file dialogs, and score files are built as bytes and opened through
 * the Open button. Operations started by a button run on the form's Runner, which each test waits
 * on before reading the grid. The tests cover the starting controls, the score and SEF captions,
 * listing and refusing files, Extract and Append with their replace and append questions, and
 * temperature correction. They also cover SEF spectra, the saved text list, column widths, and an
 * SEF listing that arrives while an Open is running.
 */
#include "gui/lists/Scorelistunit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <filesystem>

#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "support/SpectrumFileWriter.h"
#include "support/PassLatch.h"
#include "support/PassWait.h"

using namespace morvane;
namespace lf = morvane::listfiles;

namespace {

class ScoreListFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name carries the process id and the test's name, so separate processes and
    // tests get separate directories. Anything left there by an earlier run is removed before the
    // directory is made again.
    dir_ = std::filesystem::temp_directory_path() /
           ("morvane-scorelistform-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Full path of a name inside the test's directory.
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  // Writes the bytes and returns the path, so a test can queue it straight into a file dialog.
  std::string Put(const std::string& name, const lf::Bytes& bytes) const {
    lf::WriteBytes(P(name), bytes);
    return P(name);
  }
  // One day of scores: 8640 segments of 10 s, states cycling 1, 2, 3. The last segment, index
  // 8639, gets 8639 % 3 + 1 = 3.
  static lf::Bytes Day() {
    lf::Bytes s(8640);
    for (std::size_t k = 0; k < s.size(); ++k) s[k] = static_cast<std::uint8_t>(k % 3 + 1);
    return s;
  }
  std::filesystem::path dir_;
  TScoreListForm form;
  ScriptedMessageBoxes boxes{ScriptMode::Strict};
  ScriptedFileDialogs dialogs{ScriptMode::Strict};
};

TEST_F(ScoreListFormTest, StartsAsAnEmptyToolWindowWithItsControls) {
  EXPECT_EQ(form.windowTitle(), "Score/SEF List");
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.width(), 646);
  EXPECT_EQ(form.height(), 480);
  // Nine columns and 8641 rows: a heading row plus the 8640 10-s segments of one day, before any
  // file is open.
  EXPECT_EQ(form.SG->ColCount(), 9);
  EXPECT_EQ(form.SG->RowCount(), 8641);
  EXPECT_EQ(form.SG->FixedRows(), 1);
  EXPECT_FALSE(form.ExtractButton->isEnabled());
  EXPECT_FALSE(form.AppendButton->isEnabled());
  EXPECT_TRUE(form.CorrectButton->isEnabled());
  EXPECT_TRUE(form.SEFCheckBox->isHidden());
  EXPECT_TRUE(form.ManualScoreRadioButton->isChecked());
  EXPECT_FALSE(form.LengthGroupBox->isEnabled());
  EXPECT_EQ(form.THighEdit->text(), "37.0");
  EXPECT_EQ(form.TLowEdit->text(), "34.0");
  EXPECT_EQ(form.THighEdit->accessibleName(), "Upper Temperature Limit");
  EXPECT_EQ(form.StartHourUpDown->maximum(), 24);
  EXPECT_EQ(form.EndMinUpDown->maximum(), 59);
  // Each named button's accessible name equals its visible text.
  for (QPushButton* b : {form.OpenBitBtn, form.SaveAsBitBtn, form.CopyButton, form.ExtractButton,
                         form.AppendButton, form.CorrectButton})
    EXPECT_EQ(b->accessibleName(), b->text());
  // ToSeconds takes day, hour, minute and second: 86400 + 2 × 3600 + 3 × 60 + 4 = 93784.
  EXPECT_EQ(TScoreListForm::ToSeconds(1, 2, 3, 4), 93784);
}

TEST_F(ScoreListFormTest, FrameEntriesSetTheCheckBoxAndCaption) {
  // ShowAs sets the SEF check box and the caption from its argument and shows the window, while
  // the box itself stays hidden.
  form.ShowAs(true);
  EXPECT_TRUE(form.SEFCheckBox->isChecked());
  EXPECT_EQ(form.windowTitle(), "SEF List");
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.SEFCheckBox->isHidden());
  form.ShowAs(false);
  EXPECT_FALSE(form.SEFCheckBox->isChecked());
  EXPECT_EQ(form.windowTitle(), "Score List");
  form.hide();
}

TEST_F(ScoreListFormTest, OpenListsAScoreFileAndPutsTheDialogFilterBack) {
  SharedOpenDialog().Filter = "Config file (*.odf)|*.odf";
  const std::string path = Put("rat1.slp", lf::ScoreFile(10, Day()));
  dialogs.QueueFile(path);
  form.OpenBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Calls()[0].Filter, TScoreListForm::kScoreFilter);
  // Open used the score filter for its call and put the shared dialog's filter back afterwards.
  EXPECT_EQ(SharedOpenDialog().Filter, "Config file (*.odf)|*.odf");
  EXPECT_EQ(form.windowTitle().toStdString(), "Score List [" + path + "]");
  EXPECT_EQ(form.SG->Cells(3, 0), "State (d1)");
  // Row 8640, the last segment, holds state 3 from Day() and hour 24.
  EXPECT_EQ(form.SG->Cells(3, 8640), "3");
  EXPECT_EQ(form.SG->Cells(1, 8640), "24");
  EXPECT_TRUE(form.ExtractButton->isEnabled());
  EXPECT_TRUE(form.AppendButton->isEnabled());
  EXPECT_EQ(form.DayEdit->value(), 1);
  // The end moves to day 1, 00 h, which is the file's 86400 s.
  EXPECT_EQ(form.EndDayUpDown->value(), 1);
  EXPECT_EQ(form.EndHourUpDown->value(), 0);
  EXPECT_EQ(form.StartDayUpDown->value(), 0);

  // Cancel changes nothing.
  dialogs.QueueCancel();
  // A cancelled Open leaves both the shared filter and the listed grid as they were.
  form.OpenBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  EXPECT_EQ(SharedOpenDialog().Filter, "Config file (*.odf)|*.odf");
  EXPECT_EQ(form.SG->Cells(3, 8640), "3");

  // A file that does not open keeps the list and says so.
  boxes.Expect("Cannot open score file");
  dialogs.QueueFile(P("missing.slp"));
  form.OpenBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  EXPECT_EQ(form.SG->Cells(3, 8640), "3");
  // The failure box has the "Error message" caption. The title still names the earlier file and
  // Extract stays enabled.
  EXPECT_EQ(boxes.Shown().at(0).Caption, "Error message");
  EXPECT_EQ(form.windowTitle().toStdString(), "Score List [" + path + "]");
  EXPECT_TRUE(form.ExtractButton->isEnabled());
}

// A file that opens but is refused leaves an empty grid: the caption and the
// commands say so, and "Extract" has nothing to cut (told before any dialog).
TEST_F(ScoreListFormTest, AFailedListingShowsAnEmptyWindowWithNothingToExtract) {
  EXPECT_FALSE(form.CopyButton->isEnabled());  // nothing listed yet
  EXPECT_FALSE(form.SaveAsBitBtn->isEnabled());
  const std::string slp = Put("RAT1.slp", lf::ScoreFile(10, Day()));
  dialogs.QueueFile(slp);
  form.OpenBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  ASSERT_EQ(form.windowTitle().toStdString(), "Score List [" + slp + "]");
  EXPECT_TRUE(form.CopyButton->isEnabled());
  EXPECT_TRUE(form.SaveAsBitBtn->isEnabled());

  // 2000 zero bytes under a .PDD name, which the score list refuses.
  const std::string pdd = Put("RAT1.PDD", lf::Bytes(2000, 0));
  boxes.Expect(pdd + " is neither a score file (.slp) nor an old score file (.SCR)");
  dialogs.QueueFile(pdd);
  form.OpenBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  EXPECT_EQ(form.windowTitle(), "Score List");
  // The refusal empties the grid: its first data cell is blank.
  EXPECT_EQ(form.SG->Cells(3, 1), "");
  for (QPushButton* b : {form.ExtractButton, form.AppendButton, form.CopyButton, form.SaveAsBitBtn})
    EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();

  const std::size_t calls = dialogs.Calls().size();
  boxes.Expect("No score file (.slp) is listed: \"Open\" lists one first");
  // Called directly rather than through the button. It returns before any file dialog, as the
  // unchanged call count shows.
  form.ExtractScoreFile();
  EXPECT_EQ(dialogs.Calls().size(), calls);
  // Nothing is written under the refused name plus .SLP, and the refused file keeps its 2000
  // bytes.
  EXPECT_FALSE(std::filesystem::exists(P("RAT1.PDD.SLP")));
  EXPECT_EQ(lf::ReadBytes(pdd).size(), 2000u);
}

// An extract writes exactly the file it asked about, or says before asking
// why it writes nothing.
TEST_F(ScoreListFormTest, ExtractWritesTheFileItAskedAboutOrSaysWhyNot) {
  const std::string listed = Put("rat.slp", lf::ScoreFile(10, Day()));
  dialogs.QueueFile(listed);
  form.OpenBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  // End day 0 and hour 1 give a range of 0 to 3600 s.
  form.EndDayUpDown->setValue(0);
  form.EndHourUpDown->setValue(1);  // 360 segments
  const std::string other = Put("RAT.PDD", lf::Bytes(3000, 7));
  // A score file of three segments, used as an existing target: 520 + 3 bytes.
  const std::string existing = Put("old.slp", lf::ScoreFile(10, {1, 2, 3}));
  struct Case {
    std::string chosen;
    std::string box;         // the one box shown ("" none)
    Answer answer;
    std::string written;     // the file that then holds the hour ("" none)
  };
  // Order matters: the Cancel case for old.slp runs before the OK one. old.slp therefore still
  // holds 520 + 3 bytes until the fourth case replaces it.
  const Case cases[] = {
      {listed, "An extract never replaces the score file it is cut from (" + listed + "); choose another name. Nothing was written.",
       Answer::Ok, ""},
      // The save dialog gives a typed name of another type the score file's
      // extension, so "RAT.PDD" is written as "RAT.PDD.SLP", never over the
      // spectrum file.
      {other, "", Answer::Ok, other + ".SLP"},
      {existing, existing + " already exists.\nDo you want to replace it?", Answer::Cancel, ""},
      {existing, existing + " already exists.\nDo you want to replace it?", Answer::Ok, existing},
      {P("hour"), "", Answer::Ok, P("hour.SLP")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    dialogs.QueueFile(c.chosen);
    if (!c.box.empty()) boxes.Expect(c.box, c.answer);
    form.ExtractButton->click();
    ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
    EXPECT_FALSE(dialogs.Calls().back().ConfirmOverwrite);  // the question is the window's own
    // Every dialog is proposed with the listed file's name, whatever is chosen.
    EXPECT_EQ(dialogs.Calls().back().FileName, listed);
    // In every case the listed file keeps its 520 + 8640 bytes and the spectrum file its 3000
    // bytes.
    EXPECT_EQ(lf::ReadBytes(listed).size(), 520u + 8640u);
    EXPECT_EQ(lf::ReadBytes(other).size(), 3000u);
    // A ".SLP" file beside the chosen name exists only when it is the case's intended output.
    EXPECT_FALSE(std::filesystem::exists(c.chosen + ".SLP") && c.written != c.chosen + ".SLP");
    // With nothing written, old.slp must still hold its three scores; otherwise the written file
    // holds the hour as 520 + 360 bytes.
    if (c.written.empty()) {
      EXPECT_EQ(lf::ReadBytes(existing).size(), 520u + 3u);
    } else {
      EXPECT_EQ(lf::ReadBytes(c.written).size(), 520u + 360u);
    }
  }
  EXPECT_TRUE(SharedSaveDialog().ConfirmOverwrite);  // for this use only
}

TEST_F(ScoreListFormTest, AutoScoreAndCorrectActAtTheNextListing) {
  const std::string slp = Put("rat.slp", lf::ScoreFile(10, {0x71, 0x82}));
  // Auto scoring is selected before the Open, and the listing follows it.
  form.AutoScoreRadioButton->setChecked(true);
  dialogs.QueueFile(slp);
  form.OpenBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  EXPECT_EQ(form.SG->Cells(3, 1), "1");
  EXPECT_EQ(form.SG->Cells(3, 2), "2");
  // The grid shows its own copy: an operation rewriting the model's table on
  // the runner's thread is never read half done.
  {
    const ListTable before = form.List.Table;
    // SetCell takes row then column, while SG->Cells takes column then row, so this edits what the
    // grid shows at (3, 1).
    form.List.Table.SetCell(1, 3, "rewritten");
    EXPECT_EQ(form.SG->Cells(3, 1), "1");
    // The model's table is restored so the rest of the test starts from the listed file.
    form.List.Table = before;
  }

  // An old score file of three entries with temperatures 33.9, 34.0 and 37.1, checked against the
  // limits 34.0 and 37.0.
  const std::string scr = Put("rat.SCR", lf::OldScoreFile({{0x10, 33.9f}, {0x20, 34.0f}, {0x30, 37.1f}}));
  dialogs.QueueFile(scr);
  form.OpenBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  // Before Correct, only column 4 holds the temperature; column 5 of row 2 is empty.
  EXPECT_EQ(form.SG->Cells(4, 2), "   34.0");
  EXPECT_EQ(form.SG->Cells(5, 2), "");
  // After Correct, column 5 keeps only 34.0 in row 2. 33.9 is below the lower limit and 37.1 above
  // the upper, so rows 1 and 3 stay blank.
  form.CorrectButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  EXPECT_EQ(form.SG->Cells(5, 1), "");
  EXPECT_EQ(form.SG->Cells(5, 2), "   34.0");
  EXPECT_EQ(form.SG->Cells(5, 3), "");

  // An upper limit that is not a number is refused with a box, and row 2's temperature cell in
  // column 4 is then empty.
  form.THighEdit->setText("high");
  boxes.Expect("'high' is not a valid floating point value");
  form.CorrectButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  EXPECT_EQ(form.SG->Cells(4, 2), "");
}

// One writer of the list: an SEF listing (an FFT pass that ends) arriving
// while the list's own Open runs on the runner's thread writes nothing
// meanwhile; it waits, and once the Open has ended the grid shows it, the
// listing asked for last.
TEST_F(ScoreListFormTest, AnSEFListingArrivingDuringAnOpenWaitsAndIsShownLast) {
  const std::string slp = Put("rat1.slp", lf::ScoreFile(10, Day()));
  // Four rows, a heading plus three segments, of nine columns; SetCell is row first.
  ListTable sef(4, 9);
  sef.SetCell(0, 0, "Segments");
  sef.SetCell(0, 4, "SEF50");
  sef.SetCell(2, 4, "12.5");
  // The change count is taken before the Open so the held pass can be shown to have written
  // nothing.
  const std::uint64_t changes = form.List.TableChanges;
  {
    test::PassLatch latch;
    dialogs.QueueFile(slp);
    form.OpenBitBtn->click();
    ASSERT_TRUE(latch.WaitReached());  // the Open runs, held before it touches the list
    ASSERT_TRUE(form.Runner->Running());
    form.ShowSEFTable(sef);
    // Nothing of the list was written on this thread; the grid is as it was.
    EXPECT_EQ(form.List.TableChanges, changes);
    EXPECT_EQ(form.List.Listed, ScoreListModel::Listing::None);
    EXPECT_EQ(form.SG->Cells(4, 2), "");
    latch.Release();
    ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  }
  // After the release, the Open lists its file first and the waiting SEF table is shown after it.
  EXPECT_EQ(form.List.Listed, ScoreListModel::Listing::SEF);
  EXPECT_EQ(form.SG->Cells(4, 0), "SEF50");
  EXPECT_EQ(form.SG->Cells(4, 2), "12.5");
  EXPECT_EQ(form.SG->RowCount(), 4);
  EXPECT_EQ(form.windowTitle(), "SEF List");
  // Extract is disabled while an SEF listing is shown.
  EXPECT_FALSE(form.ExtractButton->isEnabled());
  // The Open did list its file first (its lengths are shown).
  EXPECT_EQ(form.DayEdit->value(), 1);

  // With no operation running a listing is shown at once.
  sef.SetCell(2, 4, "13.0");
  // No operation is running, so the new value is shown at once, without a wait.
  form.ShowSEFTable(sef);
  EXPECT_EQ(form.SG->Cells(4, 2), "13.0");
}

TEST_F(ScoreListFormTest, SaveAsWritesTheGridAsShown) {
  dialogs.QueueFile(Put("rat1.slp", lf::ScoreFile(10, {1, 2})));
  form.OpenBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  const std::string out = P("list.TXT");
  dialogs.QueueFile(out);
  form.SaveAsBitBtn->click();
  ASSERT_EQ(dialogs.Calls().size(), 2u);
  EXPECT_EQ(dialogs.Calls()[1].Filter, TScoreListForm::kListFilter);
  // The proposed name is the upper-cased stem followed by "-score list.txt".
  EXPECT_EQ(dialogs.Calls()[1].FileName, P("RAT1-score list.txt"));
  const auto bytes = lf::ReadBytes(out);
  const std::string text(bytes.begin(), bytes.end());
  // 8641 line ends: the heading line plus one line per grid row, even though only two segments
  // hold scores. Empty rows are written as bare commas.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8641);
  EXPECT_EQ(text.substr(0, 48), "Segments,Hour,n,State (d1),\n1,1,1,1,\n2,1,2,2,\n,,");
  // ListFileName records the chosen output.
  EXPECT_EQ(form.List.ListFileName, out);
}

TEST_F(ScoreListFormTest, SEFListReadsSpectrumFiles) {
  lf::SpectrumFileLayout layout;
  layout.AD = {{true, 0, 101, 0.5, 128, 2}};
  layout.Segments = 3;
  // The power function ignores the segment, so every segment has the same spectrum, all of it in
  // bins 20 and 21 (80 and 20).
  layout.Power = [](std::int64_t, int, int bin) { return bin == 20 ? 80.0f : bin == 21 ? 20.0f : 0.0f; };
  const std::string pdd = Put("rat2.PDD", lf::SpectrumFile(layout));
  // The score file with the spectrum file's stem supplies the states: row 2 shows its second
  // state, 3.
  Put("rat2.slp", lf::ScoreFile(10, {2, 3, 1}));
  form.ShowAs(true);
  dialogs.QueueFile(pdd);
  form.OpenBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  EXPECT_EQ(dialogs.Calls().at(0).Filter, TScoreListForm::kSpectrumFilter);
  // A heading row plus the three spectrum segments.
  EXPECT_EQ(form.SG->RowCount(), 4);
  EXPECT_EQ(form.SG->Cells(4, 0), "SEF50");
  EXPECT_EQ(form.SG->Cells(3, 2), "3");
  EXPECT_EQ(form.SG->Cells(4, 3), "10");
  EXPECT_EQ(form.SG->Cells(6, 3), "10.5");
  form.hide();
}

// Every heading and value is shown whole ("Segments", "State (d1)",
// "SEF50"), in score and SEF lists alike.
TEST_F(ScoreListFormTest, HeadingsAndValuesAreShownWhole) {
  lf::SpectrumFileLayout layout;
  layout.AD = {{true, 0, 101, 0.5, 128, 2}};
  layout.Segments = 3;
  const std::string pdd = Put("rat2.PDD", lf::SpectrumFile(layout));
  Put("rat2.slp", lf::ScoreFile(10, {2, 3, 1}));
  const std::string slp = Put("rat1.slp", lf::ScoreFile(10, Day()));
  for (const bool sef : {false, true}) {
    form.ShowAs(sef);
    dialogs.QueueFile(sef ? pdd : slp);
    form.OpenBitBtn->click();
    ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
    // Queued events are processed before the column widths are read.
    QCoreApplication::processEvents();
    ASSERT_FALSE(form.SG->Cells(0, 0).empty());
    for (int col = 0; col < form.SG->ColCount(); ++col)
      EXPECT_GE(form.SG->ColWidth(col), form.SG->TextWidthOf(col)) << sef << " " << form.SG->Cells(col, 0);
  }
  form.hide();
}

TEST_F(ScoreListFormTest, ExtractAndAppendTakeTheRangeFromTheUpDowns) {
  const auto scores = Day();
  dialogs.QueueFile(Put("rat.slp", lf::ScoreFile(10, scores)));
  form.OpenBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  // Start hour 1 and end day 0, hour 2 give 3600 to 7200 s, which is segments 360 to 719.
  form.StartHourUpDown->setValue(1);
  form.EndDayUpDown->setValue(0);
  form.EndHourUpDown->setValue(2);
  dialogs.QueueFile(P("part"));
  form.ExtractButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  EXPECT_EQ(dialogs.Calls().back().FileName, P("rat.slp"));
  EXPECT_EQ(dialogs.Calls().back().Filter, TScoreListForm::kScoreFilter);
  // The typed "part" gets .SLP added. It holds the 520-byte header and 360 scores that match
  // Day()'s bytes 360 to 719.
  const auto part = lf::ReadBytes(P("part.SLP"));
  ASSERT_EQ(part.size(), 520u + 360u);
  EXPECT_TRUE(std::equal(scores.begin() + 360, scores.begin() + 720, part.begin() + 520));

  // Appending onto an existing file asks about appending, not replacing; a
  // "Cancel" leaves the file alone, "OK" appends.
  const std::string question = P("part.SLP") + " already exists.\nDo you want to append to it?";
  dialogs.QueueFile(P("part.SLP"));
  boxes.Expect(question, Answer::Cancel);
  // After Cancel nothing is started, so there is no wait before the size check.
  form.AppendButton->click();
  EXPECT_FALSE(dialogs.Calls().back().ConfirmOverwrite);  // the dialog's replace question is left out
  EXPECT_TRUE(SharedSaveDialog().ConfirmOverwrite);        // for this use only
  EXPECT_EQ(lf::ReadBytes(P("part.SLP")).size(), 520u + 360u);
  dialogs.QueueFile(P("part.SLP"));
  boxes.Expect(question, Answer::Ok);
  form.AppendButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  // OK appends another 360 scores, giving 520 + 720 bytes.
  EXPECT_EQ(lf::ReadBytes(P("part.SLP")).size(), 520u + 720u);
  // A new file is written without a question.
  dialogs.QueueFile(P("fresh.SLP"));
  form.AppendButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  EXPECT_EQ(lf::ReadBytes(P("fresh.SLP")).size(), 520u + 360u);
  // Clear empties the shown boxes, so the final count covers only the two refusals below.
  boxes.Clear();

  // A start after the end is refused before the file dialog, by both.
  form.StartHourUpDown->setValue(3);
  const std::size_t calls = dialogs.Calls().size();
  for (QPushButton* b : {form.ExtractButton, form.AppendButton}) {
    // Both buttons give the same refusal, with start and end written as day and time, and neither
    // opens a file dialog.
    boxes.Expect("The extraction start (day 0, 03:00:00) is not before its end (day 0, 02:00:00): nothing to extract");
    b->click();
    ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  }
  EXPECT_EQ(dialogs.Calls().size(), calls);
  EXPECT_EQ(boxes.Shown().size(), 2u);
}

}  // namespace
