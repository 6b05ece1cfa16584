/*
 * Turns a score file's stimulation events into per-second and per-segment stimulation, and sums
 * time and stimulated time per sleep state over blocks of hours. It also builds the pages the
 * window shows. TStimSumModel drives the work: OpenScoreFile lists the scores, reads the recording
 * beside them, loads the events and calls ShowEvents (SecondStim and SegmentStimSeconds),
 * UpdateBlocks and ShowScores. Summary reruns UpdateBlocks and ShowScores before
 * TStimSum::Compute. That order matters because ShowScores is what fills SegmentStates, which
 * Compute reads. Every operation that changes a page bumps Changes.
 */
#include "core/events/StimulationSummary.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/common/FileUtil.h"
#include "core/lists/ScoreFiles.h"
#include "core/recording/FileConfig.h"
#include "core/scoring/ScoringPlans.h"

namespace morvane {

namespace {
constexpr const char* kCaption = "Error message";

// Any state outside 0..4 counts as not scored (0), so it can index the five-element arrays of
// TStimBlock safely.
int NormalState(int state) { return state >= 0 && state <= 4 ? state : 0; }

// "hh:mm:ss" of a date-time value's time of day; empty for a value out of range.
std::string TimeOfDayText(double dateTime) {
  // Keeps the text after the last space of DateTimeText's result, and returns empty when there is
  // no space.
  const std::string text = DateTimeText(dateTime);
  const auto space = text.rfind(' ');
  return space == std::string::npos ? std::string() : text.substr(space + 1);
}
}  // namespace

// ---------------------------------------------------------------------------
// Blocks and sums

void TStimBlock::ComputePercent() {
  // State 0 and any state with no time keep their old Percent; e.g. Time 600 s and Stimulated 30 s
  // give 5.
  for (int s = 1; s <= 4; ++s)
    if (Time[s] > 0.0f) Percent[s] = Stimulated[s] / Time[s] * 100.0f;
}

bool TStimSum::Compute(std::int64_t startSegment, std::int64_t blockCount, std::int64_t endSegment,
                       std::int64_t blockSeconds, std::int32_t segmentLength) {
  // A negative count becomes 0 so the cast for Blocks.assign cannot produce a huge size.
  BlockCount = std::max<std::int64_t>(blockCount, 0);
  BlockSeconds = blockSeconds;
  EndSegment = endSegment;
  StimulatedSeconds = 0;
  Total.Clear();
  // The fields are reset before the guard, so a false return leaves StimulatedSeconds 0 and Total
  // and every block zeroed.
  Blocks.assign(static_cast<std::size_t>(BlockCount), TStimBlock{});
  if (segmentLength <= 0 || blockSeconds <= 0) return false;
  // With 2-hour blocks and 10-second segments, each block takes 720 segments; a segment longer
  // than the block still gives 1.
  const std::int64_t perBlock = std::max<std::int64_t>(blockSeconds / segmentLength, 1);
  const std::int64_t first = std::max<std::int64_t>(startSegment, 0);
  // The range stops at the shorter of both per-segment vectors, so indexing never runs past
  // either.
  const std::int64_t end = std::min<std::int64_t>(
      {endSegment, static_cast<std::int64_t>(SegmentStates.size()), static_cast<std::int64_t>(SegmentStimSeconds.size())});
  const float L = static_cast<float>(segmentLength);
  for (std::int64_t a = first; a < end; ++a) {
    const int s = NormalState(SegmentStates[static_cast<std::size_t>(a)]);
    const std::int16_t stim = SegmentStimSeconds[static_cast<std::size_t>(a)];
    Total.Time[s] += L;
    Total.Stimulated[s] += stim;
    StimulatedSeconds += stim;
    // Segments past the last block still count toward Total; e.g. startSegment 100 and perBlock
    // 720 send segment 900 to block 1.
    const std::int64_t d = (a - startSegment) / perBlock;
    if (d >= 0 && d < BlockCount) {
      TStimBlock& b = Blocks[static_cast<std::size_t>(d)];
      b.Time[s] += L;
      b.Stimulated[s] += stim;
    }
  }
  // Sleep is replaced by NREMS plus REMS after summing, so whatever state-4 segments added to
  // index 4 is overwritten.
  const auto finish = [](TStimBlock& b) {
    b.Time[4] = b.Time[2] + b.Time[3];
    b.Stimulated[4] = b.Stimulated[2] + b.Stimulated[3];
    b.ComputePercent();
  };
  finish(Total);
  for (TStimBlock& b : Blocks) finish(b);
  return true;
}

// Seconds are ticked between event pairs. With events at 5, 8 and 20 s and a total of 30, seconds
// 5..7 and 20..29 are set.
std::vector<std::uint8_t> SecondStimulation(const TStimulationData& events, std::int64_t totalSeconds) {
  const std::int64_t total = std::max<std::int64_t>(totalSeconds, 0);
  std::vector<std::uint8_t> on(static_cast<std::size_t>(total), 0);
  const std::int64_t n = events.Count();
  std::int64_t prev = 0;
  const auto at = [&](std::int64_t i) {
    // Clamping to [0, total] and taking the running maximum keep every fill range inside the
    // vector and never backwards.
    prev = std::max(prev, std::clamp<std::int64_t>(events.EventSeconds(i), 0, total));
    return prev;
  };
  // This returns before at(0), since EventSeconds requires an index below Count().
  if (n == 0) return on;
  std::int64_t from = at(0);
  for (std::int64_t i = 0; i + 1 < n; ++i) {
    const std::int64_t to = at(i + 1);
    // Only intervals opened by an even-indexed (start) event are filled; those from an end event
    // to the next start stay 0.
    if ((i + 1) % 2 == 1) std::fill(on.begin() + from, on.begin() + to, std::uint8_t{1});
    from = to;
  }
  // An odd count leaves the last stimulation open, so it runs to the end of the score time.
  if (n % 2 == 1) std::fill(on.begin() + from, on.end(), std::uint8_t{1});
  return on;
}

std::vector<std::int16_t> SegmentStimulation(const std::vector<std::uint8_t>& seconds, std::int64_t segments,
                                             std::int32_t segmentLength) {
  // A segment's sum is at most segmentLength, one per second.
  std::vector<std::int16_t> out(static_cast<std::size_t>(std::max<std::int64_t>(segments, 0)), 0);
  if (segmentLength <= 0) return out;
  // Seconds past the last whole segment are dropped. E.g. 3605 seconds with 360 segments of 10 s
  // leave the last 5 uncounted.
  const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(seconds.size()),
                                                  static_cast<std::int64_t>(out.size()) * segmentLength);
  for (std::int64_t j = 0; j < end; ++j)
    out[static_cast<std::size_t>(j / segmentLength)] =
        static_cast<std::int16_t>(out[static_cast<std::size_t>(j / segmentLength)] + seconds[static_cast<std::size_t>(j)]);
  return out;
}

