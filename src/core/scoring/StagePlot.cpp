#include "core/scoring/StagePlot.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <new>
#include <cstring>
#include <memory>

#include "core/common/FileUtil.h"
#include "core/common/LargeBlock.h"
#include "core/common/WorkerCrew.h"
#include "core/recording/ChannelConfig.h"
#include "core/recording/FileConfig.h"
#include "core/scoring/PageChannels.h"

namespace morvane::stageplot {

namespace {

std::int32_t LengthOr10(std::int32_t L) { return L > 0 ? L : 10; }

// Records read at once (whole records, about this many bytes).
constexpr std::int64_t kStagePlotBlockBytes = 1 << 20;
// Raw pages the rebuilt channels' drawer may fall behind by, at most these bytes.
constexpr std::int64_t kSlotBytes = std::int64_t{32} << 20;


// Where the points of one drawn channel go: X and Y of the Count points so
// far, room for Capacity; N points a second, sample stride K; Fraction[m] is
// m / N (point m's part of a second).
struct TPointSink {
  double* X = nullptr;
  double* Y = nullptr;
  std::size_t Count = 0, Capacity = 0;
  std::int32_t N = 0, K = 1;
  std::vector<double> Fraction;

  // Room for the n points of one more second.
  bool Room() const { return N > 0 && Count + static_cast<std::size_t>(N) <= Capacity; }
  // Point m of second `second` with the sample value v.
  void Put(std::int32_t m, double second, int lane, double v, double scale) {
    X[Count + static_cast<std::size_t>(m)] = (second + Fraction[static_cast<std::size_t>(m)]) / 60.0;
    Y[Count + static_cast<std::size_t>(m)] = TraceY(lane, v, scale);
  }
};

// The points of every drawn channel (those `skip` names aside) in the
// seconds [from, to), whose records are in `block` from record blockFirst on.
void DrawSeconds(const TTraceRequest& req, std::vector<TPointSink>& sinks, const unsigned char* block,
                 std::int64_t blockFirst, std::int64_t from, std::int64_t to, const std::vector<char>* skip) {
  const std::int64_t d = req.RecordSeconds;
  for (std::size_t i = 0; i < req.Channels.size(); ++i) {
    if (skip && (*skip)[i]) continue;
    const TTraceChannel& c = req.Channels[i];
    TPointSink& out = sinks[i];
    const std::int32_t n = out.N, k = out.K;
    for (std::int64_t s = from; s < to && out.Room(); ++s) {
      const std::int64_t record = s / d;
      const unsigned char* rec = block + (record - blockFirst) * req.RecordBytes;
      const double second = static_cast<double>(s);
      if (c.Float) {
        const unsigned char* base = rec + c.RecordOffset + (s - record * d) * c.Rate * 4;
        for (std::int32_t m = 0; m < n; ++m) {
          float f;
          std::memcpy(&f, base + std::int64_t{m} * k * 4, 4);
          out.Put(m, second, c.Index, f, c.Scale);
        }
      } else {
        const unsigned char* base = rec + c.RecordOffset + (s - record * d) * c.Rate * 2;
        for (std::int32_t m = 0; m < n; ++m) {
          std::int16_t x;
          std::memcpy(&x, base + std::int64_t{m} * k * 2, 2);
          out.Put(m, second, c.Index, x, c.Scale);
        }
      }
      out.Count += static_cast<std::size_t>(n);
    }
  }
}

// Records [first, end) in blocks of whole records, each read once while the
// walk goes forward, into `Block` (room for `Capacity` records).
struct TRecordBlocks {
  const TTraceRequest& Req;
  File& Stream;
  TTracePlot& Plot;
  std::int64_t End = 0;  // past the last record to read
  unsigned char* Block = nullptr;
  std::int64_t Capacity = 0, First = 0, Count = 0, NextOffset = -1;

