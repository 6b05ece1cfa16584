#include "core/events/StimulationData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/EventFileWriter.h"
#include "support/PassLatch.h"
#include "support/TempDir.h"

using namespace morvane;
using morvane::test::EventFileWriter;
using morvane::test::EveEvent2;

namespace {

class StimulationDataTest : public ::testing::Test {
 protected:
  std::string Put(const EventFileWriter& w, const std::string& name = "RAT1.EVE") {
    const std::string path = dir.File(name);
    w.Write(path);
    return path;
  }
  morvane::test::TempDir dir;
  TStimulationData data;
};

TEST_F(StimulationDataTest, NewModelHoldsTheHeaderDefaultsAndNoEvents) {
  EXPECT_FALSE(data.IsOpen);
  EXPECT_EQ(data.Header.I32(0), 2);
  EXPECT_EQ(data.Header.I32(20), 16);
  EXPECT_EQ(data.Header.I32(60), 1);
  EXPECT_EQ(data.Header.I32(344), 1000);
  EXPECT_EQ(data.Header.EventCapacity(), 10000);
  EXPECT_EQ(data.Header.RecordFormat(), 1);
  EXPECT_EQ(data.Header.EventCount(), 0);
  EXPECT_EQ(data.Events1.size(), 10000u);
  EXPECT_TRUE(data.Events2.empty());
  EXPECT_EQ(data.Count(), 0);
}

TEST_F(StimulationDataTest, KindOneFileOfFiveEvents) {
  EventFileWriter w;
  w.Kind(1).HeaderI32(380, 77).HeaderI32(200, 1234);
  const double dt0 = 39877.5;
  for (int i = 0; i < 5; ++i)
    w.AddEvent({.adTime = 1000 * i, .timeMs = 1500 * i, .dateTime = dt0 + 1.5 * i / 86400, .type = 2, .output = 1});
  const TEventLoad load = data.LoadEventFile(Put(w));
  ASSERT_TRUE(load.Loaded());
  EXPECT_TRUE(data.IsOpen);
  EXPECT_EQ(data.Header.EventCount(), 5);
  EXPECT_EQ(data.Header.PairCount(), 3);
  EXPECT_EQ(data.Header.HalfCount(), 2);
  EXPECT_EQ(data.Header.DataBytes(), 160);
  EXPECT_EQ(data.Header.I32(200), 1234);  // uninterpreted bytes carried as read
  EXPECT_TRUE(data.Events1.empty());      // nothing of the constructor's zero events survives
  const ListTable t = data.EventTable();
  EXPECT_EQ(t.RowCount(), 6);
  EXPECT_EQ(t.Cell(0, 3), "Real Time");
  EXPECT_EQ(t.Cell(2, 0), "2");
  EXPECT_EQ(t.Cell(2, 1), "Data");
  EXPECT_EQ(t.Cell(2, 2), "1500");
  EXPECT_EQ(t.Cell(2, 4), "          1.500");
  EXPECT_EQ(t.Cell(2, 3), "2009-03-05 12:00:01 + 500 ms");
  EXPECT_EQ(t.Cell(1, 3), "2009-03-05 12:00:00 + 0 ms");
  EXPECT_EQ(t.Cell(5, 6), "4000");
  EXPECT_EQ(t.Cell(5, 5), "1");
}

TEST_F(StimulationDataTest, EventTypeNamesAndFieldOffsets) {
  EventFileWriter w;
  w.Kind(1);
  const std::uint8_t types[] = {1, 2, 3, 7, 0};
  for (std::uint8_t ty : types) w.AddEvent({.adTime = -1, .timeMs = -5, .dateTime = 40000.0, .type = ty, .output = 255});
  ASSERT_TRUE(data.LoadEventFile(Put(w)).Loaded());
  const ListTable t = data.EventTable();
  const char* names[] = {"Rec Start", "Data", "Rec End", "", ""};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.Cell(i + 1, 1), names[i]) << i;
  EXPECT_EQ(t.Cell(1, 6), "4294967295");  // AD time shown unsigned
  EXPECT_EQ(t.Cell(1, 2), "-5");
  EXPECT_EQ(t.Cell(1, 5), "255");
}

