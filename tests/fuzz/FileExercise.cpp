#include "FileExercise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include "EveExercise.h"
#include "OdfExercise.h"
#include "core/common/FileUtil.h"
#include "core/lists/ScoreFiles.h"
#include "core/lists/ScoreListModel.h"
#include "core/lists/SpectrumLists.h"
#include "core/scoring/FFTPass.h"
#include "core/scoring/OpenRecording.h"
#include "core/scoring/SegmentSamples.h"
#include "core/summary/FFTSummary.h"
#include "core/summary/SleepSummary.h"
#include "support/RecordingSink.h"
#include "support/RecordingWriter.h"
#include "support/SpectrumFileWriter.h"

namespace morvane::test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Opens a recording and shows its notices through `sink`, as the window does.
TOpenRecording::OpenResult OpenShown(TOpenRecording& rec, const std::string& path, MessageSink& sink) {
  const TOpenRecording::TOpenOutcome outcome = rec.OpenRecording(path);
  ShowNotices(outcome.Notices, sink);
  return outcome.Result;
}

bool Put(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

void Remove(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The recording the companion files belong to: two 16-bit EEG channels at
// `rate` Hz (both flagged for spectra, bins 0 .. 81) and one DO channel, 10-s
// records, 400 seconds (40 segments of 10 s: fourteen of the sessions' pages).
RecordingWriter CompanionRecording(bool video, int rate) {
  RecordingWriter w;
  AdChannel eeg;
  eeg.sampleRate = rate;
  eeg.fftEnabled = true;
  eeg.fftLowBin = 0;
  eeg.fftHighBin = 81;
  eeg.fftWindowSize = 32;
  AdChannel emg = eeg;
  emg.label = emg.typeName = "EMG";
  emg.channelType = 1;
  DoChannel out;
  out.sampleRate = 1;
  w.Version(2.2f).VideoFlag(video).RecordDuration(10).AddAd(eeg).AddAd(emg).AddDo(out).Records(40);
  return w;
}

std::string EnsureRecording(const std::string& folder, bool video, int rate = 16) {
  const std::string path = folder + "/rat1.odf";
  if (!FileExists(path)) CompanionRecording(video, rate).Write(path);
  return path;
}

// Segments per page of every session here. Three is the fewest that still
// has a cell between a page's first and last (the fills, Left within a page),
// and below the jump length (12) F and B take the same branches as on the
// window's 120 or 180: F always ends on the next page, B always turns back.
// Each page turn loads three pages of PageSegments x segment length seconds
// per channel, so pages of 12 made every input of a long segment length
// (up to 3,600 s) or a high sample rate size and clear four times the samples.
constexpr std::int32_t kPageSegments = 3;

void Fault(FileOutcome& out, const std::string& what) {
  if (out.fault.empty()) out.fault = what;
}

// A refusal must say why.
void Refused(FileOutcome& out, const RecordingSink& sink) {
  out.accepted = false;
  if (!sink.Boxes.empty()) out.error = sink.Boxes.back().Text;
  if (out.error.empty()) Fault(out, "refused without a message");
}

// The scoring window's use of an open recording: a manual scoring session
// over the whole recording, keys of every kind, page moves, the summary, the
// page spectra and the views' segment accessor, then the close.
void ScoringSession(TOpenRecording& rec, FileOutcome& out) {
  if (!rec.IsOpen()) return;
  // What the routines return is shown as the window shows it, through the
  // recording's sink.
  MessageSink& shown = rec.Messages();
  // Two days at most: the summary then has its hours past the first day,
  // and each of its recounts (at every page turn) stays short.
  const std::int64_t length = std::min<std::int64_t>(rec.FileConfig().LengthSeconds64, 2LL * 86400);
  if (rec.CanScore() && ShowOutcome(rec.StartManualScoring(0, length), shown)) {
    if (static_cast<std::int64_t>(rec.Score().Segments.size()) < rec.WindowSegments())
      Fault(out, "the score bytes do not cover the score window");
    // Every page turn loads three pages and recounts the whole window's
    // summary, so the keys run on the pages where they take other branches:
    // the first (B and Left find no page before), a middle one (entered at
    // its first cell, where Left turns back a page, and far enough in for B
    // to turn back too on a long window) and the last, where a key scores
    // the window's last segment and ends it (a key after the end is inert).
    using Key = TOpenRecording::TKey;
    const Key keys[] = {Key::State1, Key::State2, Key::Space, Key::KeypadPlus, Key::F, Key::B,
                        Key::Left, Key::Right, Key::State9, Key::KeypadMultiply, Key::Other};
    for (Key k : keys) ShowNotices(rec.PressKey(k).Notices, shown);
    ShowNotices(rec.MoveToPage(rec.LastPage() / 2 + 1).Notices, shown);
    ShowNotices(rec.PressKey(Key::Left).Notices, shown);
    for (Key k : keys) ShowNotices(rec.PressKey(k).Notices, shown);
    const std::int32_t last = rec.LastPage();
    ShowNotices(rec.MoveToPage(last).Notices, shown);
    const std::int64_t lastCell =
        static_cast<std::int64_t>(rec.WindowSegments()) - 1 - static_cast<std::int64_t>(last) * rec.PageSegments();
    ShowNotices(rec.MoveToCell(static_cast<std::int32_t>(std::clamp<std::int64_t>(lastCell, 0, rec.PageSegments() - 1))).Notices,
                shown);
    ShowNotices(rec.PressKey(Key::State3).Notices, shown);
    ShowNotices(rec.PressKey(Key::Space).Notices, shown);
    ShowNotices(rec.MoveToPage(0).Notices, shown);
  } else {
    ShowOutcome(rec.StartScoring(), shown);  // pages are shown without a score file too
  }
  const TSummaryTable& summary = rec.ShowSummary();
  if (summary.Cells.size() != static_cast<std::size_t>(std::max(rec.ScoreSum().Hours, 0)) + 1)
    Fault(out, "the summary rows do not match the hours");
  ShowNotices(ReadPageSpectra(rec).Notices, shown);
  const TSegmentAccessor samples(rec);
  for (int ch = 0; ch < 3; ++ch) {
    for (std::int64_t seg : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{rec.CurrentSegment()},
                             std::int64_t{rec.WindowSegments()}}) {
      const auto s = samples.Segment(ch, seg);
      if (s.Size() > 0) (void)s.At(s.Size() - 1);
      const auto spectrum = samples.Spectrum(ch, seg);
      volatile float sink = 0;
      for (float v : spectrum) sink = sink + v;
    }
  }
  rec.ReadVideoMarkHeader();
  rec.Close();
  if (rec.IsOpen() || rec.ScoreFileOpen() || rec.SpectrumFileOpen()) Fault(out, "streams left open");
}

// The list window's use of a score or spectrum file.
void Listing(const std::string& path, bool spectrum, FileOutcome& out) {
  ScoreListModel model;
  RecordingSink sink;
  ScoreListModel::Options options;
  const bool listed = spectrum ? ShowOutcome(model.OpenSEFFile(path, options), sink) : ShowOutcome(model.OpenScoreFile(path, options), sink);
  if (!listed && sink.Boxes.empty()) Fault(out, "a list refused without a message");
  if (listed && model.Table.RowCount() <= 0) Fault(out, "a list without rows");
  if (listed && model.Listed == ScoreListModel::Listing::OldScore) {
    options.LowLimitText = "30";
    ShowOutcome(model.Correct(options), sink);
  }
  if (listed && model.ExtractEnabled) {
    const std::int64_t end = model.TotalSeconds;
    ShowOutcome(model.ExtractScoreFile(fs::path(path).parent_path().string() + "/EXTRACT", 0, end), sink);
  }
}

// The FFT group summary's use of a spectrum file (and the score file beside
// it): one subject in one group, the second channel, two bands.
void GroupSummary(const std::string& spectrum, const std::string& score, FileOutcome& out) {
  FFTSummaryInput in;
  in.TotalHours = 1;
  TFFTParameter& p = in.Parameter;
  p.GroupCount = 1;
  p.BlockMinutes = 30;
  p.HighBin = 6;
  p.BandCount = 2;
  p.Bands[0] = TFFTParameter::BandFromBinNumbers(1, 3);
  p.Bands[1] = TFFTParameter::BandFromBinNumbers(4, 6);
  p.SetLimits(100000, 10, 100000, 10);
  in.Groups.resize(1);
  FFTFileRow row;
  const fs::path sp(spectrum), sc(score);
  row.SpectrumDir = sp.parent_path().string();
  row.SpectrumFile = sp.filename().string();
  row.ScoreDir = sc.parent_path().string();
  row.ScoreFile = sc.filename().string();
  row.Group = 1;
  row.SubjectId = 1;
  row.SelectedChannel = 2;
  in.Files.push_back(row);
  TProgress progress;
  const TResult<FFTSummaryRun> run = ComputeFFTSummary(in, progress);
  if (!run) Fault(out, "the group summary refused its own settings: " + run.Error().Text);
}

FileOutcome ScoreFileCase(const std::string& folder, const Bytes& bytes) {
  FileOutcome out;
  // 4 Hz: a score file's segment length (up to 3,600 s) sizes the pages, and
  // nothing here reads more of the samples than the pages do.
  const std::string recording = EnsureRecording(folder, false, 4);
  const std::string slp = folder + "/RAT1.slp";
  if (!Put(slp, bytes)) return out;
  RecordingSink sink;
  {
    TOpenRecording rec;
    rec.SetMessageSink(&sink);
    rec.SetPageSegments(kPageSegments);
    if (OpenShown(rec, recording, sink) == TOpenRecording::OpenResult::Opened) {
      out.accepted = true;
      // A segment length the configuration does not offer (or any other
      // refusal of the file: cut short, a header field out of its range)
      // leaves the recording viewable, its score file untouched.
      if (rec.ScoreFileOpen() && !IsScoreSegmentLength(rec.SegmentLength()) && rec.CanScore())
        Fault(out, "a segment length the configuration does not offer was taken for scoring");
      const bool viewOnly = rec.ScoreFileOpen() && !rec.CanScore();
      ScoringSession(rec, out);
      // What the opener told of the score file.
      for (const auto& b : sink.Boxes)
        if (b.Text.rfind("Score file ", 0) == 0) out.told += b.Text + "\n";
      if (viewOnly) {
        std::ifstream in(slp, std::ios::binary);
        const Bytes now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (now != bytes) Fault(out, "a score file the recording was opened beside for viewing only was changed");
      }
    } else {
      Refused(out, sink);
    }
  }
  if (!FileExists(slp)) Fault(out, "the score file went away");
  Listing(slp, false, out);
  std::int64_t count = 0;
  (void)ReadScoreFileHeader(slp, &count);
  // The sleep group summary's reading: 24 one-hour blocks after 30 minutes.
  const auto states = sleep::ReadScoreStates(slp, 30, 24, 60);
  if (states.Ok() && states.Value().States.size() !=
                         static_cast<std::size_t>(24) * static_cast<std::size_t>(states.Value().SegmentsPerBlock))
    Fault(out, "the sleep summary's states are not sized to its blocks");
  Remove(folder + "/EXTRACT.SLP");
  return out;
}

FileOutcome OldScoreCase(const std::string& folder, const Bytes& bytes) {
  FileOutcome out;
  const std::string scr = folder + "/RAT1.SCR";
  if (!Put(scr, bytes)) return out;
  out.accepted = true;
  Listing(scr, false, out);
  if (const auto records = ReadOldScoreFile(scr); records) {
    if (static_cast<std::int64_t>(records.Value().size()) != static_cast<std::int64_t>(bytes.size()) / 6)
      Fault(out, "the record count does not follow from the file size");
  } else {
    out.accepted = false;
    out.error = records.Error().Text;
  }
  return out;
}

FileOutcome SpectrumCase(const std::string& folder, const Bytes& bytes) {
  FileOutcome out;
  const std::string recording = EnsureRecording(folder, false);
  const std::string pdd = folder + "/RAT1.PDD";
  Remove(folder + "/RAT1.slp");  // every input meets the same folder
  if (!Put(pdd, bytes)) return out;
  RecordingSink sink;
  {
    TOpenRecording rec;
    rec.SetMessageSink(&sink);
    rec.SetPageSegments(kPageSegments);
    if (OpenShown(rec, recording, sink) != TOpenRecording::OpenResult::Opened) {
      Fault(out, "the sound recording did not open");
      return out;
    }
    out.accepted = rec.SpectraOpen();
    if (!rec.SpectraOpen()) {
      for (const auto& b : sink.Boxes)
        if (b.Text.rfind("Spectrum file ", 0) == 0) out.error = b.Text;
      if (!out.error.empty() && out.error.back() == ' ') Fault(out, "a spectrum message without its reason");
    }
    ScoringSession(rec, out);
    // What the opener and the page reader told of the file.
    for (const auto& b : sink.Boxes)
      if (b.Text.rfind("Spectrum file ", 0) == 0) out.told += b.Text + "\n";
  }
  Listing(pdd, true, out);
  GroupSummary(pdd, folder + "/RAT1.slp", out);
  if (const TResult<SpectrumSEFList> read = ReadSpectrumSEF(pdd); read) {
    const SpectrumSEFList& list = read.Value();
    if (list.Segments > 0 && list.SegmentBytes * list.Segments + list.HeaderBytes > static_cast<std::int64_t>(bytes.size()))
      Fault(out, "segments beyond the file");
  } else if (out.error.empty()) {
    out.error = read.Error().Text;
  }
  return out;
}

FileOutcome OldSpectrumCase(const std::string& folder, const Bytes& bytes) {
  FileOutcome out;
  const std::string fft = folder + "/RAT1.FFT";
  if (!Put(fft, bytes)) return out;
  out.accepted = true;
  Listing(fft, true, out);
  GroupSummary(fft, folder + "/RAT1.slp", out);
  const auto read = ReadOldSpectrumSEF(fft);
  if (read) {
    const auto& rows = read.Value().Rows;
    if (static_cast<std::int64_t>(rows.size()) != static_cast<std::int64_t>(bytes.size()) / 324)
      Fault(out, "the segment count does not follow from the file size");
    // Edges are frequencies of the 81 bins, or what a power that is not a
    // finite number makes of them (the same for all four).
    for (const SEFRow& r : rows) {
      const bool none = !std::isfinite(r.SEF50);
      if (none ? !(std::isnan(r.SEF50) ? std::isnan(r.SEF95) : r.SEF95 == r.SEF50)
               : !(r.SEF50 >= 0 && r.SEF95 <= 40))
        Fault(out, "an edge outside the 81 bins");
    }
  } else {
    out.accepted = false;
    out.error = read.Error().Text;
  }
  return out;
}

FileOutcome VideoMarkCase(const std::string& folder, const Bytes& bytes) {
  FileOutcome out;
  const std::string recording = EnsureRecording(folder, true);
  const std::string vmk = folder + "/RAT1.VMK";
  Remove(folder + "/RAT1.slp");
  if (!Put(vmk, bytes)) return out;
  RecordingSink sink;
  TOpenRecording rec;
  rec.SetMessageSink(&sink);
  rec.SetPageSegments(kPageSegments);
  if (OpenShown(rec, recording, sink) != TOpenRecording::OpenResult::Opened || !rec.VideoAvailable()) {
    Fault(out, "the video mark file did not open");
    return out;
  }
  out.accepted = rec.ReadVideoMarkHeader();
  for (std::size_t i = bytes.size(); i < rec.VideoMarkHeader().size(); ++i)
    if (rec.VideoMarkHeader()[i] != 0) Fault(out, "header bytes past a short file are not zero");
  // Nothing of a scoring session reads the mark file but its header (read
  // above, and again in the session): the session is the same for every
  // mark file, so it runs once a folder; later inputs close the recording.
  static std::set<std::string> sessionRun;
  if (sessionRun.insert(folder).second) {
    ScoringSession(rec, out);
  } else {
    rec.Close();
    if (rec.IsOpen() || rec.VideoMarkFileOpen()) Fault(out, "streams left open");
  }
  return out;
}

}  // namespace