  bool Holds(std::int64_t r) const { return r >= First && r < First + Count; }
  // Loads the block that starts with record r.
  TStatus Load(std::int64_t r) {
    const std::int64_t want = std::min(Capacity, End - r);
    if (want <= 0) return TError("Cannot read " + Req.Path + ": record " + std::to_string(r)).At(Req.Path, "record");
    const std::int64_t at = Req.DataStart + r * Req.RecordBytes;
    if (NextOffset != at && !Stream.Seek(at))
      return TError("Cannot read " + Req.Path + ": record " + std::to_string(r)).At(Req.Path, "record", at);
    const std::size_t bytes = static_cast<std::size_t>(want * Req.RecordBytes);
    const std::size_t got = std::fread(Block, 1, bytes, Stream.get());
    NextOffset = at + static_cast<std::int64_t>(got);
    if (got != bytes)
      return TError("Cannot read " + Req.Path + ": record " + std::to_string(r + got / Req.RecordBytes) +
                    " is cut short")
          .At(Req.Path, "record", at + static_cast<std::int64_t>(got));
    First = r;
    Count = want;
    Plot.RecordsRead += want;
    return {};
  }
};

// The walk when some drawn channel has a list to apply. The records are read
// in order from the page before the range's first page to the page after
// its last; the channels without a list are drawn as their records pass,
// the recorded samples the lists need are handed to the pages, and each
// page's channels with a list are drawn once the page after it is in.
TStatus TracePagesShown(const TTraceRequest& req, std::int64_t records, std::int64_t endSecond,
                        const std::vector<TTracePage>& pages, TPageChannels& shown, TTracePlot& plot,
                        std::vector<TPointSink>& sinks, TRecordBlocks& blocks, TProgress& progress) {
  const std::int64_t L = LengthOr10(req.SegmentLength);
  const std::int64_t d = req.RecordSeconds;
  const std::int64_t S = std::int64_t{req.PageSegments} * L;
  const std::int64_t fileSeconds = records * d;
  // Where each recorded channel the pages need lies in a record.
  std::vector<std::int64_t> offsets(req.PageModel.size(), -1);
  {
    std::int64_t off = 0;
    const std::size_t ad =
        std::min(req.PageModel.size(), static_cast<std::size_t>(std::max<std::int32_t>(req.ADCount, 0)));
    for (std::size_t i = 0; i < ad; ++i) {
      const TADChannelConfig& c = req.PageModel[i];
      if (!c.HasSamples()) continue;
      offsets[i] = off;
      off += std::int64_t{c.SampleRate} * d * c.SampleBytes();
    }
    for (int i : shown.RecordedInputs()) {
      const std::int64_t bytes = std::int64_t{req.PageModel[static_cast<std::size_t>(i)].SampleRate} * d * 2;
      if (offsets[static_cast<std::size_t>(i)] < 0 || offsets[static_cast<std::size_t>(i)] + bytes > req.RecordBytes)
        return TError("The samples of channel " + std::to_string(i + 1) + " do not fit a record of " +
                      std::to_string(req.RecordBytes) + " bytes")
            .At(req.Path, "SampleRate", offsets[static_cast<std::size_t>(i)]);
    }
  }
  std::vector<char> rebuilt(req.Channels.size(), 0);
  for (std::size_t i = 0; i < req.Channels.size(); ++i)
    rebuilt[i] = !req.Channels[i].Float && shown.Rebuilds(req.Channels[i].Index) ? 1 : 0;

  const std::int64_t firstPage = pages.front().Page, lastPage = pages.back().Page;
  const std::int64_t fromPage = std::max<std::int64_t>(firstPage - 1, 0);
  const std::int64_t toPage = std::min(lastPage + 1, fileSeconds > 0 ? (fileSeconds - 1) / S : -1);

  // Draws the rebuilt channels of drawn page g.
  const auto drawRebuilt = [&](const TTracePage& page) {
    shown.Load(page.Page);
    const std::int64_t from = page.From * L, to = std::min(page.To * L, endSecond);
    for (std::size_t i = 0; i < req.Channels.size(); ++i) {
      if (!rebuilt[i]) continue;
      const TTraceChannel& c = req.Channels[i];
      TPointSink& out = sinks[i];
      const std::int32_t n = out.N, k = out.K;
      const std::span<const std::int16_t> samples = shown.Page(c.Index);
      for (std::int64_t s = from; s < to && out.Room(); ++s) {
        const std::int64_t base = (s - page.Page * S) * c.Rate;
        const double second = static_cast<double>(s);
        for (std::int32_t m = 0; m < n; ++m) {
          const std::int64_t at = base + std::int64_t{m} * k;
          const double v = at < static_cast<std::int64_t>(samples.size()) ? samples[static_cast<std::size_t>(at)] : 0;
          out.Put(m, second, c.Index, v, c.Scale);
        }
        out.Count += static_cast<std::size_t>(n);
      }
    }
    progress.Advance();
  };

  // The rebuilt channels of each drawn page are processed and drawn on a
  // thread of their own while the records of the next pages are read: page g
  // once page g + 1 is in (or the walk has ended). The reader hands page q
  // into the slot page q - Slots() held, so it waits until every drawn page
  // up to q - Slots() + 1 is done; the more slots, the less either side waits
  // for the other on a busy machine.
  std::mutex mutex;
  std::condition_variable changed;
  std::int64_t handed = fromPage - 1;  // the last page handed in whole
  bool ended = false;                  // the reader is done (or failed)
  bool abandoned = false;              // failed or stopped: draw nothing more
  bool outOfMemory = false;            // the drawer ran out of memory
  std::size_t finished = 0;            // drawn pages done
  const auto drawAll = [&] {
    for (std::size_t k = 0; k < pages.size(); ++k) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return ended || handed >= pages[k].Page + 1; });
        if (abandoned) return;
      }
      try {
        drawRebuilt(pages[k]);
      } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> lock(mutex);
        outOfMemory = true;
        finished = pages.size();
        changed.notify_all();
        return;
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        finished = k + 1;
      }
      changed.notify_all();
    }
  };
  // The drawer is the one task of a crew of one thread; without the thread
  // every page is drawn after the walk (by Finish).
  const std::unique_ptr<TWorkerCrew> crew = TWorkerCrew::Make(1);
  const bool drawing = crew->Members() > 1;
  crew->Start([&](int, std::int64_t) { drawAll(); }, 1);
  // Should the walk throw, the drawer is released before the crew waits for it.
  struct TRelease {
    std::mutex& M;
    std::condition_variable& C;
    bool& Ended;
    bool& Abandoned;
    ~TRelease() {
      {
        std::lock_guard<std::mutex> lock(M);
        if (!Ended) Ended = Abandoned = true;
      }
      C.notify_all();
    }
  } release{mutex, changed, ended, abandoned};
  const auto endWalk = [&](bool abandon) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ended = true;
      abandoned = abandon;
    }
    changed.notify_all();
    crew->Finish();
  };
  // Pages drawn up to `page` are done (the drawer is past them).
  const auto waitDrawn = [&](std::int64_t page) {
    if (!drawing) return;
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return finished >= pages.size() || pages[finished].Page > page; });
  };

  for (std::int64_t q = fromPage; q <= toPage; ++q) {
    if (progress.StopRequested()) {
      endWalk(true);
      return TError("Stopped");
    }
    progress.SetText("Stage plot: page " + std::to_string(q + 1));
    waitDrawn(q - shown.Slots() + 1);
    shown.BeginPage(q);
    std::vector<std::span<std::int16_t>> raw;
    for (int i : shown.RecordedInputs()) raw.push_back(shown.Raw(i, q));
    const bool drawn = q >= firstPage && q <= lastPage;
    const TTracePage* page = drawn ? &pages[static_cast<std::size_t>(q - firstPage)] : nullptr;
    const std::int64_t drawFrom = page ? page->From * L : 0;
    const std::int64_t drawTo = page ? std::min(page->To * L, endSecond) : 0;
    const std::int64_t end = std::min((q + 1) * S, fileSeconds);
    // Block by block: the recorded samples the lists need go to the page,
    // the channels without a list are drawn straight from the records.
    for (std::int64_t s = q * S; s < end;) {
      const std::int64_t record = s / d;
      if (!blocks.Holds(record)) {
        const TStatus st = blocks.Load(record);
        if (!st) {
          endWalk(true);
          return st.Error();
        }
      }
      const std::int64_t chunkEnd = std::min(end, (blocks.First + blocks.Count) * d);
      for (std::size_t j = 0; j < raw.size(); ++j) {
        const int i = shown.RecordedInputs()[j];
        const std::int64_t rate = req.PageModel[static_cast<std::size_t>(i)].SampleRate;
        const std::int64_t offset = offsets[static_cast<std::size_t>(i)];
        for (std::int64_t t = s; t < chunkEnd; ++t) {
          const std::int64_t r = t / d;
          std::memcpy(raw[j].data() + (t - q * S) * rate,
                      blocks.Block + (r - blocks.First) * req.RecordBytes + offset + (t - r * d) * rate * 2,
                      static_cast<std::size_t>(rate * 2));
        }
      }
      const std::int64_t a = std::max(s, drawFrom), b = std::min(chunkEnd, drawTo);
      if (a < b) {
        DrawSeconds(req, sinks, blocks.Block, blocks.First, a, b, &rebuilt);
        plot.SecondsDrawn += b - a;
      }
      s = chunkEnd;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      handed = q;
    }
    changed.notify_all();
  }
  endWalk(false);
  if (outOfMemory) return TError("Not enough memory to draw the traces of " + req.Path);
  return {};
}

}  // namespace