std::string StimulationEventCell(const TStimulationData& events, std::int64_t row, int col) {
  static const char* const heads[] = {"No.", "Hour", "Sec", "Event"};
  // The header row carries four heads; any other column of row 0 is empty.
  if (row == 0) return col >= 0 && col < 4 ? heads[col] : "";
  const std::int64_t i = row - 1;
  if (i < 0 || i >= events.Count()) return {};
  switch (col) {
    case 0: return std::to_string(i + 1);
    // Hour shows whole hours; Sec shows the seconds left within that hour (e.g. 3725 s gives 1 and
    // 125), not the minutes.
    case 1: return std::to_string(events.EventSeconds(i) / 3600);
    case 2: return std::to_string(events.EventSeconds(i) % 3600);
    // This gives 1 for a start event (even index) and 0 for an end event.
    case 3: return std::to_string((i + 1) % 2);
    default: return {};
  }
}

ListTable StimulationEventPage(const TStimulationData& events) {
  const std::int64_t n = events.Count();
  // Only rows 0..n receive text, so the final row of the n + 2 stays empty; empty cells are not
  // set at all.
  ListTable t(n + 2, 6);
  for (std::int64_t r = 0; r <= n; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::string cell = StimulationEventCell(events, r, c); !cell.empty()) t.SetCell(r, c, std::move(cell));
  return t;
}