TEST_F(StimulationDataTest, KindZeroIgnoresTheTrailingBytes) {
  EventFileWriter w;
  w.Kind(0).AddSeconds(100).AddSeconds(160).AddSeconds(400).AddSeconds(460).TrailingBytes(7);
  ASSERT_TRUE(data.LoadEventFile(Put(w)).Loaded());
  EXPECT_EQ(data.Header.EventCount(), 4);
  EXPECT_EQ(data.Header.PairCount(), 2);
  ASSERT_EQ(data.Events1.size(), 4u);
  EXPECT_EQ(data.Events1[2].Seconds, 400u);
  EXPECT_EQ(data.EventSeconds(3), 460);
  EXPECT_EQ(data.EventMs(1), 160000);
  const ListTable t = data.EventTable();
  ASSERT_EQ(t.RowCount(), 5);
  EXPECT_EQ(t.Cell(3, 2), "400000");
  EXPECT_EQ(t.Cell(3, 4), "        400.000");
}

TEST_F(StimulationDataTest, DamagedFilesAreRefusedAndLeaveNothingOfTheLastFile) {
  EventFileWriter good;
  good.Kind(0).AddSeconds(5).AddSeconds(9);
  ASSERT_TRUE(data.LoadEventFile(Put(good, "good.EVE")).Loaded());

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* mentions;
  };
  std::vector<std::uint8_t> shortFile(100, 0);
  EventFileWriter unknown;
  unknown.Kind(7).AddSeconds(1);
  EventFileWriter negative;
  negative.Kind(-1);
  const Case cases[] = {
      {"short.EVE", shortFile, "100 bytes"},
      {"empty.EVE", {}, "0 bytes"},
      {"kind7.EVE", unknown.Build(), "RecordFormat at offset 488 is 7"},
      {"kindm1.EVE", negative.Build(), "is -1"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(data.LoadEventFile(dir.File("good.EVE")).Loaded());
    const std::string path = dir.File(c.name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!c.bytes.empty()) std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    std::fclose(f);
    const TEventLoad load = data.LoadEventFile(path);
    EXPECT_EQ(load.Outcome, TEventLoad::Status::Refused) << c.name;
    EXPECT_NE(load.Message.find(c.mentions), std::string::npos) << load.Message;
    EXPECT_NE(load.Message.find(path), std::string::npos) << load.Message;
    EXPECT_FALSE(data.IsOpen);
    EXPECT_EQ(data.Count(), 0);
    EXPECT_TRUE(data.Events1.empty());
    EXPECT_EQ(data.Header.EventCount(), 0);
    EXPECT_EQ(data.EventTable().RowCount(), 1);
  }
  const TEventLoad missing = data.LoadEventFile(dir.File("none.EVE"));
  EXPECT_EQ(missing.Outcome, TEventLoad::Status::Missing);
  EXPECT_TRUE(missing.Message.empty());
  EXPECT_EQ(data.Count(), 0);
}

TEST_F(StimulationDataTest, AKindOneLoadEmptiesTheKindZeroEvents) {
  EventFileWriter zero;
  zero.Kind(0).AddSeconds(5).AddSeconds(9).AddSeconds(30);
  EventFileWriter one;
  one.Kind(1).AddEvent({.timeMs = 7000});
  ASSERT_TRUE(data.LoadEventFile(Put(zero, "a.EVE")).Loaded());
  ASSERT_TRUE(data.LoadEventFile(Put(one, "b.EVE")).Loaded());
  EXPECT_TRUE(data.Events1.empty());
  EXPECT_EQ(data.Count(), 1);
  EXPECT_EQ(data.EventSeconds(0), 7);
  ASSERT_TRUE(data.LoadEventFile(Put(zero, "a.EVE")).Loaded());
  EXPECT_TRUE(data.Events2.empty());
  EXPECT_EQ(data.Count(), 3);
}