double SegmentsPerMinute(std::int32_t segmentLength) { return 60.0 / LengthOr10(segmentLength); }

TStageRange StageRange(std::int64_t fromMinutes, std::int64_t toMinutes, std::int64_t windowSegments,
                       std::int32_t segmentLength) {
  const std::int64_t L = LengthOr10(segmentLength);
  TStageRange r;
  r.First = fromMinutes * 60 / L;
  r.Last = std::min(toMinutes * 60 / L, windowSegments);
  r.SpanMinutes = (r.Last - r.First) * L / 60;
  return r;
}

TRangeLimits RangeLimits(std::int64_t windowSegments, std::int32_t segmentLength, std::int32_t pageSeconds) {
  const std::int64_t L = LengthOr10(segmentLength);
  TRangeLimits l;
  l.ToMax = windowSegments * L / 60;
  l.FromMax = l.ToMax - 40;
  l.Step = std::max(pageSeconds / 60, 1);
  return l;
}

TAxisTicks TicksForSpan(std::int64_t span) {
  if (span <= 60) return {5, 4};
  if (span <= 120) return {10, 4};
  if (span <= 360) return {20, 4};
  if (span <= 720) return {30, 5};
  if (span <= 1440) return {60, 5};
  return {120, 3};
}

int LeftMarginForWidth(int width, int current) {
  if (width > 1023) return 6;
  if (width >= 800) return 7;
  if (width >= 600) return 8;
  if (width >= 400) return 10;
  return current;
}

