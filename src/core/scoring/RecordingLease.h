#pragma once
// A hold on an open recording for one pass: while any hold is out, the
// recording refuses what would pull the ground from under the pass (closing,
// a new open, page loads, writes of the score file, rewriting the page
// buffers), except on a thread that runs the pass under its own hold.
//
//   TRecordingLease lease = rec.TakeLease();            // the window's thread
//   runner.Start([lease = share(lease)](TProgress& p) {  // the pass's thread
//     const TRecordingLease::TUse use = lease->Use();    // the pass's own calls go through
//     return AutoScore(rec, ...);
//   });                                                  // the hold goes back with the lease
//
// Contracts
//  - Move-only RAII: a lease holds from TakeLease until it is destroyed,
//    released or moved from; a default one holds nothing. The count is
//    atomic, so leases may be taken, moved and given back on any thread.
//  - The count lives in a book shared by the recording and its leases: a
//    lease that outlives the recording gives back into the book alone.
//  - TUse marks the calling thread as the pass's own for as long as it lives
//    (nested uses and uses of several recordings allowed). It grants nothing
//    on other threads, and nothing once the lease went back.
#include <atomic>
#include <memory>

namespace morvane {

class TOpenRecording;

// The holds out on one recording.
struct TLeaseBook {
  std::atomic<int> Holds{0};
  // True when the calling thread runs under a TUse of a hold of this book.
  bool UsedHere() const;
};

class TRecordingLease {
 public:
  TRecordingLease() = default;
  ~TRecordingLease() { Release(); }
  TRecordingLease(TRecordingLease&& other) noexcept : book_(std::move(other.book_)) {}
  TRecordingLease& operator=(TRecordingLease&& other) noexcept {
    if (this != &other) {
      Release();
      book_ = std::move(other.book_);
    }
    return *this;
  }
  TRecordingLease(const TRecordingLease&) = delete;
  TRecordingLease& operator=(const TRecordingLease&) = delete;

  explicit operator bool() const { return book_ != nullptr; }
  // Gives the hold back now (nothing when it holds nothing).
  void Release() {
    if (book_) {
      book_->Holds.fetch_sub(1, std::memory_order_acq_rel);
      book_.reset();
    }
  }

  // The pass's thread runs under the hold while this lives.
  class TUse {
   public:
    explicit TUse(const TRecordingLease& lease);
    ~TUse();
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;

   private:
    const TLeaseBook* book_ = nullptr;
  };
  TUse Use() const { return TUse(*this); }

 private:
  friend class TOpenRecording;
  explicit TRecordingLease(std::shared_ptr<TLeaseBook> book) : book_(std::move(book)) {
    book_->Holds.fetch_add(1, std::memory_order_acq_rel);
  }
  std::shared_ptr<TLeaseBook> book_;
};

}  // namespace morvane