TEST_F(StimulationDataTest, RowChoiceGoesToTheStimulationsSegmentAndSpan) {
  EventFileWriter w;
  w.Kind(0).AddSeconds(1234).AddSeconds(1240).AddSeconds(2000);
  ASSERT_TRUE(data.LoadEventFile(Put(w)).Loaded());
  struct Case {
    std::int64_t row;
    std::int32_t L, P;
    std::int64_t segment, page, cell;
    double start, end;
  };
  const Case cases[] = {
      {1, 10, 180, 123, 0, 123, 4000, 10000},
      {2, 10, 120, 123, 1, 3, 4000, 10000},   // the end event names the same stimulation
      {1, 4, 180, 308, 1, 128, 2000, 8000},   // the recording's own segment length
      {3, 10, 180, 200, 1, 20, 0, 0},         // still open: its start only
  };
  for (const Case& c : cases) {
    const auto t = StimulationTargetOfRow(data, c.row, c.L, c.P, 0, 8640);
    ASSERT_TRUE(t.has_value()) << c.row;
    EXPECT_EQ(t->Segment, c.segment);
    EXPECT_EQ(t->Page, c.page);
    EXPECT_EQ(t->Cell, c.cell);
    EXPECT_DOUBLE_EQ(t->StartMs, c.start);
    EXPECT_DOUBLE_EQ(t->EndMs, c.end);
  }
  EXPECT_FALSE(StimulationTargetOfRow(data, 0, 10, 180, 0, 8640));     // header row
  EXPECT_FALSE(StimulationTargetOfRow(data, 4, 10, 180, 0, 8640));     // past the events
  EXPECT_FALSE(StimulationTargetOfRow(data, 1, 10, 180, 0, 123));      // beyond the score window
  EXPECT_FALSE(StimulationTargetOfRow(data, 1, 10, 180, 124, 8640));   // before it
  EXPECT_FALSE(StimulationTargetOfRow(data, 1, 0, 180, 0, 8640));
  EXPECT_FALSE(StimulationTargetOfRow(data, 1, 10, 0, 0, 8640));
}

TEST_F(StimulationDataTest, KindOneRowsJumpByTheirMilliseconds) {
  EventFileWriter w;
  w.Kind(1).AddEvent({.timeMs = 1234500}).AddEvent({.timeMs = 1236000}).AddEvent({.timeMs = -20});
  w.AddEvent({.timeMs = INT64_MAX});
  ASSERT_TRUE(data.LoadEventFile(Put(w)).Loaded());
  const auto t = StimulationTargetOfRow(data, 1, 10, 180, 0, 8640);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Segment, 123);
  EXPECT_DOUBLE_EQ(t->StartMs, 4500);
  EXPECT_DOUBLE_EQ(t->EndMs, 6000);
  EXPECT_FALSE(StimulationTargetOfRow(data, 3, 10, 180, 0, 8640));  // negative time
}

}  // namespace

namespace {

// A file of `n` kind-0 events at 0, 1, 2, ... seconds.
void WriteSecondsFile(const std::string& path, std::uint32_t n) {
  EventFileWriter w;
  w.Kind(0);
  for (std::uint32_t i = 0; i < n; ++i) w.AddSeconds(i);
  w.Write(path);
}

}  // namespace

