// TOpenRecording's score file: opening (or creating) it, reading its header
// and score bytes, and the one writer (see OpenRecording.h).
#include "core/scoring/OpenRecording.h"
#include "core/scoring/OpenRecordingParts.h"
#include "core/common/FileRefusal.h"
#include "core/common/FileUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morvane {

using recording_parts::ClearScoreBytes;
using recording_parts::kScoreFileViewOnlyText;
using recording_parts::kScoringStoppedText;
using recording_parts::Low32;
using recording_parts::StatusLine;

std::string ShortScoreFileText(const std::string& scoreFile, std::int64_t length) {
  return FileRefusalText(scoreFile,
                         "Score file " + scoreFile + " is " + IntToText(length) + " bytes long, shorter than its " +
                             IntToText(static_cast<std::int64_t>(TScoreFileHeader::kSize)) +
                             "-byte header: it is left as it is. " + kScoreFileViewOnlyText,
                         TFileFault::CutShort);
}

std::string ScoreHeaderRefusalText(const std::string& scoreFile, const std::string& finding) {
  return FileRefusalText(scoreFile, "Score file " + scoreFile + ": " + finding + ". It is left as it is. " + kScoreFileViewOnlyText,
                         TFileFault::Damaged);
}

bool TOpenRecording::OpenScoreFile(TNotices& notices, const TOpenSteps& steps) {
  if (TStatus may = MayChange(); !may) {
    notices.push_back(may.Error());
    return false;
  }
  const ScoreOpen result = OpenScoreFileImpl(steps, notices);
  if (result == ScoreOpen::Rejected) {
    // Nothing of a rejected score file is kept; the recording stays open but
    // nothing is scored until a good score file is opened.
    scoreFile_.Close();
    savedScore_.clear();
    ClearScoreBytes(score_.Segments, kMinScoreSegments);
    scoreHeader_ = TFileHeader();
    pageSeconds_ = pageSegments_ * scoreHeader_.SegmentLength;
  }
  return result == ScoreOpen::Opened;
}

