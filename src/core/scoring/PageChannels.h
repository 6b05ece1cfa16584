#pragma once
// What a page load does to the samples it read, for the scoring window and
// for every pass that walks a recording page by page: derived channels are
// refreshed from their sources and each channel's operation list is applied
// over the current page with two segments on each side (ProcessPageChannels,
// the one routine page loading runs). TPageChannels rebuilds, page after
// page, the three-page buffers a page load would hold for the channels a pass
// asks for, from samples the pass reads itself, so that the pass sees the
// samples the pages show.
//
// Contracts
//  - Qt-free. ProcessPageChannels works on the channel vector it is given
//    (the scoring window's or a pass's own copy); TPageChannels owns its copy
//    and may run on any thread.
//  - Buffer layout as in page loading: three pages of S = P x L seconds,
//    buffer second t of page g holding recording second g x S - S + t. What a
//    page load clears is zero here: seconds before the recording, seconds the
//    file does not hold, and, on the page that holds the score window's end,
//    every recorded channel from that end on.
//  - Only the targets and the channels their processed samples depend on
//    (operands of "Ch Addition" / "Ch Subtract", sources of derived channels,
//    taken transitively) get buffers; the other channels' lists are not run.
//  - Only the part of each buffer a list can read is rebuilt (the processed
//    range widened by the shifts and lags of the lists); what lies outside
//    it can change nothing inside.
//  - Float channels: their 16-bit buffer is what operation lists work on, and
//    a page load never fills it from the file; here it holds zeros before
//    each page's lists run.
//  - The raw slots (one block, zeros) are taken at the first BeginPage, the
//    three-page buffers at the first Load, each on the thread that calls it;
//    Page gives nothing before the first Load. Pages may be handed in on one
//    thread and loaded on another when the caller orders the two.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/recording/ChannelConfig.h"

namespace morvane {

class TWorkerCrew;

// Steps of a page load after the read: every derived channel of [adCount,
// adTotal) is refreshed from its source's unprocessed samples over rate x
// [fromSecond, toSecond), then every channel below adTotal with an operation
// list gets it applied over the same range. Lists that only touch their own
// channel run side by side on `crew` (when given); one that adds or subtracts
// channels reads what the lists before it made, so then they run in channel
// order.
void ProcessPageChannels(std::vector<TADChannelConfig>& channels, std::size_t adCount, std::size_t adTotal,
                         std::int64_t fromSecond, std::int64_t toSecond, TWorkerCrew* crew = nullptr);
// Channel `channel`'s operation list over samples [first, end) of its 16-bit
// buffer (clamped to it); the number of entries applied.
int ApplyChannelOperations(std::vector<TADChannelConfig>& channels, int channel, std::int64_t first,
                           std::int64_t end);

// The settings of a channel without its sample buffers.
TADChannelConfig ChannelSettings(const TADChannelConfig& channel);

class TPageChannels {
 public:
  // `channels`: the channel model (settings are copied, buffers are not);
  // ADCount and ADTotal as in the file information. `targets`: the channels
  // whose processed samples are wanted. P, L: page segments and segment
  // length; W: the score window's end in segments; fileSeconds: the seconds
  // the recording's whole records hold.
  TPageChannels(const std::vector<TADChannelConfig>& channels, std::int32_t adCount, std::int32_t adTotal,
                std::span<const int> targets, std::int64_t P, std::int64_t L, std::int64_t W,
                std::int64_t fileSeconds);

  // True when some target's samples differ from what the file holds (it has
  // an operation list, or is derived): without it a pass reads the file.
  bool Changes(int channel) const;
  bool Active() const { return active_; }
  // True when Load builds channel `channel`'s pages (a target whose samples
  // change, or a channel one of them depends on).
  bool Rebuilds(int channel) const;
  // Recorded channels whose raw samples Load asks for.
  const std::vector<int>& RecordedInputs() const { return recorded_; }
  // Bytes the buffers take (to check before the walk).
  std::int64_t BufferBytes() const;
  // Raw pages kept (kMinSlots unless set; SetSlots before the first
  // BeginPage, clamped to [kMinSlots, kMaxSlots]). A caller that loads on
  // another thread may hand in up to Slots() - 1 pages ahead of Load.
  static constexpr int kMinSlots = 4, kMaxSlots = 16;
  int Slots() const { return static_cast<int>(slotPage_.size()); }
  void SetSlots(int slots);

  // The recorded samples of recording page q (seconds q x S to (q + 1) x S)
  // are handed in page by page, in any order: BeginPage(q) takes a slot for
  // it (the last Slots() pages begun are kept; seconds past the file's records
  // hold zeros), Raw(channel, q) is where channel `channel`'s samples of it
  // go (empty for a channel that is no input or a page not begun).
  void BeginPage(std::int64_t page);
  std::span<std::int16_t> Raw(int channel, std::int64_t page);
  // Builds the buffers of page g from the pages g - 1, g and g + 1 handed in
  // (a page not handed in counts as zeros) and processes them.
  void Load(std::int64_t page);
  // Channel `channel`'s processed samples of the page Load built: from the
  // page's first second, S seconds. Empty for a channel that is no target.
  std::span<const std::int16_t> Page(int channel) const;

 private:
  std::vector<TADChannelConfig> model_;
  std::vector<char> needed_;
  std::vector<int> recorded_;
  // Slots() pages of raw samples of every recorded input, in one block:
  // slot after slot of rawPerSlot_ samples, input i's page from sample
  // rawAt_[i] of its slot on (-1: no input); slotPage_ the page each slot
  // holds (-1: none).
  std::shared_ptr<void> rawBlock_;
  std::vector<std::int64_t> rawAt_;
  std::int64_t rawPerSlot_ = 0;
  std::vector<std::int64_t> slotPage_ = std::vector<std::int64_t>(kMinSlots, -1);
  // Samples before the processed range and after it that a list may read
  // (the sum of the shifts and lags of the lists): see Load.
  std::int64_t reach_ = 0;
  std::size_t adCount_ = 0, adTotal_ = 0;
  std::int64_t P_ = 0, L_ = 0, W_ = 0, fileSeconds_ = 0;
  bool active_ = false;
  bool sized_ = false;  // the three-page buffers have their size
};

}  // namespace morvane
