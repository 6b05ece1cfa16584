// The respiration window and the RSP data window on a scoring window: Run,
// the event table (jump, notes), Save and the breath statistics table.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QAbstractItemModel>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/recording/ChannelConfig.h"
#include "core/scoring/Respiration.h"
#include "gui/analysis/Rspdataunit.h"
#include "gui/analysis/Rspunit.h"
#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"
#include "support/gui/ScoringWindow.h"
#include "support/PassWait.h"
#include "support/gui/ScoringControls.h"

namespace morvane {
namespace {

using test::AdChannel;
using test::RecordingWriter;

constexpr std::int64_t kM = 320;  // 32 Hz x 10 s

// Breathing at 1.33 Hz; segment 100 pauses (local samples 100..199), segment
// 200 breathes at a quarter of the depth there.
double Sample(std::int64_t t) {
  const std::int64_t seg = t / kM, local = t % kM;
  const double a = seg == 200 && local >= 100 && local < 200 ? 250.0 : 1000.0;
  if (seg == 100 && local >= 100 && local < 200) return 0.0;
  return static_cast<double>(std::lround(a * std::sin(2.0 * std::numbers::pi * t / 24.0)));
}

class RespirationWindow : public ::testing::Test {
 protected:
  void TearDown() override { Form.reset(); }

  // The breath markers the scoring window draws for `segment`, read as it
  // reads them: from the recording's analysis results.
  bool BreathPeaks(int segment, std::vector<double>& values, std::vector<std::int32_t>& positions) const {
    const TRespirationAnalysis* a = Form->Recording.Results().Find<TRespirationAnalysis>();
    return a != nullptr && a->BreathPeaks(segment, values, positions);
  }

  // A one-hour recording (EEG, then RSP unless `withRsp` is false, then a
  // still EMG channel and, unless `withPiezo` is false, a still piezo one, for
  // the automatic scoring before the search) scored NREMS throughout, opened
  // in a scoring window.
  void Open(bool withRsp = true, bool withPiezo = true) {
    RecordingWriter w;
    AdChannel eeg;
    eeg.sampleRate = 32;
    w.AddAd(eeg);
    const auto add = [&w](std::int32_t type, const char* name) {
      AdChannel ch;
      ch.channelType = type;
      ch.label = name;
      ch.typeName = name;
      ch.sampleRate = 32;
      w.AddAd(ch);
    };
    if (withRsp) add(ChannelTypeId::RSP, "RSP");
    add(ChannelTypeId::EMG, "EMG");
    if (withPiezo) add(ChannelTypeId::PZA, "PZA");
    // The EEG is flat at 5, the EMG and piezo channels at 0 (no movement).
    w.RecordDuration(10).Records(360).AdSamples(
        [](int c, std::int64_t k) { return c == 1 ? Sample(k) : c == 0 ? 5.0 : 0.0; });
    Path = Dir.File("Rat1.odf");
    w.Write(Path);
    test::WriteFileBytes(Dir.File("Rat1.slp"), test::ScoreFileBytes(10, test::ByteVector(360, StateNREMS), false));
    Form = test::ShowScoringWindow();
    ASSERT_TRUE(test::OpenAndStartScoring(*Form, Path, 3600));
  }

  TRSPForm* Window() { return ShowRespirationWindow(*Form); }

  bool RunAndWait(TRSPForm* w) {
    if (!w->Run(std::make_pair(std::int64_t{0}, std::int64_t{3600}))) return false;
    // The scoring window's automatic scoring first, then the search.
    return morvane::test::WaitForFinished(Form->Runner) && morvane::test::WaitForFinished(w->Runner());
  }

