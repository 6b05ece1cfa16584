// The scoring window on an offscreen screen 1920 px wide (180-segment pages,
// 10-px columns): drawn pixels, key mapping, track bars, channel buttons and
// the hourly summary's copy and save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"
#include "support/gui/ScoringWindow.h"
#include "support/gui/ScoringControls.h"

namespace morvane {
namespace {

using test::ByteVector;
using test::RecordingWriter;


// Two 10-Hz AD channels (EEG, EMG) and one DO channel, 10-s records, flat
// signals, so every trace lies on its row's centre line.
void WriteRecording(const std::string& path, std::int64_t records = 720) {
  RecordingWriter w;
  w.RecordDuration(10)
      .AddAd({.channelType = 0, .label = "EEG", .typeName = "EEG", .sampleRate = 10})
      .AddAd({.channelType = 1, .label = "EMG", .typeName = "EMG", .sampleRate = 10})
      .AddDo({.sampleRate = 1, .label = "Light"})
      .AdSamples([](int, std::int64_t) { return 0.0; })
      .DoSamples([](int, std::int64_t) { return std::uint8_t{0}; })
      .Records(records);
  w.Write(path);
}

class ScoringFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("rat1.odf");
    WriteRecording(path_);
  }

  // A shown window that opened the recording (new score file) and, when
  // `start`, started scoring over its first two hours.
  std::unique_ptr<TScoringForm> OpenForm(bool start = true) {
    auto form = test::ShowScoringWindow();
    ScriptedMessageBoxes boxes;
    if (!test_existingScore_) boxes.Expect(test::kNewScoreFile);
    EXPECT_TRUE(form->OpenRecordingFile(path_));
    if (start) {
      EXPECT_TRUE(form->StartManualScoring(0, 7200));
    }
    return form;
  }

  static TColor Pixel(const TImage* image, int x, int y) { return image->Canvas().Pixels(x, y); }

  // y of row n's centre line in the compressed view (3 visible rows).
  static int RowY(const TScoringForm& f, int n, int rows = 3) {
    const int h = ControlsOf(f).CompressedHeight / rows;
    return static_cast<int>(h * n + h / 2.0);
  }

  std::string ScorePath() const { return Recording(*form_).ScoreFileName(); }
  static const TOpenRecording& Recording(const TScoringForm& f) { return f.Recording; }

  test::TempDir dir_;
  std::string path_;
  bool test_existingScore_ = false;
  std::unique_ptr<TScoringForm> form_;
};

TEST(ScoringKeyMapTest, DigitsFromBothRowsAndKeypadOnlyOperators) {
  using K = TScoringForm::TKey;
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    std::optional<K> expected;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier, pad = Qt::KeypadModifier;
  const Case cases[] = {
      {Qt::Key_1, none, K::State1},          {Qt::Key_1, pad, K::State1},
      {Qt::Key_4, pad, K::State4},           {Qt::Key_7, none, K::State7},
      {Qt::Key_8, pad, K::State8},           {Qt::Key_9, none, K::State9},
      {Qt::Key_5, none, K::Other},           {Qt::Key_0, pad, K::Other},
      {Qt::Key_Space, none, K::Space},       {Qt::Key_F, none, K::F},
      {Qt::Key_B, Qt::ShiftModifier, K::B},  {Qt::Key_Left, none, K::Left},
      {Qt::Key_Right, pad, K::Right},        {Qt::Key_Asterisk, pad, K::KeypadMultiply},
      {Qt::Key_Asterisk, none, K::Other},    {Qt::Key_Plus, pad, K::KeypadPlus},
      {Qt::Key_Plus, Qt::ShiftModifier, K::Other},
      {Qt::Key_Shift, Qt::ShiftModifier, std::nullopt}, {Qt::Key_Control, none, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(TScoringForm::MapScoringKey(c.key, c.mods), c.expected);
  }
}

TEST_F(ScoringFormTest, ARecordingThatFailsToOpenLeavesNoEmptyWindowBehind) {
  const std::string broken = dir_.File("BROKEN.ODF");
  {
    std::ofstream out(broken, std::ios::binary);
    out << "not a recording";
  }
  QMdiArea area;
  area.resize(1900, 1000);
  area.show();
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "a broken file" : "a good file");
    QPointer<TScoringForm> form = CreateScoringWindow(&area);
    ScriptedFileDialogs dialogs;
    dialogs.QueueFile(fails ? broken : path_);
    ScriptedMessageBoxes boxes(ScriptMode::Lenient);
    EXPECT_EQ(form->OpenRecording(), !fails);
    if (fails) EXPECT_FALSE(boxes.Shown().empty());  // the reason is told first
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.isNull(), fails);
  }
  EXPECT_EQ(area.subWindowList().size(), 1);
}