double ScaleForType(std::int32_t channelType, double current) {
  switch (channelType) {
    case ChannelTypeId::EMG: return 500.0;
    case ChannelTypeId::RSP: return 20000.0;
    case ChannelTypeId::PZA: return 10000.0;
    default: return current;
  }
}

double Zoomed(double scale, bool zoomIn) { return scale * (zoomIn ? 0.9 : 1.1); }

int ClampPlotHeight(int height) { return std::clamp(height, kMinPlotHeight, kMaxPlotHeight); }

int StateOf(std::uint8_t scoreByte) { return (scoreByte & 0x0F) % 6; }

TPoints HypnogramPoints(std::span<const std::uint8_t> score, std::int64_t first, std::int64_t last,
                        std::int32_t segmentLength) {
  TPoints p;
  if (first < 0) first = 0;
  if (last <= first) return p;
  const double spm = SegmentsPerMinute(segmentLength);
  p.X.reserve(static_cast<std::size_t>(2 * (last - first)));
  p.Y.reserve(p.X.capacity());
  for (std::int64_t s = first; s < last; ++s) {
    const int st = s < static_cast<std::int64_t>(score.size()) ? StateOf(score[static_cast<std::size_t>(s)]) : 0;
    p.X.push_back(static_cast<double>(s) / spm);
    p.Y.push_back(st);
    p.X.push_back(static_cast<double>(s + 1) / spm);
    p.Y.push_back(st);
  }
  return p;
}

