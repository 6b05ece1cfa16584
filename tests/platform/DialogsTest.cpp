/*
 * Tests the file-dialog layer: filter strings in "description|patterns" pairs become Qt name
 * filters, and a saved name is made to agree with the chosen filter's extension. It also checks
 * that the QFileDialog built by MakeQtDialog carries the settings and settles typed names before
 * it accepts them, and that scripted dialogs answer Execute from a queue while recording each
 * call. Real-dialog tests install RealFileDialogs and use WhenModal to act as the user once the
 * dialog is modal. Scripted tests queue answers in call order, and the scripted dialogs report any
 * dialog that was unexpected or never run. TempDir gives each real-dialog test its own folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>

#include <unistd.h>

#include "platform/Dialogs.h"
#include "qtmain/CapturedFailures.h"
#include "support/gui/WhenModal.h"

namespace fs = std::filesystem;
using namespace morvane;
using morvane::testing::CapturedFailures;

namespace morvane {
// Lets gtest print a TSaveName in failure messages as its quoted path and filter index, instead of
// raw bytes.
void PrintTo(const TSaveName& n, std::ostream* os) { *os << '"' << n.Path << "\" (filter " << n.FilterIndex << ")"; }
}  // namespace morvane

namespace {

// A scratch folder named after the process id and the running test's name, so no two tests or
// concurrent runs share it. It is removed when the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("morvane-dialogs-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run with the same pid and test name before the folder is
    // created.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  // Returns a plain string, so expectations can compare it directly with std::string file names.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }
  void Touch(const std::string& name) const { std::ofstream(path_ / name) << "x"; }

 private:
  fs::path path_;
};

// Each pair becomes "description (patterns)", with ';'-separated patterns joined by spaces. A
// parenthesised list already in the description is replaced, so "Score (*.slp; old)" becomes
// "Score (*.slp *.SCR)". "*.*" becomes "*", .xls is offered as xlsx under "Microsoft Excel File",
// an empty filter gives no entries, and an entry without patterns gets "(*)".
TEST(DialogFilterTest, FiltersBecomeQtNameFilters) {
  struct Case {
    const char* filter;
    QStringList expected;
  };
  const Case cases[] = {
      {"Config file (*.odf)|*.odf", {"Config file (*.odf)"}},
      {"Text files|*.txt|All files|*.*", {"Text files (*.txt)", "All files (*)"}},
      {"Score (*.slp; old)|*.slp;*.SCR", {"Score (*.slp *.SCR)"}},
      {"Excel File (*.xls)|*.xls", {"Microsoft Excel File (*.xlsx)"}},
      {"Tables|*.XLS;*.txt", {"Tables (*.xlsx *.txt)"}},
      {"", {}},
      {"Odd entry without patterns", {"Odd entry without patterns (*)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QtNameFilters(OfferedFilter(c.filter)), c.expected) << c.filter;
  }
  // The extension loses any leading dot and keeps its letter case; only xls is changed, to xlsx.
  EXPECT_EQ(OfferedDefaultExt("xls"), "xlsx");
  EXPECT_EQ(OfferedDefaultExt(".PDD"), "PDD");
  EXPECT_EQ(OfferedDefaultExt(""), "");
}

// A saved file's name and its format agree: the chosen type's extension is
// appended unless the name already asks for an offered type.
TEST(DialogFilterTest, SaveNameAndFormatAgree) {
  // Filter indexes count from 1: metafiles offers wmf=1, emf=2 and bmp=3, and the second entry of
  // textOrAll accepts any name.
  const std::string metafiles = "Windows Metafile|*.wmf|Enhanced Metafile|*.emf|Bitmap|*.bmp";
  const std::string textOrAll = "Text|*.txt|All files (*.*)|*.*";
  struct Case {
    const char* path;
    std::string filter;
    int index;
    const char* defaultExt;
    const char* expected;
    int expectedIndex;
  };
  // An extension matching an offered type in any letter case keeps the name and switches the
  // index. "/d/RAT1.scr" at index 1 becomes index 2. Any other extension gets the chosen filter's
  // extension appended, so "out.png" becomes "out.png.wmf". An old-style "XLS" gains "x", and a
  // bare folder "/d/" is left alone.
  const Case cases[] = {
      {"/d/out", "Text|*.txt", 1, "txt", "/d/out.txt", 1},
      {"/d/out.TXT", "Text|*.txt", 1, "txt", "/d/out.TXT", 1},           // any letter case
      {"/d/out.dat", "Text|*.txt", 1, "txt", "/d/out.dat.txt", 1},       // another extension
      {"/d/rsp.txt", "Excel|*.xlsx", 1, "xlsx", "/d/rsp.txt.xlsx", 1},
      {"/d/focus.png", "bitmap file (*.bmp)|*.bmp", 1, "bmp", "/d/focus.png.bmp", 1},
      {"/d/RAT1.PDD", "Score|*.SLP|Old Score|*.SCR", 1, "", "/d/RAT1.PDD.SLP", 1},
      {"/d/RAT1.scr", "Score|*.SLP|Old Score|*.SCR", 1, "", "/d/RAT1.scr", 2},  // an offered type
      {"/d/out", metafiles, 2, "wmf", "/d/out.emf", 2},                  // the chosen filter's extension
      {"/d/out.bmp", metafiles, 1, "wmf", "/d/out.bmp", 3},
      {"/d/out.png", metafiles, 1, "wmf", "/d/out.png.wmf", 1},
      {"/d/out", "All|*.*", 1, "txt", "/d/out.txt", 1},                  // no single extension: DefaultExt
      {"/d/out.dat", textOrAll, 2, "txt", "/d/out.dat", 2},              // "*.*" accepts any name
      {"/d/out.dat", textOrAll, 1, "txt", "/d/out.dat.txt", 1},
      {"/d/out", "Text|*.txt", 1, "", "/d/out.txt", 1},                  // the filter names the type
      {"/d/out", "", 1, "", "/d/out", 1},                                // nothing names a type
      {"/d/out.dat", "", 1, "slp", "/d/out.dat.slp", 1},
      {"/d.dir/out", "", 1, "slp", "/d.dir/out.slp", 1},                 // a dot in the folder does not count
      {"/d/v1.5 night", "Text|*.txt", 1, "txt", "/d/v1.5 night.txt", 1},
      {"/d/rat1.", "Text|*.txt", 1, "txt", "/d/rat1.txt", 1},
      {"/d/.hidden", "Text|*.txt", 1, "txt", "/d/.hidden.txt", 1},
      {"/d/sum", "Excel File|*.xls", 1, "xls", "/d/sum.xlsx", 1},
      {"/d/sum.xls", "Excel File|*.xls", 1, "xls", "/d/sum.xlsx", 1},
      {"/d/sum.XLS", "All|*.*", 1, "xls", "/d/sum.XLSx", 1},
      {"/d/sum.xls", "Text|*.txt|Excel File|*.xls", 1, "txt", "/d/sum.xlsx", 2},
      {"/d/sum.xls", "Text|*.txt", 1, "txt", "/d/sum.xls.txt", 1},
      {"/d/", "Text|*.txt", 1, "txt", "/d/", 1},
  };
  for (const Case& c : cases) {
    const TSaveName agreed = AgreeSaveName(c.path, OfferedFilter(c.filter), c.index, c.defaultExt);
    EXPECT_EQ(agreed, (TSaveName{c.expected, c.expectedIndex})) << c.path << " / " << c.filter;
    // Settling an already settled name changes nothing, so running it both in the dialog and after
    // Execute never appends a second extension.
    EXPECT_EQ(AgreeSaveName(agreed.Path, OfferedFilter(c.filter), agreed.FilterIndex, c.defaultExt), agreed)
        << "settled once: " << c.path;
    // CompleteSaveName must yield the same path as AgreeSaveName, without the index.
    EXPECT_EQ(CompleteSaveName(c.path, OfferedFilter(c.filter), c.index, c.defaultExt), c.expected);
  }
}

// The real dialog lists files whatever the letter case of their extension.
TEST(QtFileDialogTest, NameFiltersMatchAnyLetterCase) {
  TempDir dir;
  // Only the first three files end in odf in some letter case. "rat4.odf.bak" ends in bak, so it
  // must not be listed.
  for (const char* name : {"RAT1.ODF", "rat2.odf", "Rat3.Odf", "notes.txt", "rat4.odf.bak"}) dir.Touch(name);
  TOpenDialog d;
  d.Filter = "Config file (*.odf)|*.odf";
  d.InitialDir = dir.str();
  std::unique_ptr<QFileDialog> qt(d.MakeQtDialog());
  auto* model = qt->findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  const QModelIndex root = model->index(QString::fromStdString(dir.str()));
  std::set<std::string> listed;
  // QFileSystemModel fills its rows asynchronously, so the rows are reread on each poll until at
  // least three names appear.
  const auto collect = [&] {
    listed.clear();
    for (int r = 0; r < model->rowCount(root); ++r) {
      listed.insert(model->index(r, 0, root).data().toString().toStdString());
    }
    return listed.size() >= 3;
  };
  EXPECT_TRUE(QTest::qWaitFor(collect, 120000));  // a bound for a hung model only
  EXPECT_EQ(listed, (std::set<std::string>{"RAT1.ODF", "rat2.odf", "Rat3.Odf"}));
}

// Every TSaveDialog field must reach the Qt dialog. FilterIndex 2 selects the second converted
// filter, DefaultExt "xls" becomes the suffix "xlsx", and the prefilled "summary.xls" shows as
// "summary.xlsx".
TEST(QtFileDialogTest, CarriesTheSettings) {
  TempDir dir;
  TSaveDialog d;
  d.Title = "Save Sleep Summary";
  d.Filter = "Text|*.txt|Excel File|*.xls";
  d.FilterIndex = 2;
  d.DefaultExt = "xls";
  d.InitialDir = dir.str();
  d.FileName = "summary.xls";
  std::unique_ptr<QFileDialog> qt(d.MakeQtDialog());
  EXPECT_EQ(qt->windowTitle(), "Save Sleep Summary");
  EXPECT_EQ(qt->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_TRUE(qt->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(qt->nameFilters(), (QStringList{"Text (*.txt)", "Microsoft Excel File (*.xlsx)"}));
  EXPECT_EQ(qt->selectedNameFilter(), "Microsoft Excel File (*.xlsx)");
  EXPECT_EQ(qt->defaultSuffix(), "xlsx");
  EXPECT_EQ(qt->directory().absolutePath().toStdString(), fs::canonical(dir.str()).string());
  auto* edit = qt->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "summary.xlsx");
  // The suffix follows the filter the user picks.
  qt->selectNameFilter("Text (*.txt)");
  // selectNameFilter does not emit filterSelected itself, so the signal is emitted by hand to
  // stand for the user's pick. The dialog's handler then switches the suffix.
  emit qt->filterSelected("Text (*.txt)");
  EXPECT_EQ(qt->defaultSuffix(), "txt");
}

// Execute() with the real dialog, accepted from a timer as a user would.
TEST(QtFileDialogTest, ExecuteReturnsTheTypedNameWithItsExtension) {
  TempDir dir;
  RealFileDialogs real;
  TSaveDialog d;
  d.Filter = "Score file|*.slp|All|*.*";
  d.DefaultExt = "slp";
  d.InitialDir = dir.str();
  test::WhenModal<QFileDialog> typist([&](QFileDialog* qt) {
    qt->findChild<QLineEdit*>("fileNameEdit")->setText("night1");
    QMetaObject::invokeMethod(qt, "accept");
  });
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.FileName, dir / "night1.slp");
  EXPECT_EQ(d.FilterIndex, 1);

  test::WhenModal<QFileDialog> canceller([](QFileDialog* qt) { qt->reject(); });
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(d.FileName, dir / "night1.slp");
}

// The real dialog settles the typed name before it accepts it: a workbook is
// not named ".txt", and a name asking for another offered type chooses it.
TEST(QtFileDialogTest, TypedNamesAgreeWithTheWrittenType) {
  TempDir dir;
  RealFileDialogs real;
  struct Case {
    const char* filter;
    const char* defaultExt;
    const char* typed;
    const char* expected;
    int expectedIndex;
  };
  const Case cases[] = {
      {"Microsoft Excel File (*.xlsx)|*.xlsx", "xlsx", "rsp.txt", "rsp.txt.xlsx", 1},
      {"Bitmap (*.bmp)|*.bmp|PNG image (*.png)|*.png", "bmp", "ecg.PNG", "ecg.PNG", 2},
      {"Bitmap (*.bmp)|*.bmp|PNG image (*.png)|*.png", "bmp", "ecg.jpg", "ecg.jpg.bmp", 1},
  };
  for (const Case& c : cases) {
    TSaveDialog d;
    d.Filter = c.filter;
    d.DefaultExt = c.defaultExt;
    d.InitialDir = dir.str();
    QString inDialog;
    int filterInDialog = 0;
    test::WhenModal<QFileDialog> typist([&](QFileDialog* qt) {
      qt->findChild<QLineEdit*>("fileNameEdit")->setText(c.typed);
      // Records the name and the 1-based filter index at the moment the dialog accepts, to show
      // the agreement happened before acceptance and not only afterwards in Execute.
      QObject::connect(qt, &QFileDialog::fileSelected, [&, qt](const QString& f) {
        inDialog = f;
        filterInDialog = static_cast<int>(qt->nameFilters().indexOf(qt->selectedNameFilter())) + 1;
      });
      QMetaObject::invokeMethod(qt, "accept");
    });
    ASSERT_TRUE(d.Execute()) << c.typed;
    EXPECT_EQ(d.FileName, dir / c.expected) << c.typed;
    EXPECT_EQ(d.FilterIndex, c.expectedIndex) << c.typed;
    // The dialog itself accepted that name (its overwrite question is about it).
    EXPECT_EQ(inDialog.toStdString(), dir / c.expected) << c.typed;
    EXPECT_EQ(filterInDialog, c.expectedIndex) << c.typed;
  }
}

// The real dialog: "x.txt" typed where "x.txt.xlsx" exists asks about
// "x.txt.xlsx"; Cancel leaves the dialog open, OK accepts that name.
TEST(QtFileDialogTest, AsksBeforeReplacingTheFileAsNamedAfterAgreeing) {
  TempDir dir;
  dir.Touch("x.txt.xlsx");
  RealFileDialogs real;
  for (const Answer answer : {Answer::Cancel, Answer::Ok}) {
    ScriptedMessageBoxes boxes;
    boxes.Expect(dir / "x.txt.xlsx" + " already exists.\nDo you want to replace it?", answer);
    TSaveDialog d;
    d.Filter = "Microsoft Excel File (*.xlsx)|*.xlsx";
    d.DefaultExt = "xlsx";
    d.InitialDir = dir.str();
    bool stillOpen = false;
    test::WhenModal<QFileDialog> typist([&](QFileDialog* qt) {
      qt->findChild<QLineEdit*>("fileNameEdit")->setText("x.txt");
      QMetaObject::invokeMethod(qt, "accept");
      // Still the active modal widget and visible after accept means the replace question was
      // declined.
      if (qt == QApplication::activeModalWidget() && qt->isVisible()) {
        stillOpen = true;
        qt->reject();
      }
    });
    EXPECT_EQ(d.Execute(), answer == Answer::Ok);
    EXPECT_EQ(stillOpen, answer == Answer::Cancel);
    if (answer == Answer::Ok) {
      EXPECT_EQ(d.FileName, dir / "x.txt.xlsx");
    }
    EXPECT_EQ(boxes.Shown().size(), 1u);
  }
}

// Queued answers are used in call order: a file, a cancel, then "/data/out" with filter 2.
TEST(ScriptedFileDialogsTest, RecordsTheSettingsAndKeepsWhatCallersLeaveBehind) {
  ScriptedFileDialogs dialogs;
  dialogs.QueueFile("/data/rat1.odf");
  dialogs.QueueCancel();
  dialogs.QueueFile("/data/out", 2);

  // SharedOpenDialog hands back the same object each time, so Filter and FileName persist between
  // callers, while Title is cleared after each Execute.
  TOpenDialog& open = SharedOpenDialog();
  open.Title = "Open recording";
  open.Filter = "Config file (*.odf)|*.odf";
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName, "/data/rat1.odf");

  // The next caller finds the settings as the first one left them, except the
  // title, which was that caller's own.
  EXPECT_EQ(SharedOpenDialog().Filter, "Config file (*.odf)|*.odf");
  EXPECT_EQ(SharedOpenDialog().Title, "");
  EXPECT_FALSE(SharedOpenDialog().Execute());           // cancelled:
  EXPECT_EQ(SharedOpenDialog().FileName, "/data/rat1.odf");  // nothing changes

  TSaveDialog& save = SharedSaveDialog();
  save.Filter = "Windows Metafile|*.wmf|Enhanced Metafile|*.emf";
  save.DefaultExt = "wmf";
  save.FilterIndex = 1;
  ASSERT_TRUE(save.Execute());
  // Filter 2 is *.emf, so "/data/out" settles to "out.emf" even though DefaultExt is wmf.
  EXPECT_EQ(save.FileName, "/data/out.emf");  // the picked filter's extension
  EXPECT_EQ(save.FilterIndex, 2);

  // Each call keeps the settings as they stood when it ran. The second call shows the FileName
  // left by the first answer.
  ASSERT_EQ(dialogs.Calls().size(), 3u);
  const TDialogCall& first = dialogs.Calls()[0];
  EXPECT_FALSE(first.Save);
  EXPECT_EQ(first.Title, "Open recording");
  EXPECT_EQ(first.Filter, "Config file (*.odf)|*.odf");
  EXPECT_EQ(first.FileName, "");
  EXPECT_EQ(dialogs.Calls()[1].FileName, "/data/rat1.odf");
  EXPECT_TRUE(dialogs.Calls()[2].Save);
  EXPECT_EQ(dialogs.Calls()[2].DefaultExt, "wmf");
  EXPECT_EQ(dialogs.Calls()[2].FilterIndex, 1);
}

// Whether the titled call is answered or cancelled, the next caller gets the default title: "Save
// As" for save, "Open" for open.
TEST(ScriptedFileDialogsTest, ACallerWithoutATitleGetsTheDefaultNotThePreviousOne) {
  ScriptedFileDialogs dialogs;
  TSaveDialog& save = SharedSaveDialog();
  for (bool answered : {true, false}) {  // whether the titled use was answered or cancelled
    if (answered) dialogs.QueueFile("/data/chart.wmf");
    else dialogs.QueueCancel();
    dialogs.QueueFile("/data/coefficients.txt");
    save.Title = "Print chart to";
    EXPECT_EQ(save.Execute(), answered);
    save.Filter = "Text|*.txt";  // the next caller sets no title
    // MakeQtDialog uses no queued answer; only Execute does. This is why two Executes per pass
    // give four calls.
    std::unique_ptr<QFileDialog> qt(save.MakeQtDialog());
    EXPECT_EQ(qt->windowTitle(), "Save As");
    ASSERT_TRUE(save.Execute());
  }
  ASSERT_EQ(dialogs.Calls().size(), 4u);
  EXPECT_EQ(dialogs.Calls()[0].Title, "Print chart to");
  EXPECT_EQ(dialogs.Calls()[1].Title, "");
  EXPECT_EQ(dialogs.Calls()[2].Title, "Print chart to");
  EXPECT_EQ(dialogs.Calls()[3].Title, "");
  TOpenDialog open;
  std::unique_ptr<QFileDialog> qt(open.MakeQtDialog());
  EXPECT_EQ(qt->windowTitle(), "Open");
}

// CapturedFailures collects the failures reported in scope instead of failing this test. Execute
// with nothing queued returns false and reports the dialog's title. The answer still queued when
// the scripted dialogs go out of scope is reported as "never run", second.
TEST(ScriptedFileDialogsTest, UnexpectedOrMissingDialogsAreReported) {
  CapturedFailures failures;
  {
    ScriptedFileDialogs dialogs;
    TOpenDialog d;
    d.Title = "Open Score File";
    EXPECT_FALSE(d.Execute());
    dialogs.QueueFile("/never/used");
  }
  ASSERT_EQ(failures.messages.size(), 2u);
  EXPECT_NE(failures.messages[0].find("Open Score File"), std::string::npos);
  EXPECT_NE(failures.messages[1].find("never run"), std::string::npos);
}

}  // namespace
