// Three-page loads around the current segment: what lands where in each
// channel's buffer at the start, middle and end of a recording, clearing past
// the window's and the file's end, derived channels and operation lists.
#include "ScoringTestUtil.h"

namespace morvane::test {
namespace {

using OpenResult = TOpenRecording::OpenResult;

// 1-Hz channels, 10-second segments, 180-segment pages: S = 1800 seconds =
// 1800 samples, so a buffer index is a buffer second.
class PageLoadingTest : public ScoringFixture {
 protected:
  void OpenAndStart(std::int64_t endSeconds, std::int64_t fileSeconds = 9000) {
    path_ = WriteRecording(OneHertzWriter(fileSeconds));
    ASSERT_EQ(Open(path_, 0, endSeconds), OpenResult::Opened);
    ASSERT_TRUE(Rec.StartScoring());
  }
  void LoadAt(std::int32_t segment) {
    Rec.GoToSegment(segment);
    Rec.LoadPages();
  }
  const std::vector<std::int16_t>& Ad(int i) { return Rec.FileConfig().ADChannels[static_cast<std::size_t>(i)].Samples; }
  const std::vector<float>& Float() { return Rec.FileConfig().ADChannels[2].FloatSamples; }
  const std::vector<std::uint8_t>& Do() { return Rec.FileConfig().DOChannels[0].Samples; }

  // Buffer second t holds recording second first + t, for t in [from, to).
  void ExpectRecordingSeconds(std::int64_t first, std::int64_t from, std::int64_t to) {
    for (std::int64_t t = from; t < to; ++t) {
      const auto i = static_cast<std::size_t>(t);
      ASSERT_EQ(Ad(0)[i], SecondSample(0, first + t)) << "buffer second " << t;
      ASSERT_EQ(Ad(1)[i], SecondSample(1, first + t)) << "buffer second " << t;
      ASSERT_EQ(Float()[i], static_cast<float>(SecondSample(2, first + t))) << "buffer second " << t;
      ASSERT_EQ(Do()[i], (first + t) % 250 + 1) << "buffer second " << t;
    }
  }
  void ExpectCleared(std::int64_t from, std::int64_t to) {
    for (std::int64_t t = from; t < to; ++t) {
      const auto i = static_cast<std::size_t>(t);
      ASSERT_EQ(Ad(0)[i], 0) << "buffer second " << t;
      ASSERT_EQ(Ad(1)[i], 0) << "buffer second " << t;
      ASSERT_EQ(Float()[i], 0.0f) << "buffer second " << t;
      ASSERT_EQ(Do()[i], 0) << "buffer second " << t;
    }
  }

