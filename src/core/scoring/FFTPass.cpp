#include "core/scoring/FFTPass.h"

#include <cerrno>
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/common/FileMap.h"
#include "core/common/FileUtil.h"
#include "core/common/Processors.h"
#include "core/common/WorkerCrew.h"
#include "core/dsp/RealSpectra.h"
#include "core/lists/ListLayouts.h"
#include "core/recording/SpectrumFile.h"
#include "core/scoring/OpenRecording.h"
#include "core/common/Result.h"

namespace morvane {

namespace {


// The sample buffers of all members together stay below this; a segment
// whose samples need more than kMaxBlockBytes is refused.
constexpr std::int64_t kAllBlocksBytes = std::int64_t{256} << 20;
constexpr std::int64_t kMaxBlockBytes = std::int64_t{1} << 30;
// The results of a chunk (a page or a part of one) stay below this.
constexpr std::int64_t kChunkResultBytes = std::int64_t{64} << 20;
// A member reads and transforms blocks of about this many sample bytes, so
// that the samples it read are still in its cache when it transforms them.
constexpr std::int64_t kFFTBlockBytes = std::int64_t{128} << 10;
constexpr int kFFTMaxThreads = 16;

// ---------------------------------------------------------------------------
// Table cells

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A table cell as an integer; the conversion error names the cell's text.
TResult<std::int32_t> ParseInt(const std::string& cell) {
  const std::string t = Trimmed(cell);
  const char* begin = t.data();
  const char* end = t.data() + t.size();
  if (begin != end && *begin == '+') ++begin;
  std::int32_t v = 0;
  const auto r = std::from_chars(begin, end, v);
  if (t.empty() || r.ec != std::errc() || r.ptr != end)
    return TError("'" + cell + "' is not a valid integer value", kExceptionCaption);
  return v;
}

// A table cell as a finite number (a decimal comma is read as a point).
TResult<double> ParseFloat(const std::string& cell) {
  std::string t = Trimmed(cell);
  std::replace(t.begin(), t.end(), ',', '.');
  const char* begin = t.data();
  const char* end = t.data() + t.size();
  if (begin != end && *begin == '+') ++begin;
  double v = 0.0;
  const auto r = std::from_chars(begin, end, v);
  if (t.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
    return TError("'" + cell + "' is not a valid floating point value", kExceptionCaption);
  return v;
}

// ---------------------------------------------------------------------------
// The pass

// One flagged channel.
struct TPassChannel {
  int Index = 0;                      // analog input
  bool Float = false;                 // samples in FloatSamples (type 9), else Samples
  std::int64_t Rate = 0;              // samples per second
  TFFTChannelSettings S;
  TFastFourierWgtWin Window = fwCos2;  // in force for this channel
  std::int32_t Bins = 0;              // High - Low
  std::int32_t WorkBins = 0;          // max(W, High): the spectrum's bins as the pass hands it on
  std::int32_t ClearBins = 0;         // max(W / 2 + 1, High): the bins a segment's spectrum sets
  std::int64_t RecordOffset = 0;      // floats from the record's start
};

// What the transforms of a chunk give.
struct TChunkResults {
  std::int64_t First = 0;       // first segment
  std::int64_t Count = 0;       // segments
  std::vector<float> Records;   // Count x record floats, as the file holds them
  std::vector<float> Edges;     // Count x channels x 4: SEF50, 75, 90, 95
  std::vector<float> Last;      // spectrum (WorkBins floats) of the chunk's last segment and channel
  std::vector<SEFTexts> Texts;  // the SEF list's cells of each segment (with a list)
};

// How the read of one block of a chunk went.
struct TBlockRead {
  std::int64_t FirstRecord = 0;
  std::int64_t Records = 0;  // records the block needs
  std::int64_t Got = 0;      // records read whole
  std::string Error;
};

// A page (or a part of a very large one): the crew reads and transforms it
// in blocks of segments while one member writes the results of the chunk
// before.
struct TChunk {
  std::int64_t First = 0;  // first segment
  std::int64_t Count = 0;  // segments
  std::vector<TBlockRead> Blocks;
  TChunkResults Results;
};

// What one member of the crew works with. Built by the thread that uses it
// (on its first task), so that no two threads write to the same cache lines.
struct alignas(64) TWorker {
  bool Ready = false;
  std::vector<TRealSpectra> Transforms;  // per flagged channel: its size and window
  // Spectra whose edge frequencies are still to come: kPendingEdges of them
  // are computed together (EdgesOfPending), in Work's slots of WorkStride
  // floats each, their edges then going to PendingEdges.
  static constexpr int kPendingEdges = 4;
  std::vector<float> Work;
  std::size_t WorkStride = 0;
  int Pending = 0;
  std::array<TSEF, kPendingEdges> Sefs;
  std::array<float*, kPendingEdges> PendingEdges{};
  // One block's samples per flagged channel (I16 or F32 by its type), and
  // where ReadChannels puts them.
  std::vector<std::vector<std::int16_t>> I16;
  std::vector<std::vector<float>> F32;
  std::vector<TFileConfig::TChannelTarget> Targets;
  bool BuffersReady = false;  // the three above (only where samples are copied)
};


// The edge frequencies of the member's pending spectra to their places.
void EdgesOfPending(TWorker& w) {
  if (w.Pending == 0) return;
  TSEF* sefs[TWorker::kPendingEdges];
  for (int k = 0; k < w.Pending; ++k) {
    sefs[k] = &w.Sefs[static_cast<std::size_t>(k)];
    sefs[k]->ResetValues();
  }
  TSEF::CalculateEach(sefs, w.Pending);
  for (int k = 0; k < w.Pending; ++k) {
    float* edges = w.PendingEdges[static_cast<std::size_t>(k)];
    edges[0] = sefs[k]->SEF50;
    edges[1] = sefs[k]->SEF75;
    edges[2] = sefs[k]->SEF90;
    edges[3] = sefs[k]->SEF95;
  }
  w.Pending = 0;
}

// Averaged spectrum of one segment of one channel into a slot of w.Work
// (returned; its first ClearBins floats), its stored bins into `record`; its edge
// frequencies go to `edges` once EdgesOfPending has run. addWindows(acc)
// adds the segment's windows to the cleared spectrum. Lines above W / 2 have
// no power: their bins stay 0. Allocates nothing (it may run under
// RunGuarded).
template <typename AddWindows>
const float* TransformSegment(const TPassChannel& c, TWorker& w, AddWindows addWindows, float* record, float* edges) {
  if (w.Pending == TWorker::kPendingEdges) EdgesOfPending(w);
  float* acc = w.Work.data() + static_cast<std::size_t>(w.Pending) * w.WorkStride;
  std::fill(acc, acc + c.ClearBins, 0.0f);
  addWindows(acc);
  const float count = static_cast<float>(c.S.WindowCount);
  for (int j = 0; j <= c.S.WindowSize / 2; ++j) acc[j] /= count;
  std::memcpy(record, acc + c.S.LowBin, static_cast<std::size_t>(c.Bins) * sizeof(float));

  const std::size_t slot = static_cast<std::size_t>(w.Pending++);
  w.Sefs[slot].SetSpectrum(acc, static_cast<float>(c.S.BinWidth), c.S.HighBin);
  w.PendingEdges[slot] = edges;
  return acc;
}

// What must stay the same across a page for the pass to go on.
struct TRecordingToken {
  std::string Path;
  std::int64_t Records = 0;
  std::size_t ADSize = 0, DISize = 0, DOSize = 0, SpectrumADSize = 0;
  std::int32_t ADCount = 0;
  std::vector<std::int64_t> Rates;
  std::vector<std::int32_t> Types;

  static TRecordingToken Of(const TOpenRecording& rec) {
    TRecordingToken t;
    t.Path = rec.RecordingPath();
    t.Records = rec.FileConfig().RecordCount64;
    t.ADSize = rec.FileConfig().ADChannels.size();
    t.DISize = rec.FileConfig().DIChannels.size();
    t.DOSize = rec.FileConfig().DOChannels.size();
    t.SpectrumADSize = rec.FFTFileConfig().ADChannels.size();
    t.ADCount = rec.FileConfig().Info.ADCount;
    for (const TADChannelConfig& ch : rec.FileConfig().ADChannels) {
      t.Rates.push_back(ch.SampleRate);
      t.Types.push_back(ch.DataType);
    }
    return t;
  }
  bool operator==(const TRecordingToken&) const = default;
};

template <typename T>
void SizeTo(std::vector<T>& v, std::int64_t n) {
  if (static_cast<std::int64_t>(v.size()) != n) v.resize(static_cast<std::size_t>(n));
}

// Frees a buffer's memory.
template <typename T>
void Release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

std::string ChannelName(const TOpenRecording& rec, std::int64_t i) {
  std::string name = "channel " + IntToText(i + 1);
  if (i < static_cast<std::int64_t>(rec.FileConfig().ADChannels.size())) {
    const std::string label = rec.FileConfig().ADChannels[static_cast<std::size_t>(i)].LabelText();
    if (!label.empty()) name += " (" + label + ")";
  }
  return name;
}

// Why the pass ended early.
enum class TStop { None, Asked, RecordingGone, ReadFailed, WriteFailed, Error };

class TPass {
 public:
  TPass(TOpenRecording& rec, MessageSink& sink, std::vector<TPassChannel> channels, std::int32_t L,
        std::int64_t N, std::int64_t chunkSegments, std::int64_t blockSegments, int extraThreads,
        TSefTable* table, const TFFTPassSettings& settings)
      : rec_(rec), sink_(sink), ch_(std::move(channels)), L_(L), N_(N), C_(chunkSegments), B_(blockSegments),
        extra_(extraThreads), table_(table), token_(TRecordingToken::Of(rec)), progress_(settings.Progress),
        onPage_(settings.OnPage), fromMapping_(settings.FromMapping) {
    for (const TPassChannel& c : ch_) recordFloats_ += c.Bins;
    series_.resize(ch_.size());
    for (auto& s : series_)
      for (auto& v : s) v.assign(static_cast<std::size_t>(N_), 0.0f);
    segmentCount_ = std::max<std::int64_t>(rec_.ScoreHeader().SegmentCount, 0);
  }

  TPass(const TPass&) = delete;
  TPass& operator=(const TPass&) = delete;

  // Writes the header and every segment record to `f`. False when the pass
  // ended early (Stop() says why).
  bool Run(std::FILE* f);

  TStop Stop() const { return stop_; }
  const std::string& Detail() const { return detail_; }
  std::int64_t SegmentsDone() const { return done_; }
  bool FromMapping() const { return !rowOffsets_.empty(); }
  std::vector<std::array<std::vector<float>, 4>>& Series() { return series_; }
  const std::vector<float>& LastSpectrum() const { return last_; }
  std::vector<std::array<float, 4>>& LastEdges() { return lastEdges_; }

 private:
  void PrepareWorker(TWorker& w) const;
  void PrepareBuffers(TWorker& w) const;
  void PrepareRows(bool wanted);
  void PrepareBlocks(TChunk& chunk) const;
  bool CheckRead(const TChunk& chunk);
  void ReadAndTransform(TWorker& w, TChunk& chunk, std::int64_t block) const;
  void RunJob(TWorkerCrew& crew, TChunkResults* toWrite, TChunk* compute, std::FILE* f);
  bool WriteResults(std::FILE* f, TChunkResults& results);

  TOpenRecording& rec_;
  MessageSink& sink_;
  std::vector<TPassChannel> ch_;
  const std::int32_t L_;
  const std::int64_t N_;
  const std::int64_t C_;
  const std::int64_t B_;  // segments a block
  const int extra_;
  TSefTable* table_;
  TRecordingToken token_;
  TProgress* progress_;
  std::function<void(std::int64_t)> onPage_;
  std::int64_t recordFloats_ = 0;
  std::int64_t segmentCount_ = 0;
  std::vector<TWorker> workers_;
  std::vector<std::vector<std::int64_t>> rowOffsets_;  // see PrepareRows
  bool fromMapping_ = true;
  std::array<TChunk, 2> chunks_;
  std::vector<std::array<std::vector<float>, 4>> series_;
  std::vector<std::array<float, 4>> lastEdges_;
  std::vector<float> last_;
  TStop stop_ = TStop::None;
  std::atomic<bool> writeFailed_{false};  // set by the member that writes
  std::atomic<int> writeErrno_{0};        // the system's reason it gave
  std::string detail_;
  std::int64_t done_ = 0;
};

void TPass::PrepareWorker(TWorker& w) const {
  std::int32_t workBins = 0;
  for (const TPassChannel& c : ch_) workBins = std::max(workBins, c.WorkBins);
  // Slots of whole cache lines.
  w.WorkStride = (static_cast<std::size_t>(workBins) + 15) / 16 * 16;
  w.Work.assign(w.WorkStride * TWorker::kPendingEdges, 0.0f);
  w.Pending = 0;
  w.Transforms.resize(ch_.size());
  // A transform that cannot be set up ends the pass with its text (Run's caller catches it).
  for (std::size_t c = 0; c < ch_.size(); ++c)
    if (const TStatus set = w.Transforms[c].Set(ch_[c].S.WindowSize, ch_[c].Window); !set)
      throw std::runtime_error(set.Error().Text);
  w.Ready = true;
}

void TPass::PrepareBuffers(TWorker& w) const {
  // A block's records: its segments and, at worst, a record's part on
  // either side.
  const std::int64_t d = rec_.FileConfig().Info.RecordDuration;
  const std::int64_t seconds = (d - 1 + B_ * L_ + d - 1) / d * d;
  w.I16.resize(ch_.size());
  w.F32.resize(ch_.size());
  w.Targets.resize(ch_.size());
  for (std::size_t c = 0; c < ch_.size(); ++c) {
    const std::size_t n = static_cast<std::size_t>(ch_[c].Rate * seconds);
    TFileConfig::TChannelTarget& t = w.Targets[c];
    t.Channel = ch_[c].Index;
    t.Capacity = n;
    if (ch_[c].Float) {
      w.F32[c].assign(n, 0.0f);
      t.Data = w.F32[c].data();
    } else {
      w.I16[c].assign(n, 0);
      t.Data = w.I16[c].data();
    }
  }
  w.BuffersReady = true;
}

// Where the transforms can take the samples straight out of the mapping:
// segments start on record boundaries, every flagged channel holds int16
// samples in runs of whole rows of sixteen, its windows start on rows and
// its transform takes rows. Then rowOffsets_[c][i] is where row i (samples
// 16 i .. 16 i + 15) of a segment of channel c lies from the segment's first
// record; else rowOffsets_ stays empty and the samples are copied.
void TPass::PrepareRows(bool wanted) {
  rowOffsets_.clear();
  const TFileConfig& fc = rec_.FileConfig();
  const std::int64_t d = fc.Info.RecordDuration;
  if (!wanted || d <= 0 || L_ % d != 0 || !fc.MappedRecords(0, 0)) return;
  std::vector<std::vector<std::int64_t>> rows(ch_.size());
  for (std::size_t c = 0; c < ch_.size(); ++c) {
    const TPassChannel& pc = ch_[c];
    const std::int64_t perRecord = pc.Rate * d;  // samples of a record
    const std::int64_t offset = fc.ChannelOffset(pc.Index);
    const std::int64_t needed = (std::int64_t{pc.S.WindowCount} - 1) * pc.S.Step + pc.S.WindowSize;
    TRealSpectra probe;
    probe.Set(pc.S.WindowSize, pc.Window);
    if (pc.Float || offset < 0 || perRecord % 16 != 0 || pc.S.Step <= 0 || pc.S.Step % 16 != 0 ||
        pc.S.WindowCount <= 0 || needed > pc.Rate * L_ || !probe.TakesRows())
      return;
    rows[c].resize(static_cast<std::size_t>(needed / 16));
    for (std::size_t i = 0; i < rows[c].size(); ++i) {
      const std::int64_t sample = static_cast<std::int64_t>(i) * 16;
      rows[c][i] = sample / perRecord * fc.RecordSize64 + offset + sample % perRecord * 2;
    }
  }
  rowOffsets_ = std::move(rows);
}

// Splits `chunk` into blocks of B_ segments and sizes its results.
void TPass::PrepareBlocks(TChunk& chunk) const {
  chunk.Blocks.assign(static_cast<std::size_t>((chunk.Count + B_ - 1) / B_), TBlockRead{});
  TChunkResults& results = chunk.Results;
  results.First = chunk.First;
  results.Count = chunk.Count;
  SizeTo(results.Records, chunk.Count * recordFloats_);
  SizeTo(results.Edges, chunk.Count * static_cast<std::int64_t>(ch_.size()) * 4);
  SizeTo(results.Last, ch_.back().WorkBins);
  if (table_) SizeTo(results.Texts, chunk.Count);
}

// False when a block of `chunk` was not read whole (stop_ and detail_ say
// which record first).
bool TPass::CheckRead(const TChunk& chunk) {
  for (const TBlockRead& b : chunk.Blocks) {
    if (b.Got >= b.Records) continue;
    stop_ = TStop::ReadFailed;
    detail_ = !b.Error.empty() ? b.Error : "data record " + IntToText(b.FirstRecord + b.Got) + " cannot be read";
    return false;
  }
  return true;
}

// Reads the records of block `block` of `chunk` into the member's buffers
// (or, where rowOffsets_ allows, takes them straight from the recording's
// mapping) and transforms its segments, every flagged channel, while the
// samples are still in the member's cache.
void TPass::ReadAndTransform(TWorker& w, TChunk& chunk, std::int64_t block) const {
  const std::int64_t d = rec_.FileConfig().Info.RecordDuration;
  const std::int64_t j0 = block * B_;
  const std::int64_t j1 = std::min(j0 + B_, chunk.Count);
  const std::int64_t start = (chunk.First + j0) * L_;
  TBlockRead& b = chunk.Blocks[static_cast<std::size_t>(block)];
  b.FirstRecord = start / d;
  const std::int64_t lead = start - b.FirstRecord * d;
  b.Records = (lead + (j1 - j0) * L_ + d - 1) / d;
  const std::int64_t channels = static_cast<std::int64_t>(ch_.size());
  TChunkResults& results = chunk.Results;
  // Every segment of the block, every flagged channel; addWindows(c, j,
  // acc) adds segment j's windows of channel c to its cleared spectrum.
  const auto transformAll = [&](const auto& addWindows) {
    for (std::int64_t j = j0; j < j1; ++j) {
      for (std::size_t c = 0; c < ch_.size(); ++c) {
        const TPassChannel& pc = ch_[c];
        const float* spectrum = TransformSegment(
            pc, w, [&](float* acc) { addWindows(c, j, acc); },
            results.Records.data() + j * recordFloats_ + pc.RecordOffset,
            results.Edges.data() + (j * channels + static_cast<std::int64_t>(c)) * 4);
        if (j == chunk.Count - 1 && c + 1 == ch_.size())
          std::fill(std::copy(spectrum, spectrum + pc.ClearBins, results.Last.begin()), results.Last.end(), 0.0f);
      }
    }
  };
  const unsigned char* mapped =
      rowOffsets_.empty() ? nullptr : rec_.FileConfig().MappedRecords(b.FirstRecord, b.Records);
  if (mapped) {
    // Segments start on record boundaries (lead 0): segment j's rows lie at
    // the same offsets from its first record as segment j0's from the block's.
    const std::int64_t segmentBytes = L_ / d * rec_.FileConfig().RecordSize64;
    auto fromMapping = [&] {
      transformAll([&](std::size_t c, std::int64_t j, float* acc) {
        const TPassChannel& pc = ch_[c];
        w.Transforms[c].AddPowerSpectraRows(mapped + (j - j0) * segmentBytes, rowOffsets_[c].data(),
                                            static_cast<int>(pc.S.Step / 16), pc.S.WindowCount, acc);
      });
    };
    const bool whole = RunGuarded(fromMapping);
    // A cut inside the mapping's last page reads as zeros, not as a fault:
    // what was read counts only as far as the file still reaches.
    const std::int64_t cut = rec_.FileConfig().FirstRecordCutShort();
    if (!whole || cut < b.FirstRecord + b.Records) {
      w.Pending = 0;
      b.Got = std::clamp<std::int64_t>(cut - b.FirstRecord, 0, b.Records - 1);
      b.Error = "Data record " + IntToText(b.FirstRecord + b.Got) + " is cut short";
      return;
    }
    b.Got = b.Records;
  } else {
    if (!w.BuffersReady) PrepareBuffers(w);
    const TFileConfig::TChannelsRead read = rec_.FileConfig().ReadChannels(b.FirstRecord, b.Records, w.Targets);
    b.Got = read.Records;
    if (!read.Status) b.Error = read.Status.Error().Text;
    if (b.Got < b.Records) return;
    transformAll([&](std::size_t c, std::int64_t j, float* acc) {
      const TPassChannel& pc = ch_[c];
      const std::int64_t s0 = pc.Rate * (lead + (j - j0) * L_);
      if (pc.Float) w.Transforms[c].AddPowerSpectra(w.F32[c].data() + s0, pc.S.Step, pc.S.WindowCount, acc);
      else w.Transforms[c].AddPowerSpectra(w.I16[c].data() + s0, pc.S.Step, pc.S.WindowCount, acc);
    });
  }
  EdgesOfPending(w);
  // The list shows the last flagged channel's values: formatted here, on the
  // member that computed them, and moved into the list by the writer.
  if (table_) {
    for (std::int64_t j = j0; j < j1 && chunk.First + j < segmentCount_; ++j) {
      const float* e = results.Edges.data() + (j * channels + channels - 1) * 4;
      results.Texts[static_cast<std::size_t>(j)] = SEFCellTexts(SEFRow{e[0], e[1], e[2], e[3]});
    }
  }
}

// One job of the crew: the first task writes `toWrite` (the results of the
// chunk before), the others each read and transform a block of `compute`;
// either may be absent. A member's reading thus overlaps the others'
// transforms, and the file's bytes never travel between the members' caches.
void TPass::RunJob(TWorkerCrew& crew, TChunkResults* toWrite, TChunk* compute, std::FILE* f) {
  const std::int64_t writeTasks = toWrite ? 1 : 0;
  const std::int64_t blockTasks = compute ? static_cast<std::int64_t>(compute->Blocks.size()) : 0;
  crew.Run(
      [&](int member, std::int64_t task) {
        if (task < writeTasks) {
          if (!WriteResults(f, *toWrite)) {
            writeErrno_.store(errno, std::memory_order_relaxed);  // this thread's
            writeFailed_.store(true, std::memory_order_relaxed);
          }
          return;
        }
        TWorker& w = workers_[static_cast<std::size_t>(member)];
        if (!w.Ready) PrepareWorker(w);
        ReadAndTransform(w, *compute, task - writeTasks);
      },
      writeTasks + blockTasks);
}

// The records of `results` to the file (its pages then start on their way to
// the disk), their edge frequencies to the series and the list. Runs on one
// member of the crew at a time, in chunk order.
bool TPass::WriteResults(std::FILE* f, TChunkResults& results) {
  const std::size_t floats = static_cast<std::size_t>(results.Count * recordFloats_);
  if (floats > 0 && std::fwrite(results.Records.data(), sizeof(float), floats, f) != floats) return false;
  if (!StartWriteBack(f)) return false;
  const std::size_t channels = ch_.size();
  for (std::int64_t j = 0; j < results.Count; ++j) {
    const std::int64_t p = results.First + j;
    for (std::size_t c = 0; c < channels; ++c) {
      const float* e = results.Edges.data() + (static_cast<std::size_t>(j) * channels + c) * 4;
      for (int h = 0; h < 4; ++h) series_[c][static_cast<std::size_t>(h)][static_cast<std::size_t>(p)] = e[h];
    }
    if (table_ && p < segmentCount_) SetSEFCells(*table_, p, std::move(results.Texts[static_cast<std::size_t>(j)]));
  }
  for (std::size_t c = 0; c < channels; ++c) {
    const float* e = results.Edges.data() + (static_cast<std::size_t>(results.Count - 1) * channels + c) * 4;
    lastEdges_[c] = {e[0], e[1], e[2], e[3]};
  }
  last_ = results.Last;
  done_ += results.Count;
  return true;
}

bool TPass::Run(std::FILE* f) {
  errno = 0;  // a failed write below tells the system's reason
  // Header: the recording block, then the spectrum model's information block
  // and channel records.
  if (std::fwrite(&rec_.FFTRecordingConfig(), sizeof(TRecordingConfig), 1, f) != 1 ||
      !rec_.MutableFFTFileConfig().WriteHeaderTo(f)) {
    const int err = errno;
    stop_ = TStop::WriteFailed;
    detail_ = err != 0 ? SystemReason(err) : rec_.FFTFileConfig().LastError;
    return false;
  }
  lastEdges_.assign(ch_.size(), {});
  if (N_ == 0) return true;

  PrepareRows(fromMapping_);
  workers_.resize(static_cast<std::size_t>(extra_) + 1);
  const std::int64_t P = std::max<std::int32_t>(rec_.PageSegments(), 1);
  TWorkerCrew crew(extra_);
  TChunkResults* toWrite = nullptr;  // transformed, not yet written
  std::int64_t next = 0;                  // first segment not yet transformed
  std::size_t k = 0;
  while (stop_ == TStop::None) {
    TChunk* compute = nullptr;
    if (next < N_) {
      compute = &chunks_[k % 2];
      compute->First = next;
      compute->Count = std::min({C_, N_ - next, P - next % P});
      PrepareBlocks(*compute);
    }
    if (!compute && !toWrite) break;
    RunJob(crew, toWrite, compute, f);
    toWrite = nullptr;
    if (writeFailed_.load(std::memory_order_relaxed)) {
      stop_ = TStop::WriteFailed;
      if (const int err = writeErrno_.load(std::memory_order_relaxed); err != 0) detail_ = SystemReason(err);
      break;
    }
    if (!compute) continue;
    if (!CheckRead(*compute)) break;
    toWrite = &compute->Results;
    next += compute->Count;
    ++k;
    if (compute->First % P == 0) {
      // A page: progress, then the user's turn.
      rec_.GoToSegment(static_cast<std::int32_t>(
          std::min<std::int64_t>(std::int64_t{rec_.CurrentSegment()} + P, std::numeric_limits<std::int32_t>::max())));
      const std::string line = FFTProgressText(compute->First * L_ / 3600 + 1);
      if (onPage_) onPage_(compute->First);
      if (progress_) {
        progress_->SetDone(compute->First);
        progress_->SetText(line);
      }
      sink_.Status(line);
      if (progress_ && progress_->StopRequested()) stop_ = TStop::Asked;
      if (!(TRecordingToken::Of(rec_) == token_)) stop_ = TStop::RecordingGone;
    }
  }
  // A stop keeps what was transformed before it.
  if (stop_ != TStop::None && stop_ != TStop::WriteFailed && toWrite) WriteResults(f, *toWrite);
  if (progress_ && stop_ == TStop::None) progress_->SetDone(done_);
  return stop_ == TStop::None;
}

// Holds the recordings whose pass is running (on any thread).
class TRunningPass {
 public:
  explicit TRunningPass(const TOpenRecording* rec) : rec_(rec) {
    std::lock_guard<std::mutex> lock(Mutex());
    List().push_back(rec);
  }
  ~TRunningPass() {
    std::lock_guard<std::mutex> lock(Mutex());
    auto& list = List();
    list.erase(std::find(list.begin(), list.end(), rec_));
  }
  TRunningPass(const TRunningPass&) = delete;
  TRunningPass& operator=(const TRunningPass&) = delete;
  static bool Has(const TOpenRecording* rec) {
    std::lock_guard<std::mutex> lock(Mutex());
    const auto& list = List();
    return std::find(list.begin(), list.end(), rec) != list.end();
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<const TOpenRecording*>& List() {
    static std::vector<const TOpenRecording*> list;
    return list;
  }
  const TOpenRecording* rec_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Settings

TResult<TFFTChannelSettings> FFTSettingsFromTableRow(const std::vector<std::string>& cells) {
  static const std::string kEmpty;
  auto cell = [&](std::size_t column) -> const std::string& {
    return column < cells.size() ? cells[column] : kEmpty;
  };
  TFFTChannelSettings s;
  // The cells in the order they are read; the first that is no number is told.
  const std::pair<std::size_t, std::int32_t*> ints[] = {{12, &s.WindowType}, {6, &s.WindowSize}, {7, &s.WindowCount}};
  for (const auto& [column, field] : ints) {
    TResult<std::int32_t> v = ParseInt(cell(column));
    if (!v) return v.Error();
    *field = v.Value();
  }
  TResult<double> width = ParseFloat(cell(8));
  if (!width) return width.Error();
  s.BinWidth = width.Value();
  const std::pair<std::size_t, std::int32_t*> rest[] = {{9, &s.LowBin}, {10, &s.HighBin}, {13, &s.Overlap}, {14, &s.Step}};
  for (const auto& [column, field] : rest) {
    TResult<std::int32_t> v = ParseInt(cell(column));
    if (!v) return v.Error();
    *field = v.Value();
  }
  return s;
}

void TFFTPassSettings::Set(int channel, const TFFTChannelSettings& settings) {
  if (channel < 0) return;
  const auto i = static_cast<std::size_t>(channel);
  if (Channels.size() <= i) Channels.resize(i + 1);
  if (Errors.size() <= i) Errors.resize(i + 1);
  Channels[i] = settings;
  Errors[i].clear();
}

void TFFTPassSettings::SetFromTableRow(int channel, const std::vector<std::string>& cells) {
  if (channel < 0) return;
  const auto i = static_cast<std::size_t>(channel);
  if (Channels.size() <= i) Channels.resize(i + 1);
  if (Errors.size() <= i) Errors.resize(i + 1);
  Errors[i].clear();
  const TResult<TFFTChannelSettings> parsed = FFTSettingsFromTableRow(cells);
  if (parsed) {
    Channels[i] = parsed.Value();
  } else {
    Channels[i] = std::nullopt;
    Errors[i] = parsed.Error().Text;
  }
}

TFFTChannelSettings FFTSettingsFromRecord(const TADChannelRecord& r) {
  TFFTChannelSettings s;
  s.WindowType = r.FFTWindowType;
  s.WindowSize = r.FFTWindowSize;
  s.WindowCount = r.FFTWindowCount;
  s.BinWidth = r.FFTBinWidth;
  s.LowBin = r.FFTLowBin;
  s.HighBin = r.FFTHighBin;
  s.Overlap = r.FFTOverlap;
  s.Step = r.FFTStep;
  return s;
}

void ApplyFFTSettings(const TFFTChannelSettings& s, TADChannelRecord& r) {
  StoreFFTSettings(s, r);
  r.FFTBinsShown = s.HighBin;
}

void StoreFFTSettings(const TFFTChannelSettings& s, TADChannelRecord& r) {
  r.FFTWindowType = s.WindowType;
  r.FFTWindowSize = s.WindowSize;
  r.FFTWindowCount = s.WindowCount;
  r.FFTBinWidth = s.BinWidth;
  r.FFTLowBin = s.LowBin;
  r.FFTHighBin = s.HighBin;
  r.FFTOverlap = s.Overlap;
  r.FFTStep = s.Step;
}

std::string CheckFFTChannelSettings(const TFFTChannelSettings& s, std::int64_t sampleRate,
                                    std::int64_t segmentLength) {
  const std::int64_t W = s.WindowSize;
  const std::int64_t n = s.WindowCount;
  const std::int64_t samples = sampleRate * segmentLength;
  if (n < 1) return "the window count is " + IntToText(n) + "; it must be at least 1";
  if (W < 2 || W > kMaxFFTWindowSize || (W & (W - 1)) != 0)
    return "the window size is " + IntToText(W) + "; it must be a power of 2 from 2 to " +
           IntToText(kMaxFFTWindowSize);
  if (W > samples)
    return "a window of " + IntToText(W) + " samples is longer than a segment of " + IntToText(samples) +
           " samples";
  if (n > 1) {
    if (s.Step < 1) return "the step between windows is " + IntToText(s.Step) + "; it must be at least 1";
    if ((n - 1) * s.Step + W > samples)
      return IntToText(n) + " windows of " + IntToText(W) + " samples, " + IntToText(s.Step) +
             " samples apart, do not fit in a segment of " + IntToText(samples) + " samples";
  }
  if (s.LowBin < 0 || s.LowBin >= s.HighBin || s.HighBin > kSpectrumBufferBins)
    return "the bins " + IntToText(s.LowBin) + " to " + IntToText(s.HighBin) +
           " must satisfy 0 <= Low < High <= " + IntToText(kSpectrumBufferBins);
  if (!std::isfinite(s.BinWidth) || !(s.BinWidth > 0.0) ||
      !std::isfinite(static_cast<float>(s.BinWidth)) || !(static_cast<float>(s.BinWidth) > 0.0f))
    return "the bin width must be a positive number of Hz";
  return {};
}

std::string FFTSegmentLengthRefusal(const TOpenRecording& rec, std::int32_t L) {
  return rec.SegmentLengthRefusal(L, "spectra");
}

std::string FFTProgressText(std::int64_t hour) {
  return "Please wait. Performing FFT on data from hour " + IntToText(hour);
}

// ---------------------------------------------------------------------------
// The pass

TFFTPassResult ComputeSpectra(TOpenRecording& rec, const TFFTPassSettings& settings, std::int32_t L,
                              MessageSink& sink, TSefTable* sefTable) {
  TFFTPassResult result;
  result.Window = settings.Window;
  if (TRunningPass::Has(&rec)) {
    result.Outcome = TFFTPassOutcome::Busy;
    sink.Status("The FFT pass is already running");
    return result;
  }
  TRunningPass running(&rec);

  auto refuse = [&](const std::string& text) {
    result.Error = TError(text, kErrorCaption);
    result.Outcome = TFFTPassOutcome::Refused;
    return result;
  };

  // ---- 1. Everything is checked before anything changes.
  if (!rec.IsOpen()) return refuse("No recording is open");
  if (L < 1 || L > TOpenRecording::kMaxSegmentLength)
    return refuse("The segment length is " + IntToText(L) + " seconds; it must be 1 to " +
                  IntToText(TOpenRecording::kMaxSegmentLength));
  if (rec.SpectrumFileName().empty()) return refuse("The recording has no spectrum file name");
  // Its spectrum file is another recording's too: never written.
  if (!rec.CompanionClash().empty()) return refuse(rec.CompanionClash());
  TFileConfig& fc = rec.MutableFileConfig();
  TFileConfig& sm = rec.MutableFFTFileConfig();
  const std::int64_t d = fc.Info.RecordDuration;
  if (!fc.SizesValid() || d <= 0) return refuse("The recording's data records cannot be read");

  std::vector<TPassChannel> channels;
  const std::int64_t spectrumChannels =
      std::min<std::int64_t>(std::max(sm.Info.ADCount, 0), static_cast<std::int64_t>(sm.ADChannels.size()));
  const std::int64_t recordingChannels =
      std::min<std::int64_t>(std::max(fc.Info.ADCount, 0), static_cast<std::int64_t>(fc.ADChannels.size()));
  std::int64_t recordFloats = 0;
  for (std::int64_t i = 0; i < spectrumChannels; ++i) {
    if (!sm.ADChannels[static_cast<std::size_t>(i)].FFTEnabled) continue;
    const std::string name = ChannelName(rec, i);
    const auto at = static_cast<std::size_t>(i);
    if (at >= settings.Channels.size() || !settings.Channels[at]) {
      const std::string why = at < settings.Errors.size() && !settings.Errors[at].empty()
                                  ? settings.Errors[at] : std::string("no FFT settings were given");
      return refuse("FFT settings of " + name + ": " + why);
    }
    if (i >= recordingChannels) return refuse("The recording has no " + name + " to transform");
    const TADChannelConfig& source = fc.ADChannels[at];
    if (!source.HasSamples() || source.SampleRate <= 0 || source.SampleRate > RecordingLimits::MaxSampleRate)
      return refuse("The " + name + " has no samples to transform");
    TPassChannel c;
    c.Index = static_cast<int>(i);
    c.Float = source.DataType == SampleTypeId::Float32;
    c.Rate = source.SampleRate;
    c.S = *settings.Channels[at];
    const std::string problem = CheckFFTChannelSettings(c.S, c.Rate, L);
    if (!problem.empty()) return refuse("FFT settings of " + name + ": " + problem);
    c.Bins = c.S.HighBin - c.S.LowBin;
    c.WorkBins = std::max(c.S.WindowSize, c.S.HighBin);
    c.ClearBins = std::max(c.S.WindowSize / 2 + 1, c.S.HighBin);
    c.RecordOffset = recordFloats;
    recordFloats += c.Bins;
    channels.push_back(c);
  }
  if (channels.empty()) return refuse("No channel is marked for FFT");

  const std::int64_t length = fc.LengthSeconds64;
  if (length < 0 || length > std::numeric_limits<std::uint32_t>::max())
    return refuse("The recording is too long for the FFT pass");
  const std::int64_t N = length / L;
  if (N > std::numeric_limits<std::int32_t>::max()) return refuse("The recording has too many segments");

  // Every member reads and transforms blocks of segments into buffers of its
  // own (the flagged channels' samples of a block's records); a chunk's
  // results are kept until the next chunk is transformed.
  std::int64_t bytesPerSecond = 0;
  for (const TPassChannel& c : channels) bytesPerSecond += c.Rate * (c.Float ? 4 : 2);
  auto blockBytes = [&](std::int64_t segments) { return bytesPerSecond * ((d - 1 + segments * L + d - 1) / d * d); };
  if (blockBytes(1) > kMaxBlockBytes) return refuse("A segment of this recording is too large to transform");
  const std::int64_t P = std::max<std::int32_t>(rec.PageSegments(), 1);
  const std::int64_t resultBytesPerSegment = (recordFloats + 4 * static_cast<std::int64_t>(channels.size())) * 4;
  std::int64_t chunkSegments = P;
  while (chunkSegments > 1 && chunkSegments * resultBytesPerSegment > kChunkResultBytes)
    chunkSegments = (chunkSegments + 1) / 2;
  int members = settings.Threads;
  if (members <= 0) members = std::min(UsableProcessors(), kFFTMaxThreads);
  members = static_cast<int>(std::clamp<std::int64_t>(
      std::min<std::int64_t>(members, kAllBlocksBytes / blockBytes(1)), 1, kFFTMaxThreads));
  // Blocks of about kFFTBlockBytes, and at least four for each member in a chunk
  // so that the members finish a chunk at about the same time.
  const std::int64_t blockSegments = std::clamp<std::int64_t>(
      std::min(kFFTBlockBytes / blockBytes(1), chunkSegments / (4 * std::int64_t{members})), 1, chunkSegments);

  // ---- 2. Scores held at another segment length would be misplaced by
  // this one: refused, nothing changes.
  if (const std::string refusal = FFTSegmentLengthRefusal(rec, L); !refusal.empty()) return refuse(refusal);

  // ---- 3. The pass.
  rec.StopScoring();
  rec.CloseSpectrumFile();
  rec.MutableSpectrumBuffer().assign(static_cast<std::size_t>(kSpectrumBufferBins), 0.0f);
  TFastFourierWgtWin window = settings.Window;
  for (TPassChannel& c : channels) {
    ApplyFFTSettings(c.S, sm.ADChannels[static_cast<std::size_t>(c.Index)]);
    TFastFourierWgtWin w;
    if (WeightingWindowFromType(c.S.WindowType, w)) window = w;
    c.Window = window;
  }
  sm.Info.RecordDuration = static_cast<std::uint32_t>(L);
  {
    // The body starts where the header written ends.
    const auto count = [](std::int32_t v) { return static_cast<std::int64_t>(std::max(v, 0)); };
    std::int64_t header = static_cast<std::int64_t>(sizeof(TFileInfor)) + 512 * count(sm.Info.ADCount);
    if (sm.Version > 2.0f)
      header += 144 * count(sm.Info.DACount) + 256 * count(sm.Info.DICount) + 128 * count(sm.Info.DOCount);
    sm.Info.HeaderSize = static_cast<std::int32_t>(std::min<std::int64_t>(header, std::numeric_limits<std::int32_t>::max()));
  }
  rec.GoToSegment(0);
  result.Segments = N;
  result.RecordBytes = recordFloats * 4;

  TSefTable table;
  if (sefTable) PrepareSEFList(table, std::max<std::int64_t>(rec.ScoreHeader().SegmentCount, 0), L, false);

  // The calling thread is one of the members.
  const int extra = members - 1;
  result.Workers = members;
  if (settings.Progress) settings.Progress->SetTotal(N);

  const std::string path = rec.SpectrumFileName();
  std::string fault;
  std::unique_ptr<TPass> pass;
  const TStatus saved = AtomicWrite(
      path,
      [&](std::FILE* f) -> bool {
        try {
          pass = std::make_unique<TPass>(rec, sink, channels, L, N, chunkSegments, blockSegments, extra,
                                         sefTable ? &table : nullptr, settings);
          return pass->Run(f);
        } catch (const std::bad_alloc&) {
          fault = "Not enough memory for the FFT pass";
        } catch (const std::exception& e) {
          fault = e.what();
        } catch (...) {
          fault = "The FFT pass failed";
        }
        return false;
      });
  const bool written = saved.Ok();
  const std::string writeError = saved ? std::string() : saved.Error().Text;

  const TStop stop = pass ? pass->Stop() : TStop::Error;
  result.SegmentsDone = pass ? pass->SegmentsDone() : 0;
  result.FromMapping = pass && pass->FromMapping();
  if (pass && result.SegmentsDone > 0) result.Window = window;
  if (stop == TStop::RecordingGone) {
    // The recording was closed or replaced meanwhile: nothing of it is touched.
    result.Outcome = TFFTPassOutcome::Stopped;
    sink.Status("FFT stopped: the recording was closed");
    return result;
  }

  // ---- 4. Back to a consistent recording, whatever the end. The pass read
  // into buffers of its own; the analog pages loaded before it are let go
  // (scoring loads them afresh), the digital ones stay as they were.
  for (TADChannelConfig& c : fc.ADChannels) {
    Release(c.Samples);
    Release(c.FloatSamples);
  }
  if (rec.RecordingConfig().Version < 2.0f) {
    fc.Info.HasMarkerByte = 1;
    sm.Info.HasMarkerByte = 1;
  }

  if (written) {
    // The score file says the length of its spectra from now on.
    if (const TStatus taken = rec.TakeSegmentLength(L); !taken) result.Notices.push_back(taken.Error());
    auto& series = pass->Series();
    auto& edges = pass->LastEdges();
    const std::vector<float>& last = pass->LastSpectrum();
    std::copy_n(last.begin(), std::min<std::size_t>(last.size(), rec.SpectrumBuffer().size()), rec.MutableSpectrumBuffer().begin());
    for (std::size_t c = 0; c < channels.size(); ++c) {
      TChannelResults& ch = rec.MutableResults().Channel(channels[c].Index);
      ch.SEF.SetSpectrum(rec.SpectrumBuffer().data(), static_cast<float>(channels[c].S.BinWidth), channels[c].S.HighBin);
      ch.SEF.SetSegmentCount(static_cast<std::int32_t>(N));
      for (int h = 0; h < 4; ++h) ch.SEF.Series[static_cast<std::size_t>(h)] = std::move(series[c][static_cast<std::size_t>(h)]);
      if (N > 0) {
        ch.SEF.SEF50 = edges[c][0];
        ch.SEF.SEF75 = edges[c][1];
        ch.SEF.SEF90 = edges[c][2];
        ch.SEF.SEF95 = edges[c][3];
      }
    }
    rec.MarkSefComputed();
    if (sefTable) *sefTable = std::move(table);
    result.Outcome = TFFTPassOutcome::Completed;
  } else if (stop == TStop::Asked) {
    result.Outcome = TFFTPassOutcome::Stopped;
    sink.Status("FFT stopped; the spectrum file was not changed");
  } else {
    std::string text;
    if (!fault.empty()) text = fault + "; the spectrum file was not changed";
    else if (stop == TStop::ReadFailed)
      text = "Cannot read " + rec.RecordingPath() + ": " + pass->Detail() + "; the spectrum file was not changed";
    else if (stop == TStop::WriteFailed && !pass->Detail().empty())
      text = "Cannot write " + path + ": " + pass->Detail();
    else if (!writeError.empty()) text = writeError;
    else text = "Cannot write " + path;
    result.Outcome = TFFTPassOutcome::Failed;
    result.Error = TError(text, kErrorCaption).At(path);
  }
  rec.OpenSpectrumFile(result.Notices);
  return result;
}

// ---------------------------------------------------------------------------
// Stored spectra of the loaded pages

// Every bin a pass may store is one a spectrum file's reader accepts.
static_assert(kSpectrumBufferBins == kMaxSpectrumBins);

TPageSpectra ReadPageSpectra(TOpenRecording& rec) {
  // Under another thread's hold the spectrum model is the pass's: nothing is read.
  if (!rec.SpectrumFileOpen() || !rec.MayChange()) return {};
  const std::int64_t P = rec.PageSegments();
  if (P <= 0 || rec.CurrentSegment() < 0) return {};
  const TSpectrumLayout& layout = rec.SpectrumLayout();
  TFileConfig& sm = rec.MutableFFTFileConfig();
  const std::int64_t channels = std::min<std::int64_t>(std::max(rec.FileConfig().Info.ADCount, 0),
                                                       static_cast<std::int64_t>(sm.ADChannels.size()));
  // Each shown channel's part of a record (as the file stores it) goes to
  // slots of the width the channel's fields give (what the views read).
  struct TSlotChannel {
    TADChannelConfig* Ch;
    const TSpectrumChannelLayout* Part;
    std::int64_t Width;
  };
  std::vector<TSlotChannel> shown;
  for (const TSpectrumChannelLayout& part : layout.Channels) {
    if (part.Channel >= channels) continue;
    TADChannelConfig& ch = sm.ADChannels[static_cast<std::size_t>(part.Channel)];
    const std::int64_t width = static_cast<std::int64_t>(ch.FFTHighBin) - ch.FFTLowBin;
    if (!ch.FFTEnabled || ch.FFTLowBin < 0 || width <= 0) continue;
    shown.push_back({&ch, &part, width});
  }
  if (layout.RecordBytes <= 0) return {};

  const std::int64_t c = rec.CurrentSegment();
  std::int64_t firstRecord = 0, count = 0, firstSlot = 0;
  if (c < P) {
    count = 2 * P;
    firstSlot = P;
  } else {
    firstRecord = (c / P - 1) * P;
    count = 3 * P;
  }
  // Slots the file does not cover (before its first or past its last whole
  // record) show no spectrum, never what an earlier page left there.
  for (const TSlotChannel& sc : shown) {
    std::vector<float>& dst = sc.Ch->FloatSamples;
    const std::int64_t slots = std::min<std::int64_t>(3 * P * sc.Width, static_cast<std::int64_t>(dst.size()));
    std::fill(dst.begin(), dst.begin() + slots, 0.0f);
  }
  count = std::min(count, layout.Segments - firstRecord);
  if (count <= 0 || !rec.SpectrumStream().Seek(layout.DataStart + firstRecord * layout.RecordBytes)) return {};
  std::FILE* f = rec.SpectrumStream().get();
  std::vector<unsigned char> record(static_cast<std::size_t>(layout.RecordBytes));
  std::int64_t read = 0;
  std::string nonFinite;
  for (std::int64_t r = 0; r < count; ++r) {
    if (std::fread(record.data(), 1, record.size(), f) != record.size()) break;  // cut short meanwhile
    ++read;
    const std::int64_t slot = firstSlot + r;
    for (const TSlotChannel& sc : shown) {
      const std::int64_t n = std::min(sc.Width, sc.Part->Bins);
      std::vector<float>& dst = sc.Ch->FloatSamples;
      if ((slot + 1) * sc.Width > static_cast<std::int64_t>(dst.size())) continue;
      float* to = dst.data() + slot * sc.Width;
      std::memcpy(to, record.data() + sc.Part->Offset, static_cast<std::size_t>(n) * 4);
      if (rec.SpectrumValuesTold() || !nonFinite.empty()) continue;
      const std::int64_t bad = FirstNonFinite(to, n);
      if (bad >= 0) nonFinite = NonFiniteValueText(layout, *sc.Part, firstRecord + r, bad, to[bad]);
    }
  }
  std::clearerr(f);
  TPageSpectra out;
  out.Records = read;
  if (!nonFinite.empty()) {
    // Told once for the open file; the values are drawn as they are.
    rec.MarkSpectrumValuesTold();
    out.Notices.push_back(TError("Spectrum file " + rec.SpectrumFileName() + ": " + nonFinite +
                                     "; powers that are not finite numbers are shown as they are (nan, inf)",
                                 kErrorCaption)
                              .At(rec.SpectrumFileName()));
  }
  return out;
}

}  // namespace morvane
