#include "core/scoring/RecordingLease.h"

#include <algorithm>
#include <vector>

namespace morvane {

namespace {
// The books whose holds the calling thread runs under (TUse), innermost last.
thread_local std::vector<const TLeaseBook*> usedBooks;
}  // namespace

bool TLeaseBook::UsedHere() const { return std::find(usedBooks.begin(), usedBooks.end(), this) != usedBooks.end(); }

TRecordingLease::TUse::TUse(const TRecordingLease& lease) : book_(lease.book_.get()) {
  if (book_) usedBooks.push_back(book_);
}

TRecordingLease::TUse::~TUse() {
  if (!book_) return;
  const auto it = std::find(usedBooks.rbegin(), usedBooks.rend(), book_);
  if (it != usedBooks.rend()) usedBooks.erase(std::next(it).base());
}

}  // namespace morvane
