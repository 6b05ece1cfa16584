#pragma once
// The stimulation summary: a score file listed together with the stimulations
// of its event file, the stimulated seconds per second and per segment, and
// the time and stimulated time per sleep state in blocks of hours.
//
// Contracts
//  - Thread: any one thread at a time.
//  - Ownership: TStimSumModel lives as long as the stimulation summary window;
//    every ".slp" opened replaces what it held.
//  - Units: seconds; a segment is the score file's segment length L; states
//    0 not scored, 1 Wake, 2 NREMS, 3 REMS, 4 Sleep (NREMS + REMS).
//  - Messages: returned, captioned "Error message" (the error of an
//    operation, or the notices of a listing made, in order); the window shows
//    them. No operation throws or shows anything.
#include <cstdint>
#include <string>
#include <vector>

#include "core/common/Result.h"
#include "core/events/StimulationData.h"
#include "core/lists/ListTable.h"
#include "core/lists/ScoreListModel.h"

namespace morvane {

// Figures of one block (or of all analysed segments), by state 0..4.
struct TStimBlock {
  float Time[5] = {};        // seconds in the state
  float Stimulated[5] = {};  // stimulated seconds in the state
  float Percent[5] = {};     // Stimulated / Time x 100 (states 1..4)
  void Clear() { *this = TStimBlock{}; }
  // Percent[s] for s = 1..4 where Time[s] > 0; the others stay as they are.
  void ComputePercent();
};
static_assert(sizeof(TStimBlock) == 15 * sizeof(float));

struct TStimSum {
  // Sums segments [startSegment, endSegment) into Total and into blockCount
  // blocks of blockSeconds: each segment counts segmentLength seconds in its
  // state (states outside 0..4 count as not scored) and its stimulated
  // seconds; segment c of the range (c = a - startSegment) goes to block
  // c / (blockSeconds / segmentLength). Segments without a state or a
  // stimulation entry, and blocks past blockCount, are left out. Then
  // Sleep = NREMS + REMS and the percentages. Returns false (nothing summed,
  // Total and Blocks cleared) for a segment length or block length <= 0.
  bool Compute(std::int64_t startSegment, std::int64_t blockCount, std::int64_t endSegment,
               std::int64_t blockSeconds, std::int32_t segmentLength = 10);

  std::int64_t BlockCount = 0;
  std::int64_t EndSegment = 0;
  std::int64_t BlockSeconds = 0;
  std::int64_t StimulatedSeconds = 0;
  std::vector<std::int16_t> SegmentStimSeconds;  // stimulated seconds of each segment
  std::vector<std::int16_t> SegmentStates;       // state of each segment, 0..4
  TStimulationData Events;
  TStimBlock Total;
  std::vector<TStimBlock> Blocks;
};

// Stimulation (1) or not (0) for each of `totalSeconds` seconds: from each
// even-numbered event up to the next event, and from the last event to the
// end when the count is odd. Event times are clamped to [0, totalSeconds]; a
// time earlier than the one before it counts as that earlier event's time.
std::vector<std::uint8_t> SecondStimulation(const TStimulationData& events, std::int64_t totalSeconds);
// Sum of the seconds of each of `segments` segments of `segmentLength` s.
std::vector<std::int16_t> SegmentStimulation(const std::vector<std::uint8_t>& seconds, std::int64_t segments,
                                             std::int32_t segmentLength);

// The "Event List" page: "No.", "Hour", "Sec", "Event"; n + 2 rows; row i + 1:
// i + 1, t / 3600, t mod 3600, (i + 1) mod 2, with t the event's seconds.
ListTable StimulationEventPage(const TStimulationData& events);
// One cell of that page, made when asked ("" outside it).
std::string StimulationEventCell(const TStimulationData& events, std::int64_t row, int col);

// The "Event List" page as the window shows it: its cells made on demand from
// the events it shares with the model (no text kept per event). Empty (no
// rows) until events are shown.
class TEventPage {
 public:
  TEventPage() = default;
  explicit TEventPage(const TStimulationData& events) : events_(events), shown_(true) {}
  std::int64_t RowCount() const { return shown_ ? events_.Count() + 2 : 0; }
  static constexpr std::int64_t ColumnCount() { return 6; }
  std::string Cell(std::int64_t row, std::int64_t col) const {
    return shown_ && col >= 0 && col < 6 ? StimulationEventCell(events_, row, static_cast<int>(col)) : std::string();
  }

