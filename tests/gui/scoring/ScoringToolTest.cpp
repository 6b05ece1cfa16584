// A tool window written against the scoring window's signals and the segment
// accessor: it follows the window it was given, reads samples, and lets go of
// the window when that window is freed.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "gui/shared/Windows.h"
#include "gui/scoring/ScoringTool.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/MessageBox.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "support/gui/ScoringWindow.h"
#include "support/gui/ScoringControls.h"

namespace morvane {
namespace {

using test::RecordingWriter;

class TProbeTool : public TScoringTool {
  Q_OBJECT
 public:
  explicit TProbeTool(TScoringForm* form) : TScoringTool(form) { setObjectName(QStringLiteral("ProbeTool")); }
  std::vector<std::string> Seen;
  double FirstSample = -1.0;
  std::int64_t SegmentSize = 0;

 protected:
  void CurrentSegmentChanged(int segment) override {
    Seen.push_back("segment " + std::to_string(segment));
    const TSegmentSamples s = Samples().Current(0);
    SegmentSize = s.Size();
    FirstSample = s.At(0);
  }
  void PagesLoaded() override { Seen.push_back("pages"); }
  void RecordingOpened() override { Seen.push_back("opened"); }
  void RecordingClosing() override { Seen.push_back("closing"); }
  void FormGone() override { Seen.push_back("gone"); }
};

TEST(ScoringToolTest, FollowsTheWindowItServesAndLetsGoWhenItIsFreed) {
  test::TempDir dir;
  const std::string path = dir.File("rat1.odf");
  RecordingWriter w;
  w.RecordDuration(10)
      .AddAd({.channelType = 0, .label = "EEG", .typeName = "EEG", .sampleRate = 10})
      .AdSamples([](int, std::int64_t k) { return static_cast<double>(k % 1000 + 1); })
      .Records(720);
  w.Write(path);

  auto form = test::ShowScoringWindow();
  // Opened from the window's button (one line) and found again by the next click.
  TProbeTool* tool = ShowScoringTool<TProbeTool>(form.get());
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(ShowScoringTool<TProbeTool>(form.get()), tool);
  QPointer<TProbeTool> guard = tool;
  ASSERT_TRUE(test::OpenAndStartScoring(*form, path, 7200));
  ASSERT_GE(tool->Seen.size(), 3u);
  EXPECT_EQ(tool->Seen[0], "opened");
  EXPECT_EQ(tool->Seen[1], "pages");
  EXPECT_EQ(tool->Seen[2], "segment 0");
  EXPECT_EQ(tool->SegmentSize, 100);
  EXPECT_EQ(tool->FirstSample, 1.0);

  tool->Seen.clear();
  ASSERT_TRUE(form->FormKeyDown(Qt::Key_1, Qt::NoModifier));  // scores and moves on
  ASSERT_EQ(tool->Seen, std::vector<std::string>{"segment 1"});
  EXPECT_EQ(tool->FirstSample, 101.0);  // samples 100 .. 199 of the recording
  tool->Seen.clear();
  ControlsOf(*form).PageTrackBar->setValue(1);
  ASSERT_EQ(tool->Seen, (std::vector<std::string>{"pages", "segment 180"}));
  EXPECT_EQ(tool->FirstSample, static_cast<double>(18000 % 1000 + 1));

  // A tool that outlives the window (not its child) reads null afterwards.
  auto loose = std::make_unique<TProbeTool>(form.get());
  loose->setParent(nullptr);
  tool->Seen.clear();
  form->close();
  EXPECT_EQ(loose->Seen.front(), "closing");
  form.reset();
  EXPECT_EQ(loose->Form(), nullptr);
  EXPECT_EQ(loose->Seen.back(), "gone");
  EXPECT_TRUE(guard.isNull());  // the window's own tool went with it
}

}  // namespace
}  // namespace morvane

#include "ScoringToolTest.moc"
