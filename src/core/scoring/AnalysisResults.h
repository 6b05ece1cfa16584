#pragma once
// Results computed from an open recording, kept beside its channel records
// (which hold only the stored fields and what page loading needs):
//  - per analog input: the spectral edge series of the last FFT pass, the
//    micro-segment statistics and automatic scoring's per-segment records;
//  - any tool's own result type, one object per type, created on first use.
//
// Contracts
//  - Owned by the recording (TOpenRecording::Results): emptied when the
//    recording closes or another one opens; Generation() then grows, so a tool
//    that keeps a pointer or index can tell that its result went away.
//    A window that owns its own results keeps a TAnalysisResults of its own.
//  - GUI thread, or a pass's worker while the pass holds the recording.
#include <array>
#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/dsp/MicroSegment.h"
#include "core/dsp/Sef.h"
#include "core/lists/ListTable.h"
#include "core/recording/ChannelConfig.h"

namespace morvane {

// Results of one analog input.
struct TChannelResults {
  // SEF50/75/90/95 of every segment of the last completed FFT pass.
  TSEF SEF;
  // Statistics of the current segment, the whole recording, Wake, NREMS and REMS.
  std::array<TMicroSegment, 5> StateSegments;
  // Automatic scoring's 70-float record and micro-segment of every segment.
  std::vector<TADChannelConfig::TChAutoScore> AutoScoreSegments;
  std::vector<TMicroSegment> Segments;
};

// The SEF list of the last completed FFT pass (the list window's table);
// Serial grows with every pass that left one.
struct TSefListResult {
  ListTable Table;
  std::uint64_t Serial = 0;
};

class TAnalysisResults {
 public:
  // The results of analog input `channel` (>= 0); the store grows to hold it.
  TChannelResults& Channel(int channel) {
    const std::size_t i = static_cast<std::size_t>(channel < 0 ? 0 : channel);
    if (i >= channels_.size()) channels_.resize(i + 1);
    return channels_[i];
  }
  // The results of `channel` when the store holds them, else null.
  const TChannelResults* FindChannel(int channel) const {
    if (channel < 0 || static_cast<std::size_t>(channel) >= channels_.size()) return nullptr;
    return &channels_[static_cast<std::size_t>(channel)];
  }
  std::size_t ChannelCount() const { return channels_.size(); }

  // The one result object of type T (default-constructed on first use).
  template <class T>
  T& Get() {
    auto& slot = tools_[std::type_index(typeid(T))];
    if (!slot) slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
    return *static_cast<T*>(slot.get());
  }
  // The result object of type T when one exists, else null.
  template <class T>
  T* Find() const {
    const auto it = tools_.find(std::type_index(typeid(T)));
    return it == tools_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  void Erase() {
    tools_.erase(std::type_index(typeid(T)));
  }

  // Empties every result (the recording closed or was replaced).
  void Reset() {
    channels_.clear();
    tools_.clear();
    ++generation_;
  }
  std::uint64_t Generation() const { return generation_; }

 private:
  std::vector<TChannelResults> channels_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> tools_;
  std::uint64_t generation_ = 0;
};

}  // namespace morvane
