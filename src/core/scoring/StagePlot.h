#pragma once
// The stage plot of an open recording without a window: the time range and
// its limits, axis ticks and margins, channel scales and zoom, the hypnogram's
// step points and the compressed traces of up to kMaxTraceChannels analog
// inputs, read from the recording file page by page.
//
// Times on the charts are minutes from the start of the recording; a minute
// holds 60 / L segments (L the score file's segment length in seconds).
//
// Contracts
//  - Pure functions except ComputeTraces, which reads the recording file
//    through a stream of its own (never the recording's stream or page
//    buffers), so it may run on a worker thread while the scoring window
//    goes on. It polls TProgress::StopRequested once per block of records and
//    returns the error "Stopped" when asked to stop; a file that is cut short
//    or cannot be opened gives an error naming the file, the record and its
//    offset. Nothing is allocated from a size before it was checked against
//    the real file size.
//  - Each data record of the range is read once, in blocks of whole records,
//    in file order; progress counts the pages of the range.
//  - Samples are those the scoring window's pages show: a 16-bit channel with
//    an operation list (or one whose list reads other channels) is rebuilt
//    page by page as a page load builds it (TPageChannels: derived channels
//    refreshed, operation lists applied over the page and two segments each
//    side), the others come straight from the records; float channels are
//    drawn from their float samples. With a list to apply, the records of
//    the page before the range's first page and after its last are read too
//    (a list reaches across page boundaries), and the channels with a list
//    are processed and drawn on a thread of the pass's own, at least one
//    page behind the reading (and at most 11, within 32 MB of raw pages).
//  - Every series' points lie in one block the plot holds (Storage), taken
//    in large pages where the system offers them, together with the block
//    the records are read into.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/common/Progress.h"
#include "core/common/Result.h"
#include "core/recording/ChannelConfig.h"
#include "core/scoring/TraceBand.h"