TOpenRecording::ScoreOpen TOpenRecording::OpenScoreFileImpl(const TOpenSteps& steps, TNotices& notices) {
  scoreFile_.Close();
  savedScore_.clear();
  // Every score file starts from a fresh header, never the previous one.
  scoreHeader_ = TFileHeader();
  TFileHeader& h = scoreHeader_;

  scoreFileUnwritable_.clear();
  scoreWriteFailure_.clear();
  if (scoreFileName_.empty()) return ScoreOpen::NoFile;
  // Told once, here: every scoring command then refuses with the same text.
  auto unwritable = [&](const std::string& opening, int err) {
    scoreFileUnwritable_ = opening + " " + scoreFileName_ + " for writing: " + std::strerror(err) +
                          ". Scoring is not possible for this recording.";
    notices.push_back(TError(scoreFileUnwritable_, kErrorCaption).At(scoreFileName_));
  };
  if (!companionClash_.empty()) {
    // Viewing only (told when the recording was opened): an existing score
    // file is read, none is created, nothing is ever written.
    scoreFileUnwritable_ = companionClash_;
    if (!FileExists(scoreFileName_) || !scoreFile_.Open(scoreFileName_, "rb")) return ScoreOpen::NoFile;
  } else if (FileExists(scoreFileName_)) {
    // An existing file is never truncated: read and write, or else read only
    // (its scores are shown and listed, no key scores).
    if (!scoreFile_.Open(scoreFileName_, "r+b")) {
      const int err = errno;
      if (!scoreFile_.Open(scoreFileName_, "rb")) {
        unwritable("Cannot open score file", err);
        scoreFileUnwritable_ += " The file cannot be read either.";
        return ScoreOpen::NoFile;
      }
      unwritable("Cannot open score file", err);
    }
  } else if (const std::string folder = DirectoryInTheWay(scoreFileName_); !folder.empty()) {
    scoreFileUnwritable_ = "Cannot open Score file: " + folder + ". Scoring is not possible for this recording.";
    notices.push_back(TError(scoreFileUnwritable_, kErrorCaption).At(scoreFileName_));
    return ScoreOpen::NoFile;
  } else {
    // "x": created only when no file of that name appeared meanwhile.
    if (!scoreFile_.Open(scoreFileName_, "w+bx")) {
      unwritable("Cannot open Score file", errno);
      return ScoreOpen::NoFile;
    }
    if (!scoreFile_.WriteAll(h.Bytes(), TFileHeader::kSize) || !SyncFile(scoreFile_.get())) {
      const int err = errno;
      scoreFile_.Close();
      // The empty file this open just created holds nothing: it goes again,
      // so that the next open does not take it for a score file.
      std::remove(scoreFileName_.c_str());
      unwritable("Cannot write score file", err);
      return ScoreOpen::NoFile;
    }
    SyncDirectory(scoreFileName_);
    // A notice (OK and Cancel) whose answer changes nothing; told only for a
    // file that was made, never before the refusal of one that could not be.
    TError creating("Creating a new Score file", kMessageCaption);
    creating.OkCancel = true;
    notices.push_back(std::move(creating));
  }

  ClearScoreBytes(score_.Segments, kMinScoreSegments);
  const std::int64_t length = scoreFile_.Size();
  if (length < 0) {
    scoreFile_.Close();
    notices.push_back(TError("Cannot read score file " + scoreFileName_, kErrorCaption)
                          .At(scoreFileName_)
                          .Because(TFileFault::CannotOpen));
    return ScoreOpen::NoFile;
  }
  // A file this window must not change: told once, it stays as it is (read
  // only) and the recording is open for viewing only. False when it cannot
  // be read again.
  const auto viewOnly = [&](const std::string& text, TFileFault fault, const std::string& field, std::int64_t at) {
    notices.push_back(TError(text, kErrorCaption).At(scoreFileName_, field, at).Because(fault));
    if (scoreFileUnwritable_.empty()) scoreFileUnwritable_ = text;
    return scoreFile_.Open(scoreFileName_, "rb");
  };
  // A header with a field out of its range is junk: the file is kept as it
  // is. False when it cannot be read again.
  const auto checkHeader = [&](const TFileHeader& stored) {
    std::string field;
    const std::string finding = ScoreHeaderFieldFault(stored, &field);
    return finding.empty() || viewOnly(ScoreHeaderRefusalText(scoreFileName_, finding), TFileFault::Damaged, field, -1);
  };
  std::int64_t segments = 0;
  if (length > 0 && length < static_cast<std::int64_t>(TFileHeader::kSize)) {
    // Shorter than its header: a damaged file, never taken for a new one.
    if (!viewOnly(ShortScoreFileText(scoreFileName_, length), TFileFault::CutShort, "header", 0))
      return ScoreOpen::NoFile;
  }
  if (length <= static_cast<std::int64_t>(TFileHeader::kSize)) {
    // No score bytes (an empty file is a new one: the first write gives it
    // its header). A whole header is kept as the file holds it.
    if (length == static_cast<std::int64_t>(TFileHeader::kSize) &&
        (!scoreFile_.Seek(0) || !scoreFile_.ReadExact(h.Bytes(), TFileHeader::kSize))) {
      h = TFileHeader();
    }
    if (!checkHeader(h)) return ScoreOpen::NoFile;
    h.DataSize = 0;
    h.SegmentCount = 0;
    h.TotalSeconds = 0;
    h.SegmentLength = TFileHeader::kDefaultSegmentLength;
  } else {
    TFileHeader stored;
    if (!scoreFile_.Seek(0) || !scoreFile_.ReadExact(stored.Bytes(), TFileHeader::kSize)) {
      notices.push_back(TError("Score file " + scoreFileName_ + ": cannot read its 520-byte header", kErrorCaption)
                            .At(scoreFileName_, "header", 0)
                            .Because(TFileFault::CutShort));
      return ScoreOpen::Rejected;
    }
    segments = length - static_cast<std::int64_t>(TFileHeader::kSize);
    if (segments > kMaxSegments) {
      notices.push_back(TError("Score file " + scoreFileName_ + ": holds " + IntToText(segments) +
                                   " segments, more than " + IntToText(kMaxSegments),
                               kErrorCaption)
                            .At(scoreFileName_, "score bytes", static_cast<std::int64_t>(TFileHeader::kSize)));
      return ScoreOpen::Rejected;
    }
    // A segment length the configuration does not offer: the recording stays
    // viewable, the file is read only and never changed, scoring is refused.
    if (!IsScoreSegmentLength(stored.SegmentLength)) {
      if (!viewOnly(SegmentLengthRefusalText(scoreFileName_, stored.SegmentLength), TFileFault::Damaged,
                    "SegmentLength", -1))
        return ScoreOpen::NoFile;
      // Scores of a length this window cannot count are not shown.
      if (stored.SegmentLength < 1 || stored.SegmentLength > kMaxSegmentLength) {
        stored = TFileHeader();
        segments = 0;
      }
    } else if (!checkHeader(stored)) {
      return ScoreOpen::NoFile;
    }
    h = stored;
    h.FileSize = Low32(length);
    h.HeaderSize = static_cast<std::int32_t>(TFileHeader::kSize);
    h.DataSize = static_cast<std::int32_t>(segments);
    h.SegmentCount = static_cast<std::int32_t>(segments);
    h.TotalSeconds = Low32(segments * h.SegmentLength);
    EnsureScoreSize(segments);
    if (!scoreFile_.Seek(static_cast<std::int64_t>(TFileHeader::kSize)) ||
        !scoreFile_.ReadExact(score_.Segments.data(), static_cast<std::size_t>(segments))) {
      notices.push_back(
          TError("Score file " + scoreFileName_ + ": cannot read its " + IntToText(segments) + " score bytes",
                 kErrorCaption)
              .At(scoreFileName_, "score bytes", static_cast<std::int64_t>(TFileHeader::kSize))
              .Because(TFileFault::CutShort));
      return ScoreOpen::Rejected;
    }
    savedScore_.resize(static_cast<std::size_t>(segments));
    if (!savedScore_.empty()) std::memcpy(savedScore_.data(), score_.Segments.data(), savedScore_.size());
  }
  h.SplitTotalSeconds(segments * h.SegmentLength);
  pageSeconds_ = pageSegments_ * h.SegmentLength;

  scoreSum_.SetHours(static_cast<std::int32_t>(HoursFor(h.SegmentCount, h.SegmentLength)));
  scoreSum_.SetChannelCount(fileConfig_.Info.ChannelTotal);

  ApplyScoreWindowFromSteps(steps, notices);
  ShowSummary();
  return ScoreOpen::Opened;
}

