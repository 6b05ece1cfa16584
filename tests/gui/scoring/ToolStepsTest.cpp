// A tool window written step by step as README.md's "How to write a new tool
// window" says (each step marked below): when this stops compiling, the steps
// are out of date. And the launcher: one tool per exact class.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "gui/scoring/ScoringTool.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/PassRunner.h"
#include "support/PassWait.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "support/gui/ScoringWindow.h"

namespace morvane {
namespace {

// Step 4: what the tool keeps beside the recording.
struct TTallyAnalysis {
  double CurrentSum = 0.0;
  int Passes = 0;
};

// Step 1: derived from TScoringTool, Q_OBJECT, the scoring window given at creation.
class TTallyTool : public TScoringTool {
  Q_OBJECT
 public:
  explicit TTallyTool(TScoringForm* form) : TScoringTool(form), runner_(this) {
    setObjectName(QStringLiteral("TallyTool"));
  }

  // Step 3: the long work on a runner, holding the window's pass lock; the
  // samples are copied from the pages first (Samples(), step 1).
  bool SumCurrentSegment() {
    TScoringForm* form = Form();
    if (!form) return false;
    const TSegmentSamples s = Samples().Current(0);
    std::vector<double> values;
    for (std::int64_t k = 0; k < s.Size(); ++k) values.push_back(s.At(k));
    // Step 3: the pass starts inside the window's pass lock (refused, told,
    // while another pass holds the recording).
    return HoldPassLock(*form, runner_, [this, values] {
      return runner_.Start<double>(
          [values](TProgress&) { return std::accumulate(values.begin(), values.end(), 0.0); },
          [this](double sum) {
            if (!Form()) return;
            // Step 4: the results go to the recording's store.
            TTallyAnalysis* a = Form()->ToolAnalysis<TTallyAnalysis>();
            if (!a) return;
            a->CurrentSum = sum;
            ++a->Passes;
          });
    });
  }
  // Step 3: the window moves only through its commands.
  void NextSegment() {
    if (Form()) Form()->GoToSegment(Recording()->CurrentSegment() + 1);
  }
  TPassRunner& Runner() { return runner_; }
  std::vector<std::string> Seen;

 protected:
  // Step 2: the window's signals.
  void CurrentSegmentChanged(int segment) override { Seen.push_back("segment " + std::to_string(segment)); }
  void RecordingClosing() override { Seen.push_back("closing"); }

 private:
  TPassRunner runner_;
};

// A tool class derived from another tool class is a tool of its own.
class TTallyToolPlus : public TTallyTool {
  Q_OBJECT
 public:
  using TTallyTool::TTallyTool;
};

// Without the macro the launcher does not compile for it.
class TNoMacroTool : public TScoringTool {
 public:
  using TScoringTool::TScoringTool;
};

static_assert(DeclaresQObject<TTallyTool>);
static_assert(DeclaresQObject<TTallyToolPlus>);
static_assert(!DeclaresQObject<TNoMacroTool>);

TEST(ToolStepsTest, AToolWrittenByTheStepsRunsKeepsItsResultAndIsFoundByItsExactClass) {
  test::TempDir dir;
  const std::string path = dir.File("rat1.odf");
  test::RecordingWriter w;
  w.RecordDuration(10)
      .AddAd({.channelType = 0, .label = "EEG", .typeName = "EEG", .sampleRate = 10})
      .AdSamples([](int, std::int64_t k) { return static_cast<double>(k % 1000 + 1); })
      .Records(720);
  w.Write(path);
  auto form = test::ShowScoringWindow();
  ASSERT_TRUE(test::OpenAndStartScoring(*form, path, 7200));

  // Step 5: the launcher. The derived class opened first is not handed out
  // for its base class, and each class finds its own window again.
  auto* plus = ShowScoringTool<TTallyToolPlus>(form.get());
  auto* tally = ShowScoringTool<TTallyTool>(form.get());
  ASSERT_NE(plus, nullptr);
  ASSERT_NE(tally, nullptr);
  EXPECT_NE(static_cast<TTallyTool*>(plus), tally);
  EXPECT_EQ(ShowScoringTool<TTallyTool>(form.get()), tally);
  EXPECT_EQ(ShowScoringTool<TTallyToolPlus>(form.get()), plus);
  EXPECT_EQ(tally->parent(), form.get());
  EXPECT_TRUE(tally->isVisible());
  EXPECT_EQ(ShowScoringTool<TTallyTool>(nullptr), nullptr);

  EXPECT_EQ(tally->Recording()->Results().Find<TTallyAnalysis>(), nullptr);
  ASSERT_TRUE(tally->SumCurrentSegment());
  EXPECT_TRUE(form->PassLocked());
  ASSERT_TRUE(test::WaitForFinished(tally->Runner()));
  EXPECT_FALSE(form->PassLocked());
  const TTallyAnalysis* kept = form->Recording.Results().Find<TTallyAnalysis>();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->CurrentSum, 5050.0);  // samples 1 .. 100 of segment 0
  EXPECT_EQ(kept->Passes, 1);

  tally->Seen.clear();
  tally->NextSegment();
  EXPECT_EQ(tally->Seen, std::vector<std::string>{"segment 1"});
  ASSERT_TRUE(tally->SumCurrentSegment());
  ASSERT_TRUE(test::WaitForFinished(tally->Runner()));
  EXPECT_EQ(kept->CurrentSum, 15050.0);  // samples 101 .. 200
  EXPECT_EQ(kept->Passes, 2);
}

}  // namespace
}  // namespace morvane

#include "ToolStepsTest.moc"