ListTable StimulationSummaryPage(const TStimSum& sum) {
  ListTable t(sum.BlockCount + 5, 13);
  t.SetCell(0, 0, "Block");
  const char* states[] = {"Wake", "NREMS", "REMS", "Sleep"};
  for (int s = 1; s <= 4; ++s) {
    // State s takes columns 3s-2..3s: Wake 1-3, NREMS 4-6, REMS 7-9, Sleep 10-12.
    t.SetCell(0, 3 * s - 2, states[s - 1]);
    t.SetCell(1, 3 * s - 2, "Time (min)");
    t.SetCell(1, 3 * s - 1, "Stim (min)");
    t.SetCell(1, 3 * s, "%");
  }
  const auto row = [&t](std::int64_t r, const TStimBlock& b) {
    for (int s = 1; s <= 4; ++s) {
      // Seconds are shown as minutes; the percentage is shown as computed.
      t.SetCell(r, 3 * s - 2, FormatFixed72(b.Time[s] / 60.0));
      t.SetCell(r, 3 * s - 1, FormatFixed72(b.Stimulated[s] / 60.0));
      t.SetCell(r, 3 * s, FormatFixed72(b.Percent[s]));
    }
  };
  t.SetCell(2, 0, "Sum");
  row(2, sum.Total);
  // Row 3 stays empty as a gap. The bound on Blocks.size() guards against a BlockCount that no
  // longer matches the computed blocks.
  for (std::int64_t d = 0; d < sum.BlockCount && d < static_cast<std::int64_t>(sum.Blocks.size()); ++d) {
    t.SetCell(d + 4, 0, std::to_string(d + 1));
    row(d + 4, sum.Blocks[static_cast<std::size_t>(d)]);
  }
  return t;
}

// ---------------------------------------------------------------------------
// The window's model

void TStimSumModel::ClearStimulation() {
  // The loaded events themselves are not touched here; LoadEventFile empties them when it starts.
  EventsLoaded = false;
  SumEnabled = false;
  SecondStim.clear();
  StimSummary.SegmentStimSeconds.clear();
  StimSummary.SegmentStates.clear();
  StimSummary.Blocks.clear();
  StimSummary.Total.Clear();
  StimSummary.StimulatedSeconds = 0;
  EventPage = TEventPage();
  SumPage = ListTable();
}

TStatus TStimSumModel::ReadRecording(const std::string& scorePath) {
  // The reset comes first, so every early return leaves no stale recording length or start time.
  RecordingRead = false;
  RecordingSegments = 0;
  TimeLabel = "Data Start Time:";
  RecordingFileName = CompanionPath(scorePath, ".ODF");
  // A missing recording is not an error; the summary then ends at the score file's length.
  if (!FileExists(RecordingFileName)) return {};  // no recording beside the score file: nothing to say
  TFileConfig config;
  TRecordingConfig block;
  if (!config.Open(RecordingFileName, block, TFileConfig::DurationFrom::InfoBlock)) {
    return TError(config.LastError, kCaption).At(RecordingFileName);
  }
  const std::int64_t L = List.SegmentLength;
  if (L <= 0) return {};
  RecordingRead = true;
  // The length is rounded down to whole segments; it caps SummaryEndSegment and the State column.
  RecordingSegments = config.LengthSeconds64 / L;
  TimeLabel = "Data Start Time: " + TimeOfDayText(config.Info.StartTime);
  config.Close();
  return {};
}

void TStimSumModel::ShowEvents() {
  const std::int64_t total = List.TotalSeconds;
  const std::int32_t L = List.SegmentLength;
  // The per-second vector must be built before the per-segment sums, which are derived from it.
  SecondStim = SecondStimulation(StimSummary.Events, total);
  StimSummary.EndSegment = L > 0 ? total / L : 0;
  StimSummary.SegmentStimSeconds = SegmentStimulation(SecondStim, StimSummary.EndSegment, L);
  EventPage = TEventPage(StimSummary.Events);
}

// What the window says when a score file comes without its events.
static std::string EventFileNoteFor(const TEventLoad& load, const std::string& eventPath) {
  const std::string name = std::filesystem::path(eventPath).filename().string();
  switch (load.Outcome) {
    case TEventLoad::Status::Loaded: return {};
    case TEventLoad::Status::Missing:
      return "No " + name + " beside the score file: no stimulation events, \"Sum\" is not available";
    case TEventLoad::Status::Stopped:
    case TEventLoad::Status::Reading:
      return name + " was not read (stopped): no stimulation events, \"Sum\" is not available";
    case TEventLoad::Status::Refused: break;
  }
  return name + " could not be read: no stimulation events, \"Sum\" is not available";
}

