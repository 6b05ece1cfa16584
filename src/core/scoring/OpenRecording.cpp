// TOpenRecording: construction, opening and closing, the spectrum file, the
// score window and the page loads (see OpenRecording.h; the score file is in
// OpenRecordingScoreFile.cpp, the keys in OpenRecordingKeys.cpp).
#include "core/scoring/OpenRecording.h"
#include "core/scoring/PageChannels.h"
#include "core/common/Processors.h"
#include "core/recording/ChOperation.h"
#include "core/common/Result.h"
#include "core/common/MemoryLimit.h"
#include "core/common/FileRefusal.h"
#include "core/scoring/SegmentSamples.h"
#include "core/scoring/OpenRecordingParts.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <limits>
#include <type_traits>

namespace morvane {

using recording_parts::ClearScoreBytes;
using recording_parts::kScoringStoppedText;

namespace {

SilentSink& Silent() {
  static SilentSink sink;
  return sink;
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
         " seconds. " + recording_parts::kScoreFileViewOnlyText;
}

std::string LinkedScoreFileText(const std::string& recordingPath, const std::string& scoreFile,
                                const std::string& openRecording, const std::string& openScoreFile) {
  return "The score file " + scoreFile + " of " + recordingPath + " is the score file " + openScoreFile +
         " under another name (a link), and the scoring window of " + openRecording +
         " has it open. A score file is open in one window only, so " + recordingPath +
         " is not opened: that window comes to the front.";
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
        .At(path)
        .Because(fileConfig_.LastError.empty() ? TFileFault::CannotOpen : fileConfig_.LastFault);
  // The same channel records into the spectrum channel model.
  if (!fileConfig_.File.Seek(TFileConfig::DataStartOffset))
    return TError("Cannot read " + path, kErrorCaption).At(path, {}, TFileConfig::DataStartOffset);
  fftFileConfig_.SetVersion(fileConfig_.Version);
  if (!fftFileConfig_.ReadHeaderFrom(fileConfig_.File.get()))
    return FileRefusal(path, fftFileConfig_.LastError, fftFileConfig_.LastFault);
  if (fileConfig_.Version < 2.0f) fftFileConfig_.Info.HasMarkerByte = 1;
  // Nothing can be shown or scored without one whole data record; no score
  // file is created beside such a recording.
  if (fileConfig_.RecordCount64 <= 0)
    return FileRefusal(path, "Cannot open " + path + ": it holds no complete data record (" +
                                 IntToText(fileConfig_.DataSize64 < 0 ? 0 : fileConfig_.DataSize64) +
                                 " data bytes after offset " +
                                 IntToText(fileConfig_.DataStart64 + fileConfig_.HeaderSize64) + ", a record takes " +
                                 IntToText(fileConfig_.RecordSize64) + ")",
                       TFileFault::CutShort);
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
      out.Notices.back() = FileRefusal(scoreFileName_, out.Notices.back());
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
      out.Notices.push_back(
          FileRefusal(videoMarkFileName_, "Cannot open VMK file " + videoMarkFileName_, TFileFault::CannotOpen));
    }
  }
  out.Result = OpenResult::Opened;
  return out;
}

bool TOpenRecording::ReadVideoMarkHeader() {
  if (!MayChange()) return false;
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
  if (TStatus may = MayChange(); !may) {
    notices.push_back(may.Error());
    return spectraOpen_;
  }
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
  auto reject = [&](std::string why, TFileFault fault) {
    spectrumFile_.Close();
    spectrumLayout_ = TSpectrumLayout{};
    RestoreSpectrumModel();
    spectrumRecordSize_ = 0;
    notices.push_back(FileRefusal(spectrumFileName_, "Spectrum file " + spectrumFileName_ + ": " + why, fault));
    return false;
  };

  TRecordingConfig block;
  std::string why;
  TFileFault fault = TFileFault::Damaged;
  if (!ReadSpectrumHead(spectrumFile_, block, fftFileConfig_, spectrumLayout_, why, fault)) return reject(why, fault);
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
    return reject("the channels' bin ranges are too large", TFileFault::Damaged);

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
  if (!MayChange()) return;
  const std::int64_t n = std::clamp<std::int64_t>(scoreHeader_.SegmentCount, 0, kMaxSegments);
  fractalValues_.resize(static_cast<std::size_t>(n));
}

void TOpenRecording::SizeAutoScoreVectors() {
  if (!MayChange()) return;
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
  if (!MayChange()) return 0;
  return morvane::ApplyChannelOperations(fileConfig_.ADChannels, channel, first, end);
}

void TOpenRecording::SetScreenWidth(int screenWidthPx) { SetPageSegments(PageSegmentsForScreen(screenWidthPx)); }

void TOpenRecording::SetPageSegments(std::int32_t pageSegments) {
  if (pageSegments < 1 || !MayChange()) return;
  pageSegments_ = pageSegments;
  pageSeconds_ = pageSegments_ * scoreHeader_.SegmentLength;
  cursorCell_ = currentSegment_ % pageSegments_;
}

bool TOpenRecording::SetSegmentLength(std::int32_t seconds) {
  if (seconds < 1 || seconds > kMaxSegmentLength || !MayChange()) return false;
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

}  // namespace morvane