TStride TraceStride(std::int64_t span, std::int32_t rate) {
  std::int32_t k = span <= 30 ? 2 : span <= 60 ? 4 : span <= 120 ? 8 : span <= 360 ? 16 : span <= 720 ? 32 : 64;
  if (rate <= 4) k = 1;
  else if (rate <= 8) k = 2;
  else if (rate < 64) k /= 2;
  else if (rate > 128) k *= 2;
  TStride s;
  s.K = std::max(k, 1);
  s.N = rate > 0 ? rate / s.K : 0;
  return s;
}

std::vector<TTracePage> TracePages(std::int64_t first, std::int64_t last, std::int32_t P) {
  std::vector<TTracePage> pages;
  if (P <= 0 || first < 0 || last <= first) return pages;
  for (std::int64_t page = first / P; page <= (last - 1) / P; ++page)
    pages.push_back({page, std::max(first, page * P), std::min(last, (page + 1) * P)});
  return pages;
}

TResult<TTraceRequest> MakeTraceRequest(const TFileConfig& fc, const std::string& path, std::int32_t segmentLength,
                                        std::int32_t pageSegments, std::int64_t first, std::int64_t last,
                                        std::span<const double> scales, std::int64_t windowSegments) {
  TTraceRequest req;
  req.Path = path;
  req.DataStart = fc.DataStart64 + fc.HeaderSize64;
  req.RecordBytes = fc.RecordSize64;
  req.RecordCount = fc.RecordCount64;
  req.RecordSeconds = fc.Info.RecordDuration;
  req.SegmentLength = LengthOr10(segmentLength);
  req.PageSegments = pageSegments;
  req.First = first;
  req.Last = last;
  req.WindowSegments = windowSegments >= 0 ? windowSegments : last;
  req.ADCount = fc.Info.ADCount;
  req.ADTotal = fc.Info.ADTotal;
  const std::size_t total = std::min(fc.ADChannels.size(), static_cast<std::size_t>(std::max(fc.Info.ADTotal, 0)));
  req.PageModel.reserve(total);
  for (std::size_t i = 0; i < total; ++i) req.PageModel.push_back(ChannelSettings(fc.ADChannels[i]));
  const std::int64_t d = fc.Info.RecordDuration;
  const std::size_t ad =
      std::min(fc.ADChannels.size(), static_cast<std::size_t>(std::max<std::int32_t>(fc.Info.ADCount, 0)));
  // The layout of a record: the analog inputs' samples, then the digital
  // inputs' and outputs' bytes, the analog outputs' samples and a closing byte.
  std::int64_t off = 0;
  for (std::size_t i = 0; i < ad; ++i) {
    const TADChannelConfig& c = fc.ADChannels[i];
    if (i < static_cast<std::size_t>(kMaxTraceChannels)) {
      TTraceChannel t;
      t.Index = static_cast<int>(i);
      t.Name = c.TypeNameText();
      t.Rate = c.SampleRate;
      t.HasSamples = c.HasSamples();
      t.Float = c.DataType == SampleTypeId::Float32;
      t.RecordOffset = off;
      t.Scale = i < scales.size() && scales[i] != 0.0 ? scales[i] : kDefaultScale;
      req.Channels.push_back(std::move(t));
    }
    if (c.HasSamples()) off += std::int64_t{c.SampleRate} * d * c.SampleBytes();
  }
  for (const TDIChannelConfig& c : fc.DIChannels) off += std::int64_t{c.SampleRate} * d;
  for (const TDOChannelConfig& c : fc.DOChannels) off += std::int64_t{c.SampleRate} * d;
  for (const TDAChannelConfig& c : fc.DAChannels) off += std::int64_t{c.SampleRate} * d * 2;
  if (fc.Info.HasMarkerByte || fc.Info.ExtraByteFlag) off += 1;
  if (d <= 0 || req.RecordBytes <= 0 || off != req.RecordBytes)
    return TError("The data records of this recording cannot be read: the channels take " + std::to_string(off) +
                  " bytes of a record of " + std::to_string(req.RecordBytes) + " bytes")
        .At(path, "RecordSize", TFileConfig::DataStartOffset + 468);
  return req;
}