const char* FormatName(FuzzFormat format) {
  switch (format) {
    case FuzzFormat::Odf: return "odf";
    case FuzzFormat::Eve: return "eve";
    case FuzzFormat::Slp: return "slp";
    case FuzzFormat::Scr: return "scr";
    case FuzzFormat::Pdd: return "pdd";
    case FuzzFormat::Fft: return "fft";
    case FuzzFormat::Vmk: return "vmk";
  }
  return "";
}

bool FormatFromName(const std::string& name, FuzzFormat& format) {
  for (FuzzFormat f : {FuzzFormat::Odf, FuzzFormat::Eve, FuzzFormat::Slp, FuzzFormat::Scr, FuzzFormat::Pdd,
                       FuzzFormat::Fft, FuzzFormat::Vmk})
    if (name == FormatName(f)) {
      format = f;
      return true;
    }
  return false;
}

FileOutcome ExerciseFile(FuzzFormat format, const std::string& folder, const Bytes& bytes) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  switch (format) {
    case FuzzFormat::Odf: {
      const std::string path = folder + "/rat1.odf";
      Remove(folder + "/RAT1.slp");
      if (!Put(path, bytes)) return {};
      const OdfOutcome o = ExerciseRecording(path);
      FileOutcome out{o.accepted, o.error, o.fault, {}};
      // The scoring window's open, pages and keys.
      RecordingSink sink;
      TOpenRecording rec;
      rec.SetMessageSink(&sink);
      rec.SetPageSegments(kPageSegments);
      if (OpenShown(rec, path, sink) == TOpenRecording::OpenResult::Opened) {
        if (rec.FileConfig().RecordCount64 <= 0) Fault(out, "a recording without a whole record was opened");
        ScoringSession(rec, out);
      } else if (sink.Boxes.empty()) {
        Fault(out, "a recording refused without a message");
      } else if (FileExists(folder + "/RAT1.slp")) {
        Fault(out, "a score file was created beside a refused recording");
      }
      return out;
    }
    case FuzzFormat::Eve: {
      const std::string path = folder + "/RAT1.EVE";
      if (!Put(path, bytes)) return {};
      const EveOutcome o = ExerciseEventFile(path);
      return {o.accepted, o.error, o.fault, {}};
    }
    case FuzzFormat::Slp: return ScoreFileCase(folder, bytes);
    case FuzzFormat::Scr: return OldScoreCase(folder, bytes);
    case FuzzFormat::Pdd: return SpectrumCase(folder, bytes);
    case FuzzFormat::Fft: return OldSpectrumCase(folder, bytes);
    case FuzzFormat::Vmk: return VideoMarkCase(folder, bytes);
  }
  return {};
}