  test::TempDir Dir;
  std::string Path;
  std::unique_ptr<TScoringForm> Form;
};

TEST_F(RespirationWindow, RunFillsTheTableAClickJumpsAndNotesStayByIndex) {
  Open();
  // The RSP channel's label button opens the window.
  Form->CButtonClick(1);
  TRSPForm* w = Form->findChild<TRSPForm*>();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->PZARadioButton->isChecked());
  EXPECT_TRUE(w->HypopneaRadioButton->isChecked());
  // Before a search: the title rows only.
  EXPECT_EQ(w->DataListSG->RowCount(), 2);
  EXPECT_EQ(w->DataListSG->Cells(1, 0), "n = 0");

  w->ApneaRadioButton->click();
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    ASSERT_TRUE(RunAndWait(w));
  }
  ASSERT_EQ(w->DataListSG->RowCount(), 3);
  EXPECT_EQ(w->DataListSG->Cells(0, 0), "Apnea");
  EXPECT_EQ(w->DataListSG->Cells(1, 0), "n = 1");
  EXPECT_EQ(w->DataListSG->Cells(4, 0), "MS = 1000");
  const std::vector<std::string> row = {"1", "101", "2937", "6375", "3437", ""};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(w->DataListSG->Cells(c, 2), row[static_cast<std::size_t>(c)]) << c;
  EXPECT_FALSE(w->MessagePanel->isVisible());
  w->HypopneaRadioButton->click();
  EXPECT_EQ(w->DataListSG->Cells(1, 2), "201");
  w->ApneaRadioButton->click();

  // After Run the view stands on the segment the keys score next.
  TOpenRecording& rec = RecordingUnderTest(*Form);
  EXPECT_EQ(rec.CurrentSegment(), 0);
  EXPECT_EQ(ControlsOf(*Form).PageTrackBar->value(), 0);
  EXPECT_EQ(ControlsOf(*Form).SegmentTrackBar->value(), 0);

  // A click on the event row goes to its segment through the track bars.
  const int P = rec.PageSegments();
  ControlsOf(*Form).PageTrackBar->setValue(1);  // somewhere else first
  w->DataListSGClick(0, 2);
  EXPECT_EQ(rec.CurrentSegment(), 100);
  EXPECT_EQ(ControlsOf(*Form).PageTrackBar->value(), 100 / P);
  EXPECT_EQ(ControlsOf(*Form).SegmentTrackBar->value(), 100 % P);
  EXPECT_EQ(rec.LoadedPageStart(), 100 / P * P);
  // Title rows do nothing.
  w->DataListSGClick(0, 1);
  EXPECT_EQ(rec.CurrentSegment(), 100);

