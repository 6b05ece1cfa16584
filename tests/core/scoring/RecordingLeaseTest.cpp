// A pass holds the open recording: the lease is counted, movable and given
// back; while one is out, every routine that would close, open, load pages,
// rewrite the page buffers or write the score file refuses on any thread but
// the pass's own, and leaves the recording and its files as they were.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/scoring/AutoScore.h"
#include "core/scoring/ChannelEdits.h"
#include "core/scoring/OpenRecording.h"
#include "core/scoring/RecordingLease.h"
#include "ScoringTestUtil.h"
#include "support/PassLatch.h"
#include "support/TempDir.h"

namespace morvane::test {
namespace {

class RecordingLeaseTest : public ScoringFixture {
 protected:
  void SetUp() override {
    path_ = WriteRecording(OneHertzWriter(3600));
    ASSERT_EQ(Open(path_, 0, 3600), TOpenRecording::OpenResult::Opened);
    ASSERT_TRUE(Rec.StartScoring());
    // Scored in memory, not yet stored: a write would change the file.
    Rec.MutableScore().Segments[0].SetState(StateWake);
    Rec.SetScoredSegments(1);
    ASSERT_TRUE(Rec.HasUnsavedScore());
    scoreBytes_ = ReadFileBytes(Rec.ScoreFileName());
  }