TEST_F(ScoringFormTest, FirstPageIsDrawnOnItsGrid) {
  form_ = OpenForm();
  const TScoringForm& f = *form_;
  const TCompressedGeometry& g = f.CompressedGeometry();
  ASSERT_EQ(g.PageSegments, 180);
  ASSERT_EQ(g.ColumnWidth, 10.0f);
  EXPECT_EQ(g.CompressedMargin, static_cast<float>((ControlsOf(f).CompressedImage->Canvas().Width() - 1800) / 2));
  const TImage* img = ControlsOf(f).CompressedImage;
  const int y = 5;  // above every trace
  // Scheme 1: major grid white every 12 columns, minor grid gray, navy cells.
  EXPECT_EQ(Pixel(img, g.ColumnLeft(12), y), clWhite);
  EXPECT_EQ(Pixel(img, g.ColumnLeft(24), y), clWhite);
  EXPECT_EQ(Pixel(img, g.ColumnLeft(13), y), clGray);
  EXPECT_EQ(Pixel(img, g.ColumnLeft(180), y), clWhite);
  EXPECT_EQ(Pixel(img, g.ColumnLeft(13) + 4, y), clNavy);
  // The cursor cell of segment 0: aqua between its grid lines.
  const TLayoutRect cell = g.CursorCell(0);
  EXPECT_EQ(Pixel(img, cell.x1, y), clAqua);
  EXPECT_EQ(Pixel(img, cell.x2 - 1, y), clAqua);
  EXPECT_EQ(Pixel(img, cell.x2, y), clGray);  // next grid line
  EXPECT_EQ(Pixel(img, cell.x1, cell.y2), clWhite);  // below the cell: the frame
  // Unscored columns: white traces on each row, the DO row too.
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Pixel(img, g.ColumnLeft(5) + 3, RowY(f, row)), clWhite) << row;
  }
  EXPECT_EQ(Pixel(img, g.ColumnLeft(5) + 3, RowY(f, 0) - 3), clNavy);
  EXPECT_EQ(ControlsOf(f).SegmentTrackBar->maximum(), 179);
  EXPECT_EQ(ControlsOf(f).PageTrackBar->maximum(), 3);  // 720 segments over 180-segment pages
}

TEST_F(ScoringFormTest, TimeSpanFrameAndTimeTexts) {
  form_ = OpenForm();
  TScoringForm& f = *form_;
  // A whole 10-s segment framed in red over the middle column.
  f.MarkTimeSpan(0, 10000);
  const TExpandedGeometry g = f.ExpandedGeometry();
  const int xa = g.SeparatorX(1), xb = g.SeparatorX(2);
  EXPECT_EQ(Pixel(ControlsOf(f).ExpandedImage, xa, g.Height / 3), clRed);
  EXPECT_EQ(Pixel(ControlsOf(f).ExpandedImage, xb, g.Height / 3), clRed);
  EXPECT_EQ(Pixel(ControlsOf(f).ExpandedImage, (xa + xb) / 2, g.Height - 1), clRed);
  EXPECT_EQ(Pixel(ControlsOf(f).ExpandedImage, (xa + xb) / 2, 0), clRed);
  EXPECT_EQ(Pixel(ControlsOf(f).ExpandedImage, (xa + xb) / 2, 3), clNavy);

  ControlsOf(f).SegmentTrackBar->setValue(36);  // 6 minutes in
  EXPECT_EQ(ControlsOf(f).CurrentStaticText->text(), QStringLiteral("0 Day 0 Hour 6 Min 0 Sec"));
  ControlsOf(f).TimeButton->click();
  EXPECT_EQ(ControlsOf(f).TimeButton->text(), QStringLiteral("Real"));
  EXPECT_EQ(ControlsOf(f).CurrentStaticText->text(), QStringLiteral("1899-12-30 00:06:00"));
  ControlsOf(f).SegmentTrackBar->setValue(37);
  EXPECT_EQ(ControlsOf(f).CurrentStaticText->text(), QStringLiteral("1899-12-30 00:06:10"));
  ControlsOf(f).TimeButton->click();
  EXPECT_EQ(ControlsOf(f).TimeButton->text(), QStringLiteral("Elapse"));
  EXPECT_EQ(ControlsOf(f).CurrentStaticText->text(), QStringLiteral("0 Day 0 Hour 6 Min 10 Sec"));
}