// Two holders of one event file (the scoring window's event list and the
// stimulation summary) share one loaded copy; a file rewritten since is read
// anew, and so is one nobody holds any more.
TEST_F(StimulationDataTest, LoadsOfOneUnchangedFileShareItsEvents) {
  const auto write = [&](std::int64_t step) {
    EventFileWriter w;
    w.Kind(1);
    for (int i = 0; i < 4; ++i) w.AddEvent({.timeMs = step * i});
    return Put(w);
  };
  const std::string path = write(1000);
  TStimulationData a, b;
  ASSERT_TRUE(a.LoadEventFile(path).Loaded());
  ASSERT_TRUE(b.LoadEventFile(path).Loaded());
  EXPECT_EQ(&a.Events2[0], &b.Events2[0]);
  EXPECT_EQ(b.EventMs(3), 3000);
  EXPECT_EQ(b.Header.PairCount(), 2);

  // Rewritten with as many events, its time moved on: read anew.
  ASSERT_EQ(write(2000), path);
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  TStimulationData c;
  ASSERT_TRUE(c.LoadEventFile(path).Loaded());
  EXPECT_NE(&c.Events2[0], &a.Events2[0]);
  EXPECT_EQ(c.EventMs(3), 6000);
  EXPECT_EQ(a.EventMs(3), 3000);  // an earlier holder keeps what it read

  // Rewritten within the clock's tick, its time put back: the header tells.
  EventFileWriter other;
  other.Kind(1);
  other.HeaderI32(100, 7);
  for (int i = 0; i < 4; ++i) other.AddEvent({.timeMs = 500 * i});
  const auto time = std::filesystem::last_write_time(path);
  other.Write(path);
  std::filesystem::last_write_time(path, time);
  TStimulationData d;
  ASSERT_TRUE(d.LoadEventFile(path).Loaded());
  EXPECT_EQ(d.EventMs(3), 1500);

  // Nobody holds them: the next load reads the file.
  a.Clear();
  b.Clear();
  c.Clear();
  d.Clear();
  TStimulationData e;
  ASSERT_TRUE(e.LoadEventFile(path).Loaded());
  EXPECT_EQ(e.EventMs(3), 1500);
}

