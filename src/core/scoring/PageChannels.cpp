/*
 * Applies derived-channel refreshes and operation lists over a sample range, and rebuilds, page by
 * page, the processed three-page buffers a pass needs. ProcessPageChannels copies every derived
 * channel from its source first, then runs each operation list, in channel order when any list
 * adds or subtracts channels, otherwise possibly spread over a worker crew. TPageChannels copies
 * the channel settings, marks the targets and every channel they read, and keeps raw input pages
 * in a ring of slots inside one block. A caller calls BeginPage(q) and fills Raw(i, q) for each
 * page. Load(g) then assembles pages g - 1, g and g + 1 into each needed buffer, clears what page
 * loading clears and processes it, after which Page(i) returns the middle page.
 */
#include "core/scoring/PageChannels.h"

#include <algorithm>
#include <cstring>

#include "core/common/LargeBlock.h"
#include "core/common/WorkerCrew.h"
#include "core/recording/ChOperation.h"

namespace morvane {

namespace {

// Only the first min(list size, OperationCount) entries are read. An addition or subtraction means
// the list reads other channels.
bool ListAddsChannels(const TADChannelConfig& ch) {
  const std::size_t count = std::min(ch.Operations.size(), static_cast<std::size_t>(std::max(ch.OperationCount, 0)));
  for (std::size_t k = 0; k < count; ++k)
    if (ch.Operations[k].Code == ChOp::ChAddition || ch.Operations[k].Code == ChOp::ChSubtract) return true;
  return false;
}

// A channel counts as derived only at or above adCount, with a source inside the vector other than
// itself. A bad source counts as not derived, so no refresh ever copies a channel onto itself.
bool IsDerived(const std::vector<TADChannelConfig>& channels, std::size_t i, std::size_t adCount) {
  const TADChannelConfig& ch = channels[i];
  return i >= adCount && ch.Derived && ch.SourceChannel >= 0 &&
         static_cast<std::size_t>(ch.SourceChannel) < channels.size() && static_cast<std::size_t>(ch.SourceChannel) != i;
}

}  // namespace

int ApplyChannelOperations(std::vector<TADChannelConfig>& channels, int channel, std::int64_t first,
                           std::int64_t end) {
  // An invalid channel applies 0 entries. The range is clamped to the buffer: with 100 samples,
  // [-5, 120) becomes [0, 100).
  if (channel < 0 || static_cast<std::size_t>(channel) >= channels.size()) return 0;
  TADChannelConfig& ch = channels[static_cast<std::size_t>(channel)];
  const std::int64_t size = static_cast<std::int64_t>(ch.Samples.size());
  return ch.ApplyOperations(std::clamp<std::int64_t>(first, 0, size), std::clamp<std::int64_t>(end, 0, size),
                            channels);
}

void ProcessPageChannels(std::vector<TADChannelConfig>& channels, std::size_t adCount, std::size_t adTotal,
                         std::int64_t fromSecond, std::int64_t toSecond, TWorkerCrew* crew) {
  // Clamping keeps every index below adTotal inside channels.
  adTotal = std::min(adTotal, channels.size());
  // Derived channels start from their sources' unprocessed samples ...
  for (std::size_t i = adCount; i < adTotal; ++i) {
    if (!IsDerived(channels, i, adCount)) continue;
    TADChannelConfig& ch = channels[i];
    // A negative rate counts as 0, which gives an empty copy range.
    const std::int64_t rate = std::max(ch.SampleRate, 0);
    ch.CopySamples(channels[static_cast<std::size_t>(ch.SourceChannel)], rate * fromSecond, rate * toSecond);
  }
  // ... before any operation list runs.
  std::vector<int> listed;
  // A single list reading other channels makes every list run in index order, because it may read
  // a channel an earlier list changed.
  bool ordered = false;
  for (std::size_t i = 0; i < adTotal; ++i) {
    const TADChannelConfig& ch = channels[i];
    if (ch.OperationCount <= 0) continue;
    listed.push_back(static_cast<int>(i));
    ordered = ordered || ListAddsChannels(ch);
  }
  // The first argument, the worker's number, is ignored. k picks the k-th channel that has a list.
  const auto applyList = [&](int, std::int64_t k) {
    const int i = listed[static_cast<std::size_t>(k)];
    const std::int64_t rate = std::max(channels[static_cast<std::size_t>(i)].SampleRate, 0);
    ApplyChannelOperations(channels, i, rate * fromSecond, rate * toSecond);
  };
  const auto lists = static_cast<std::int64_t>(listed.size());
  // With fewer than two lists, or no crew, the lists run one after another on the calling thread.
  if (ordered || lists < 2 || crew == nullptr) {
    for (std::int64_t k = 0; k < lists; ++k) applyList(0, k);
  } else {
    crew->Run(applyList, lists);
  }
}

TADChannelConfig ChannelSettings(const TADChannelConfig& channel) {
  // Starts from a default-constructed config and copies only the record and the listed fields, so
  // Samples keeps the default constructor's state.
  TADChannelConfig c;
  c.Record() = channel.Record();
  c.OperationCount = channel.OperationCount;
  c.Operations = channel.Operations;
  c.DisplayGain = channel.DisplayGain;
  c.DisplayOffset = channel.DisplayOffset;
  c.SpectrumGain = channel.SpectrumGain;
  c.CodeTable = channel.CodeTable;
  return c;
}

TPageChannels::TPageChannels(const std::vector<TADChannelConfig>& channels, std::int32_t adCount,
                             std::int32_t adTotal, std::span<const int> targets, std::int64_t P, std::int64_t L,
                             std::int64_t W, std::int64_t fileSeconds)
    : P_(P), L_(L), W_(W), fileSeconds_(fileSeconds) {
  // Negative counts count as 0. adTotal_ is capped by the vector, and adCount_ by adTotal_.
  adTotal_ = std::min(channels.size(), static_cast<std::size_t>(std::max(adTotal, 0)));
  adCount_ = std::min(adTotal_, static_cast<std::size_t>(std::max(adCount, 0)));
  model_.reserve(adTotal_);
  for (std::size_t i = 0; i < adTotal_; ++i) model_.push_back(ChannelSettings(channels[i]));
  needed_.assign(adTotal_, 0);
  // Non-positive P or L leaves active_ false and needed_ all zero, so BeginPage, Raw, Load and
  // Page do nothing or return empty spans.
  if (P_ <= 0 || L_ <= 0) return;
  // The targets whose samples the pages change, and what those depend on.
  std::vector<int> work;
  // Targets whose samples equal the file's need no buffer.
  for (int t : targets)
    if (Changes(t)) work.push_back(t);
  active_ = !work.empty();
  // Walks everything the targets read. needed_ marks each channel once, so cycles among operands
  // end. For example, target 5 adding 2 and 3, with 3 derived from 1, marks {5, 3, 2, 1}.
  while (!work.empty()) {
    const int i = work.back();
    work.pop_back();
    // Operands outside [0, adTotal_) are dropped.
    if (i < 0 || static_cast<std::size_t>(i) >= adTotal_ || needed_[static_cast<std::size_t>(i)]) continue;
    needed_[static_cast<std::size_t>(i)] = 1;
    const TADChannelConfig& ch = model_[static_cast<std::size_t>(i)];
    if (IsDerived(model_, static_cast<std::size_t>(i), adCount_)) work.push_back(ch.SourceChannel);
    const std::size_t count = std::min(ch.Operations.size(), static_cast<std::size_t>(std::max(ch.OperationCount, 0)));
    for (std::size_t k = 0; k < count; ++k) {
      const TChOperation& op = ch.Operations[k];
      if (op.Code == ChOp::ChAddition || op.Code == ChOp::ChSubtract) {
        work.push_back(op.Operand1);
        work.push_back(op.Operand2);
      }
    }
  }
  const std::int64_t S = P_ * L_;
  rawAt_.assign(adTotal_, -1);
  std::int64_t rawSamples = 0;
  for (std::size_t i = 0; i < adTotal_; ++i) {
    TADChannelConfig& ch = model_[i];
    if (!needed_[i]) {
      // Lists of channels nothing here reads are not run.
      ch.OperationCount = 0;
      ch.Derived = 0;
      continue;
    }
    const std::int64_t rate = std::max(ch.SampleRate, 0);
    // Only 16-bit recorded inputs get raw slots, packed one after another. Inputs at 256 and 128
    // Hz with S = 120 get rawAt_ 0 and 30720, and rawPerSlot_ 46080.
    if (i < adCount_ && ch.DataType == SampleTypeId::Int16) {
      recorded_.push_back(static_cast<int>(i));
      rawAt_[i] = rawSamples;
      rawSamples += rate * S;
    }
    // Shifts and lags read that far outside the range they write.
    const std::size_t count = std::min(ch.Operations.size(), static_cast<std::size_t>(std::max(ch.OperationCount, 0)));
    for (std::size_t k = 0; k < count; ++k) {
      const TChOperation& op = ch.Operations[k];
      // Parameters of every needed list add up, negatives counting as 0. The sum is capped at
      // 2^40, so it cannot overflow.
      if (op.Code == ChOp::DelayShift || op.Code == ChOp::AdvanceShift || op.Code == ChOp::Derivative)
        reach_ = std::min<std::int64_t>(reach_ + std::max(op.IntegerParameter(), 0), std::int64_t{1} << 40);
    }
  }
  rawPerSlot_ = rawSamples;
}

void TPageChannels::SetSlots(int slots) {
  // Once the block exists its size is rawPerSlot_ × Slots(), so the slot count is fixed from then
  // on.
  if (rawBlock_) return;  // pages were handed in already
  // For example, 20 becomes 16 and 0 becomes 4. Every slot starts out holding no page.
  slotPage_.assign(static_cast<std::size_t>(std::clamp(slots, kMinSlots, kMaxSlots)), -1);
}

bool TPageChannels::Rebuilds(int channel) const {
  return channel >= 0 && static_cast<std::size_t>(channel) < adTotal_ && needed_[static_cast<std::size_t>(channel)];
}

bool TPageChannels::Changes(int channel) const {
  if (channel < 0 || static_cast<std::size_t>(channel) >= adTotal_) return false;
  const TADChannelConfig& ch = model_[static_cast<std::size_t>(channel)];
  return ch.OperationCount > 0 || IsDerived(model_, static_cast<std::size_t>(channel), adCount_);
}

std::int64_t TPageChannels::BufferBytes() const {
  std::int64_t bytes = 0;
  // Counts 2 bytes per sample: the three-page buffer, plus Slots() raw pages for inputs. At 256 Hz
  // with P = 4, L = 30 and 4 slots, that is 2 × 7 × 120 × 256 = 430080.
  for (std::size_t i = 0; i < adTotal_; ++i)
    if (needed_[i])
      bytes += 2 * (3 + (rawAt_[i] < 0 ? 0 : Slots())) * P_ * L_ * std::int64_t{std::max(model_[i].SampleRate, 0)};
  return bytes;
}

void TPageChannels::BeginPage(std::int64_t q) {
  if (!active_ || q < 0) return;
  if (!rawBlock_ && rawPerSlot_ > 0) {
    // Every recorded input's slots in one block: a few faults for megabytes.
    const std::size_t bytes = static_cast<std::size_t>(rawPerSlot_ * Slots()) * sizeof(std::int16_t);
    rawBlock_ = AllocateLargeBlock(bytes);
    std::memset(rawBlock_.get(), 0, bytes);
  }
  // Page q uses slot q mod Slots() and replaces the page held there; with 4 slots, page 6 replaces
  // page 2.
  const std::size_t slot = static_cast<std::size_t>(q % Slots());
  slotPage_[slot] = q;
  const std::int64_t S = P_ * L_;
  // With S = 120 and fileSeconds_ 1000, page 7 (840 to 960) is left as it is, while page 8 (960 to
  // 1080) is zeroed whole, so seconds the caller leaves unfilled read as zero.
  if ((q + 1) * S <= fileSeconds_) return;  // the file holds all of it
  for (int i : recorded_) {
    const std::span<std::int16_t> r = Raw(i, q);
    std::fill(r.begin(), r.end(), std::int16_t{0});
  }
}

std::span<std::int16_t> TPageChannels::Raw(int channel, std::int64_t q) {
  if (!active_ || q < 0 || channel < 0 || static_cast<std::size_t>(channel) >= adTotal_) return {};
  const std::size_t slot = static_cast<std::size_t>(q % Slots());
  const std::int64_t at = rawAt_[static_cast<std::size_t>(channel)];
  // The span is empty when the slot now holds another page, the channel has no raw slot, or no
  // page has been begun yet.
  if (slotPage_[slot] != q || at < 0 || !rawBlock_) return {};
  const std::int64_t n = std::int64_t{std::max(model_[static_cast<std::size_t>(channel)].SampleRate, 0)} * P_ * L_;
  // Slot after slot, each holding every input's page.
  std::int16_t* r = static_cast<std::int16_t*>(rawBlock_.get()) + static_cast<std::ptrdiff_t>(slot) * rawPerSlot_ + at;
  return {r, static_cast<std::size_t>(n)};
}

void TPageChannels::Load(std::int64_t g) {
  if (!active_) return;
  const std::int64_t S = P_ * L_;
  const std::int64_t first = g * P_;  // the page's first segment
  // Buffers are sized once to 3 × rate × S, and later Loads overwrite them in place.
  if (!sized_) {
    for (std::size_t i = 0; i < adTotal_; ++i)
      if (needed_[i])
        model_[i].Samples.assign(static_cast<std::size_t>(std::int64_t{std::max(model_[i].SampleRate, 0)} * 3 * S), 0);
    sized_ = true;
  }
  for (int i : recorded_) {
    TADChannelConfig& ch = model_[static_cast<std::size_t>(i)];
    const std::int64_t rate = std::max(ch.SampleRate, 0);
    const std::int64_t n = rate * S;
    // The part of the three pages a list can read: the processed range and
    // the reach of its shifts and lags on either side.
    const std::int64_t lo = std::max<std::int64_t>(0, rate * (S - 2 * L_) - reach_);
    const std::int64_t hi = std::min<std::int64_t>(3 * n, rate * (2 * S + 2 * L_) + reach_);
    for (std::int64_t third = 0; third < 3; ++third) {
      const std::int64_t a = std::max(lo, third * n), b = std::min(hi, (third + 1) * n);
      if (a >= b) continue;
      // Thirds 0, 1 and 2 come from pages g - 1, g and g + 1. For g = 0, page -1 reads as zeros.
      const std::int64_t q = g - 1 + third;
      std::int16_t* dst = ch.Samples.data() + a;
      const std::span<std::int16_t> src = Raw(i, q);
      if (q < 0 || src.empty())
        std::fill(dst, dst + (b - a), std::int16_t{0});  // before the recording, or not handed in
      else
        std::copy(src.begin() + (a - third * n), src.begin() + (b - third * n), dst);
    }
    // The page that holds the window's end: nothing recorded from that end on.
    if (g >= 1 && W_ - first < P_) {
      const std::int64_t from = std::max<std::int64_t>(0, L_ * (W_ - first + P_)) * rate;
      if (from < static_cast<std::int64_t>(ch.Samples.size()))
        std::fill(ch.Samples.begin() + from, ch.Samples.end(), std::int16_t{0});
    }
  }
  // Nothing copies into float channels, so they are zeroed again before each page's lists run.
  for (std::size_t i = 0; i < adTotal_; ++i)
    if (needed_[i] && model_[i].DataType == SampleTypeId::Float32)
      std::fill(model_[i].Samples.begin(), model_[i].Samples.end(), std::int16_t{0});
  // Processes page g with two segments on each side, one list after another on the calling thread.
  ProcessPageChannels(model_, adCount_, adTotal_, S - 2 * L_, 2 * S + 2 * L_, nullptr);
}

std::span<const std::int16_t> TPageChannels::Page(int channel) const {
  if (channel < 0 || static_cast<std::size_t>(channel) >= adTotal_ || !needed_[static_cast<std::size_t>(channel)])
    return {};
  const TADChannelConfig& ch = model_[static_cast<std::size_t>(channel)];
  const std::int64_t n = std::int64_t{std::max(ch.SampleRate, 0)} * P_ * L_;
  // Before the first Load the buffer is smaller than three pages, so the span is empty.
  if (static_cast<std::int64_t>(ch.Samples.size()) < 3 * n) return {};
  // The middle third of the buffer is page g itself.
  return {ch.Samples.data() + n, static_cast<std::size_t>(n)};
}

}  // namespace morvane