std::int64_t TOpenRecording::UnsavedSegmentCount() const {
  if (!scoreFile_.IsOpen()) return 0;
  const std::int64_t n = std::clamp<std::int64_t>(scoredSegments_, 0,
                                                  static_cast<std::int64_t>(score_.Segments.size()));
  const std::int64_t saved = std::min<std::int64_t>(n, static_cast<std::int64_t>(savedScore_.size()));
  std::int64_t count = 0;
  for (std::int64_t i = 0; i < saved; ++i)
    count += score_.Segments[static_cast<std::size_t>(i)].Byte != savedScore_[static_cast<std::size_t>(i)];
  for (std::int64_t i = saved; i < n; ++i) count += score_.Segments[static_cast<std::size_t>(i)].Byte != 0;
  return count;
}

bool TOpenRecording::HasUnsavedScore() const {
  if (!scoreFile_.IsOpen()) return false;
  const std::int64_t n = std::clamp<std::int64_t>(scoredSegments_, 0,
                                                  static_cast<std::int64_t>(score_.Segments.size()));
  const std::int64_t saved = std::min<std::int64_t>(n, static_cast<std::int64_t>(savedScore_.size()));
  if (saved > 0 && std::memcmp(score_.Segments.data(), savedScore_.data(), static_cast<std::size_t>(saved)) != 0)
    return true;
  for (std::int64_t i = saved; i < n; ++i)
    if (score_.Segments[static_cast<std::size_t>(i)].Byte != 0) return true;
  return false;
}

bool TOpenRecording::HoldsScores() const {
  if (std::any_of(savedScore_.begin(), savedScore_.end(), [](std::uint8_t b) { return b != 0; })) return true;
  return std::any_of(score_.Segments.begin(), score_.Segments.end(), [](const TScoreSegment& s) { return s.Byte != 0; });
}

std::string TOpenRecording::SegmentLengthRefusal(std::int32_t segmentLength, const std::string& what) const {
  const std::int32_t old = scoreHeader_.SegmentLength;
  if (old == segmentLength || !HoldsScores()) return {};
  const std::string file = scoreFileName_.empty() ? std::string("The score file") : "Score file " + scoreFileName_;
  return file + " holds scores of " + IntToText(old) + "-second segments; " + what + " of " +
         IntToText(segmentLength) + "-second segments would change its segment length and misplace them. Choose " +
         IntToText(old) + " in \"Score Segment (Seconds)\", or move the score file aside to score the recording "
         "afresh in " + IntToText(segmentLength) + "-second segments.";
}