  std::string path_;
  ByteVector scoreBytes_;
};

TEST_F(RecordingLeaseTest, HoldsAreCountedMovedAndGivenBackAlsoAfterTheRecordingWent) {
  EXPECT_FALSE(Rec.Leased());
  TRecordingLease a = Rec.TakeLease();
  TRecordingLease b = Rec.TakeLease();
  EXPECT_EQ(Rec.Holds(), 2);
  TRecordingLease moved = std::move(a);
  EXPECT_FALSE(a);
  EXPECT_TRUE(moved);
  EXPECT_EQ(Rec.Holds(), 2);
  moved = std::move(b);  // the hold it had goes back
  EXPECT_EQ(Rec.Holds(), 1);
  moved.Release();
  moved.Release();  // twice: nothing
  EXPECT_EQ(Rec.Holds(), 0);
  EXPECT_FALSE(Rec.Leased());

  // Holds taken and given back on other threads at once.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this] {
      for (int i = 0; i < 1000; ++i) TRecordingLease held = Rec.TakeLease();
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(Rec.Holds(), 0);

  // A lease that outlives its recording gives back into nothing.
  auto other = std::make_unique<TOpenRecording>();
  TRecordingLease late = other->TakeLease();
  other.reset();
  late.Release();
}

TEST_F(RecordingLeaseTest, EveryGuardedRoutineRefusesWhileAPassHoldsTheRecording) {
  const std::string waitText = kWaitForPass;
  struct Case {
    const char* Name;
    std::function<std::string(TOpenRecording&)> Call;  // the refusal's text ("" when it went on)
  };
  const std::string otherPath = WriteRecording(OneHertzWriter(600), "rat2.odf");
  const std::vector<Case> cases = {
      {"Close", [](TOpenRecording& r) { const TStatus s = r.Close(); return s ? std::string() : s.Error().Text; }},
      {"OpenRecording",
       [&](TOpenRecording& r) {
         const auto o = r.OpenRecording(otherPath);
         return o.Notices.empty() ? std::string() : o.Notices.back().Text;
       }},
      {"LoadPages",
       [](TOpenRecording& r) {
         const TPagePlan p = r.LoadPages();
         return p.Notices.empty() ? std::string() : p.Notices.front().Text;
       }},
      {"WriteScoreFile",
       [](TOpenRecording& r) {
         const auto w = r.WriteScoreFile();
         return w.Notices.empty() ? std::string() : w.Notices.front().Text;
       }},
      {"SetScoreWindow",
       [](TOpenRecording& r) { const auto s = r.SetScoreWindow(0, 1800); return s ? std::string() : s.Error().Text; }},
      {"StartManualScoring",
       [](TOpenRecording& r) {
         const auto s = r.StartManualScoring(0, 1800);
         return s ? std::string() : s.Error().Text;
       }},
      {"StartScoring", [](TOpenRecording& r) { const auto s = r.StartScoring(); return s ? std::string() : s.Error().Text; }},
      {"PressKey",
       [](TOpenRecording& r) {
         const auto k = r.PressKey(TOpenRecording::TKey::State2);
         return k.Notices.empty() ? std::string() : k.Notices.front().Text;
       }},
      {"MoveToPage",
       [](TOpenRecording& r) {
         const auto k = r.MoveToPage(1);
         return k.Notices.empty() ? std::string() : k.Notices.front().Text;
       }},
      {"MayWriteScores",
       [](TOpenRecording& r) { const TStatus s = r.MayWriteScores(); return s ? std::string() : s.Error().Text; }},
  };
  const TRecordingLease pass = Rec.TakeLease();
  for (const Case& c : cases) {
    EXPECT_EQ(c.Call(Rec), waitText) << c.Name;
    // Nothing changed: still open, still scoring, the scores unsaved, the file as it was.
    EXPECT_TRUE(Rec.IsOpen()) << c.Name;
    EXPECT_TRUE(Rec.IsScoring()) << c.Name;
    EXPECT_EQ(Rec.RecordingPath(), path_) << c.Name;
    EXPECT_EQ(Rec.Score().Segments[0].State(), StateWake) << c.Name;
    EXPECT_TRUE(Rec.HasUnsavedScore()) << c.Name;
    EXPECT_EQ(ReadFileBytes(Rec.ScoreFileName()), scoreBytes_) << c.Name;
  }
  Rec.ReleasePageBuffers();  // nothing while held
  EXPECT_FALSE(Rec.FileConfig().ADChannels[0].Samples.empty());
  EXPECT_TRUE(Rec.IsScoring());
}

TEST_F(RecordingLeaseTest, OnlyThePassThreadUnderItsHoldMayLoadAndWrite) {
  TRecordingLease lease = Rec.TakeLease();
  std::promise<void> written;
  std::promise<void> checked;
  std::shared_future<void> mayEnd = checked.get_future().share();
  TPagePlan passLoad;
  bool passStored = false;
  std::thread pass([&, held = std::move(lease)]() mutable {
    const TRecordingLease::TUse use = held.Use();
    passLoad = Rec.LoadPages();
    passStored = Rec.WriteScoreFile().Stored;
    written.set_value();
    mayEnd.wait();
  });
  written.get_future().wait();
  EXPECT_TRUE(passLoad.Valid);
  EXPECT_TRUE(passStored);
  EXPECT_NE(ReadFileBytes(Rec.ScoreFileName()), scoreBytes_);
  // Meanwhile, on this thread, the hold refuses.
  EXPECT_FALSE(Rec.WriteScoreFile().Stored);
  EXPECT_FALSE(Rec.MayChange());
  checked.set_value();
  pass.join();
  // The hold went with the pass's thread: this thread may again.
  EXPECT_FALSE(Rec.Leased());
  EXPECT_TRUE(Rec.MayChange());
  EXPECT_TRUE(Rec.Close());
}

}  // namespace
}  // namespace morvane::test