  // Only the notes take typing; a finished note is cut to 15 characters and
  // moves nothing.
  QAbstractItemModel* model = w->DataListSG->model();
  EXPECT_FALSE(model->flags(model->index(2, 1)) & Qt::ItemIsEditable);
  EXPECT_TRUE(model->flags(model->index(2, 5)) & Qt::ItemIsEditable);
  ControlsOf(*Form).PageTrackBar->setValue(0);
  const std::int32_t before = rec.CurrentSegment();
  // What the cell editor does when the user finishes typing.
  model->setData(model->index(2, 5), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
  EXPECT_EQ(w->DataListSG->Cells(5, 2), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(rec.CurrentSegment(), before);
  ASSERT_NE(w->Analysis(), nullptr);
  EXPECT_EQ(w->Analysis()->ListedEvents.Apneas[0].Note(), "ABCDEFGHIJKLMNO");

  // The breath markers of segment 1: its 11 peaks at 22, 46, ...
  std::vector<double> values;
  std::vector<std::int32_t> positions;
  ASSERT_TRUE(BreathPeaks(1, values, positions));
  ASSERT_EQ(values.size(), 11u);
  EXPECT_EQ(values[0], 1000.0);
  EXPECT_EQ(positions[1], 46);

  // A second search keeps the note of event 0.
  ASSERT_TRUE(RunAndWait(w));
  EXPECT_EQ(w->DataListSG->Cells(5, 2), "ABCDEFGHIJKLMNO");

  // The RSP data window: every segment, then the Wake ones (none).
  w->ShowDataButtonClick();
  TRSPDataForm* data = w->DataForm();
  ASSERT_TRUE(data->isVisible());
  ASSERT_EQ(data->DataSG->RowCount(), 361);
  EXPECT_EQ(data->DataSG->Cells(0, 0), "Segment= 360");
  EXPECT_EQ(data->DataSG->Cells(0, 2), "2");
  EXPECT_EQ(data->DataSG->Cells(2, 2), " 0: 0:10");
  EXPECT_EQ(data->DataSG->Cells(3, 2), " 1.33");
  EXPECT_EQ(data->DataSG->Cells(7, 2), " 11");
  data->ShowWakeRadioButton->click();
  EXPECT_EQ(data->DataSG->Cells(0, 0), "n=   0");
  data->ShowSleepDataRadioButton->click();
  EXPECT_EQ(data->DataSG->Cells(0, 0), "n= 360");
  EXPECT_EQ(data->DataSG->Cells(1, 1), "1");

  // Closing the recording takes the analysis and the markers with it.
  Form->close();
  values.clear();
  EXPECT_FALSE(BreathPeaks(1, values, positions));
}

TEST_F(RespirationWindow, ARecordingWithoutARespirationChannelIsRefused) {
  Open(false);
  TRSPForm* w = Window();
  ScriptedMessageBoxes boxes(ScriptMode::Strict);
  boxes.Expect("This recording has no respiration (RSP) channel: there is nothing to search.");
  EXPECT_FALSE(w->Run(std::make_pair(std::int64_t{0}, std::int64_t{3600})));
  EXPECT_FALSE(w->Running());
  EXPECT_EQ(Form->Recording.Score().Segments[5].State(), StateNREMS);
}

TEST_F(RespirationWindow, AnAutomaticScoringWithoutItsChannelIsRefusedByNameBeforeAnyFileIsTouched) {
  Open(true, false);  // EMG, no piezo channel; "Piezo Score" is the default
  const test::ByteVector before = test::ReadFileBytes(Dir.File("Rat1.slp"));
  TRSPForm* w = Window();
  ASSERT_TRUE(w->PZARadioButton->isChecked());
  // The score configuration stays on top where the window opened; the
  // message says where to choose the kind the recording has, and the
  // window's choice is left clear of the configuration at either screen size.
  TScoringConfigForm config;
  Windows().Set<TScoringConfigForm>(&config);
  for (const QSize screen : {QSize(1600, 1000), QSize(1280, 800)}) {
    SCOPED_TRACE(screen.width());
    const ScopedScreenSize size(screen.width(), screen.height());
    config.setGeometry(0, 0, 839, 599);
    config.show();
    w->setGeometry(100, 60, 560, 480);
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    boxes.Expect(
        "This recording has no piezo (PZA) channel: \"Auto RSP\" with \"Piezo Score\" cannot score it. "
        "Choose \"EMG Score\" in the Respiration window, then \"Run\" there or \"Auto RSP\" again.");
    EXPECT_FALSE(ShowRespirationWindow(*Form)->Run(std::make_pair(std::int64_t{0}, std::int64_t{3600})));
    EXPECT_EQ(boxes.Pending(), 0u);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(QRect(0, 0, screen.width(), screen.height()).contains(w->frameGeometry()));
    const QRect choice(w->EMGRadioButton->mapToGlobal(QPoint(0, 0)), w->EMGRadioButton->size());
    EXPECT_FALSE(config.frameGeometry().intersects(choice)) << choice.x() << "," << choice.y();
  }
  Windows().Set<TScoringConfigForm>(nullptr);
  EXPECT_FALSE(w->Running());
  EXPECT_FALSE(Form->Recording.AutoScored());
  EXPECT_EQ(Form->Recording.Score().Segments[5].State(), StateNREMS);
  EXPECT_EQ(test::ReadFileBytes(Dir.File("Rat1.slp")), before);
  // The kind the recording has runs.
  w->EMGRadioButton->setChecked(true);
  ASSERT_TRUE(RunAndWait(w));
  EXPECT_EQ(Form->Recording.AutoScoreKind(), ChannelTypeId::EMG);
}

TEST_F(RespirationWindow, SaveProposesAnXlsxNameBesideTheRecordingAndWritesTheTable) {
  Open();
  TRSPForm* w = Window();
  ASSERT_TRUE(RunAndWait(w));
  const std::string target = Dir.File("events.xlsx");
  {
    ScriptedFileDialogs dialogs(ScriptMode::Strict);
    dialogs.QueueFile(target);
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    w->SaveBitBtnClick();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].FileName, Dir.File("Rat1") + ".xlsx");
    EXPECT_EQ(dialogs.Calls()[0].DefaultExt, "xlsx");
  }
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("Rat1.Txt")));
  // A typed name of another type gets the workbook's extension: the name says
  // what the file holds.
  {
    ScriptedFileDialogs dialogs(ScriptMode::Strict);
    dialogs.QueueFile(Dir.File("rsp.txt"));
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    w->SaveBitBtnClick();
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.File("rsp.txt")));
  const test::ByteVector book = test::ReadFileBytes(Dir.File("rsp.txt.xlsx"));
  ASSERT_GE(book.size(), 2u);
  EXPECT_EQ(book[0], 'P');  // a zip archive: the workbook
  EXPECT_EQ(book[1], 'K');
  // A file that cannot be written is reported.
  {
    ScriptedFileDialogs dialogs(ScriptMode::Strict);
    dialogs.QueueFile(Dir.File("missing/dir/events.xlsx"));
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    boxes.Queue();
    w->SaveBitBtnClick();
    EXPECT_EQ(boxes.Shown().size(), 1u);
  }
}