std::vector<std::pair<std::string, Bytes>> SoundSeeds(FuzzFormat format) {
  namespace lf = listfiles;
  std::vector<std::pair<std::string, Bytes>> seeds;
  switch (format) {
    case FuzzFormat::Odf: {
      RecordingWriter a;
      AdChannel c;
      c.sampleRate = 4;
      a.RecordDuration(1).AddAd(c).AddAd(FloatChannel(2)).AddDa({2}).AddDi({4}).AddDo({1}).Marker(true).Records(3);
      seeds.emplace_back("all-kinds.odf", a.Build());
      RecordingWriter b;
      c.sampleRate = 2;
      b.Version(1.5f).RecordDuration(2).AddAd(c).MarkerBytesWithoutFlag().Records(4);
      seeds.emplace_back("old-markers.odf", b.Build());
      RecordingWriter d;
      c.sampleRate = 1;
      c.derived = false;
      d.RecordDuration(10).AddAd(c).AddDo({1}).ExtraByte(true).Records(2);
      seeds.emplace_back("extra-byte.odf", d.Build());
      break;
    }
    case FuzzFormat::Eve: break;  // kept in eve-seeds
    case FuzzFormat::Slp: {
      Bytes scores;
      for (int i = 0; i < 200; ++i) scores.push_back(static_cast<std::uint8_t>((i % 4) | ((i % 3) << 4)));
      seeds.emplace_back("ten-seconds.slp", lf::ScoreFile(10, scores));
      seeds.emplace_back("header-only.slp", lf::ScoreFile(10, {}));
      seeds.emplace_back("four-seconds.slp", lf::ScoreFile(4, Bytes(700, 0x21)));
      seeds.emplace_back("thirty-seconds.slp", lf::ScoreFile(30, Bytes(90, 0x03)));
      break;
    }
    case FuzzFormat::Scr: {
      std::vector<lf::OldScore> records;
      for (int i = 0; i < 120; ++i)
        records.push_back({static_cast<std::uint16_t>(((i % 4) << 4) | 0x100), 35.0f + static_cast<float>(i % 7) * 0.5f});
      seeds.emplace_back("temperatures.SCR", lf::OldScoreFile(records));
      seeds.emplace_back("one-record.SCR", lf::OldScoreFile({{0x20, 36.5f}}));
      break;
    }
    case FuzzFormat::Pdd: {
      lf::SpectrumFileLayout layout;
      layout.AD = {lf::SpectrumChannel{true, 0, 41, 0.5, 16, 2}, lf::SpectrumChannel{true, 2, 20, 0.5, 16, 2}};
      layout.Segments = 12;
      layout.Power = [](std::int64_t s, int c, int b) { return static_cast<float>(1 + (s + c + b) % 9); };
      seeds.emplace_back("two-channels.PDD", lf::SpectrumFile(layout));
      lf::SpectrumFileLayout one;
      one.AD = {lf::SpectrumChannel{true, 0, 8, 1.0, 16, 2}, lf::SpectrumChannel{false, 0, 81, 0.5, 16, 2}};
      one.DOCount = 1;
      one.Segments = 3;
      one.Power = [](std::int64_t, int, int b) { return static_cast<float>(b); };
      seeds.emplace_back("one-flagged.PDD", lf::SpectrumFile(one));
      break;
    }
    case FuzzFormat::Fft: {
      std::vector<std::array<float, 81>> spectra(6);
      for (std::size_t s = 0; s < spectra.size(); ++s)
        for (int b = 0; b < 81; ++b) spectra[s][static_cast<std::size_t>(b)] = static_cast<float>(std::exp(-0.1 * b) * (1 + s));
      seeds.emplace_back("six-segments.FFT", lf::OldSpectrumFile(spectra));
      spectra.resize(1);
      spectra[0].fill(0.0f);
      seeds.emplace_back("silent.FFT", lf::OldSpectrumFile(spectra));
      break;
    }
    case FuzzFormat::Vmk: {
      Bytes header(112, 0);
      for (std::size_t i = 0; i < 80; ++i) header[i] = static_cast<std::uint8_t>('A' + i % 26);
      Bytes marks = header;
      for (int i = 0; i < 64; ++i) marks.push_back(static_cast<std::uint8_t>(i * 7));
      seeds.emplace_back("header.VMK", header);
      seeds.emplace_back("with-marks.VMK", marks);
      break;
    }
  }
  return seeds;
}