TResult<TTracePlot> ComputeTraces(const TTraceRequest& req, TProgress& progress) {
  TTracePlot plot;
  const std::int64_t L = LengthOr10(req.SegmentLength);
  const std::int64_t d = req.RecordSeconds;
  plot.First = req.First;
  plot.Last = req.Last;
  plot.SpanMinutes = (req.Last - req.First) * L / 60;
  const std::vector<TTracePage> pages = TracePages(req.First, req.Last, req.PageSegments);
  progress.SetTotal(static_cast<std::int64_t>(pages.size()));
  progress.SetDone(0);
  for (const TTraceChannel& c : req.Channels) {
    TTraceSeries s;
    s.Index = c.Index;
    s.Stride = c.HasSamples ? TraceStride(plot.SpanMinutes, c.Rate) : TStride{1, 0};
    plot.Series.push_back(std::move(s));
  }
  if (pages.empty() || d <= 0 || req.RecordBytes <= 0) return plot;
  // Every channel's samples must lie inside a record.
  for (const TTraceChannel& c : req.Channels) {
    if (!c.HasSamples) continue;
    const std::int64_t bytes = std::int64_t{c.Rate} * d * (c.Float ? 4 : 2);
    if (c.Rate <= 0 || c.RecordOffset < 0 || c.RecordOffset + bytes > req.RecordBytes)
      return TError("The samples of channel " + std::to_string(c.Index + 1) + " (" + std::to_string(bytes) +
                    " bytes at " + std::to_string(c.RecordOffset) + ") do not fit a record of " +
                    std::to_string(req.RecordBytes) + " bytes")
          .At(req.Path, "SampleRate", c.RecordOffset);
  }

  File file;
  if (!file.Open(req.Path, "rb")) return TError("Cannot open " + req.Path, kErrorCaption).At(req.Path);
  // Records the file really holds (a file may have shrunk since it was opened).
  const std::int64_t size = file.Size();
  const std::int64_t present = size > req.DataStart ? (size - req.DataStart) / req.RecordBytes : 0;
  const std::int64_t records = std::min(req.RecordCount, present);

  // Points of each channel: n a second over the seconds the file holds.
  const std::int64_t firstSecond = req.First * L;
  const std::int64_t endSecond = std::min(req.Last * L, records * d);
  const std::int64_t seconds = std::max<std::int64_t>(endSecond - firstSecond, 0);

  // Channels whose operation lists change what the pages show are rebuilt
  // page by page as a page load builds them.
  std::vector<int> drawn;
  for (const TTraceChannel& c : req.Channels)
    if (c.HasSamples && !c.Float) drawn.push_back(c.Index);
  TPageChannels shown(req.PageModel, req.ADCount, req.ADTotal, drawn, req.PageSegments, L, req.WindowSegments,
                      records * d);
  {
    // Raw pages kept for the drawer: up to kSlotBytes of them.
    std::int64_t perSlot = 0;
    for (int i : shown.RecordedInputs())
      perSlot += 2 * std::int64_t{std::max(req.PageModel[static_cast<std::size_t>(i)].SampleRate, 0)} * req.PageSegments * L;
    shown.SetSlots(static_cast<int>(std::min<std::int64_t>(kSlotBytes / std::max<std::int64_t>(perSlot, 1), 12)));
  }

  // The records read: those of the range or, with lists to apply, of the
  // pages from the one before the range's first to the one after its last.
  const std::int64_t S = std::int64_t{req.PageSegments} * L;
  const std::int64_t firstPage = pages.front().Page, lastPage = pages.back().Page;
  std::int64_t readFirst = firstSecond / d, readEnd = (endSecond + d - 1) / d;
  if (shown.Active()) {
    const std::int64_t toPage = std::min(lastPage + 1, records * d > 0 ? (records * d - 1) / S : -1);
    readFirst = std::max<std::int64_t>(firstPage - 1, 0) * S / d;
    readEnd = std::min(records, ((toPage + 1) * S + d - 1) / d);
  }
  const std::int64_t blockRecords =
      std::clamp<std::int64_t>(readEnd - readFirst, 0, std::max<std::int64_t>(1, kStagePlotBlockBytes / req.RecordBytes));

  // One block holds every channel's points (X then Y) and the records read:
  // both are sized by what the file holds.
  std::vector<TPointSink> sinks(req.Channels.size());
  std::size_t points = 0;
  for (std::size_t i = 0; i < req.Channels.size(); ++i) {
    TPointSink& k = sinks[i];
    k.N = plot.Series[i].Stride.N;
    k.K = plot.Series[i].Stride.K;
    k.Capacity = static_cast<std::size_t>(seconds * std::max(k.N, 0));
    for (std::int32_t m = 0; m < k.N; ++m) k.Fraction.push_back(static_cast<double>(m) / k.N);
    points += k.Capacity;
  }
  const std::size_t readBytes = static_cast<std::size_t>(blockRecords * req.RecordBytes);
  std::shared_ptr<void> storage;
  try {
    storage = AllocateLargeBlock(2 * points * sizeof(double) + readBytes);
  } catch (const std::bad_alloc&) {
    return TError("Not enough memory to draw the traces of " + req.Path);
  }
  plot.Storage = storage;
  double* next = static_cast<double*>(storage.get());
  for (TPointSink& k : sinks) {
    k.X = next;
    k.Y = next + k.Capacity;
    next += 2 * k.Capacity;
  }
  TRecordBlocks blocks{req, file, plot, readEnd};
  blocks.Block = reinterpret_cast<unsigned char*>(next);
  blocks.Capacity = blockRecords;
  // The points drawn become the series'.
  const auto finish = [&]() -> TTracePlot {
    for (std::size_t i = 0; i < sinks.size(); ++i) {
      plot.Series[i].Points.X = {sinks[i].X, sinks[i].Count};
      plot.Series[i].Points.Y = {sinks[i].Y, sinks[i].Count};
    }
    return std::move(plot);
  };

  if (shown.Active()) {
    const TStatus st = TracePagesShown(req, records, endSecond, pages, shown, plot, sinks, blocks, progress);
    if (!st) return st.Error();
    return finish();
  }

  for (const TTracePage& page : pages) {
    if (progress.StopRequested()) return TError("Stopped");
    progress.SetText("Stage plot: page " + std::to_string(page.Page + 1));
    const std::int64_t from = page.From * L;
    const std::int64_t to = std::min(page.To * L, endSecond);
    for (std::int64_t s = from; s < to;) {
      const std::int64_t record = s / d;
      if (!blocks.Holds(record)) {
        if (progress.StopRequested()) return TError("Stopped");
        const TStatus st = blocks.Load(record);
        if (!st) return st.Error();
      }
      const std::int64_t chunkEnd = std::min(to, (blocks.First + blocks.Count) * d);
      DrawSeconds(req, sinks, blocks.Block, blocks.First, s, chunkEnd, nullptr);
      plot.SecondsDrawn += chunkEnd - s;
      s = chunkEnd;
    }
    progress.Advance();
  }
  return finish();
}

}  // namespace morvane::stageplot