  std::string path_;
};

TEST_F(PageLoadingTest, LoadsSizeEveryBufferForThreePages) {
  OpenAndStart(9000);
  EXPECT_EQ(Ad(0).size(), 5400u);
  EXPECT_EQ(Ad(2).size(), 5400u);
  EXPECT_EQ(Float().size(), 5400u);
  EXPECT_EQ(Do().size(), 5400u);
  // A new page length resizes them at the next load.
  Rec.SetPageSegments(120);
  Rec.LoadPages();
  EXPECT_EQ(Ad(0).size(), 3600u);
  EXPECT_EQ(Do().size(), 3600u);
}

TEST_F(PageLoadingTest, LoadWithoutAStartedRunSizesTheBuffers) {
  path_ = WriteRecording(OneHertzWriter(9000));
  ASSERT_EQ(Open(path_), OpenResult::Opened);
  EXPECT_TRUE(Ad(0).empty());
  Rec.GoToSegment(400);
  Rec.LoadPages();
  ASSERT_EQ(Ad(0).size(), 5400u);
  ExpectRecordingSeconds(1800, 0, 5400);
}

TEST_F(PageLoadingTest, FirstPageReadsTwoPagesBehindAClearedFirstThird) {
  OpenAndStart(9000);
  ExpectRecordingSeconds(-1800, 1800, 5400);
  // Whatever an earlier load left before the recording, the first page holds
  // zeros there (operation lists run over its last two segments, so what
  // they make of the first page must not depend on the pages seen before).
  auto& s = Rec.MutableFileConfig().ADChannels[0].Samples;
  std::fill(s.begin(), s.begin() + 1800, std::int16_t{7777});
  LoadAt(179);
  ExpectCleared(0, 1800);
  ExpectRecordingSeconds(-1800, 1800, 5400);
}

TEST_F(PageLoadingTest, MiddlePagesReadFromThePageBefore) {
  OpenAndStart(9000);
  LoadAt(180);
  ExpectRecordingSeconds(0, 0, 5400);
  LoadAt(365);
  ExpectRecordingSeconds(1800, 0, 5400);
  EXPECT_EQ(Rec.LoadedPageStart(), 360);
}

TEST_F(PageLoadingTest, LastPageIsClearedFromTheWindowsEnd) {
  OpenAndStart(8600);  // W = 860, last page 720 .. 899: the end lies 140 segments in
  for (std::int32_t c : {720, 730, 859}) {
    SCOPED_TRACE(c);
    LoadAt(c);
    ExpectRecordingSeconds(5400, 0, 3200);
    ExpectCleared(3200, 5400);
  }
  // The page before it is not cleared.
  LoadAt(719);
  ExpectRecordingSeconds(3600, 0, 5400);
}

TEST_F(PageLoadingTest, SecondsPastTheFileEndAreCleared) {
  OpenAndStart(10800);  // the window runs 1800 seconds past the file's end
  LoadAt(720);
  ExpectRecordingSeconds(5400, 0, 3600);
  LoadAt(900);  // reads seconds 7200 .. 12600 of a 9000-second file
  ExpectRecordingSeconds(7200, 0, 1800);
  ExpectCleared(1800, 5400);
}

TEST_F(PageLoadingTest, OperationListsRunOverThePageAndTwoSegmentsEachSide) {
  path_ = WriteRecording(OneHertzWriter(9000));
  ASSERT_EQ(Open(path_, 0, 9000), OpenResult::Opened);
  TFileConfig& fc = Rec.MutableFileConfig();

  auto op = [](std::int32_t code, double parameter, std::int32_t a = 0, std::int32_t b = 0) {
    TChOperation o;
    o.Code = code;
    o.Parameter = parameter;
    o.Operand1 = a;
    o.Operand2 = b;
    return o;
  };
  // Channel 0 adds 5 (5.9 acts as 5); channel 1 has an entry without kernel,
  // one naming a missing channel, then subtracts 2.
  fc.ADChannels[0].Operations = {op(ChOp::Add, 5.9)};
  fc.ADChannels[0].OperationCount = 1;
  fc.ADChannels[1].Operations = {op(ChOp::LowPass, 3), op(ChOp::ChAddition, 0, 0, 99), op(ChOp::Subtract, 2)};
  fc.ADChannels[1].OperationCount = 3;
  // A derived copy of channel 0 that doubles.
  TADChannelConfig derived;
  derived.SetDefaults(ChannelTypeId::NewDerived);
  derived.SampleRate = 1;
  derived.DataType = SampleTypeId::Int16;
  derived.Derived = 1;
  derived.SourceChannel = 0;
  derived.Operations = {op(ChOp::Multiply, 2)};
  derived.OperationCount = 1;
  fc.ADChannels.push_back(derived);
  fc.Info.ADTotal += 1;
  TChanConfig entry;
  entry.Kind = ChannelKind::AnalogIn;
  entry.Index = 3;
  entry.Visible = 1;
  fc.ChanConfigs.insert(fc.ChanConfigs.begin() + 3, entry);
  fc.Info.CountChannels();

  ASSERT_TRUE(Rec.StartScoring());
  LoadAt(365);  // buffer second t = recording second 1800 + t
  const auto& d = Ad(3);
  ASSERT_EQ(d.size(), 5400u);
  for (std::int64_t t = 0; t < 5400; ++t) {
    const auto i = static_cast<std::size_t>(t);
    const bool processed = t >= 1780 && t < 3620;
    const double raw0 = SecondSample(0, 1800 + t);
    const double raw1 = SecondSample(1, 1800 + t);
    ASSERT_EQ(Ad(0)[i], processed ? raw0 + 5 : raw0) << t;
    ASSERT_EQ(Ad(1)[i], processed ? raw1 - 2 : raw1) << t;
    // The derived channel doubles the source's raw samples, not its processed ones.
    ASSERT_EQ(d[i], processed ? static_cast<std::int16_t>(static_cast<std::int32_t>(raw0) * 2) : 0) << t;
  }
  // StartScoring marked every channel of the list visible, records and list alike.
  EXPECT_EQ(fc.ADChannels[3].Visible, 1);
  EXPECT_EQ(fc.ChanConfigs[3].Visible, 1);
  EXPECT_EQ(fc.Info.VisibleChannelCount, 5);
}


// Turning pages with the keys gives, page after page, exactly the buffers a
// fresh recording loads at that page, and the moving averages of the
// operation lists equal a plain window-by-window computation. Two layouts:
// small channel parts per record (read through a staging block) and large
// ones (scatter reads).
TEST_F(PageLoadingTest, PageTurnsGiveTheBuffersOfAFreshLoad) {
  auto op = [](std::int32_t code, double parameter) {
    TChOperation o;
    o.Code = code;
    o.Parameter = parameter;
    return o;
  };
  auto setOperations = [&](TOpenRecording& rec) {
    auto& ad = rec.MutableFileConfig().ADChannels;
    ad[0].Operations = {op(ChOp::Add, 5), op(ChOp::MovingAverage, 2)};
    ad[0].OperationCount = 2;
    ad[1].Operations = {op(ChOp::Subtract, 3), op(ChOp::MovingAverage, 7)};
    ad[1].OperationCount = 2;
  };
  struct Layout {
    std::int32_t rate;
    const char* name;
  };
  // 2048 Hz: three pages are read in parts on several threads.
  for (const Layout layout : {Layout{1, "small.odf"}, Layout{256, "large.odf"}, Layout{2048, "long.odf"}}) {
    SCOPED_TRACE(layout.name);
    const std::int64_t seconds = 720;
    RecordingWriter w;
    w.RecordDuration(10);
    for (int c = 0; c < 2; ++c) {
      AdChannel ch;
      ch.sampleRate = layout.rate;
      ch.channelType = c;
      w.AddAd(ch);
    }
    const auto sample = [](int c, std::int64_t k) { return static_cast<double>((k * 7919 + c * 131) % 20001 - 10000); };
    w.AdSamples(sample).Records(seconds / 10);
    const std::string path = WriteRecording(w, layout.name);

    TOpenRecording rec;
    RecorderSink sink;
    rec.SetMessageSink(&sink);
    rec.SetPageSegments(12);  // 120-second pages: six of them
    TOpenRecording::TOpenSteps steps;
    steps.ScoreWindowSeconds = [] { return std::optional<std::pair<std::int64_t, std::int64_t>>({0, 720}); };
    ASSERT_EQ(rec.OpenRecording(path, steps), OpenResult::Opened);
    setOperations(rec);
    ASSERT_TRUE(rec.StartScoring());
    const std::int32_t P = rec.PageSegments();
    for (std::int32_t page = 0; page + 1 < 6; ++page) {
      rec.GoToSegment(page * P + P - 1);
      rec.PressKey(TOpenRecording::TKey::State2);
      ASSERT_EQ(rec.LoadedPageStart(), (page + 1) * P);

      TOpenRecording fresh;
      RecorderSink freshSink;
      fresh.SetMessageSink(&freshSink);
      fresh.SetPageSegments(12);
      ASSERT_EQ(fresh.OpenRecording(path, steps), OpenResult::Opened);
      setOperations(fresh);
      ASSERT_TRUE(fresh.StartScoring());
      fresh.GoToSegment((page + 1) * P);
      fresh.LoadPages();
      for (int c = 0; c < 2; ++c)
        ASSERT_EQ(rec.FileConfig().ADChannels[static_cast<std::size_t>(c)].Samples,
                  fresh.FileConfig().ADChannels[static_cast<std::size_t>(c)].Samples)
            << "page " << page + 1 << " channel " << c;

      // Channel 0 over the processed stretch (the page and two segments each
      // side): + 5, then the mean of the window that exists, rounded half up.
      const std::int64_t S = std::int64_t{P} * 10 * layout.rate;
      const std::int64_t from = S - 20 * layout.rate, to = 2 * S + 20 * layout.rate;
      const std::int64_t first = (std::int64_t{page} + 1) * P * 10 * layout.rate - S;  // recording sample of buffer 0
      // Past the window's end the buffer was cleared before the operations ran.
      const auto raw = [&](std::int64_t i) -> std::int32_t {
        const std::int64_t k = first + i;
        return (k >= seconds * layout.rate ? 0 : static_cast<std::int32_t>(sample(0, k))) + 5;
      };
      const auto& got = rec.FileConfig().ADChannels[0].Samples;
      for (std::int64_t i = from; i < to; ++i) {
        if (first + i >= seconds * layout.rate) continue;  // cleared after the operations
        const std::int64_t lo = std::max(from, i - 2), hi = std::min(to - 1, i + 2);
        float sum = 0.0f;
        for (std::int64_t j = lo; j <= hi; ++j) sum += static_cast<float>(raw(j));
        const float mean = sum / static_cast<float>(hi - lo + 1);
        ASSERT_EQ(got[static_cast<std::size_t>(i)], static_cast<std::int16_t>(static_cast<std::int32_t>(
                                                         static_cast<double>(mean) + 0.5)))
            << "page " << page + 1 << " sample " << i;
      }
    }
  }
}

}  // namespace
}  // namespace morvane::test