std::vector<DamagedSeed> DamagedSeeds(FuzzFormat format) {
  namespace lf = listfiles;
  std::vector<DamagedSeed> seeds;
  if (format == FuzzFormat::Pdd) {
    // Beside the companion recording (400 s: 40 segments of 10 s).
    lf::SpectrumFileLayout layout;
    layout.AD = {lf::SpectrumChannel{true, 0, 41, 0.5, 16, 2}, lf::SpectrumChannel{true, 2, 20, 0.5, 16, 2}};
    layout.Segments = 40;
    layout.Power = [](std::int64_t s, int c, int b) { return static_cast<float>(1 + (s + c + b) % 9); };
    Bytes cut = lf::SpectrumFile(layout);
    cut.resize(lf::SpectrumHeaderBytes(layout) + 10 * (41 + 18) * 4 + 30);
    seeds.push_back({"short-body-10-of-40.PDD", cut, true, "holds 10 of the recording's 40 segments of 10 s"});
    Bytes zeroLength = lf::SpectrumFile(layout);
    lf::PutI32(zeroLength, lf::kRecordDurationOffset, 0);
    seeds.push_back({"segment-length-0.PDD", zeroLength, false,
                     "RecordDuration (the segment length) at offset 1696 is 0"});
    Bytes highBin = lf::SpectrumFile(layout);
    lf::PutI32(highBin, lf::kFirstChannelOffset + lf::kHighBinField, 65536);
    seeds.push_back({"high-bin-65536.PDD", highBin, false, "channel 1 FFTHighBin at offset 2900 is 65536"});
    layout.Power = [](std::int64_t s, int c, int b) {
      if (s == 2 && c == 1 && b == 4) return std::numeric_limits<float>::quiet_NaN();
      if (s == 3 && b == 6) return c == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
      return static_cast<float>(1 + (s + c + b) % 9);
    };
    seeds.push_back({"nan-inf.PDD", lf::SpectrumFile(layout), true, "the power of bin 4 of channel 2 in segment 3"});
  } else if (format == FuzzFormat::Slp) {
    // Every header byte 0xFF but the segment length: refused, left as it is.
    Bytes junk = lf::ScoreFile(10, Bytes(30, 0x02));
    for (std::size_t i = 0; i < 520; ++i)
      if (i < 472 || i >= 476) junk[i] = 0xFF;
    seeds.push_back({"junk-header.slp", junk, true, "Days at offset 432 is -1; expected 0 or more"});
  } else if (format == FuzzFormat::Fft) {
    std::vector<std::array<float, 81>> spectra(3);
    for (auto& s : spectra) s.fill(1.0f);
    spectra[1][7] = std::numeric_limits<float>::quiet_NaN();
    spectra[2][9] = std::numeric_limits<float>::infinity();
    seeds.push_back({"nan-inf.FFT", lf::OldSpectrumFile(spectra), true, ""});
  }
  return seeds;
}

}  // namespace morvane::test