TEST_F(ScoringFormTest, StateKeysColourTheirColumnsAndMoveTheCursor) {
  form_ = OpenForm();
  TScoringForm& f = *form_;
  const TCompressedGeometry& g = f.CompressedGeometry();
  const TImage* img = ControlsOf(f).CompressedImage;
  const int keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_7, Qt::Key_8, Qt::Key_9};
  for (int k : keys) EXPECT_TRUE(f.FormKeyDown(k, Qt::NoModifier));
  // Wake red, NREMS green, REMS yellow, Undefined gray; 7, 8, 9 as 1, 2, 3.
  const TColor expected[] = {clRed, clGreen, clYellow, clGray, clRed, clGreen, clYellow};
  for (int c = 0; c < 7; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(Pixel(img, g.ColumnLeft(c) + 3, RowY(f, 0)), expected[c]);
    EXPECT_EQ(Pixel(img, g.ColumnLeft(c) + 3, RowY(f, 2)), expected[c]);
    EXPECT_EQ(Pixel(img, g.ColumnLeft(c) + 3, 5), clNavy);  // cursor erased
  }
  EXPECT_EQ(f.Recording.CurrentSegment(), 7);
  EXPECT_EQ(Pixel(img, g.CursorCell(7).x1 + 1, 5), clAqua);
  EXPECT_EQ(f.Recording.Score().Segments[4].Byte, 7);
  EXPECT_EQ(ControlsOf(f).SegmentTrackBar->value(), 7);
  EXPECT_EQ(ControlsOf(f).CSegmentLabel->text(), QStringLiteral("8"));  // "H" labels: c + 1

  // A fill copies the state left of the cursor over 12 columns.
  EXPECT_TRUE(f.FormKeyDown(Qt::Key_Right, Qt::NoModifier));
  EXPECT_EQ(f.Recording.CurrentSegment(), 19);
  EXPECT_EQ(Pixel(img, g.ColumnLeft(18) + 3, RowY(f, 1)), clYellow);
  // Another colour scheme redraws the page in its colours.
  f.SetColorScheme(3);
  f.LayoutViews();
  f.DrawPage();
  EXPECT_EQ(Pixel(img, g.ColumnLeft(1) + 3, RowY(f, 0)), clNavy);     // NREMS
  EXPECT_EQ(Pixel(img, g.ColumnLeft(2) + 3, RowY(f, 0)), clFuchsia);  // REMS
  EXPECT_EQ(Pixel(img, g.ColumnLeft(30) + 3, RowY(f, 0)), clBlack);   // unscored
  EXPECT_EQ(Pixel(img, g.ColumnLeft(30) + 3, 5), clCream);
}