TResult<TNotices> TStimSumModel::OpenScoreFile(const std::string& path, const Options& options, TProgress* progress) {
  const TStatus opened = List.OpenScoreFile(path, options);
  const bool listed = opened.Ok();
  // Changes is counted even when listing fails.
  ++Changes;
  EventFileNote.clear();
  // An old score file, or a failed listing, leaves no stimulation state behind.
  if (!listed || List.Listed != ScoreListModel::Listing::Score) {
    // Nothing listed, or an old score file: no recording, no events. The
    // label loses the time of the recording listed before (an old score
    // file has none of its own; another recording's time would be wrong).
    ClearStimulation();
    RecordingRead = false;
    RecordingSegments = 0;
    if (listed) TimeLabel = "Data Start Time:";
    if (listed && List.Listed == ScoreListModel::Listing::OldScore) LabelOldScoreList();
    if (!listed) return opened.Error();
    return TNotices{};
  }
  TNotices notices;
  // Longer files are still listed as scores, but they get no events, recording or blocks.
  if (List.TotalSeconds > kMaxStimulationSeconds) {
    ClearStimulation();
    notices.emplace_back("Score file " + path + ": " + std::to_string(List.TotalSeconds) +
                             " seconds of scores, more than the " + std::to_string(kMaxStimulationSeconds) +
                             " a stimulation list covers",
                         kCaption);
    return notices;
  }
  // A recording that cannot be read becomes a notice; the events are still loaded.
  if (TStatus read = ReadRecording(path); !read) notices.push_back(read.Error());

  // This clears the previous file's stimulation before the load, so a failed load cannot show
  // stale events.
  ClearStimulation();
  EventFileName = CompanionPath(path, ".EVE");
  const TEventLoad load = StimSummary.Events.LoadEventFile(EventFileName, progress);
  if (load.Outcome == TEventLoad::Status::Refused) notices.emplace_back(load.Message, kCaption);
  if (load.Loaded()) {
    EventsLoaded = true;
    SumEnabled = true;
    // ShowEvents runs before ShowScores so that the Stim(Sec) and Sec columns find their data.
    ShowEvents();
  }
  EventFileNote = EventFileNoteFor(load, EventFileName);
  (void)UpdateBlocks(options);  // a delay past the end is told at "Sum"
  ShowScores(options);
  return notices;
}

TResult<bool> TStimSumModel::Correct(const Options& options) {
  const std::uint64_t before = List.TableChanges;
  // The old-layout headings are reapplied only when the score list actually rebuilt its table.
  TResult<bool> done = List.Correct(options);
  if (List.Listed == ScoreListModel::Listing::OldScore && List.TableChanges != before) LabelOldScoreList();
  return done;
}

void TStimSumModel::LabelOldScoreList() {
  // This window's first three headings stand over the row number, hour and
  // n of the old layout; the state and temperature headings of each day
  // follow from column 3 on. (This window's stimulation headings are left
  // out: an old score file has no stimulation, and they would stand over
  // temperature columns.)
  const char* heads[] = {"Day", "Hour", "Segment"};
  for (int c = 0; c < 3; ++c) List.Table.SetCell(0, c, heads[c]);
  ++List.TableChanges;
  ++Changes;
}

TStatus TStimSumModel::UpdateBlocks(const Options& options) {
  const std::int64_t L = List.SegmentLength;
  AnalysisStartSeconds = ToSeconds(options.DelayDay, options.DelayHour, options.DelayMin, options.DelaySec);
  AnalysisStartSegment = L > 0 ? AnalysisStartSeconds / L : 0;
  // With the recording read, the summary stops at the shorter of recording and scores; without it,
  // at the scores.
  SummaryEndSegment = std::min(RecordingRead ? RecordingSegments : ScoreSegments(), ScoreSegments());
  // Block hours are clamped to 2..24, so BlockSeconds is never zero.
  BlockSeconds = static_cast<std::int64_t>(std::clamp(options.BlockHours, 2, 24)) * 3600;
  AnalysisSeconds = List.TotalSeconds - AnalysisStartSeconds;
  if (AnalysisSeconds < 0 || L <= 0) {
    BlockCount = 0;
    return TError("The analysis start (" + std::to_string(AnalysisStartSeconds) +
                      " s) lies beyond the end of the score file (" + std::to_string(List.TotalSeconds) + " s)",
                  kCaption);
  }
  // This is a ceiling division: 10000 analysed seconds in 7200-second blocks give 2 blocks.
  BlockCount = AnalysisSeconds / BlockSeconds + (AnalysisSeconds % BlockSeconds != 0 ? 1 : 0);
  return {};
}