TEST_F(RespirationWindow, AutoRspRunsTheSearchWithTheWindowsKind) {
  Open();
  TRSPForm* w = Window();
  w->EMGRadioButton->setChecked(true);
  ASSERT_TRUE(ShowRespirationWindow(*Form)->Run(std::make_pair(std::int64_t{0}, std::int64_t{3600})));
  EXPECT_EQ(Form->Recording.AutoScoreKind(), ChannelTypeId::EMG);
  ASSERT_TRUE(morvane::test::WaitForFinished(Form->Runner));
  // The pass commands wait while it runs.
  EXPECT_TRUE(w->Running());
  EXPECT_FALSE(w->RunButton->isEnabled());
  EXPECT_FALSE(w->Run());
  EXPECT_TRUE(w->CancelButton->isEnabled());
  ASSERT_TRUE(morvane::test::WaitForFinished(w->Runner()));
  EXPECT_TRUE(w->RunButton->isEnabled());
  EXPECT_EQ(w->DataListSG->Cells(1, 0), "n = 1");  // one hypopnea
}

TEST_F(RespirationWindow, CancelStopsTheSearchAndKeepsTheLastResults) {
  Open();
  TRSPForm* w = Window();
  ASSERT_TRUE(RunAndWait(w));
  const TREvent before = w->Analysis()->Result.DetectedEvents;
  w->ALengthUpDown->setValue(2000);
  // "Cancel" as the search starts, before its thread runs: a search of an
  // hour may otherwise end before a later click reaches it. The worker then
  // stops after its first page.
  QObject::connect(&w->Runner(), &TPassRunner::Started, w, [w] { w->CancelButton->click(); },
                   Qt::SingleShotConnection);
  ASSERT_TRUE(w->Run(std::make_pair(std::int64_t{0}, std::int64_t{3600})));
  ASSERT_TRUE(morvane::test::WaitForFinished(Form->Runner));
  ASSERT_TRUE(morvane::test::WaitForFinished(w->Runner()));
  EXPECT_FALSE(w->MessagePanel->isVisible());
  // The last complete search stays.
  const TRespirationAnalysis* a = w->Analysis();
  EXPECT_EQ(a->Parameters.ApneaLength, 1000.0f);
  EXPECT_EQ(a->Result.DetectedEvents.ApneaCount, before.ApneaCount);
  EXPECT_TRUE(a->Result.BreathsReady);
  EXPECT_TRUE(w->RunButton->isEnabled());
}