TEST_F(ScoringFormTest, KeyEventsScoreFromMainRowAndKeypadButNotInsideATextField) {
  form_ = OpenForm();
  TScoringForm& f = *form_;
  QApplication::setActiveWindow(&f);
  QTest::keyClick(&f, Qt::Key_8, Qt::KeypadModifier);
  QTest::keyClick(&f, Qt::Key_2);
  QTest::keyClick(&f, Qt::Key_Asterisk);  // not the keypad: no fill
  EXPECT_EQ(f.Recording.CurrentSegment(), 2);
  EXPECT_EQ(f.Recording.Score().Segments[0].State(), 8);
  EXPECT_EQ(f.Recording.Score().Segments[1].State(), 2);
  QTest::keyClick(&f, Qt::Key_Asterisk, Qt::KeypadModifier);
  EXPECT_EQ(f.Recording.CurrentSegment(), 14);
  EXPECT_EQ(f.Recording.Score().Segments[13].State(), 2);

  // Digits typed into the FFT bins field edit it and score nothing.
  ASSERT_NE(ControlsOf(f).FFTBinsEdit, nullptr);
  ControlsOf(f).FFTBinsUpDown->setFocus();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_TRUE(focus == ControlsOf(f).FFTBinsUpDown || focus == ControlsOf(f).FFTBinsEdit);
  QTest::keyClick(focus, Qt::Key_End);
  QTest::keyClick(focus, Qt::Key_1);
  QTest::keyClick(focus, Qt::Key_Space);
  QTest::keyClick(focus, Qt::Key_F1);  // passed on to the parents unused
  EXPECT_EQ(f.Recording.CurrentSegment(), 14);
  EXPECT_EQ(f.Recording.Score().Segments[14].State(), 0);
  // Back in the window, the same keys score again.
  f.TakeFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::KeypadModifier);
  EXPECT_EQ(f.Recording.CurrentSegment(), 15);
  EXPECT_EQ(f.Recording.Score().Segments[14].State(), 1);
  EXPECT_TRUE(TScoringForm::IsEditableTextField(ControlsOf(f).FFTBinsEdit));
  EXPECT_FALSE(TScoringForm::IsEditableTextField(ControlsOf(f).ChannelListBox));
  EXPECT_FALSE(TScoringForm::IsEditableTextField(ControlsOf(f).On));
}

// Tab walks the window: the views, the tool bar, the channel label buttons,
// the tabs and the controls of the tab shown, and comes back to the page.
// On the page every scoring key scores; a button the keyboard reached takes
// Space itself while the other scoring keys still score; Enter on the page
// opens the focus view.
TEST_F(ScoringFormTest, TabWalksTheControlsAndTheScoringKeysKeepTheirMeaningOnThePage) {
  form_ = OpenForm();
  TScoringForm& f = *form_;
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  f.TakeFocus();
  ASSERT_EQ(QApplication::focusWidget(), &f);
  const auto& c = ControlsOf(f);
  std::vector<QWidget*> reached;
  for (int i = 0; i < 200; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* w = QApplication::focusWidget();
    if (w == &f || w == nullptr) break;
    reached.push_back(w);
  }
  ASSERT_EQ(QApplication::focusWidget(), &f) << "Tab did not come back to the page: " << [&] {
    std::string names;
    for (std::size_t i = reached.size() > 12 ? reached.size() - 12 : 0; i < reached.size(); ++i)
      names += reached[i]->objectName().toStdString() + "/" + reached[i]->metaObject()->className() + " ";
    return names;
  }();
  const auto at = [&](const QWidget* w) {
    return static_cast<long>(std::find(reached.begin(), reached.end(), w) - reached.begin());
  };
  const std::vector<const QWidget*> order = {c.ExpandedImage, c.CompressedImage, c.StageBitBtn,
                                             c.EventButton,   c.ChannelButtons[0], c.ChannelButtons[1],
                                             c.PageControl1->tabBar(), c.ChannelListBox, c.On, c.HideSEFButton};
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]->accessibleName().toStdString());
    ASSERT_LT(at(order[i]), static_cast<long>(reached.size()));
    if (i > 0) EXPECT_LT(at(order[i - 1]), at(order[i]));
  }
  EXPECT_EQ(std::count(reached.begin(), reached.end(), c.ChannelButtons[3]), 0);  // hidden
  // Shift+Tab goes back into the controls.
  QTest::keyClick(&f, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_NE(std::find(reached.begin(), reached.end(), QApplication::focusWidget()), reached.end());

  // On the views the scoring keys score.
  c.ExpandedImage->setFocus(Qt::TabFocusReason);
  const std::int64_t start = f.Recording.CurrentSegment();
  QTest::keyClick(c.ExpandedImage, Qt::Key_1);
  EXPECT_EQ(f.Recording.Score().Segments[static_cast<std::size_t>(start)].State(), 1);
  EXPECT_EQ(f.Recording.CurrentSegment(), start + 1);

  // A button reached by Tab: Space presses it, a state key still scores and
  // the focus stays on the button.
  c.ShowSEFButton->setFocus(Qt::TabFocusReason);
  QTest::keyClick(c.ShowSEFButton, Qt::Key_Space);
  ASSERT_TRUE(c.SEF50Label->isVisibleTo(&f));
  c.HideSEFButton->setFocus(Qt::TabFocusReason);
  QTest::keyClick(c.HideSEFButton, Qt::Key_Space);
  EXPECT_FALSE(c.SEF50Label->isVisibleTo(&f));
  EXPECT_EQ(f.Recording.CurrentSegment(), start + 1);
  QTest::keyClick(c.HideSEFButton, Qt::Key_2);
  EXPECT_EQ(f.Recording.Score().Segments[static_cast<std::size_t>(start + 1)].State(), 2);
  EXPECT_EQ(QApplication::focusWidget(), c.HideSEFButton);

  // A click on the page takes the focus back there (TakeFocus leaves it on a
  // control the keyboard reached); Enter on the page opens the focus view.
  f.TakeFocus();
  EXPECT_EQ(QApplication::focusWidget(), c.HideSEFButton);
  f.setFocus(Qt::MouseFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), &f);
  QTest::keyClick(&f, Qt::Key_Return);
  QWidget* focusView = nullptr;
  for (QWidget* w : f.findChildren<QWidget*>())
    if (w->isWindow() && w->objectName() == QStringLiteral("FocusForm")) focusView = w;
  ASSERT_NE(focusView, nullptr);
  EXPECT_TRUE(focusView->isVisible());
}