void TStimSumModel::ShowScores(const Options& options) {
  const std::int32_t L = List.SegmentLength;
  // With 10-second segments, this gives 360 per hour; segments longer than an hour still give 1.
  SegmentsPerHour = L > 0 ? std::max<std::int64_t>(3600 / L, 1) : 1;
  SegmentsPerDay = 24 * SegmentsPerHour;
  const std::int64_t n = ScoreSegments();
  // Rows start at the analysis start, so row 1 is day 1, hour 1, segment 1 counted from the delay.
  const std::int64_t first = std::clamp<std::int64_t>(AnalysisStartSegment, 0, n);
  const std::int64_t stateEnd = RecordingRead ? RecordingSegments : n;
  ListTable& t = List.Table;
  t.Reset(n - first + 1, 15);
  const char* heads[] = {"Day", "Hour", "Segment", "State", "Stim(Sec)"};
  for (int c = 0; c < 5; ++c) t.SetCell(0, c, heads[c]);
  for (int j = 0; j < 10; ++j) t.SetCell(0, 5 + j, "Sec " + std::to_string(j));
  // Summary's Compute reads this vector, so it is rebuilt each time at the score length. Segments
  // before the analysis start stay 0.
  if (EventsLoaded) StimSummary.SegmentStates.assign(static_cast<std::size_t>(n), 0);
  const std::int64_t secondsShown = std::min<std::int64_t>(L, 10);
  for (std::int64_t k = first; k < n; ++k) {
    const std::int64_t r = k - first;
    const int state = ScoreByteState(List.Segments[static_cast<std::size_t>(k)], options.AutoScore);
    t.SetCell(r + 1, 0, std::to_string(r / SegmentsPerDay + 1));
    t.SetCell(r + 1, 1, std::to_string((r / SegmentsPerHour) % 24 + 1));
    t.SetCell(r + 1, 2, std::to_string(r % SegmentsPerHour + 1));
    // Segments past the recording's end keep an empty State cell.
    if (k < stateEnd) t.SetCell(r + 1, 3, std::to_string(state));
    if (!EventsLoaded) continue;
    StimSummary.SegmentStates[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(NormalState(state));
    if (k < static_cast<std::int64_t>(StimSummary.SegmentStimSeconds.size()))
      t.SetCell(r + 1, 4, std::to_string(StimSummary.SegmentStimSeconds[static_cast<std::size_t>(k)]));
    for (std::int64_t j = 0; j < secondsShown; ++j) {
      // Only the first min(L, 10) seconds of a segment get a column; e.g. with L 10, segment 3
      // shows seconds 30..39.
      const std::int64_t sec = k * L + j;
      if (sec < static_cast<std::int64_t>(SecondStim.size()))
        t.SetCell(r + 1, 5 + j, std::to_string(SecondStim[static_cast<std::size_t>(sec)]));
    }
  }
  ++List.TableChanges;
  ++Changes;
}

TResult<bool> TStimSumModel::Summary(const Options& options) {
  // Without events or for an old score file, nothing is summed and no error is given.
  if (!EventsLoaded || List.Listed != ScoreListModel::Listing::Score) return false;
  const TStatus blocks = UpdateBlocks(options);
  ShowScores(options);
  // ShowScores runs even for a bad delay, so the table still follows the new options.
  if (!blocks) return blocks.Error();
  StimSummary.Compute(AnalysisStartSegment, BlockCount, SummaryEndSegment, BlockSeconds, List.SegmentLength);
  SumPage = StimulationSummaryPage(StimSummary);
  ++Changes;
  return true;
}

}  // namespace morvane
