// The progress/stop object shared by a pass and its window, and errors as values.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/common/Errors.h"
#include "core/common/Progress.h"
#include "core/common/Result.h"

namespace morvane {
namespace {

TEST(ProgressTest, CountersTextAndStopAcrossThreads) {
  TProgress p;
  p.SetTotal(4000);
  const std::uint64_t before = p.Changes();
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&p, t] {
      for (int k = 0; k < 1000; ++k) {
        p.Advance();
        if (k % 100 == 0) p.SetText("worker " + std::to_string(t));
      }
    });
  // The window reads while the workers write.
  double last = 0.0;
  // The main thread polls while the workers run, like the window does; the fraction must never go
  // down.
  while (p.Done() < 4000) {
    const double f = p.Fraction();
    EXPECT_GE(f, last);
    last = f;
    (void)p.Text();
  }
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(p.Done(), 4000);
  EXPECT_DOUBLE_EQ(p.Fraction(), 1.0);
  // Changes grows with each update, so a reader can tell something changed by comparing counts.
  EXPECT_GT(p.Changes(), before);
  EXPECT_EQ(p.Text().rfind("worker ", 0), 0u);

  EXPECT_FALSE(p.StopRequested());
  // A stop requested on another thread is seen by this one.
  std::thread([&p] { p.RequestStop(); }).join();
  EXPECT_TRUE(p.StopRequested());
  // Reset clears the stop request, the counters and the text, so the object can be reused for the
  // next pass.
  p.Reset();
  EXPECT_FALSE(p.StopRequested());
  EXPECT_EQ(p.Done(), 0);
  EXPECT_EQ(p.Total(), 0);
  EXPECT_EQ(p.Text(), "");
}

TEST(ProgressTest, FractionOfUnknownOrExceededTotal) {
  TProgress p;
  p.SetDone(5);
  // With a total of 0, the fraction is 0 even though 5 steps are done.
  EXPECT_DOUBLE_EQ(p.Fraction(), 0.0);  // no total yet
  p.SetTotal(4);
  EXPECT_DOUBLE_EQ(p.Fraction(), 1.0);  // clamped
  // A negative total is stored as 0.
  p.SetTotal(-3);
  EXPECT_EQ(p.Total(), 0);
}

TResult<int> ParseCount(const std::string& text) {
  // At records the file, the field and the byte offset where the bad value was found.
  if (text.empty()) return TError("'' is not a valid integer value").At("rat1.slp", "SegmentCount", 8);
  return static_cast<int>(text.size());
}

TEST(ResultTest, ValueOrErrorWithWhereItWasFound) {
  const TResult<int> ok = ParseCount("abc");
  ASSERT_TRUE(ok.Ok());
  EXPECT_EQ(ok.Value(), 3);
  // Asking a success for its error throws logic_error, just as asking a failure for its value does
  // below.
  EXPECT_THROW((void)ok.Error(), std::logic_error);

  const TResult<int> bad = ParseCount("");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.Error().Text, "'' is not a valid integer value");
  // An error made without a caption gets "Message"; kErrorCaption gives "Error message".
  EXPECT_EQ(bad.Error().Caption, "Message");
  EXPECT_EQ(bad.Error().File, "rat1.slp");
  EXPECT_EQ(bad.Error().Field, "SegmentCount");
  EXPECT_EQ(bad.Error().Offset, 8);
  EXPECT_EQ(bad.ValueOr(-1), -1);
  EXPECT_THROW((void)bad.Value(), std::logic_error);

  const TStatus fine;
  EXPECT_TRUE(fine.Ok());
  const TStatus failed = TError("Cannot write score file", kErrorCaption);
  ASSERT_FALSE(failed.Ok());
  EXPECT_EQ(failed.Error().Caption, "Error message");
}

TEST(ResultTest, ParserExceptionsBecomeTheResultAtTheEdge) {
  const std::string memory = "Not enough memory to read f.slp";
  // A call that returns normally passes its value through unchanged.
  const TResult<int> value = CatchAtEdge([] { return 7; }, memory, "f.slp");
  ASSERT_TRUE(value);
  EXPECT_EQ(value.Value(), 7);

  // An Error thrown without a fault is taken as damage: the text is the parser's message, a
  // newline, and the damaged-file advice for the given kind, which also becomes the Field.
  const TResult<int> bad = CatchAtEdge([]() -> int { throw Error("f.slp: SegmentLength at offset 472 is 0"); },
                                       memory, "f.slp", "score file");
  ASSERT_FALSE(bad);
  // The refusal names the file once and says what to do.
  EXPECT_EQ(bad.Error().Text, "f.slp: SegmentLength at offset 472 is 0\nIt is not a score file or it is damaged: use "
                              "another copy of it.");
  EXPECT_EQ(bad.Error().File, "f.slp");
  EXPECT_EQ(bad.Error().Field, "score file");

  EXPECT_EQ(bad.Error().Fault, TFileFault::Damaged);
  // The parser says what it met; the advice follows that, not the words of
  // the path (a folder named "out of memory").
  const std::string odd = "/data/out of memory/f.slp";
  // The fault the parser reports picks the advice, so a cut-short file keeps the cut-short advice
  // even though its path says "out of memory".
  const TResult<int> cut =
      CatchAtEdge([&]() -> int { throw Error("Score file " + odd + " is too short", TFileFault::CutShort); }, memory, odd);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.Error().Fault, TFileFault::CutShort);
  EXPECT_EQ(cut.Error().Text, "Score file " + odd + " is too short\n" + AdviceText(odd, TFileFault::CutShort));

  // A failed allocation becomes the memory text given by the caller, with the TooLarge fault.
  const TStatus full = CatchAtEdge([] { throw std::bad_alloc(); }, memory);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.Error().Text, memory);
  EXPECT_EQ(full.Error().Fault, TFileFault::TooLarge);
  EXPECT_EQ(full.Error().File, "");  // no file given: none named
  // A callable that returns nothing gives a TStatus, which is Ok when nothing was thrown.
  EXPECT_TRUE(CatchAtEdge([] {}, memory).Ok());
}

}  // namespace
}  // namespace morvane