TEST_F(ScoringFormTest, KeysAndTrackBarsAreInertBeforeManualScore) {
  form_ = OpenForm(/*start=*/false);
  TScoringForm& f = *form_;
  EXPECT_FALSE(ControlsOf(f).SegmentTrackBar->isEnabled());
  EXPECT_TRUE(f.FormKeyDown(Qt::Key_1, Qt::NoModifier));
  ControlsOf(f).PageTrackBar->setValue(2);
  f.PageTrackBarChange();
  ControlsOf(f).SegmentTrackBar->setValue(40);
  f.SegmentTrackBarChange();
  EXPECT_EQ(f.Recording.CurrentSegment(), 0);
  EXPECT_EQ(f.Recording.Score().Segments[0].Byte, 0);
  // A pass that emptied the buffers stops them again until scoring restarts.
  ASSERT_TRUE(f.StartManualScoring(0, 7200));
  RecordingUnderTest(f).StopScoring();
  ControlsOf(f).SegmentTrackBar->setValue(50);
  EXPECT_EQ(f.Recording.CurrentSegment(), 0);
  ASSERT_TRUE(f.StartScoring());
  ControlsOf(f).SegmentTrackBar->setValue(50);
  EXPECT_EQ(f.Recording.CurrentSegment(), 50);
}

