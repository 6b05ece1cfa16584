// While a pass holds the recording ("Auto EMG", held at its first poll),
// every public command of the scoring window refuses or only reads: the
// recording's channels, operation lists, position, score bytes and score
// file stay as they were, and the pass ends on what it began with. The
// channel-operation window, which has no parent and so is not covered by
// the pass's progress dialog, says which pass holds the recording and
// changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gui/analysis/Channeloperationunit.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"
#include "support/PassLatch.h"
#include "support/PassWait.h"
#include "support/ScoreFileWriter.h"
#include "support/gui/ScoringWindow.h"

namespace morvane {
namespace {

// What a command could change: the recording's models, position and
// selection, and the score file.
std::string Fingerprint(const TScoringForm& form) {
  // Every value goes into one stream, with '|' between groups and ',' or ';' between items. Two
  // fingerprints are equal only if each listed value matches. The separators keep neighbouring
  // numbers apart: counts 1 and 23 cannot read the same as 12 and 3.
  const TOpenRecording& r = form.Recording;
  std::ostringstream out;
  const TFileConfig& fc = r.FileConfig();
  out << r.IsOpen() << r.IsScoring() << r.RecordingPath() << ' ' << fc.Info.ADTotal << ' ' << fc.Info.ChannelTotal
      << ' ' << fc.ADChannels.size() << ' ' << fc.ChanConfigs.size() << '|';
  // Both the stored operation count and the list's size are recorded, so a command that changes
  // only one of them still shows. Gain, offset, visibility and sample count catch display commands
  // such as ZoomChannel and MoveChannel.
  for (const TADChannelConfig& ch : fc.ADChannels)
    out << ch.OperationCount << ',' << ch.Operations.size() << ',' << int(ch.Visible) << ',' << ch.DisplayGain << ','
        << ch.DisplayOffset << ',' << ch.Samples.size() << ';';
  // The per-channel visibility flags are written back to back with no separator, because each is 0
  // or 1.
  for (const TChanConfig& e : fc.ChanConfigs) out << int(e.Visible);
  out << '|';
  // The FFT configuration is read separately from FileConfig, so FFTOnButtonClick, ZoomSpectra and
  // FFTBinsUpDownChange are checked against their own fields.
  for (const TADChannelConfig& ch : r.FFTFileConfig().ADChannels)
    out << int(ch.FFTEnabled) << int(ch.ShowSpectrum) << ',' << ch.SpectrumGain << ',' << ch.FFTBinsDrawn << ';';
  // Position, page, selection and score window catch navigation commands. The results generation
  // and fractal count catch analyses that would publish results.
  out << '|' << r.CurrentSegment() << ' ' << r.CursorCell() << ' ' << r.ScoredSegments() << ' ' << r.WindowSegments()
      << ' ' << r.ScoreWindowStart() << ' ' << r.PageSegments() << ' ' << r.PageSeconds() << ' ' << r.SegmentLength()
      << ' ' << r.LoadedPageStart() << ' ' << r.SelectedRow() << ' ' << r.AutoScoreKind() << ' '
      << r.Results().Generation() << ' ' << r.FractalValues().size() << ' ' << r.SpectrumFileOpen() << '|';
  // Only the first 400 segment bytes are compared, stopping earlier when the score is shorter. A
  // keypress such as HandleScoringKey(State2) on the cursor's segment falls in this range.
  for (std::size_t s = 0; s < 400 && s < r.Score().Segments.size(); ++s) out << int(r.Score().Segments[s].Byte) << ',';
  out << '|';
  // The score file is read back from disk, so a command that writes it (for example
  // StoreScoresQuietly) shows here even if the in-memory score is unchanged.
  for (const std::uint8_t b : test::ReadFileBytes(r.ScoreFileName())) out << int(b) << ',';
  return out.str();
}

// The fixture supplies the scoring window and WriteEegAndEmg used below.
class CommandsUnderPassTest : public test::ScoringWindowTest {};

TEST_F(CommandsUnderPassTest, EveryCommandOfTheScoringWindowRefusesOrOnlyReadsWhileAPassHoldsTheRecording) {
  const std::string path = WriteEegAndEmg("rat1.odf", 360);
  // Scoring must already be running, so that commands like StartScoring and HandleScoringKey would
  // have something to act on without the pass.
  ASSERT_TRUE(test::OpenAndStartScoring(*scoring, path, 3600));
  TScoringForm& f = *scoring;
  // This operation is used only by the InsertOperation command below.
  TChOperation entry;
  entry.Code = 0;
  entry.Parameter = 5;

  // Lenient scripts let a refusal show a message or dialog without each one being queued ahead of
  // time.
  ScriptedMessageBoxes boxes(ScriptMode::Lenient);
  ScriptedFileDialogs dialogs(ScriptMode::Lenient);
  // The latch must exist before the pass starts, so the pass stops at its first poll and the test
  // controls when it continues.
  test::PassLatch latch;
  ASSERT_TRUE(f.RunAutoScoring(ChannelTypeId::EMG, 0, 3600));
  ASSERT_TRUE(latch.WaitReached());
  // Without this precondition, the refusals checked below would prove nothing.
  ASSERT_TRUE(f.RefusesCommands());
  // The baseline is taken while the pass is held, so whatever the pass set up when it started
  // counts as the starting state.
  const std::string before = Fingerprint(f);

  // Each command and, where it answers, what a refusal answers.
  struct Command {
    const char* Name;
    std::function<bool(TScoringForm&)> Call;  // false: refused (or nothing to answer)
  };
  // Wraps a command that returns nothing so it answers false. For such commands only the refusal
  // flag and the fingerprint are checked.
  const auto none = [](const std::function<void(TScoringForm&)>& call) {
    return [call](TScoringForm& form) {
      call(form);
      return false;
    };
  };
  // RunAutoScoring appears again on purpose: a second pass must not start while the first holds
  // the recording.
  const std::vector<Command> commands = {
      {"OpenRecording", [](TScoringForm& w) { return w.OpenRecording(); }},
      {"OpenRecordingFile", [&](TScoringForm& w) { return w.OpenRecordingFile(path); }},
      {"LoadEventFile", none([&](TScoringForm& w) { w.LoadEventFile(path); })},
      {"SetScoreWindow", [](TScoringForm& w) { return w.SetScoreWindow(0, 1800); }},
      {"StartManualScoring", [](TScoringForm& w) { return w.StartManualScoring(0, 1800); }},
      {"StartScoring", [](TScoringForm& w) { return w.StartScoring(); }},
      {"LoadPages", none([](TScoringForm& w) { w.LoadPages(); })},
      {"GoToSegment", none([](TScoringForm& w) { w.GoToSegment(200); })},
      {"GoToSpan", none([](TScoringForm& w) { w.GoToSpan(200, 0, 500); })},
      {"SetSegmentTrackBars", none([](TScoringForm& w) { w.SetSegmentTrackBars(1, 3); })},
      {"ReloadPages", none([](TScoringForm& w) { w.ReloadPages(); })},
      {"Redraw", none([](TScoringForm& w) { w.Redraw(); })},
      {"VideoClosed", none([](TScoringForm& w) { w.VideoClosed(); })},
      {"FocusViewClosed", none([](TScoringForm& w) { w.FocusViewClosed(); })},
      {"StoreScoresQuietly", none([](TScoringForm& w) { w.StoreScoresQuietly(); })},
      {"LockForPass/UnlockPass", none([](TScoringForm& w) { w.LockForPass(); w.UnlockPass(); })},
      {"HoldingPasses", none([](TScoringForm& w) { (void)w.HoldingPasses(); })},
      {"StopPassQuestion", none([](TScoringForm& w) { (void)w.StopPassQuestion(); })},
      {"RecountSummary", none([](TScoringForm& w) { w.RecountSummary(true); })},
      {"ToolAnalysis", [](TScoringForm& w) { return w.ToolAnalysis<TSefListResult>() != nullptr; }},
      {"DuplicateChannel", [](TScoringForm& w) { return w.DuplicateChannel(1).Error.empty(); }},
      {"DeleteDerivedChannel", [](TScoringForm& w) { return w.DeleteDerivedChannel(1).Error.empty(); }},
      {"InsertOperation", [&](TScoringForm& w) { return w.InsertOperation(1, entry, -1); }},
      {"EraseOperation", [](TScoringForm& w) { return w.EraseOperation(1, 0); }},
      {"ClearOperations", [](TScoringForm& w) { return w.ClearOperations(1); }},
      {"StartSpectra", [](TScoringForm& w) { return w.StartSpectra(TFFTPassSettings{}, 10); }},
      {"RunAutoScoring", [](TScoringForm& w) { return w.RunAutoScoring(ChannelTypeId::EMG, 0, 3600); }},
      {"StartAutoScore", [](TScoringForm& w) { return w.StartAutoScore(ChannelTypeId::EMG); }},
      {"StartHourlyTemperature", [](TScoringForm& w) { return w.StartHourlyTemperature(10); }},
      {"FormKeyDown", none([](TScoringForm& w) { w.FormKeyDown(Qt::Key_2, Qt::NoModifier); })},
      {"HandleScoringKey", none([](TScoringForm& w) { w.HandleScoringKey(TOpenRecording::TKey::State2); })},
      {"SetColorScheme", none([](TScoringForm& w) { w.SetColorScheme(2); })},
      {"LayoutViews", none([](TScoringForm& w) { w.LayoutViews(); })},
      {"PlaceChannelButtons", none([](TScoringForm& w) { w.PlaceChannelButtons(); })},
      {"DrawPage", none([](TScoringForm& w) { w.DrawPage(); })},
      {"DrawCursorCell", none([](TScoringForm& w) { w.DrawCursorCell(3, TColor{}); })},
      {"DrawSegmentColumn", none([](TScoringForm& w) { w.DrawSegmentColumn(3, TColor{}); })},
      {"DrawExpandedFrame", none([](TScoringForm& w) { w.DrawExpandedFrame(); })},
      {"DrawExpandedView", none([](TScoringForm& w) { w.DrawExpandedView(); })},
      {"DrawBreathMarkers", none([](TScoringForm& w) { w.DrawBreathMarkers(1, {1.0}, {3}); })},
      {"MarkTimeSpan", none([](TScoringForm& w) { w.MarkTimeSpan(0, 500); })},
      {"ReadPageSpectra", none([](TScoringForm& w) { w.ReadPageSpectra(); })},
      {"DrawSpectra", none([](TScoringForm& w) { w.DrawSpectra(); })},
      {"StateColor", none([](TScoringForm& w) { (void)w.StateColor(3); })},
      {"ShowSummary", none([](TScoringForm& w) { w.ShowSummary(); })},
      {"TimeLabelText", none([](TScoringForm& w) { w.TimeLabelText(); })},
      {"UpdateSegmentLabels", none([](TScoringForm& w) { w.UpdateSegmentLabels(); })},
      {"EraseVideoCursor", none([](TScoringForm& w) { w.EraseVideoCursor(); })},
      {"SyncVideo", none([](TScoringForm& w) { w.SyncVideo(); })},
      {"SegmentTrackBarChange", none([](TScoringForm& w) { w.SegmentTrackBarChange(); })},
      {"PageTrackBarChange", none([](TScoringForm& w) { w.PageTrackBarChange(); })},
      {"ChannelListBoxMouseUp", none([](TScoringForm& w) { w.ChannelListBoxMouseUp(); })},
      {"CButtonClick", none([](TScoringForm& w) { w.CButtonClick(1); })},
      {"ExpandedImageDblClick", none([](TScoringForm& w) { w.ExpandedImageDblClick(); })},
      {"OnClick", none([](TScoringForm& w) { w.OnClick(); })},
      {"OffClick", none([](TScoringForm& w) { w.OffClick(); })},
      {"ZoomChannel", none([](TScoringForm& w) { w.ZoomChannel(2.0); })},
      {"MoveChannel", none([](TScoringForm& w) { w.MoveChannel(5.0); })},
      {"FFTOnButtonClick", none([](TScoringForm& w) { w.FFTOnButtonClick(); })},
      {"FFTOffButtonClick", none([](TScoringForm& w) { w.FFTOffButtonClick(); })},
      {"ZoomSpectra", none([](TScoringForm& w) { w.ZoomSpectra(2.0); })},
      {"FFTBinsUpDownChange", none([](TScoringForm& w) { w.FFTBinsUpDownChange(); })},
      {"ColorOKButtonClick", none([](TScoringForm& w) { w.ColorOKButtonClick(); })},
      {"CopyBitBtnClick", none([](TScoringForm& w) { w.CopyBitBtnClick(); })},
      {"SaveBitBtnClick", none([&](TScoringForm& w) { dialogs.QueueCancel(); w.SaveBitBtnClick(); })},
      {"TimeButtonMouseUp", none([](TScoringForm& w) { w.TimeButtonMouseUp(); })},
      {"VideoOnBitBtnClick", none([](TScoringForm& w) { w.VideoOnBitBtnClick(); })},
      {"TakeFocus", none([](TScoringForm& w) { w.TakeFocus(); })},
      {"ChannelsChanged", none([](TScoringForm& w) { w.ChannelsChanged(); })},
      // A close asks whether to stop the pass: Cancel keeps both.
      {"FormCloseQuery", [&](TScoringForm& w) { boxes.Queue(Answer::Cancel); return w.FormCloseQuery(); }},
      {"CloseWindow", none([&](TScoringForm& w) { boxes.Queue(Answer::Cancel); w.CloseWindow(); })},
      {"InfoPanelOrigin", none([](TScoringForm& w) { (void)w.InfoPanelOrigin(); })},
      {"CompressedGeometry", none([](TScoringForm& w) { (void)w.CompressedGeometry(); })},
      {"ExpandedGeometry", none([](TScoringForm& w) { (void)w.ExpandedGeometry(); })},
  };
  // All commands run one after another on the same window and are compared with the single
  // baseline. A change made by one command therefore cannot be undone by a later one without being
  // seen.
  for (const Command& c : commands) {
    EXPECT_FALSE(c.Call(f)) << c.Name << " went on under the pass";
    EXPECT_TRUE(f.RefusesCommands()) << c.Name;
    EXPECT_EQ(Fingerprint(f), before) << c.Name << " changed the recording under the pass";
  }
  // Answered Cancel, FormCloseQuery and CloseWindow must leave the window alive.
  ASSERT_FALSE(scoring.isNull());

  // The latch is released only after every command has run, so each one met the held pass.
  latch.Release();
  ASSERT_TRUE(test::WaitForFinished(f.Runner));
  // The Cancel answers to the close questions must not have stopped the pass.
  EXPECT_FALSE(f.LastAutoScore.Stopped);
  // ADTotal is still 2, so DuplicateChannel under the pass added no channel, and the pass itself
  // added none either.
  EXPECT_EQ(f.Recording.FileConfig().Info.ADTotal, 2);
  EXPECT_FALSE(f.RefusesCommands());
  EXPECT_TRUE(f.DuplicateChannel(1).Error.empty());  // once it ended
}

TEST_F(CommandsUnderPassTest, TheChannelOperationWindowNamesThePassAndChangesNothing) {
  const std::string path = WriteEegAndEmg("rat1.odf", 360);
  ASSERT_TRUE(test::OpenAndStartScoring(*scoring, path, 3600));
  // The window is created with no parent, so the pass's progress dialog does not cover it and its
  // buttons stay clickable.
  TChannelOperationForm ops;
  // The window is attached to the scoring window before the pass starts, so its buttons act on
  // that recording.
  ops.ShowFor(scoring.data());
  ScriptedMessageBoxes boxes(ScriptMode::Lenient);
  test::PassLatch latch;
  ASSERT_TRUE(scoring->RunAutoScoring(ChannelTypeId::EMG, 0, 3600));
  ASSERT_TRUE(latch.WaitReached());
  // As in the first test, the baseline is taken while the pass is held at its first poll.
  const std::string before = Fingerprint(*scoring);
  // Each enabled button must show exactly this text, naming the pass ("Auto EMG") that holds the
  // recording.
  const std::string told = std::string(kWaitForPass) + ": \"Auto EMG\" reads the channels of this recording; "
                           "channels and operation lists change once it has ended.";
  // The buttons as the user clicks them: Duplicate, Delete, Add, Insert, Clear, Del, "=".
  for (const char* button : {"Button2", "DeleteChButton", "AddOperationButton", "InsertBitBtn",
                             "ClearOperationButton", "DelOperationButton", "EqualSignButton"}) {
    // A failure names the button it happened on.
    SCOPED_TRACE(button);
    auto* b = ops.findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr);
    if (!b->isEnabled()) {  // nothing to click (no operator, no row): nothing changes
      EXPECT_EQ(Fingerprint(*scoring), before);
      continue;
    }
    // The boxes are cleared before each click, so the size check below counts only this click's
    // messages.
    boxes.Clear();
    b->click();
    // Exactly one message per click: a refusal is told once and then nothing further is attempted.
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], told);
    EXPECT_EQ(Fingerprint(*scoring), before);
  }
  // The pass is let go only after every button has been tried.
  latch.Release();
  ASSERT_TRUE(test::WaitForFinished(scoring->Runner));
  // Clicking the buttons must not have stopped the pass.
  EXPECT_FALSE(scoring->LastAutoScore.Stopped);
  // Afterwards Duplicate adds the channel.
  boxes.Clear();
  // Button2 is Duplicate, the first of the buttons listed above.
  ops.findChild<QPushButton*>("Button2")->click();
  // Once the pass has ended, no message is shown.
  EXPECT_TRUE(boxes.Texts().empty());
  // 3 is the recording's two channels plus the duplicate, showing the refused click now goes
  // through.
  EXPECT_EQ(scoring->Recording.FileConfig().Info.ADTotal, 3);
}

}  // namespace
}  // namespace morvane
