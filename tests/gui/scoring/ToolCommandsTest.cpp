// The scoring window's commands for its tool windows: the pass lock (taken
// by hand and through HoldPassLock), moving to a segment, and the channel
// record edits of the score configuration.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/scoring/ChannelEdits.h"
#include "gui/shared/Windows.h"
#include "gui/scoring/ScoringTool.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"
#include "support/PassWait.h"
#include "support/RecordingWriter.h"
#include "support/gui/ScoringControls.h"
#include "support/gui/ScoringWindow.h"

namespace morvane {
namespace {

using test::RecordingWriter;

// Fixture: before each test the scoring window from ScoringWindowTest is opened on a freshly
// written recording, so every test starts with scoring running at segment 0.
class ToolCommandsTest : public test::ScoringWindowTest {
 protected:
  void SetUp() override {
    ScoringWindowTest::SetUp();
    // Three hours of one EEG channel at 8 Hz: 1080 segments of 10 s.
    RecordingWriter w;
    w.RecordDuration(10).AddAd({.channelType = 0, .label = "EEG", .typeName = "EEG", .sampleRate = 8});
    // Each sample's value is its index modulo 100, and 1080 records of 10 s make the three hours.
    // The 10800 passed when scoring starts matches those three hours in seconds.
    w.AdSamples([](int, std::int64_t s) { return static_cast<double>(s % 100); }).Records(1080);
    const std::string path = dir.File("rat1.odf");
    w.Write(path);
    ASSERT_TRUE(test::OpenAndStartScoring(*scoring, path, 10800));
  }
};

TEST_F(ToolCommandsTest, ThePassLockRefusesKeysAndPassCommandsUntilItIsGivenBackAndIsNeverHeldTwice) {
  TOpenRecording& rec = RecordingUnderTest(*scoring);
  // The ECG button's state is saved rather than assumed, because unlocking must give each control
  // back the state it had, not simply enable it.
  const bool ecgBefore = config.AutoECGButton->isEnabled();
  ASSERT_TRUE(config.ManualScoreButton->isEnabled());
  QSignalSpy changes(scoring.data(), &TScoringForm::PassLockChanged);

  // The first LockForPass succeeds and the second returns false. Holds() staying at 1 shows the
  // refused call took no extra hold on the recording.
  ASSERT_TRUE(scoring->LockForPass());
  EXPECT_FALSE(scoring->LockForPass());  // no second hold
  EXPECT_EQ(rec.Holds(), 1);
  EXPECT_TRUE(scoring->PassLocked());
  EXPECT_TRUE(scoring->RefusesCommands());
  EXPECT_FALSE(ControlsOf(*scoring).ClientPanel->isEnabled());
  // Every pass-starting button is disabled while the lock is held. The streamed button text names
  // whichever one failed.
  for (QPushButton* b : {config.ManualScoreButton, config.AutoEMGButton, config.AutoActButton,
                         config.AutoRSPButton, config.FFTButton, config.FractalButton})
    EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  const std::uint8_t before = rec.Score().Segments[0].Byte;
  // FormKeyDown returns true, meaning the key was consumed. The unchanged segment byte and current
  // segment show that key 1 neither scored nor advanced while locked.
  EXPECT_TRUE(scoring->FormKeyDown(Qt::Key_1, Qt::NoModifier));  // taken, and nothing scored
  EXPECT_EQ(rec.Score().Segments[0].Byte, before);
  EXPECT_EQ(rec.CurrentSegment(), 0);

  // Only the first UnlockPass has an effect, so the spy sees exactly two changes: true on lock and
  // false on unlock.
  scoring->UnlockPass();
  scoring->UnlockPass();  // one too many changes nothing
  EXPECT_FALSE(scoring->PassLocked());
  EXPECT_TRUE(ControlsOf(*scoring).ClientPanel->isEnabled());
  EXPECT_TRUE(config.ManualScoreButton->isEnabled());
  EXPECT_EQ(config.AutoECGButton->isEnabled(), ecgBefore);  // each control gets its own state back
  ASSERT_EQ(changes.count(), 2);
  EXPECT_TRUE(changes[0][0].toBool());
  EXPECT_FALSE(changes[1][0].toBool());

  // The same key that was swallowed under the lock now advances the cursor from segment 0 to 1.
  EXPECT_TRUE(scoring->FormKeyDown(Qt::Key_1, Qt::NoModifier));
  EXPECT_EQ(rec.CurrentSegment(), 1);
}

// HoldPassLock is tested three ways: released when the pass finishes, released when its runner is
// destroyed, and never taken when the start callback starts nothing.
TEST_F(ToolCommandsTest, HoldPassLockGivesTheLockBackWhenThePassEndsOrItsRunnerGoes) {
  QWidget toolWindow;
  {
    TPassRunner runner(&toolWindow);
    // The callback returns StartVoid's result, which tells HoldPassLock whether a pass really
    // started. The empty work finishes at once.
    ASSERT_TRUE(HoldPassLock(*scoring, runner, [&] { return runner.StartVoid([](TProgress&) {}); }));
    EXPECT_TRUE(scoring->PassLocked());
    ASSERT_TRUE(test::WaitForFinished(runner));
    EXPECT_FALSE(scoring->PassLocked());
  }
  auto runner = std::make_unique<TPassRunner>(&toolWindow);
  // This pass loops until a stop is requested, so it cannot end by itself. Only destroying the
  // runner releases the lock.
  ASSERT_TRUE(HoldPassLock(*scoring, *runner, [&] {
    return runner->StartVoid([](TProgress& p) {
      while (!p.StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }));
  EXPECT_TRUE(scoring->PassLocked());
  runner.reset();  // stops the pass and waits for it
  EXPECT_FALSE(scoring->PassLocked());
  // Nothing is held for a start that starts nothing.
  TPassRunner idle(&toolWindow);
  EXPECT_FALSE(HoldPassLock(*scoring, idle, [] { return false; }));
  EXPECT_FALSE(scoring->PassLocked());
  // Zero holds here also shows that both earlier passes returned their holds.
  EXPECT_EQ(RecordingUnderTest(*scoring).Holds(), 0);
}

TEST_F(ToolCommandsTest, GoToSegmentMovesLoadsAndTellsTheTools) {
  TOpenRecording& rec = RecordingUnderTest(*scoring);
  QSignalSpy moved(scoring.data(), &TScoringForm::CurrentSegmentChanged);
  QSignalSpy loaded(scoring.data(), &TScoringForm::PagesLoaded);
  // P is the number of segments per page. Segment 2P+5 therefore lies on page 2 at cell 5, which
  // is what the cursor, page start and both track bars are checked against.
  const int P = rec.PageSegments();
  ASSERT_GT(rec.WindowSegments(), 2 * P);

  scoring->GoToSegment(2 * P + 5);
  EXPECT_EQ(rec.CurrentSegment(), 2 * P + 5);
  EXPECT_EQ(rec.CursorCell(), 5);
  EXPECT_EQ(rec.LoadedPageStart(), 2 * P);
  EXPECT_EQ(ControlsOf(*scoring).PageTrackBar->value(), 2);
  EXPECT_EQ(ControlsOf(*scoring).SegmentTrackBar->value(), 5);
  // A single move emits CurrentSegmentChanged exactly once, carrying the new absolute segment.
  ASSERT_EQ(moved.count(), 1);
  EXPECT_EQ(moved[0][0].toInt(), 2 * P + 5);
  EXPECT_EQ(loaded.count(), 1);

  // On the same page nothing is loaded again; past the window it stops at the last segment.
  scoring->GoToSegment(2 * P + 7);
  EXPECT_EQ(loaded.count(), 1);
  // Targets beyond the window are clamped to its last segment, and negative targets to segment 0,
  // which also moves the page bar back to 0.
  scoring->GoToSegment(rec.WindowSegments() + 50);
  EXPECT_EQ(rec.CurrentSegment(), rec.WindowSegments() - 1);
  scoring->GoToSegment(-3);
  EXPECT_EQ(rec.CurrentSegment(), 0);
  EXPECT_EQ(ControlsOf(*scoring).PageTrackBar->value(), 0);
}

// The FFT model's ADCount is 3 but it holds only 2 records. Channel 2 and channel -1 must
// therefore be refused by every edit, while channels 0 and 1 are accepted.
TEST(ChannelEdits, EditOnlyChannelsWithARecordInTheirModel) {
  TOpenRecording rec;
  rec.MutableFileConfig().Info.ADCount = 2;
  rec.MutableFileConfig().ADChannels.resize(2);
  rec.MutableFFTFileConfig().Info.ADCount = 3;  // one record fewer than its count says
  rec.MutableFFTFileConfig().ADChannels.resize(2);
  TFFTChannelSettings s;
  s.WindowSize = 256;
  s.WindowCount = 4;
  s.BinWidth = 0.5;
  s.LowBin = 1;
  s.HighBin = 40;
  s.Step = 128;
  struct Case {
    int channel;
    bool ok;
  };
  // All seven edits run in this order for each channel, so channel 1 ends up with the values of
  // the last edit that touched each field.
  for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(SetFFTEnabled(rec, c.channel, true), c.ok);
    EXPECT_EQ(SetSpectrumShown(rec, c.channel, true), c.ok);
    EXPECT_EQ(SetFFTWindowSize(rec, c.channel, 512), c.ok);
    EXPECT_EQ(SetFFTSettings(rec, c.channel, s), c.ok);
    EXPECT_EQ(SetFFTPlan(rec, c.channel, 0.25, 8), c.ok);
    EXPECT_EQ(SetChannelVisible(rec, c.channel, true), c.ok);
    EXPECT_EQ(SetChannelFFTStep(rec, c.channel, 64), c.ok);
  }
  // For channel 1, SetFFTWindowSize wrote 512, then SetFFTSettings overwrote it with s.WindowSize
  // 256. SetFFTPlan then replaced s's bin width 0.5 and window count 4 with 0.25 and 8.
  const TADChannelConfig& f = rec.FFTFileConfig().ADChannels[1];
  EXPECT_EQ(f.FFTEnabled, 1);
  EXPECT_EQ(f.ShowSpectrum, 1);
  EXPECT_EQ(f.FFTWindowSize, 256);  // the settings came after the size
  EXPECT_EQ(f.FFTHighBin, 40);
  EXPECT_EQ(f.FFTBinWidth, 0.25);
  EXPECT_EQ(f.FFTWindowCount, 8);
  EXPECT_EQ(rec.FileConfig().ADChannels[1].Visible, 1);
  EXPECT_EQ(rec.FileConfig().ADChannels[1].FFTStep, 64);
  // This 128 is s.Step from SetFFTSettings; SetChannelFFTStep's 64 went only to the recording
  // model.
  EXPECT_EQ(rec.FFTFileConfig().ADChannels[1].FFTStep, 128);  // the step of the recording model only
  // EditableADCount gives 2 here, the number of records, not the ADCount of 3.
  EXPECT_EQ(EditableADCount(rec.FFTFileConfig()), 2);
}

}  // namespace
}  // namespace morvane