TEST_F(ScoringFormTest, PageBarMovesTheCursorAndNeverWritesTheScoreFile) {
  form_ = OpenForm();
  TScoringForm& f = *form_;
  for (int i = 0; i < 5; ++i) f.FormKeyDown(Qt::Key_1, Qt::NoModifier);
  const std::string score = ScorePath();
  const ByteVector before = test::ReadFileBytes(score);
  ASSERT_EQ(before.size(), 520u);
  ControlsOf(f).PageTrackBar->setValue(1);  // forward: first segment of the page
  EXPECT_EQ(f.Recording.CurrentSegment(), 180);
  EXPECT_EQ(ControlsOf(f).SegmentTrackBar->value(), 0);
  ControlsOf(f).PageTrackBar->setValue(2);
  ControlsOf(f).PageTrackBar->setValue(1);  // back: last segment of the page
  EXPECT_EQ(f.Recording.CurrentSegment(), 359);
  EXPECT_EQ(ControlsOf(f).SegmentTrackBar->value(), 179);
  ControlsOf(f).SegmentTrackBar->setValue(20);
  EXPECT_EQ(f.Recording.CurrentSegment(), 200);
  EXPECT_EQ(test::ReadFileBytes(score), before);
  // The page shown is page 1: its cursor cell is column 20.
  const TCompressedGeometry& g = f.CompressedGeometry();
  EXPECT_EQ(Pixel(ControlsOf(f).CompressedImage, g.CursorCell(20).x1 + 1, 5), clAqua);
  EXPECT_EQ(Pixel(ControlsOf(f).CompressedImage, g.CursorCell(0).x1 + 1, 5), clNavy);
}

TEST_F(ScoringFormTest, KeyOnTheLastSegmentOfAPageWritesAndTurnsThePage) {
  form_ = OpenForm();
  TScoringForm& f = *form_;
  ControlsOf(f).SegmentTrackBar->setValue(179);
  ASSERT_EQ(f.Recording.CurrentSegment(), 179);
  f.FormKeyDown(Qt::Key_2, Qt::KeypadModifier);
  EXPECT_EQ(f.Recording.CurrentSegment(), 180);
  const ByteVector bytes = test::ReadFileBytes(ScorePath());
  ASSERT_EQ(bytes.size(), 520u + 180u);
  EXPECT_EQ(bytes[520 + 179], 2);
  EXPECT_EQ(test::I32At(bytes, test::SlpOffset::SegmentCount), 720);
  EXPECT_EQ(ControlsOf(f).PageTrackBar->value(), 1);
  // The next page is shown: segment 179's column (now column 179 of page 0)
  // is gone, the cursor stands on column 0.
  const TCompressedGeometry& g = f.CompressedGeometry();
  EXPECT_EQ(Pixel(ControlsOf(f).CompressedImage, g.ColumnLeft(179) + 3, RowY(f, 0)), clWhite);
  EXPECT_EQ(Pixel(ControlsOf(f).CompressedImage, g.CursorCell(0).x1 + 1, 5), clAqua);
}

TEST_F(ScoringFormTest, ClosingStoresTheSegmentsScoredSinceTheLastWrite) {
  form_ = OpenForm();
  for (int i = 0; i < 5; ++i) form_->FormKeyDown(Qt::Key_3, Qt::NoModifier);
  const std::string score = ScorePath();
  EXPECT_EQ(test::ReadFileBytes(score).size(), 520u);
  form_->close();
  const ByteVector bytes = test::ReadFileBytes(score);
  ASSERT_EQ(bytes.size(), 525u);
  EXPECT_EQ(bytes[524], 3);
}