 private:
  TStimulationData events_;
  bool shown_ = false;
};

// The "Summary" page from a computed TStimSum: blockCount + 5 rows, 13
// columns; row 0 "Block", "Wake" (1), "NREMS" (4), "REMS" (7), "Sleep" (10);
// row 1 "Time (min)", "Stim (min)", "%" under each; row 2 "Sum" and the
// totals; rows 4.. the blocks; figures "%7.2f" (minutes, minutes, percent).
ListTable StimulationSummaryPage(const TStimSum& sum);

// Longest score file the stimulation list covers (one row per segment, one
// entry per second); longer files are listed as score files only.
inline constexpr std::int64_t kMaxStimulationSeconds = 14LL * 86400;

class TStimSumModel {
 public:
  struct Options : ScoreListModel::Options {
    int DelayDay = 0, DelayHour = 0, DelayMin = 0, DelaySec = 0;  // "Analysis Start "
    int BlockHours = 2;                                           // block length, 2..24 h
  };

  // Lists a ".slp" (or an ".SCR") like the score list, then for a ".slp"
  // reads the headers of the recording beside it (any letter case of ".ODF")
  // and loads the event file beside it (".EVE"); the time label shows the
  // recording's start time of day ("Data Start Time: hh:mm:ss"). An ".SCR"
  // keeps the old layout under the headings "Day", "Hour", "Segment" and
  // the label shows no time. Without events "Sum" is
  // disabled and every stimulation vector emptied. Succeeds when a list was
  // made; its notices tell of a recording or event file that could not be
  // read, or of a score file too long for a stimulation list. The event file
  // is read with `progress` when given (stopped: no events, as without one).
  TResult<TNotices> OpenScoreFile(const std::string& path, const Options& options, TProgress* progress = nullptr);
  // "Correct" of an old score file: the score list's corrected temperatures,
  // under this window's headings. False when nothing was listed again.
  TResult<bool> Correct(const Options& options);
  // Block count from the delay and block length; an error when the delay
  // reaches past the end of the score file (no blocks then).
  TStatus UpdateBlocks(const Options& options);
  // The score list of this window: "Day", "Hour", "Segment", "State",
  // "Stim(Sec)", "Sec 0" .. "Sec 9"; one row per segment from the analysis
  // start. Fills the segment states used by the summary.
  void ShowScores(const Options& options);
  // "Sum": UpdateBlocks, ShowScores, TStimSum::Compute over the analysed
  // segments up to the shorter of the recording and the score file, and the
  // summary page. False (nothing summed) without events or with a bad delay.
  TResult<bool> Summary(const Options& options);

  ScoreListModel List;                   // score file, list table, save/extract/append
  TStimSum StimSummary;                  // events, per-segment figures, the summary
  std::vector<std::uint8_t> SecondStim;  // stimulation of each second of the score file
  TEventPage EventPage;                  // "Event List" page
  ListTable SumPage;                     // "Summary" page
  bool EventsLoaded = false;
  bool SumEnabled = false;
  // Why the last score file listed has no events ("No RAT1.EVE beside the
  // score file: ..."), for the window to show; empty when they loaded.
  std::string EventFileNote;
  std::string RecordingFileName, EventFileName;
  std::string TimeLabel = "Data Start Time:";
  bool RecordingRead = false;
  std::int64_t RecordingSegments = 0;    // the recording's length in segments (when read)
  std::int64_t AnalysisStartSeconds = 0, AnalysisStartSegment = 0, AnalysisSeconds = 0;
  std::int64_t SegmentsPerHour = 0, SegmentsPerDay = 0;
  std::int64_t BlockCount = 0, BlockSeconds = 0, SummaryEndSegment = 0;
  std::uint64_t Changes = 0;             // counts operations that changed a page

 private:
  TStatus ReadRecording(const std::string& scorePath);
  void ShowEvents();
  void LabelOldScoreList();
  void ClearStimulation();
  std::int64_t ScoreSegments() const { return static_cast<std::int64_t>(List.Segments.size()); }
};

}  // namespace morvane