// However the search ends, its progress line ("Please wait. Computing
// Respiration Parameters", copied into the score configuration's message
// line) gives way to how it ended.
TEST_F(RespirationWindow, NoPleaseWaitStaysInScoreConfigAfterTheSearchEnds) {
  struct EndCase {
    const char* Name;
    std::function<void(TRSPForm&)> Arrange;  // before Run
    const char* Line;                                             // how the line begins afterwards
  };
  const EndCase cases[] = {
      {"done", [](TRSPForm&) {}, "Respiration search finished"},
      {"stopped",
       [](TRSPForm& w) {
         QObject::connect(&w.Runner(), &TPassRunner::Started, &w, [&w] { w.CancelButton->click(); },
                          Qt::SingleShotConnection);
       },
       "Respiration search stopped"},
      {"failed: the recording cut short before the search reads it",
       [this](TRSPForm&) {
         QObject::connect(Form.get(), &TScoringForm::PassFinished, Form.get(),
                          [this] { std::filesystem::resize_file(Path, std::filesystem::file_size(Path) / 2); },
                          Qt::SingleShotConnection);
       },
       "Respiration search ended without events"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open();
    TScoringConfigForm config;
    Windows().Set<TScoringConfigForm>(&config);
    ScriptedMessageBoxes boxes(ScriptMode::Lenient);
    TRSPForm* w = Window();
    std::vector<std::string> lines;
    QObject::connect(&w->Runner(), &TPassRunner::ProgressChanged, w,
                     [&lines](qint64, qint64, const QString& text) { lines.push_back(text.toStdString()); });
    c.Arrange(*w);
    EXPECT_TRUE(RunAndWait(w));
    QApplication::processEvents();
    const std::string shown = config.MessageStaticText->text().toStdString();
    EXPECT_EQ(shown.rfind(c.Line, 0), 0u) << shown;
    if (std::string(c.Name) == "done")
      EXPECT_NE(std::find(lines.begin(), lines.end(), kParametersProgress), lines.end());
    Windows().Set<TScoringConfigForm>(nullptr);
    Form.reset();
  }
}

// The data window is opened from the always-on-top respiration window and
// stays above it rather than behind it.
TEST(RespirationDataWindow, StaysOnTopLikeTheWindowThatShowsIt) {
  TRSPForm rsp(nullptr);
  ASSERT_TRUE(rsp.windowFlags() & Qt::WindowStaysOnTopHint);
  TRSPDataForm data(&rsp);
  EXPECT_TRUE(data.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(data.isWindow());
}

TEST_F(RespirationWindow, EveryControlHasAnAccessibleName) {
  Open();
  TRSPForm* w = Window();
  for (QWidget* window : std::initializer_list<QWidget*>{w, w->DataForm()})
    for (QWidget* c : window->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QAbstractSpinBox*>(c) ||
                           qobject_cast<QAbstractItemView*>(c);
      if (!control || c->objectName().startsWith("qt_") || qobject_cast<QAbstractItemView*>(c->parentWidget()) ||
          (c->parentWidget() && qobject_cast<QAbstractItemView*>(c->parentWidget()->parentWidget())))
        continue;
      EXPECT_FALSE(c->accessibleName().trimmed().isEmpty()) << c->metaObject()->className() << " "
                                                            << c->objectName().toStdString();
    }
}

}  // namespace
}  // namespace morvane