TEST_F(ScoringFormTest, LabelButtonSelectsRowClassAndIndexTogether) {
  form_ = OpenForm();
  TScoringForm& f = *form_;
  TFileConfig& fc = RecordingUnderTest(f).MutableFileConfig();
  ASSERT_EQ(ControlsOf(f).ChannelListBox->count(), 3);
  EXPECT_EQ(ControlsOf(f).ChannelListBox->item(2)->text(), QStringLiteral("Light"));
  EXPECT_EQ(ControlsOf(f).ChannelButtons[1]->text(), QStringLiteral("EMG"));
  EXPECT_FALSE(ControlsOf(f).ChannelButtons[2]->isHidden());
  EXPECT_TRUE(ControlsOf(f).ChannelButtons[3]->isHidden());

  // The DO row chosen in the list, then the EMG label button: the buttons act
  // on the EMG channel, not on the DO channel's index.
  ControlsOf(f).ChannelListBox->setCurrentRow(2);
  f.ChannelListBoxMouseUp();
  EXPECT_EQ(f.Recording.SelectedClass(), 3);
  ControlsOf(f).ChannelButtons[1]->click();
  EXPECT_EQ(f.Recording.SelectedRow(), 1);
  EXPECT_EQ(f.Recording.SelectedClass(), 0);
  EXPECT_EQ(f.Recording.SelectedIndex(), 1);
  EXPECT_EQ(ControlsOf(f).ChannelListBox->currentRow(), 1);
  const float gain = fc.ADChannels[1].DisplayGain;
  ControlsOf(f).BitBtn1->click();  // "++   Ch"
  EXPECT_FLOAT_EQ(fc.ADChannels[1].DisplayGain, gain * 2);
  EXPECT_FLOAT_EQ(fc.ADChannels[0].DisplayGain, gain);

  // "Hide Ch" clears the record's and the list entry's flag together; the
  // rows and buttons follow.
  ControlsOf(f).Off->click();
  EXPECT_EQ(fc.ADChannels[1].Visible, 0);
  EXPECT_EQ(fc.ChanConfigs[1].Visible, 0);
  EXPECT_TRUE(ControlsOf(f).ChannelButtons[1]->isHidden());
  EXPECT_EQ(fc.Info.VisibleChannelCount, 2);
  const TCompressedGeometry& g = f.CompressedGeometry();
  EXPECT_EQ(Pixel(ControlsOf(f).CompressedImage, g.ColumnLeft(5) + 3, RowY(f, 1, 2)), clWhite);  // DO row moved up
  ControlsOf(f).On->click();
  EXPECT_EQ(fc.ADChannels[1].Visible, 1);
  EXPECT_EQ(fc.ChanConfigs[1].Visible, 1);
  EXPECT_FALSE(ControlsOf(f).ChannelButtons[1]->isHidden());
  EXPECT_EQ(fc.Info.VisibleChannelCount, 3);

  // The DO channel's own button does nothing.
  ControlsOf(f).ChannelButtons[2]->click();
  EXPECT_EQ(f.Recording.SelectedRow(), 1);
}

TEST_F(ScoringFormTest, SummaryCopyAndSave) {
  // One hour: 180 segments Wake, 180 NREMS with an automatic-scoring nibble.
  ByteVector scores(360, 1);
  for (int i = 180; i < 360; ++i) scores[static_cast<std::size_t>(i)] = 0x12;
  test::WriteFileBytes(dir_.File("RAT1.slp"), test::ScoreFileBytes(10, scores));
  test_existingScore_ = true;
  form_ = OpenForm(/*start=*/false);
  TScoringForm& f = *form_;
  f.ShowSummary();
  StringGrid& grid = *ControlsOf(f).SumSG;
  EXPECT_EQ(grid.Cells(0, 0), "Hour");
  EXPECT_EQ(grid.Cells(1, 1), "  30.00");
  EXPECT_EQ(grid.Cells(2, 1), "  30.00");
  EXPECT_EQ(grid.Cells(3, 1), "   0.00");
  EXPECT_EQ(grid.Cells(4, 1), "3600");
  EXPECT_EQ(grid.Cells(0, 2), "");  // one hour only: later rows cleared
  ControlsOf(f).PercentTimeRadioButton->click();
  EXPECT_EQ(grid.Cells(1, 1), "  50.00");
  // More hours than the grid's 499 rows: it grows, and shrinks back after.
  RecordingUnderTest(f).MutableScoreSum().SetHours(600);
  f.ShowSummary();
  EXPECT_EQ(grid.RowCount(), 601);
  EXPECT_EQ(grid.Cells(0, 600), "600");
  RecordingUnderTest(f).MutableScoreSum().SetHours(1);
  f.ShowSummary();
  EXPECT_EQ(grid.RowCount(), 500);
  EXPECT_EQ(grid.Cells(0, 2), "");
  EXPECT_EQ(grid.Cells(0, 499), "");
  EXPECT_EQ(grid.Cells(1, 1), "  50.00");

  {
    ScriptedMessageBoxes boxes;
    boxes.Expect("Summary data have been copied to the clipboard");
    ControlsOf(f).CopyBitBtn->click();
    EXPECT_EQ(boxes.Shown().at(0).Caption, "Message");
  }
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), grid.ClipboardText());

  const std::string out = dir_.File("summary.xlsx");
  {
    ScriptedFileDialogs dialogs;
    dialogs.QueueFile(out);
    ControlsOf(f).SaveBitBtn->click();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_TRUE(dialogs.Calls()[0].Save);
    EXPECT_EQ(dialogs.Calls()[0].FileName, f.Recording.BaseName());
    EXPECT_EQ(dialogs.Calls()[0].Filter, "Microsoft Excel File (*.xls)|*.xls");
  }
  std::ifstream in(out, std::ios::binary);
  ASSERT_TRUE(in.good());
  char magic[2] = {};
  in.read(magic, 2);
  EXPECT_EQ(std::string(magic, 2), "PK");
  in.close();
  {
    // Every part of the workbook lost, as a full temporary folder once made
    // it: told with the file and the reason, the saved workbook unchanged.
    const auto bytes = [](const std::string& file) {
      std::ifstream f(file, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(f), {});
    };
    const std::string before = bytes(out);
    TWorkbookPartFault full(-1, 0, ENOSPC);
    ScriptedFileDialogs dialogs;
    ScriptedMessageBoxes boxes;
    dialogs.QueueFile(out);
    boxes.Expect("Cannot write " + out + ": No space left on device");
    ControlsOf(f).SaveBitBtn->click();
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(bytes(out), before);
  }
  // Read back by an independent reader when one is installed.
  QProcess py;
  bool read = false;
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    py.start(QString::fromLatin1(python),
             {QStringLiteral("-c"),
              QStringLiteral("import sys,openpyxl; s=openpyxl.load_workbook(sys.argv[1]).active; "
                             "print(s.cell(1,1).value, s.cell(2,2).value, s.cell(2,5).value)"),
              QString::fromStdString(out)});
    if (py.waitForFinished(20000) && py.exitStatus() == QProcess::NormalExit && py.exitCode() == 0) {
      read = true;
      break;
    }
  }
  if (!read) GTEST_SKIP() << "no python3 with openpyxl to read the workbook";
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), QStringLiteral("Hour 50 3600"));
}