TStatus TOpenRecording::TakeSegmentLength(std::int32_t seconds) {
  if (TStatus may = MayChange(); !may) return may;
  const bool changed = seconds != scoreHeader_.SegmentLength;
  if (!SetSegmentLength(seconds))
    return TError("The segment length " + IntToText(seconds) + " is not valid", kErrorCaption);
  if (!changed || !CanScore()) return {};
  TNotices told;
  if (!WriteScore(false, told)) return ScoreWriteError();
  return {};
}

TOpenRecording::TScoreWrite TOpenRecording::WriteScoreFile() {
  TScoreWrite out;
  if (TStatus may = MayChange(); !may) {
    out.Stored = false;
    out.Notices.push_back(may.Error());
    return out;
  }
  out.Stored = WriteScore(true, out.Notices);
  return out;
}

TError TOpenRecording::ScoreWriteError() const {
  // A file that is never written says why (told when it was opened).
  if (scoreWriteFailure_.empty()) return TError(scoreFileUnwritable_, kErrorCaption).At(scoreFileName_);
  return TError(scoreWriteFailure_ + "\n" + kScoringStoppedText, kErrorCaption).At(scoreFileName_);
}

bool TOpenRecording::WriteScore(bool tell, TNotices& told) {
  if (!scoreFile_.IsOpen()) return true;
  if (!scoreFileUnwritable_.empty()) return false;  // told when the file was opened
  const std::int64_t n = std::clamp<std::int64_t>(scoredSegments_, 0,
                                                  static_cast<std::int64_t>(score_.Segments.size()));
  // The reason told is the first failed call's: a stream that failed once
  // often fails again for another reason, or silently.
  int reason = 0;
  auto note = [&reason](bool ok) {
    if (!ok && reason == 0) reason = errno != 0 ? errno : EIO;
    return ok;
  };
  errno = 0;
  bool ok = note(scoreFile_.Seek(0)) && note(scoreFile_.WriteAll(scoreHeader_.Bytes(), TFileHeader::kSize)) &&
            (n == 0 || note(scoreFile_.WriteAll(score_.Segments.data(), static_cast<std::size_t>(n))));
  // To the disk, not only to the system: a power cut loses at most this page.
  ok = note(SyncFile(scoreFile_.get())) && ok;
  if (ok && (reason = InjectedWriteFault(scoreFileName_)) != 0) ok = false;
  if (!ok) {
    std::clearerr(scoreFile_.get());
    // Told once; from then on scoring waits for a write that succeeds (the
    // scores stay in memory, a close still asks about them).
    const bool first = scoreWriteFailure_.empty();
    scoreWriteFailure_ = "Cannot write score file\n" + scoreFileName_ + ": " + SystemReason(reason);
    if (first && tell) told.push_back(ScoreWriteError());
    // Part of the page may have landed before the disk filled: what a close
    // would lose is counted against what the file really holds now.
    savedScore_.resize(std::max(savedScore_.size(), static_cast<std::size_t>(n)));
    savedScore_.resize(ReadAt(scoreFile_.get(), static_cast<std::int64_t>(TFileHeader::kSize), savedScore_.data(),
                              savedScore_.size()));
    return false;
  }
  if (!scoreWriteFailure_.empty()) {
    scoreWriteFailure_.clear();
    Messages().Status("The score file is written again: scoring goes on");
  }
  if (static_cast<std::int64_t>(savedScore_.size()) < n) savedScore_.resize(static_cast<std::size_t>(n));
  if (n > 0) std::memcpy(savedScore_.data(), score_.Segments.data(), static_cast<std::size_t>(n));
  return true;
}

TStatus TOpenRecording::MayWriteScores() {
  if (TStatus may = MayChange(); !may) return may;
  if (!scoreFile_.IsOpen()) return {};
  if (!scoreFileUnwritable_.empty()) return TError(scoreFileUnwritable_, kErrorCaption).At(scoreFileName_);
  if (!RetryScoreWrite()) return ScoreWriteError();
  return {};
}

std::string TOpenRecording::ScoreWriteRefusalText() const {
  if (scoreWriteFailure_.empty()) return {};
  return StatusLine(scoreWriteFailure_) + ". " + kScoringStoppedText;
}

bool TOpenRecording::RetryScoreWrite() {
  if (scoreWriteFailure_.empty()) return true;
  if (!MayChange()) return false;
  TNotices untold;
  if (WriteScore(false, untold)) return true;
  Messages().Status(ScoreWriteRefusalText());
  return false;
}

}  // namespace morvane
