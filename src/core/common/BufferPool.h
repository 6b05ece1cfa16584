#pragma once
// Sample buffers kept between passes, so that a pass over the same recording
// reads into memory that is already mapped and sized instead of allocating,
// zero-filling and faulting in fresh buffers every time. Only the buffers the
// last pass used are kept, up to MaxBytes (64 MB unless given); the rest are
// freed when the pass ends.
//
//   pool.Begin();                 // a pass starts
//   pool.Size(buffer, n);         // buffer holds n elements, from the pool when it can
//   pool.Give(std::move(buffer)); // back to the pool (buffer left empty)
//   pool.End();                   // the pass ended: keep what it gave back
//
// Contracts
//  - Any thread; every member locks the pool. Element types: int16, float,
//    uint8 (the sample types of the channel buffers).
//  - Size keeps the contents of a buffer that already holds n elements; a
//    buffer from the pool holds what it held (only new elements are set).
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace morvane {

class TBufferPool {
 public:
  static constexpr std::int64_t kMaxBytes = std::int64_t{64} << 20;

  explicit TBufferPool(std::int64_t maxBytes = kMaxBytes) : maxBytes_(maxBytes) {}
  TBufferPool(const TBufferPool&) = delete;
  TBufferPool& operator=(const TBufferPool&) = delete;

  // A pass began: what it gives back is kept, what it leaves is freed at End.
  void Begin() {
    std::lock_guard<std::mutex> lock(m_);
    ++pass_;
  }

  // Frees every kept buffer.
  void Clear() {
    std::lock_guard<std::mutex> lock(m_);
    i16_.clear();
    f32_.clear();
    u8_.clear();
  }

  // `v` sized to n elements. A buffer of exactly n elements is reused as it
  // is; otherwise one that can hold n is resized (only new elements are set).
  template <typename T>
  void Size(std::vector<T>& v, std::int64_t n) {
    if (static_cast<std::int64_t>(v.size()) == n) return;
    std::vector<T> reused;
    {
      std::lock_guard<std::mutex> lock(m_);
      auto& list = List<T>();
      auto pick = list.end();
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (static_cast<std::int64_t>(it->Buffer.size()) == n) {
          pick = it;
          break;
        }
        if (static_cast<std::int64_t>(it->Buffer.capacity()) >= n &&
            (pick == list.end() || it->Buffer.capacity() < pick->Buffer.capacity()))
          pick = it;
      }
      if (pick == list.end()) {
        v.resize(static_cast<std::size_t>(n));
        return;
      }
      reused = std::move(pick->Buffer);
      list.erase(pick);
    }
    Give(std::move(v));
    v = std::move(reused);
    v.resize(static_cast<std::size_t>(n));
  }

  // Takes `v` (left empty) for later passes.
  template <typename T>
  void Give(std::vector<T>&& v) {
    std::vector<T> taken = std::move(v);
    v = std::vector<T>();
    if (taken.capacity() == 0) return;
    std::lock_guard<std::mutex> lock(m_);
    try {
      List<T>().push_back({std::move(taken), pass_});
    } catch (const std::bad_alloc&) {
      // Not kept: freed with `taken`.
    }
  }

  // The pass ended: buffers it did not give back go, and so do the oldest
  // ones beyond the pool's size.
  void End() {
    std::lock_guard<std::mutex> lock(m_);
    std::int64_t bytes = 0;
    Trim(i16_, bytes);
    Trim(f32_, bytes);
    Trim(u8_, bytes);
  }

  // Bytes of the buffers kept now.
  std::int64_t KeptBytes() const {
    std::lock_guard<std::mutex> lock(m_);
    return Bytes(i16_) + Bytes(f32_) + Bytes(u8_);
  }

 private:
  template <typename T>
  struct TEntry {
    std::vector<T> Buffer;
    std::uint64_t Pass = 0;
  };

  template <typename T>
  std::vector<TEntry<T>>& List() {
    static_assert(std::is_same_v<T, std::int16_t> || std::is_same_v<T, float> || std::is_same_v<T, std::uint8_t>);
    if constexpr (std::is_same_v<T, std::int16_t>) return i16_;
    else if constexpr (std::is_same_v<T, float>) return f32_;
    else return u8_;
  }

  template <typename T>
  static std::int64_t Bytes(const std::vector<TEntry<T>>& list) {
    std::int64_t bytes = 0;
    for (const auto& e : list) bytes += static_cast<std::int64_t>(e.Buffer.capacity() * sizeof(T));
    return bytes;
  }

  template <typename T>
  void Trim(std::vector<TEntry<T>>& list, std::int64_t& bytes) {
    std::vector<TEntry<T>> kept;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const std::int64_t size = static_cast<std::int64_t>(it->Buffer.capacity() * sizeof(T));
      if (it->Pass != pass_ || bytes + size > maxBytes_) continue;
      bytes += size;
      kept.push_back(std::move(*it));
    }
    std::reverse(kept.begin(), kept.end());
    list = std::move(kept);
  }

  mutable std::mutex m_;
  std::int64_t maxBytes_;
  std::uint64_t pass_ = 0;
  std::vector<TEntry<std::int16_t>> i16_;
  std::vector<TEntry<float>> f32_;
  std::vector<TEntry<std::uint8_t>> u8_;
};

}  // namespace morvane