// Events are bounded like recordings: the count cap is the memory rule's cap
// in 16-byte events, and a file whose events would take more than the limit
// is refused with the figure before anything is allocated.
TEST_F(StimulationDataTest, EventFilesAreHeldToTheMemoryRule) {
  static_assert(kMaxStimulationEvents == kWorkingMemoryCap / 24);  // 16 bytes and a list row of 8
  struct Case {
    int kind;
    int events;
    std::int64_t limit;
    const char* refusal;  // "" when it loads
  };
  const Case cases[] = {
      {0, 100, 2400, ""},
      {0, 101, 2400, "its 101 events would take 2.4 KiB of memory, more than the 2.3 KiB a file may take here ("},
      {1, 60, 2400, ""},
      {1, 61, 2400, "its 61 events would take 2.4 KiB of memory, more than the 2.3 KiB"},
      {1, 3, 64, "its 3 events would take 120 bytes of memory, more than the 64 bytes"},
      // Figures that round alike are told apart by their bytes.
      {1, 61, 2430, "its 61 events would take 2.4 KiB (2440 bytes) of memory, more than the 2.4 KiB (2430 bytes) a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events);
    EventFileWriter w;
    w.Kind(static_cast<std::int16_t>(c.kind));
    for (int i = 0; i < c.events; ++i) {
      if (c.kind == 0) w.AddSeconds(static_cast<std::uint32_t>(i));
      else w.AddEvent({.timeMs = 1000 * i});
    }
    data.MemoryLimit = c.limit;
    const TEventLoad load = data.LoadEventFile(Put(w));
    if (std::string(c.refusal).empty()) {
      ASSERT_TRUE(load.Loaded()) << load.Message;
      EXPECT_EQ(data.Count(), c.events);
      EXPECT_EQ(TStimulationData::EventMemoryBytes(512 + c.events * (c.kind == 0 ? 16 : 32) + 7, c.kind),
                c.events * (c.kind == 0 ? 24 : 40));
    } else {
      EXPECT_EQ(load.Outcome, TEventLoad::Status::Refused);
      EXPECT_NE(load.Message.find(c.refusal), std::string::npos) << load.Message;
      EXPECT_NE(load.Message.find(WorkingMemoryRuleText()), std::string::npos) << load.Message;
      EXPECT_EQ(data.Count(), 0);
    }
  }
  // One event past the cap (a sparse file, never read) is refused by count.
  data.MemoryLimit = 0;
  const std::string huge = dir.File("huge.EVE");
  WriteSecondsFile(huge, 1);
  std::filesystem::resize_file(huge, 512 + static_cast<std::uintmax_t>(kMaxStimulationEvents + 1) * 16);
  const TEventLoad refused = data.LoadEventFile(huge);
  EXPECT_EQ(refused.Outcome, TEventLoad::Status::Refused);
  EXPECT_NE(refused.Message.find("would be 89478486, more than 89478485 events"), std::string::npos)
      << refused.Message;
}

// Two loads of one file at the same moment (the event list and the
// stimulation summary, each on its pass's thread) read it once: the second
// waits for the first and takes its events. When the first is stopped, the
// second reads the file itself.
TEST_F(StimulationDataTest, ALoadThatStartsWhileAnotherReadsTheFileWaitsForItsEvents) {
  const std::string path = dir.File("RAT1.EVE");
  WriteSecondsFile(path, 600000);  // more than one read step
  for (const bool firstStopped : {false, true}) {
    SCOPED_TRACE(firstStopped ? "the first load is stopped" : "the first load completes");
    TStimulationData first, second;
    TProgress firstProgress, secondProgress;
    TEventLoad firstLoad, secondLoad;
    test::PassLatch latch;
    std::thread a([&] { firstLoad = first.LoadEventFile(path, &firstProgress); });
    ASSERT_TRUE(latch.WaitReached());  // the first sits in its read
    latch.Arm();
    std::thread b([&] { secondLoad = second.LoadEventFile(path, &secondProgress); });
    ASSERT_TRUE(latch.WaitReached());  // the second polls while it waits
    if (firstStopped) firstProgress.RequestStop();
    latch.Release();
    a.join();
    b.join();
    EXPECT_EQ(firstLoad.Outcome, firstStopped ? TEventLoad::Status::Stopped : TEventLoad::Status::Loaded);
    ASSERT_TRUE(secondLoad.Loaded());
    ASSERT_EQ(second.Count(), 600000);
    EXPECT_EQ(second.EventCell(600000, 2), "599999000");
    if (!firstStopped) EXPECT_EQ(&first.Events1[0], &second.Events1[0]);  // one copy between them
  }
}

// A load reports its progress in events and stops when asked, leaving no
// events; a copy shares the events instead of copying them, and the table's
// cells are made on demand.
TEST_F(StimulationDataTest, LoadShowsProgressStopsWhenAskedAndSharesItsEvents) {
  const std::string path = dir.File("RAT1.EVE");
  WriteSecondsFile(path, 600000);  // 9.6 MB: more than one read step
  TProgress progress;
  ASSERT_TRUE(data.LoadEventFile(path, &progress).Loaded());
  EXPECT_EQ(progress.Total(), 600000);
  EXPECT_EQ(progress.Done(), 600000);
  const TStimulationData copy = data;
  ASSERT_EQ(copy.Count(), 600000);
  EXPECT_EQ(&copy.Events1[0], &data.Events1[0]);  // the same events
  EXPECT_EQ(copy.EventCell(600000, 2), "599999000");
  EXPECT_EQ(copy.EventCell(600000, 4), "     599999.000");
  EXPECT_EQ(copy.EventCell(600001, 0), "");
  EXPECT_EQ(copy.EventCell(0, 6), "AD Time");
  EXPECT_EQ(copy.EventCell(1, 7), "");

  TProgress stopped;
  stopped.RequestStop();
  const TEventLoad load = data.LoadEventFile(path, &stopped);
  EXPECT_EQ(load.Outcome, TEventLoad::Status::Stopped);
  EXPECT_TRUE(load.Message.empty());
  EXPECT_FALSE(data.IsOpen);
  EXPECT_EQ(data.Count(), 0);
  EXPECT_EQ(copy.Count(), 600000);  // what was shown before keeps its events
}