TEST_F(ScoringFormTest, ExpandedViewDrawsDenseSegmentsWithinTheImage) {
  // 1024 Hz with 30-s segments: 92160 samples over the three columns.
  RecordingWriter w;
  w.RecordDuration(10)
      .AddAd({.channelType = 0, .sampleRate = 1024})
      .AdSamples([](int, std::int64_t k) { return (k / 512) % 2 ? 1000.0 : -1000.0; })
      .Records(30);
  path_ = dir_.File("dense.ODF");
  w.Write(path_);
  test::WriteFileBytes(dir_.File("DENSE.slp"), test::ScoreFileBytes(30, ByteVector(10, 0)));
  test_existingScore_ = true;
  form_ = OpenForm(/*start=*/false);
  TScoringForm& f = *form_;
  ASSERT_TRUE(f.StartManualScoring(0, 300));
  f.FormKeyDown(Qt::Key_1, Qt::NoModifier);  // segment 1: both neighbours hold data
  const TExpandedGeometry g = f.ExpandedGeometry();
  const double gain = f.Recording.FileConfig().ADChannels[0].DisplayGain;
  const double centre = RowCentre(RowHeight(g.Height, 1), 0, 0.0);
  const int top = SampleY(centre, gain, 1000.0);
  const int bottom = SampleY(centre, gain, -1000.0);
  ASSERT_GT(top, 0);
  ASSERT_LT(bottom, g.Height);
  // The square wave reaches both extremes in the middle column.
  bool high = false, low = false;
  for (int x = g.SeparatorX(1) + 1; x < g.SeparatorX(2); ++x) {
    high = high || Pixel(ControlsOf(f).ExpandedImage, x, top) == clWhite;
    low = low || Pixel(ControlsOf(f).ExpandedImage, x, bottom) == clWhite;
  }
  EXPECT_TRUE(high);
  EXPECT_TRUE(low);
}

}  // namespace
}  // namespace morvane
