#include "core/scoring/OpenRecording.h"
#include "core/scoring/PageChannels.h"
#include "core/common/Processors.h"
#include "core/recording/ChOperation.h"
#include "core/common/Result.h"
#include "core/common/MemoryLimit.h"
#include "core/common/FileRefusal.h"
#include "core/scoring/SegmentSamples.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <limits>
#include <type_traits>

namespace morvane {

namespace {

// Empties the score bytes to `count` Undefined segments. A window that keeps
// its size is cleared in one memset instead of a byte loop (opening, closing
// and resetting a recording each do this).
void ClearScoreBytes(std::vector<TScoreSegment>& segments, std::int64_t count) {
  const auto n = static_cast<std::size_t>(count);
  if (segments.size() != n) {
    segments.clear();
    segments.resize(n);
  } else {
    static_assert(std::is_trivially_copyable_v<TScoreSegment>);
    std::memset(static_cast<void*>(segments.data()), 0, n * sizeof(TScoreSegment));
  }
}

constexpr const char* kScoringStoppedText =
    "Scoring stops until the score file can be written; the scores are kept in memory.";

// A message of several lines on the one status line.
std::string StatusLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

SilentSink& Silent() {
  static SilentSink sink;
  return sink;
}

// Low 32 bits of a 64-bit count, as the stored 32-bit fields keep them.
std::int32_t Low32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

template <typename T>
void ClearRange(std::vector<T>& v, std::int64_t from, std::int64_t to) {
  const std::int64_t size = static_cast<std::int64_t>(v.size());
  from = std::clamp<std::int64_t>(from, 0, size);
  to = std::clamp<std::int64_t>(to, 0, size);
  if (from < to) std::fill(v.begin() + from, v.begin() + to, T{});
}

template <typename T>
void ResizeExactly(std::vector<T>& v, std::int64_t n) {
  if (static_cast<std::int64_t>(v.size()) != n) v.resize(static_cast<std::size_t>(n));
}

}  // namespace

std::string CompanionClashText(const std::string& recordingPath, const std::vector<std::string>& clashes,
                               const std::string& scoreFile, const std::string& spectrumFile) {
  const std::string name = FileNamePart(recordingPath);
  std::string others;
  for (std::size_t i = 0; i < clashes.size(); ++i) {
    if (i > 0) others += i + 1 == clashes.size() ? " and " : ", ";
    others += clashes[i];
  }
  return name + " and " + others + " in " + FolderPart(recordingPath) +
         " have the same name in another letter case, so they share the companion files (score file " +
         FileNamePart(scoreFile) + ", spectrum file " + FileNamePart(spectrumFile) + "). " + name +
         " is open for viewing only: scoring, automatic scoring and the FFT pass are not possible for it. "
         "Rename one of the recordings to score it.";
}

std::string SegmentLengthRefusalText(const std::string& scoreFile, std::int32_t length) {
  return "Score file " + scoreFile + ": SegmentLength at offset 472 is " + IntToText(length) +
         " seconds; the score configuration offers " + ScoreSegmentLengthsText() +
         " seconds. The recording is open for viewing only: scoring into this file is not possible.";
}

TOpenRecording::TOpenRecording() { ResetState(); }

TOpenRecording::~TOpenRecording() {
  try {
    // A pass still holding the recording (its owner did not join it) would
    // race the write: the streams close, nothing is stored.
    TNotices untold;
    (void)CloseRecording(untold, static_cast<bool>(MayChange()));
  } catch (...) {
    // A destructor stores what it can and never throws.
  }
}

void TOpenRecording::SetMessageSink(MessageSink* sink) { sink_ = sink; }

TStatus TOpenRecording::MayChange() const {
  if (!Leased() || leases_->UsedHere()) return {};
  return TError(kWaitForPass, kMessageCaption);
}

MessageSink& TOpenRecording::Messages() const { return sink_ ? *sink_ : Silent(); }

void TOpenRecording::ResetState() {
  fileConfig_ = TFileConfig();
  fftFileConfig_ = TFileConfig();
  recordingConfig_ = TRecordingConfig();
  fftRecordingConfig_ = TRecordingConfig();
  videoMarkHeader_.fill(0);
  scoreHeader_ = TFileHeader();
  spectrumRecordSize_ = 0;
  spectrumFile_.Close();
  scoreFile_.Close();
  videoMarkFile_.Close();
  recordingPath_.clear();
  baseName_.clear();
  scoreFileName_.clear();
  scoreWriteFailure_.clear();
  spectrumFileName_.clear();
  videoFileName_.clear();
  videoMarkFileName_.clear();
  windowNames_ = {"Blackman", "Hanning", "Gauss", "Hamming", "Rectangle", "Triangle", "", "", "", ""};

  ClearScoreBytes(score_.Segments, kMinScoreSegments);
  scoreSum_ = TScoreSum();
  fractalValues_.clear();
  spectrumBuffer_.clear();
  sef_ = TSEF();
  results_.Reset();
  summary_ = TSummaryTable();

  scoreWindowStart_ = 0;
  cursorCell_ = 0;
  jumpLength_ = 12;
  currentSegment_ = 0;
  scoredSegments_ = 0;
  pageSeconds_ = pageSegments_ * scoreHeader_.SegmentLength;
  windowSegments_ = 86400 / scoreHeader_.SegmentLength;
  selectedRow_ = selectedClass_ = selectedIndex_ = 0;
  autoScoreKind_ = 0;
  spectraOpen_ = sefComputed_ = spectraDrawn_ = autoScored_ = videoOn_ = videoAvailable_ = false;
  focusShown_ = false;

  RecordingOpen = false;
  Scoring = false;
  lastStartSeconds_ = 0;
  lastEndSeconds_ = 86400;
  loadedPageStart_ = -1;
  savedScore_.clear();
  scoreFileUnwritable_.clear();
  companionClash_.clear();
}

void TOpenRecording::EnsureScoreSize(std::int64_t segments) {
  const std::int64_t want = std::max(segments, kMinScoreSegments);
  if (static_cast<std::int64_t>(score_.Segments.size()) < want)
    score_.Segments.resize(static_cast<std::size_t>(want));
}

// ---------------------------------------------------------------------------
// Opening and closing

TStatus TOpenRecording::ReadRecordingHeaders(const std::string& path) {
  // Recording block, file information and channel records, record length from
  // the recording block, marker byte below version 2.0, sizes and length.
  if (!fileConfig_.Open(path, recordingConfig_, TFileConfig::DurationFrom::RecordingBlock))
    return TError(fileConfig_.LastError.empty() ? "Cannot open " + path : fileConfig_.LastError, kErrorCaption)
        .At(path);
  // The same channel records into the spectrum channel model.
  if (!fileConfig_.File.Seek(TFileConfig::DataStartOffset))
    return TError("Cannot read " + path, kErrorCaption).At(path, {}, TFileConfig::DataStartOffset);
  fftFileConfig_.SetVersion(fileConfig_.Version);
  if (!fftFileConfig_.ReadHeaderFrom(fileConfig_.File.get())) return FileRefusal(path, fftFileConfig_.LastError);
  if (fileConfig_.Version < 2.0f) fftFileConfig_.Info.HasMarkerByte = 1;
  // Nothing can be shown or scored without one whole data record; no score
  // file is created beside such a recording.
  if (fileConfig_.RecordCount64 <= 0)
    return FileRefusal(path, "Cannot open " + path + ": it holds no complete data record (" +
                                 IntToText(fileConfig_.DataSize64 < 0 ? 0 : fileConfig_.DataSize64) +
                                 " data bytes after offset " +
                                 IntToText(fileConfig_.DataStart64 + fileConfig_.HeaderSize64) + ", a record takes " +
                                 IntToText(fileConfig_.RecordSize64) + ")");
  return {};
}

TOpenRecording::TOpenOutcome TOpenRecording::OpenRecording(const std::string& path, const TOpenSteps& steps) {
  TOpenOutcome out;
  if (TStatus may = MayChange(); !may) {
    out.Notices.push_back(may.Error());
    return out;
  }
  // The previous recording's unsaved score bytes are stored and its streams
  // closed before anything of the new one is read.
  // A failed write is among the notices (told once).
  (void)CloseRecording(out.Notices);
  if (const TStatus read = ReadRecordingHeaders(path); !read) {
    ResetState();
    out.Notices.push_back(read.Error());
    return out;
  }
  RecordingOpen = true;
  recordingPath_ = path;
  // A recording whose pages could not be held even with the shortest
  // segments is refused before anything is made for it.
  if (const std::string refusal = PageMemoryRefusalText(kScoreSegmentLengths.front(), "The recording is not opened.");
      !refusal.empty()) {
    ResetState();
    out.Notices.push_back(TError(refusal, kErrorCaption).At(path));
    return out;
  }

  if (steps.HeadersRead) steps.HeadersRead();

  sefComputed_ = false;
  spectraDrawn_ = false;
  baseName_ = StemOf(path);
  scoreFileName_ = CompanionPath(path, ".slp");
  spectrumFileName_ = CompanionPath(path, ".PDD");
  // Another recording of the folder with this stem in another letter case
  // finds the same companions: this one is opened for viewing only.
  const std::vector<std::string> clashes = CompanionClashesOf(path);
  if (!clashes.empty()) {
    companionClash_ = CompanionClashText(path, clashes, scoreFileName_, spectrumFileName_);
    out.Notices.push_back(TError(companionClash_, kErrorCaption).At(path));
  }

  OpenSpectrumFile(out.Notices);
  if (OpenScoreFileImpl(steps, out.Notices) == ScoreOpen::Rejected) {
    // The score file's refusal names it and says what to do.
    if (!out.Notices.empty())
      out.Notices.back() = FileRefusal(scoreFileName_, out.Notices.back().Text, out.Notices.back().Caption);
    ResetState();
    return out;
  }

  // Video: only for versions above 2.1 with the video flag set.
  if (fileConfig_.Info.VideoFlag != 0 && fileConfig_.Version > 2.1f) {
    videoFileName_ = CompanionPath(path, ".avi");
    videoMarkFileName_ = CompanionPath(path, ".VMK");
    if (videoMarkFile_.Open(videoMarkFileName_, "rb")) {
      videoAvailable_ = true;
    } else {
      out.Notices.push_back(FileRefusal(videoMarkFileName_, "Cannot open VMK file " + videoMarkFileName_));
    }
  }
  out.Result = OpenResult::Opened;
  return out;
}

bool TOpenRecording::ReadVideoMarkHeader() {
  videoMarkHeader_.fill(0);
  if (!videoMarkFile_.IsOpen() || !videoMarkFile_.Seek(0)) return false;
  const std::size_t got = std::fread(videoMarkHeader_.data(), 1, videoMarkHeader_.size(), videoMarkFile_.get());
  std::clearerr(videoMarkFile_.get());
  return got == videoMarkHeader_.size();
}

void TOpenRecording::RestoreSpectrumModel() {
  // Back to the recording's own channel records (as after opening it).
  fftFileConfig_ = TFileConfig();
  fftRecordingConfig_ = TRecordingConfig();
  if (!RecordingOpen || !fileConfig_.File.Seek(TFileConfig::DataStartOffset)) return;
  fftFileConfig_.SetVersion(fileConfig_.Version);
  if (fftFileConfig_.ReadHeaderFrom(fileConfig_.File.get()) && fileConfig_.Version < 2.0f)
    fftFileConfig_.Info.HasMarkerByte = 1;
}

bool TOpenRecording::OpenSpectrumFile(TNotices& notices) {
  spectrumFile_.Close();
  spectraOpen_ = false;
  spectrumLayout_ = TSpectrumLayout{};
  spectrumValuesTold_ = false;
  if (const std::string folder = DirectoryInTheWay(spectrumFileName_); !spectrumFileName_.empty() && !folder.empty()) {
    // fopen opens a folder for reading; its "contents" are no spectrum file.
    notices.push_back(TError("Spectrum file: " + folder, kErrorCaption).At(spectrumFileName_));
    return false;
  }
  if (spectrumFileName_.empty() || !spectrumFile_.Open(spectrumFileName_, "rb")) {
    Messages().Status("FFT file does not exist");
    return false;
  }
  Messages().Status("");

  // `why` by value: it may be the spectrum model's LastError, which the
  // restore below clears.
  auto reject = [&](std::string why) {
    spectrumFile_.Close();
    spectrumLayout_ = TSpectrumLayout{};
    RestoreSpectrumModel();
    spectrumRecordSize_ = 0;
    notices.push_back(FileRefusal(spectrumFileName_, "Spectrum file " + spectrumFileName_ + ": " + why));
    return false;
  };

  TRecordingConfig block;
  std::string why;
  if (!ReadSpectrumHead(spectrumFile_, block, fftFileConfig_, spectrumLayout_, why)) return reject(why);
  fftRecordingConfig_ = block;

  // Bin ranges and the record size come from the spectrum file's own records
  // (every flagged channel of the file has its part in a record); the
  // recording's channels show theirs.
  const std::int64_t P = pageSegments_;
  const std::int64_t L = std::max<std::int32_t>(scoreHeader_.SegmentLength, 1);
  const auto channels = static_cast<std::int64_t>(std::min<std::size_t>(
      static_cast<std::size_t>(std::max(fileConfig_.Info.ADCount, 0)), fftFileConfig_.ADChannels.size()));
  // A window no pass uses (above the largest) does not size the buffer.
  const auto floatsOf = [&](const TADChannelConfig& ch, std::int64_t bins) {
    std::int64_t floats = 3 * P * bins;
    if (IsValidFFTWindowSize(ch.FFTWindowSize) && ch.FFTWindowSize <= kMaxSpectrumBins)
      floats = std::max<std::int64_t>(floats, (ch.FFTWindowSize / 2) * 7200 / L);
    return floats;
  };
  std::int64_t bufferBytes = 0;
  for (const TSpectrumChannelLayout& part : spectrumLayout_.Channels)
    if (part.Channel < channels)
      bufferBytes += 4 * floatsOf(fftFileConfig_.ADChannels[static_cast<std::size_t>(part.Channel)], part.Bins);
  if (spectrumLayout_.RecordBytes > std::numeric_limits<std::int32_t>::max() || bufferBytes > kMaxPageBufferBytes)
    return reject("the channels' bin ranges are too large");

  spectrumRecordSize_ = static_cast<std::int32_t>(spectrumLayout_.RecordBytes);
  for (const TSpectrumChannelLayout& part : spectrumLayout_.Channels) {
    if (part.Channel >= channels) continue;
    TADChannelConfig& ch = fftFileConfig_.ADChannels[static_cast<std::size_t>(part.Channel)];
    ch.ShowSpectrum = 1;
    ch.FFTBinsShown = ch.FFTHighBin;
    // Never more bins drawn than a stored spectrum holds.
    ch.FFTBinsDrawn = static_cast<std::int32_t>(std::min<std::int64_t>(41, part.Bins));
    ch.FloatSamples.assign(static_cast<std::size_t>(floatsOf(ch, part.Bins)), 0.0f);
  }
  // A body shorter than the recording is used as far as it goes.
  const std::string shortBody =
      SpectrumShortBodyText(spectrumLayout_, fileConfig_.LengthSeconds64 / spectrumLayout_.SegmentLength);
  if (!shortBody.empty())
    notices.push_back(TError("Spectrum file " + spectrumFileName_ + " " + shortBody, kErrorCaption).At(spectrumFileName_));
  Messages().Status("FFT file is opened for processing");
  spectraOpen_ = true;
  return true;
}

bool TOpenRecording::OpenScoreFile(TNotices& notices, const TOpenSteps& steps) {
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
    notices.push_back(TError("Cannot read score file " + scoreFileName_, kErrorCaption).At(scoreFileName_));
    return ScoreOpen::NoFile;
  }
  std::int64_t segments = 0;
  if (length <= static_cast<std::int64_t>(TFileHeader::kSize)) {
    // No score bytes. A whole header is kept as the file holds it; a shorter
    // (cut) one is replaced by a fresh header at the first write.
    if (length == static_cast<std::int64_t>(TFileHeader::kSize) &&
        (!scoreFile_.Seek(0) || !scoreFile_.ReadExact(h.Bytes(), TFileHeader::kSize))) {
      h = TFileHeader();
    }
    h.DataSize = 0;
    h.SegmentCount = 0;
    h.TotalSeconds = 0;
    h.SegmentLength = TFileHeader::kDefaultSegmentLength;
  } else {
    TFileHeader stored;
    if (!scoreFile_.Seek(0) || !scoreFile_.ReadExact(stored.Bytes(), TFileHeader::kSize)) {
      notices.push_back(TError("Score file " + scoreFileName_ + ": cannot read its 520-byte header", kErrorCaption)
                            .At(scoreFileName_, "header", 0));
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
      const std::string text = SegmentLengthRefusalText(scoreFileName_, stored.SegmentLength);
      notices.push_back(TError(text, kErrorCaption).At(scoreFileName_, "SegmentLength"));
      if (scoreFileUnwritable_.empty()) scoreFileUnwritable_ = text;
      if (!scoreFile_.Open(scoreFileName_, "rb")) return ScoreOpen::NoFile;
      // Scores of a length this window cannot count are not shown.
      if (stored.SegmentLength < 1 || stored.SegmentLength > kMaxSegmentLength) {
        stored = TFileHeader();
        segments = 0;
      }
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
              .At(scoreFileName_, "score bytes", static_cast<std::int64_t>(TFileHeader::kSize)));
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

void TOpenRecording::ApplyScoreWindowFromSteps(const TOpenSteps& steps, TNotices& notices) {
  std::int64_t start = 0;
  std::int64_t end = fileConfig_.LengthSeconds64;
  if (steps.ScoreWindowSeconds) {
    const auto window = steps.ScoreWindowSeconds();
    if (!window) return;
    start = window->first;
    end = window->second;
  }
  TResult<TNotices> set = SetScoreWindow(start, end);
  if (!set) {
    notices.push_back(set.Error());
    return;
  }
  notices.insert(notices.end(), set.Value().begin(), set.Value().end());
}

TStatus TOpenRecording::Close() {
  if (TStatus may = MayChange(); !may) return may;
  TNotices told;
  return CloseRecording(told);
}

TStatus TOpenRecording::CloseRecording(TNotices& told, bool store) {
  TStatus stored;
  if (store && HasUnsavedScore() && !WriteScore(true, told)) stored = ScoreWriteError();
  fileConfig_.Close();
  fftFileConfig_.Close();
  spectrumFile_.Close();
  scoreFile_.Close();
  videoMarkFile_.Close();
  ResetState();
  return stored;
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
  const bool changed = seconds != scoreHeader_.SegmentLength;
  if (!SetSegmentLength(seconds))
    return TError("The segment length " + IntToText(seconds) + " is not valid", kErrorCaption);
  if (!changed || !CanScore()) return {};
  TNotices told;
  if (!WriteScore(false, told)) return ScoreWriteError();
  return {};
}

// ---------------------------------------------------------------------------
// Score window and scoring run

TResult<TNotices> TOpenRecording::SetScoreWindow(std::int64_t startSeconds, std::int64_t endSeconds) {
  auto fail = [](const std::string& why) -> TResult<TNotices> { return TError(why, kMessageCaption); };
  if (TStatus may = MayChange(); !may) return may.Error();
  if (startSeconds < 0 || endSeconds < 0) return fail("Start and end times must not be negative");
  const std::int64_t L = std::max<std::int32_t>(scoreHeader_.SegmentLength, 1);
  const std::int64_t start = startSeconds / L;
  const std::int64_t end = endSeconds / L;
  if (start > kMaxSegments || end > kMaxSegments)
    return fail("The score window may hold at most " + IntToText(kMaxSegments) + " segments");

  // Score bytes not yet stored are written before the window moves on, so that
  // no later write leaves them out.
  TNotices told;
  if (HasUnsavedScore()) WriteScore(true, told);

  scoreWindowStart_ = static_cast<std::int32_t>(start);
  windowSegments_ = static_cast<std::int32_t>(end);
  scoreHeader_.SegmentCount = windowSegments_;
  currentSegment_ = scoreWindowStart_;
  scoredSegments_ = currentSegment_;
  cursorCell_ = pageSegments_ > 0 ? currentSegment_ % pageSegments_ : 0;
  EnsureScoreSize(std::max(start, end) + std::max<std::int32_t>(pageSegments_, 0));
  lastStartSeconds_ = startSeconds;
  lastEndSeconds_ = endSeconds;
  if (autoScored_) SizeAutoScoreVectors();
  return told;
}

void TOpenRecording::SizeFractalValues() {
  const std::int64_t n = std::clamp<std::int64_t>(scoreHeader_.SegmentCount, 0, kMaxSegments);
  fractalValues_.resize(static_cast<std::size_t>(n));
}

void TOpenRecording::SizeAutoScoreVectors() {
  // Segments past the recording's end hold no data and get no statistics: a
  // score window that reaches far past it costs nothing here.
  const std::int32_t length = std::max<std::int32_t>(SegmentLength(), 1);
  const std::int64_t recorded = fileConfig_.LengthSeconds64 / length + 1;
  const std::int64_t n = std::min<std::int64_t>(std::max<std::int64_t>(scoreHeader_.SegmentCount, 0), recorded) + 120;
  const std::int64_t channels = std::min<std::int64_t>(fileConfig_.Info.ADCount,
                                                       static_cast<std::int64_t>(fileConfig_.ADChannels.size()));
  for (std::int64_t i = 0; i < channels; ++i) {
    const TADChannelConfig& ch = fileConfig_.ADChannels[static_cast<std::size_t>(i)];
    if (ch.ChannelType != autoScoreKind_) continue;
    TChannelResults& r = results_.Channel(static_cast<int>(i));
    r.AutoScoreSegments.resize(static_cast<std::size_t>(n));
    r.Segments.resize(static_cast<std::size_t>(n));
  }
}

TResult<TNotices> TOpenRecording::StartManualScoring(std::int64_t startSeconds, std::int64_t endSeconds) {
  // A refusal is a notice with OK and Cancel (the answer changes nothing).
  if (TStatus may = MayChange(); !may) return may.Error();
  auto refuse = [](const std::string& why) -> TResult<TNotices> {
    TError refusal(why, kMessageCaption);
    refusal.OkCancel = true;
    return refusal;
  };
  if (!scoreFileUnwritable_.empty()) return refuse(scoreFileUnwritable_);
  TNotices told;
  if (!scoreWriteFailure_.empty() && !WriteScore(false, told))
    return refuse(scoreWriteFailure_ + "\n" + kScoringStoppedText);
  TResult<TNotices> set = SetScoreWindow(startSeconds, endSeconds);
  if (!set) return refuse(set.Error().Text);
  if (currentSegment_ >= windowSegments_) return refuse("Start time is greater than recording length!");
  TResult<TNotices> started = StartScoring();
  if (!started) return started;
  told = std::move(set).Value();
  told.insert(told.end(), started.Value().begin(), started.Value().end());
  return told;
}

std::int64_t TOpenRecording::BufferSamples(std::int32_t sampleRate) const {
  if (sampleRate <= 0 || pageSeconds_ <= 0) return 0;
  return static_cast<std::int64_t>(sampleRate) * pageSeconds_ * 3;
}

std::int64_t TOpenRecording::AnalogBufferSamples(std::size_t index) const {
  // Buffers only for what a load fills: the analog inputs whose samples the
  // records hold, and the derived channels computed from them. A channel of
  // a type without samples gets none, whatever rate its record claims.
  const TADChannelConfig& ch = fileConfig_.ADChannels[index];
  const bool inRecord = index < static_cast<std::size_t>(std::max(fileConfig_.Info.ADCount, 0));
  const bool recorded = inRecord && ch.HasSamples();
  const bool derived = !inRecord && ch.Derived != 0;  // added in this program
  if (!recorded && !derived) return 0;
  if (ch.SampleRate <= 0 || ch.SampleRate > RecordingLimits::MaxSampleRate) return 0;
  return BufferSamples(ch.SampleRate);
}

TPageMemory TOpenRecording::PageMemoryNeeded(std::int64_t segmentLength) const {
  // The channels SizeBuffers gives a buffer, with what each costs.
  std::vector<TPageChannel> channels;
  channels.reserve(fileConfig_.ADChannels.size() + fileConfig_.DIChannels.size() + fileConfig_.DOChannels.size());
  const std::size_t drawn = std::min<std::size_t>(fileConfig_.ADChannels.size(),
                                                  static_cast<std::size_t>(std::max(fileConfig_.Info.ADTotal, 0)));
  for (std::size_t i = 0; i < fileConfig_.ADChannels.size(); ++i) {
    const TADChannelConfig& ch = fileConfig_.ADChannels[i];
    if (AnalogBufferSamples(i) <= 0) continue;
    channels.push_back({ch.SampleRate, ch.DataType == SampleTypeId::Float32 ? 6 : 2, i < drawn});
  }
  const auto digital = [&](std::int32_t rate) {
    if (rate > 0 && rate <= RecordingLimits::MaxSampleRate) channels.push_back({rate, 1, false});
  };
  for (const TDIChannelConfig& ch : fileConfig_.DIChannels) digital(ch.SampleRate);
  for (const TDOChannelConfig& ch : fileConfig_.DOChannels) digital(ch.SampleRate);
  return EstimatePageMemory(channels, pageSegments_, segmentLength, viewColumnPixels_);
}

std::string TOpenRecording::PageMemoryRefusalText(std::int64_t segmentLength, const std::string& consequence) const {
  const TPageMemory need = PageMemoryNeeded(segmentLength);
  const std::int64_t limit = WorkingMemoryLimit();
  if (need.Total() <= limit) return {};
  return PageMemoryRefusal(recordingPath_.empty() ? std::string("this recording") : recordingPath_, need, segmentLength,
                           pageSegments_, limit, consequence);
}

TStatus TOpenRecording::PageMemoryFits(std::int64_t segmentLength, const std::string& consequence) const {
  const std::string refusal = PageMemoryRefusalText(segmentLength, consequence);
  if (refusal.empty()) return {};
  return TError(refusal, kErrorCaption);
}

void TOpenRecording::ReleasePageBuffers() {
  if (!MayChange()) return;
  for (TADChannelConfig& ch : fileConfig_.ADChannels) {
    std::vector<std::int16_t>().swap(ch.Samples);
    std::vector<float>().swap(ch.FloatSamples);
  }
  for (TDIChannelConfig& ch : fileConfig_.DIChannels) std::vector<std::uint8_t>().swap(ch.Samples);
  for (TDOChannelConfig& ch : fileConfig_.DOChannels) std::vector<std::uint8_t>().swap(ch.Samples);
  Scoring = false;
  loadedPageStart_ = -1;
}

TStatus TOpenRecording::SizeBuffers() {
  // Every buffer a load fills, for three pages of the current page length:
  // held to the working-memory limit before anything is taken.
  if (TStatus fits = PageMemoryFits(scoreHeader_.SegmentLength, "Scoring is stopped in this window."); !fits) {
    ReleasePageBuffers();
    return fits;
  }
  const auto digital = [](std::int32_t rate, std::int64_t n) {
    return rate > 0 && rate <= RecordingLimits::MaxSampleRate ? n : 0;
  };
  try {
    for (std::size_t i = 0; i < fileConfig_.ADChannels.size(); ++i) {
      TADChannelConfig& ch = fileConfig_.ADChannels[i];
      const std::int64_t n = AnalogBufferSamples(i);
      // Every analog input gets a 16-bit buffer (derived channels, operation
      // lists and drawing work on it); float channels also their float buffer.
      ResizeExactly(ch.Samples, n);
      if (ch.DataType == SampleTypeId::Float32) ResizeExactly(ch.FloatSamples, n);
    }
    for (TDIChannelConfig& ch : fileConfig_.DIChannels) ResizeExactly(ch.Samples, digital(ch.SampleRate, BufferSamples(ch.SampleRate)));
    for (TDOChannelConfig& ch : fileConfig_.DOChannels) ResizeExactly(ch.Samples, digital(ch.SampleRate, BufferSamples(ch.SampleRate)));
  } catch (const std::bad_alloc&) {
    // What the system would not give is told for this window; the program
    // and its other windows go on.
    ReleasePageBuffers();
    return TError("Not enough memory for the pages of " + recordingPath_ + " (" +
                      BytesText(PageMemoryNeeded(scoreHeader_.SegmentLength).Total()) +
                      "). Scoring is stopped in this window.",
                  kErrorCaption);
  }
  return {};
}

TResult<TNotices> TOpenRecording::StartScoring() {
  if (TStatus may = MayChange(); !may) return may.Error();
  if (!RecordingOpen) return TError("No recording is open", kMessageCaption);
  const std::int64_t L = std::max<std::int32_t>(scoreHeader_.SegmentLength, 1);
  scoreSum_.SetHours(static_cast<std::int32_t>(HoursFor(windowSegments_, L)));
  scoreSum_.SetChannelCount(fileConfig_.Info.ChannelTotal);
  TResult<TNotices> set = SetScoreWindow(lastStartSeconds_, lastEndSeconds_);
  TNotices told = set ? std::move(set).Value() : TNotices{};

  // Every channel of the list shown, in the channel records and the list alike.
  const std::size_t entries = std::min<std::size_t>(
      fileConfig_.ChanConfigs.size(), static_cast<std::size_t>(std::max(fileConfig_.Info.ChannelTotal, 0)));
  for (std::size_t r = 0; r < entries; ++r) {
    TChanConfig& entry = fileConfig_.ChanConfigs[r];
    const auto index = static_cast<std::size_t>(std::max(entry.Index, 0));
    if (entry.Kind == ChannelKind::AnalogIn && index < fileConfig_.ADChannels.size())
      fileConfig_.ADChannels[index].Visible = 1;
    else if (entry.Kind == ChannelKind::DigitalIn && index < fileConfig_.DIChannels.size())
      fileConfig_.DIChannels[index].Visible = 1;
    else if (entry.Kind == ChannelKind::DigitalOut && index < fileConfig_.DOChannels.size())
      fileConfig_.DOChannels[index].Visible = 1;
    entry.Visible = 1;
  }
  fileConfig_.CountVisibleChannels();

  if (TStatus sized = SizeBuffers(); !sized) return sized.Error();
  Scoring = true;
  TPagePlan loaded = LoadPages();
  told.insert(told.end(), loaded.Notices.begin(), loaded.Notices.end());
  selectedRow_ = selectedClass_ = selectedIndex_ = 0;
  cursorCell_ = pageSegments_ > 0 ? currentSegment_ % pageSegments_ : 0;
  return told;
}

// ---------------------------------------------------------------------------
// Pages

void TOpenRecording::ClearBuffers(std::int64_t fromSecond, std::int64_t toSecond) {
  const std::size_t adCount = std::min<std::size_t>(fileConfig_.ADChannels.size(),
                                                    static_cast<std::size_t>(std::max(fileConfig_.Info.ADCount, 0)));
  for (std::size_t i = 0; i < adCount; ++i) {
    TADChannelConfig& ch = fileConfig_.ADChannels[i];
    const std::int64_t rate = std::max(ch.SampleRate, 0);
    ClearRange(ch.Samples, rate * fromSecond, rate * toSecond);
    if (ch.DataType == SampleTypeId::Float32) ClearRange(ch.FloatSamples, rate * fromSecond, rate * toSecond);
  }
  for (TDIChannelConfig& ch : fileConfig_.DIChannels) {
    const std::int64_t rate = std::max(ch.SampleRate, 0);
    ClearRange(ch.Samples, rate * fromSecond, rate * toSecond);
  }
  for (TDOChannelConfig& ch : fileConfig_.DOChannels) {
    const std::int64_t rate = std::max(ch.SampleRate, 0);
    ClearRange(ch.Samples, rate * fromSecond, rate * toSecond);
  }
}

TPagePlan TOpenRecording::LoadPages() {
  if (!RecordingOpen) return {};
  if (TStatus may = MayChange(); !may) {
    TPagePlan refused;
    refused.Notices.push_back(may.Error());
    return refused;
  }
  if (TStatus sized = SizeBuffers(); !sized) {  // scoring stopped
    TPagePlan refused;
    refused.Notices.push_back(sized.Error());
    return refused;
  }
  const TPagePlan plan = PlanPageLoad(currentSegment_, pageSegments_, scoreHeader_.SegmentLength,
                                      windowSegments_);
  if (!plan.Valid) return plan;
  loadedPageStart_ = currentSegment_ - currentSegment_ % pageSegments_;

  // 1. One run of records. Seconds the file does not hold (past its end) are
  // cleared rather than left showing an earlier page.
  std::int64_t filled = 0;
  constexpr std::int64_t kU32 = std::numeric_limits<std::uint32_t>::max();
  if (plan.ReadStartSecond >= 0 && plan.ReadStartSecond <= kU32 && plan.ReadSeconds <= kU32 &&
      plan.BufferSecond <= kU32) {
    const std::int64_t records = fileConfig_.ReadDataAt(static_cast<std::uint32_t>(plan.ReadStartSecond),
                                                       static_cast<std::uint32_t>(plan.ReadSeconds),
                                                       static_cast<std::uint32_t>(plan.BufferSecond), &PageCrew());
    filled = std::min(plan.ReadSeconds, records * static_cast<std::int64_t>(fileConfig_.Info.RecordDuration));
  }
  if (filled < plan.ReadSeconds)
    ClearBuffers(plan.BufferSecond + filled, plan.BufferSecond + plan.ReadSeconds);

  // 2. Nothing past the score window's end on its last page.
  if (plan.ZeroFill) ClearBuffers(plan.ZeroFillSecond, plan.BufferSeconds);
  // Nor before the recording on its first page: the lists processed there
  // would otherwise work on what an earlier load left in that third.
  if (plan.FirstPage) ClearBuffers(0, plan.BufferSecond);

  // 3. Derived channels refreshed from their sources, then the operation
  // lists, over the current page and two segments on each side (the routine
  // every pass that walks the pages runs as well).
  const std::size_t adCount = std::min<std::size_t>(fileConfig_.ADChannels.size(),
                                                    static_cast<std::size_t>(std::max(fileConfig_.Info.ADCount, 0)));
  const std::size_t adTotal = std::min<std::size_t>(fileConfig_.ADChannels.size(),
                                                    static_cast<std::size_t>(std::max(fileConfig_.Info.ADTotal, 0)));
  ProcessPageChannels(fileConfig_.ADChannels, adCount, adTotal, plan.ProcessFromSecond, plan.ProcessToSecond,
                      &PageCrew());
  // 4. No segment before the recording's first one nor after the window's
  // last one: the views around the first and the last segment show zeros
  // there, whatever the operation lists made of them.
  const std::int64_t L = scoreHeader_.SegmentLength;
  const std::int64_t P = pageSegments_;
  auto clearSegment = [&](std::int64_t slot) {
    for (std::size_t i = 0; i < adTotal; ++i) {
      TADChannelConfig& ch = fileConfig_.ADChannels[i];
      const std::int64_t n = TSegmentAccessor::SamplesPerSegment(ch.SampleRate, static_cast<std::int32_t>(L));
      if (ch.DataType == SampleTypeId::Int16) ClearRange(ch.Samples, n * slot, n * (slot + 1));
      if (ch.DataType == SampleTypeId::Float32) ClearRange(ch.FloatSamples, n * slot, n * (slot + 1));
    }
  };
  if (loadedPageStart_ == 0) clearSegment(P - 1);
  const std::int64_t endSlot = std::int64_t{windowSegments_} - loadedPageStart_ + P;
  if (endSlot >= P && endSlot <= 2 * P) clearSegment(endSlot);
  return plan;
}

TWorkerCrew& TOpenRecording::PageCrew() {
  if (!pageCrew_) pageCrew_ = std::make_unique<TWorkerCrew>(std::min(UsableProcessors(), 4) - 1);
  return *pageCrew_;
}

int TOpenRecording::ApplyChannelOperations(int channel, std::int64_t first, std::int64_t end) {
  return morvane::ApplyChannelOperations(fileConfig_.ADChannels, channel, first, end);
}

void TOpenRecording::SetScreenWidth(int screenWidthPx) { SetPageSegments(PageSegmentsForScreen(screenWidthPx)); }

void TOpenRecording::SetPageSegments(std::int32_t pageSegments) {
  if (pageSegments < 1) return;
  pageSegments_ = pageSegments;
  pageSeconds_ = pageSegments_ * scoreHeader_.SegmentLength;
  cursorCell_ = currentSegment_ % pageSegments_;
}

bool TOpenRecording::SetSegmentLength(std::int32_t seconds) {
  if (seconds < 1 || seconds > kMaxSegmentLength) return false;
  scoreHeader_.SegmentLength = seconds;
  pageSeconds_ = pageSegments_ * seconds;
  return true;
}

std::int32_t TOpenRecording::LastPage() const {
  if (pageSegments_ <= 0 || windowSegments_ <= 0) return 0;
  return windowSegments_ % pageSegments_ != 0 ? windowSegments_ / pageSegments_
                                            : windowSegments_ / pageSegments_ - 1;
}

std::int32_t TOpenRecording::CurrentPage() const {
  return pageSegments_ > 0 ? currentSegment_ / pageSegments_ : 0;
}

// ---------------------------------------------------------------------------
// Keys and track bars

void TOpenRecording::MarkChangedColumns(TKeyOutcome& out, std::int64_t fromSegment,
                                        std::int64_t toSegment) const {
  // Columns of the loaded page between the two segments (inclusive).
  if (loadedPageStart_ < 0) return;
  const std::int64_t lo = std::max<std::int64_t>(std::min(fromSegment, toSegment), loadedPageStart_);
  const std::int64_t hi =
      std::min<std::int64_t>(std::max(fromSegment, toSegment), loadedPageStart_ + pageSegments_ - 1);
  if (lo > hi) return;
  out.FirstCell = static_cast<int>(lo - loadedPageStart_);
  out.EndCell = static_cast<int>(hi - loadedPageStart_ + 1);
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

bool TOpenRecording::RetryScoreWrite() {
  if (scoreWriteFailure_.empty()) return true;
  if (!MayChange()) return false;
  TNotices untold;
  if (WriteScore(false, untold)) return true;
  Messages().Status(StatusLine(scoreWriteFailure_) + ". " + kScoringStoppedText);
  return false;
}

TOpenRecording::TKeyOutcome TOpenRecording::PressKey(TKey key) {
  TKeyOutcome out;
  if (TStatus may = MayChange(); !may) {
    out.Notices.push_back(may.Error());
    return out;
  }
  const std::int32_t P = pageSegments_;
  const std::int32_t W = windowSegments_;
  const std::int32_t J = jumpLength_;
  std::int32_t c = currentSegment_;
  if (!Scoring || !RecordingOpen || !CanScore() || P <= 0 || c < 0 || c >= W) return out;
  // After a failed write no key scores until the score file takes the scores.
  if (!RetryScoreWrite()) {
    out.WriteFailed = true;
    return out;
  }
  if (static_cast<std::int64_t>(score_.Segments.size()) < static_cast<std::int64_t>(W) + P)
    EnsureScoreSize(static_cast<std::int64_t>(W) + P);
  out.Acted = true;
  const std::int32_t start = c;
  if (loadedPageStart_ >= 0 && start >= loadedPageStart_ && start < loadedPageStart_ + P)
    out.OldCursorCell = start - loadedPageStart_;
  cursorCell_ = c % P;
  auto segment = [&](std::int32_t s) -> TScoreSegment& { return score_.Segments[static_cast<std::size_t>(s)]; };
  auto turnToPreviousPage = [&]() {
    // As the page track bar does when moved back: the last segment of the page.
    currentSegment_ = c;
    cursorCell_ = P - 1;
    TPagePlan loaded = LoadPages();
    out.Notices.insert(out.Notices.end(), loaded.Notices.begin(), loaded.Notices.end());
    out.PageLoaded = true;
  };

  int state = 0;
  switch (key) {
    case TKey::State1: state = 1; break;
    case TKey::State2: state = 2; break;
    case TKey::State3: state = 3; break;
    case TKey::State4: state = 4; break;
    case TKey::State7: state = 7; break;
    case TKey::State8: state = 8; break;
    case TKey::State9: state = 9; break;
    default: break;
  }

  if (state != 0) {
    segment(c).SetState(state);
    ++c;
  } else if (key == TKey::Space) {
    ++c;
  } else if (key == TKey::F) {
    if (static_cast<std::uint32_t>(c + J) < static_cast<std::uint32_t>(scoreHeader_.SegmentCount))
      c = (cursorCell_ + J < P) ? c + J : c + P - cursorCell_;
  } else if (key == TKey::B) {
    if (c - J >= 0) {
      if (cursorCell_ - J >= 0) {
        c -= J;
      } else {
        c = c - cursorCell_ - 1;
        turnToPreviousPage();
      }
    }
  } else if (cursorCell_ != 0) {
    if (key == TKey::Left) {
      --c;
    } else if (key == TKey::Right || key == TKey::KeypadMultiply || key == TKey::KeypadPlus) {
      // A fill copies the state left of the cursor; it stops at the page's end
      // and at the score window's end.
      std::int32_t endCell = key == TKey::KeypadPlus ? P : std::min(cursorCell_ + J, P);
      const std::int32_t pageStart = c - cursorCell_;
      endCell = static_cast<std::int32_t>(std::min<std::int64_t>(endCell, static_cast<std::int64_t>(W) - pageStart));
      const int s = segment(c - 1).State();
      for (std::int32_t cell = cursorCell_; cell < endCell; ++cell) {
        segment(c).SetState(s);
        ++c;
      }
    }
  } else if (key == TKey::Left && c > 0) {
    --c;
    turnToPreviousPage();
  }

  currentSegment_ = c;
  cursorCell_ = c % P;
  if (!out.PageLoaded) MarkChangedColumns(out, start, c);
  if (c > scoredSegments_) scoredSegments_ = c;

  // Page boundary: store, then show the next pages while inside the window.
  bool writeFailed = false;
  if (cursorCell_ == 0) {
    if (WriteScore(true, out.Notices)) {
      out.Written = true;
    } else {
      writeFailed = true;
    }
    if (c < W) {
      TPagePlan loaded = LoadPages();
      out.Notices.insert(out.Notices.end(), loaded.Notices.begin(), loaded.Notices.end());
      out.PageLoaded = true;
      out.OldCursorCell = out.FirstCell = out.EndCell = -1;  // the whole page is redrawn
    }
    ShowSummary();
    out.SummaryChanged = true;
  }
  // End of the score window: stored and announced once stored.
  if (c == W) {
    ShowSummary();
    out.SummaryChanged = true;
    if (WriteScore(!writeFailed, out.Notices)) {
      out.Written = true;
      // Told with OK and Cancel; either answer leaves the scores as they are.
      TError finished("Congratulations! Score has finished!", kMessageCaption);
      finished.OkCancel = true;
      out.Notices.push_back(std::move(finished));
      out.Finished = true;
    } else {
      writeFailed = true;
    }
  }
  out.WriteFailed = writeFailed;
  return out;
}

TOpenRecording::TKeyOutcome TOpenRecording::MoveToCell(std::int32_t cell) {
  TKeyOutcome out;
  const std::int32_t P = pageSegments_;
  if (!Scoring || !RecordingOpen || P <= 0 || cell < 0 || cell >= P) return out;
  out.Acted = true;
  const std::int32_t start = currentSegment_;
  if (loadedPageStart_ >= 0 && start >= loadedPageStart_ && start < loadedPageStart_ + P)
    out.OldCursorCell = start - loadedPageStart_;
  cursorCell_ = cell;
  currentSegment_ = CurrentPage() * P + cell;
  MarkChangedColumns(out, start, currentSegment_);
  return out;
}

TOpenRecording::TKeyOutcome TOpenRecording::MoveToPage(std::int32_t page) {
  TKeyOutcome out;
  if (TStatus may = MayChange(); !may) {
    out.Notices.push_back(may.Error());
    return out;
  }
  const std::int32_t P = pageSegments_;
  if (!Scoring || !RecordingOpen || P <= 0 || page < 0 || page > LastPage()) return out;
  out.Acted = true;
  const std::int64_t target = static_cast<std::int64_t>(page) * P + cursorCell_;
  std::int32_t cell = cursorCell_;
  if (currentSegment_ < target) cell = 0;          // forward: first segment of the page
  else if (target < currentSegment_) cell = P - 1;  // back: its last segment
  cursorCell_ = cell;
  currentSegment_ = page * P + cell;
  out.Notices = LoadPages().Notices;
  out.PageLoaded = true;
  return out;
}

}  // namespace morvane