namespace morvane {

class TFileConfig;

namespace stageplot {

// At most this many analog inputs are listed and drawn.
inline constexpr int kMaxTraceChannels = 10;
// The stage-plot height up-down.
inline constexpr int kMinPlotHeight = 120;
inline constexpr int kMaxPlotHeight = 250;
inline constexpr int kDefaultPlotHeight = 200;
// Scale of a channel before any zoom.
inline constexpr double kDefaultScale = 1000.0;

// Segments a minute: 60 / L (6 with 10-second segments). L <= 0 counts as 10.
double SegmentsPerMinute(std::int32_t segmentLength);

// The chosen range [First, Last) in segments: First = F minutes, Last = the
// smaller of T minutes and the score window's W segments. SpanMinutes =
// (Last - First) x L / 60 in whole minutes; the range is drawn only when it
// is above 0.
struct TStageRange {
  std::int64_t First = 0;
  std::int64_t Last = 0;
  std::int64_t SpanMinutes = 0;
  bool Valid() const { return SpanMinutes > 0; }
};
TStageRange StageRange(std::int64_t fromMinutes, std::int64_t toMinutes, std::int64_t windowSegments,
                       std::int32_t segmentLength);
// The message of a range that is not drawn.
inline constexpr const char* kRangeMessage = "Start Time must be less than End Time";
inline constexpr const char* kRangeCaption = "Error Message";

// Limits and step of the From / To up-downs (minutes): From up to
// W minutes - 40, To up to W minutes, both stepping PageSeconds / 60.
struct TRangeLimits {
  std::int64_t FromMax = 0;
  std::int64_t ToMax = 0;
  std::int32_t Step = 0;
};
TRangeLimits RangeLimits(std::int64_t windowSegments, std::int32_t segmentLength, std::int32_t pageSeconds);

// Bottom-axis increment (minutes) and minor ticks for a span in minutes.
struct TAxisTicks {
  int Increment = 0;
  int MinorTicks = 0;
  bool operator==(const TAxisTicks&) const = default;
};
TAxisTicks TicksForSpan(std::int64_t spanMinutes);

// Left margin (percent) for the window's width; `current` below 400 pixels.
int LeftMarginForWidth(int widthPixels, int current);

// The scale a channel of `channelType` starts with: EMG 500, RSP 20000, PZA
// 10000, any other type keeps `current`.
double ScaleForType(std::int32_t channelType, double current);
// One press of a zoom button: x 0.9 (in) or x 1.1 (out).
double Zoomed(double scale, bool zoomIn);
// The plot height the up-down asks for, kept within its range.
int ClampPlotHeight(int height);

// State drawn for a score byte: bits 0-3 modulo 6.
int StateOf(std::uint8_t scoreByte);

// The hypnogram: for each segment s of [first, last) the points
// (s / spm, state) and ((s + 1) / spm, state), spm = SegmentsPerMinute(L).
// Segments past the score bytes count as 0.
struct TPoints {
  std::vector<double> X;
  std::vector<double> Y;
  std::size_t Size() const { return X.size(); }
};
TPoints HypnogramPoints(std::span<const std::uint8_t> score, std::int64_t first, std::int64_t last,
                        std::int32_t segmentLength);

// The sample stride k of a channel of `rate` Hz over a span, and the points a
// second n = rate / k (0 when the rate is below k).
struct TStride {
  std::int32_t K = 1;
  std::int32_t N = 0;
  bool operator==(const TStride&) const = default;
};
TStride TraceStride(std::int64_t spanMinutes, std::int32_t rate);

// One page of the trace walk: the segments [From, To) of page `Page` inside
// the range.
struct TTracePage {
  std::int64_t Page = 0;
  std::int64_t From = 0;
  std::int64_t To = 0;
  bool operator==(const TTracePage&) const = default;
};
// Pages first / P .. (last - 1) / P, each clipped to [first, last).
std::vector<TTracePage> TracePages(std::int64_t first, std::int64_t last, std::int32_t pageSegments);

// x (minutes) of point m of second s with n points a second.
inline double TraceX(std::int64_t second, std::int32_t m, std::int32_t n) {
  return (static_cast<double>(second) + static_cast<double>(m) / n) / 60.0;
}
// y of a sample v of lane q: q + 0.5 - v / scale (a sample equal to the scale
// reaches the lane's upper edge on the inverted axis), kept inside the lane
// [q, q + 1] as the scoring window keeps its traces in their rows (TraceBand
// over thousandths of a lane): a larger sample is drawn flat at the edge.
inline constexpr int kLaneUnits = 1000;
inline double TraceY(int lane, double value, double scale) {
  const double y = (lane + 0.5 - value / scale) * kLaneUnits;
  if (std::isnan(y)) return y;
  const TTraceBand band = TraceBand(kLaneUnits, (lane + 0.5) * kLaneUnits);
  return std::clamp(y, static_cast<double>(band.Top), static_cast<double>(band.Bottom + 1)) / kLaneUnits;
}
// Index of point m of second s in a channel's samples from the recording's start.
inline std::int64_t TraceSampleIndex(std::int64_t second, std::int32_t m, std::int32_t rate, std::int32_t k) {
  return second * rate + std::int64_t{m} * k;
}

// What the trace pass needs of the recording, taken on the GUI thread.
struct TTraceChannel {
  int Index = 0;                  // AD channel (lane)
  std::string Name;               // type name, as listed
  std::int32_t Rate = 0;          // samples a second
  bool Float = false;             // samples stored as 32-bit floats
  bool HasSamples = false;        // has samples in the data records
  std::int64_t RecordOffset = 0;  // bytes from a record's start to its samples
  double Scale = kDefaultScale;
};
struct TTraceRequest {
  std::string Path;               // the recording file
  std::int64_t DataStart = 0;     // offset of the first data record
  std::int64_t RecordBytes = 0;
  std::int64_t RecordCount = 0;   // whole records in the file
  std::int32_t RecordSeconds = 1;
  std::int32_t SegmentLength = 10;
  std::int32_t PageSegments = 180;
  std::int64_t First = 0;         // range, segments
  std::int64_t Last = 0;
  std::vector<TTraceChannel> Channels;  // at most kMaxTraceChannels
  // What a page load needs to rebuild the pages: the channel model (settings
  // and operation lists, no buffers), ADCount, ADTotal and the score
  // window's end in segments.
  std::vector<TADChannelConfig> PageModel;
  std::int32_t ADCount = 0, ADTotal = 0;
  std::int64_t WindowSegments = 0;
};
// The request for the recording's first min(ADCount, 10) stored AD channels
// with `scales` (missing entries: the default), and the channel model of
// `fc` with its operation lists; `windowSegments` is the score window's end
// (< 0: the range's end). An error when the channel layout does not add up
// to the record size.
TResult<TTraceRequest> MakeTraceRequest(const TFileConfig& fc, const std::string& path, std::int32_t segmentLength,
                                        std::int32_t pageSegments, std::int64_t first, std::int64_t last,
                                        std::span<const double> scales, std::int64_t windowSegments = -1);

// The points of a trace: X and Y of point i, in the block the plot holds.
struct TTracePoints {
  std::span<const double> X;
  std::span<const double> Y;
  std::size_t Size() const { return X.size(); }
};
struct TTraceSeries {
  int Index = 0;
  TStride Stride;
  TTracePoints Points;
};
struct TTracePlot {
  std::int64_t First = 0, Last = 0;
  std::int64_t SpanMinutes = 0;
  std::int64_t RecordsRead = 0;   // records read (each once)
  std::int64_t SecondsDrawn = 0;  // seconds of [First, Last) x L the file holds
  std::vector<TTraceSeries> Series;  // one per request channel, in order
  // The one block every series' points lie in (shared by copies of the plot).
  std::shared_ptr<const void> Storage;
};
// Walks the range page by page and computes every channel's points: for each
// second s of the range and m < n, the sample m x k of second s at
// (TraceX(s, m, n), TraceY(lane, v, scale)). Seconds past the file's last
// record are not drawn.
TResult<TTracePlot> ComputeTraces(const TTraceRequest& request, TProgress& progress);

}  // namespace stageplot
}  // namespace morvane