namespace morvane::test {
namespace {

// The channel-operation window's edits and the other routines that change
// the recording, called while automatic scoring runs on its own thread (held
// at its first poll): each refuses and the pass ends on the channels it began
// with.
TEST_F(RecordingLeaseTest, ChannelEditsAndSettersRefuseWhileAutomaticScoringRuns) {
  // An EMG channel automatic scoring measures (2 samples a second at least).
  RecordingWriter w;
  AdChannel eeg;
  eeg.sampleRate = 4;
  AdChannel emg;
  emg.sampleRate = 4;
  emg.channelType = ChannelTypeId::EMG;
  emg.label = "EMG";
  emg.typeName = "EMG";
  w.RecordDuration(10).AddAd(eeg).AddAd(emg).Records(360);
  w.AdSamples(SecondSample);
  ASSERT_TRUE(Rec.Close());
  ASSERT_EQ(Open(WriteRecording(w, "emg.odf"), 0, 3600), TOpenRecording::OpenResult::Opened);
  Rec.SetAutoScoring(ChannelTypeId::EMG);
  ASSERT_TRUE(Rec.SetScoreWindow(0, 3600));
  ASSERT_TRUE(Rec.StartScoring());
  const int adTotal = Rec.FileConfig().Info.ADTotal;
  const std::size_t channels = Rec.FileConfig().ADChannels.size();
  const std::int32_t segmentLength = Rec.SegmentLength();
  const std::int32_t pageSegments = Rec.PageSegments();

  PassLatch latch;
  TRecordingLease lease = Rec.TakeLease();
  TProgress progress;
  TAutoScoreState state;
  std::thread pass([&, held = std::move(lease)]() mutable {
    const TRecordingLease::TUse use = held.Use();
    TAutoScoreOptions options;
    options.Progress = &progress;
    options.Threads = 2;
    state = AutoScore(Rec, ChannelTypeId::EMG, Sink, {}, options);
    held.Release();
  });
  ASSERT_TRUE(latch.WaitReached());

  const std::string waitText = kWaitForPass;
  EXPECT_EQ(DuplicateChannel(Rec, 1).Error, waitText);
  EXPECT_EQ(DeleteDerivedChannel(Rec, 1).Error, waitText);
  const TResult<bool> inserted = InsertOperation(Rec, 1, MakeOperation(ChOp::Add, 5));
  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.Error().Text, waitText);
  const TResult<bool> erased = EraseOperation(Rec, 1, 0);
  ASSERT_FALSE(erased);
  EXPECT_EQ(erased.Error().Text, waitText);
  const TResult<bool> cleared = ClearOperations(Rec, 1);
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.Error().Text, waitText);
  EXPECT_FALSE(SetChannelVisible(Rec, 1, false));
  EXPECT_FALSE(SetFFTEnabled(Rec, 1, true));
  EXPECT_FALSE(Rec.Edit());
  EXPECT_THROW(Rec.MutableFileConfig(), TPassHoldsRecording);
  EXPECT_THROW(Rec.MutableScore(), TPassHoldsRecording);
  EXPECT_FALSE(Rec.SetSegmentLength(30));
  EXPECT_FALSE(Rec.SelectChannel(1));
  EXPECT_EQ(Rec.ApplyChannelOperations(1, 0, 100), 0);
  EXPECT_FALSE(Rec.TakeSegmentLength(30));
  EXPECT_FALSE(Rec.MoveToCell(3).Acted);
  TNotices notices;
  EXPECT_FALSE(Rec.OpenScoreFile(notices));
  Rec.SetPageSegments(120);
  Rec.GoToSegment(200);
  Rec.SetScoredSegments(5);
  Rec.StopScoring();
  Rec.SizeFractalValues();

  latch.Release();
  pass.join();
  EXPECT_FALSE(state.Stopped);
  EXPECT_FALSE(Rec.Leased());
  // The pass ran on the channels it began with; nothing of the calls above
  // took effect.
  EXPECT_EQ(Rec.FileConfig().Info.ADTotal, adTotal);
  EXPECT_EQ(Rec.FileConfig().ADChannels.size(), channels);
  EXPECT_EQ(Rec.SegmentLength(), segmentLength);
  EXPECT_EQ(Rec.PageSegments(), pageSegments);
  EXPECT_TRUE(Rec.FractalValues().empty());
  EXPECT_TRUE(Rec.FileConfig().ADChannels[1].Visible);
  // Once it has ended the same edits go through.
  EXPECT_TRUE(DuplicateChannel(Rec, 1).Error.empty());
  EXPECT_EQ(Rec.FileConfig().Info.ADTotal, adTotal + 1);
}

}  // namespace
}  // namespace morvane::test
