/*
 * Implements the list window's model: each open first checks that the file opens, then clears the
 * grid and drops the previous listing (Listed, ListedScoreFile, ExtractEnabled), reads through the
 * ScoreFiles and SpectrumLists readers, and sets those fields again only once a whole read has
 * been shown. The Header, Segments and SegmentLength kept from the last ".slp" read feed Extract
 * and Append, which turn seconds into a segment range in TakeRange and write through
 * WriteScoreRange or AppendScoreRange. RangeRefusal and ExtractTargetRefusal test the same
 * conditions beforehand, so the window can refuse before a dialog. Correct lists the old records
 * again through ShowOld with Corrected set for that one listing.
 */
#include "core/lists/ScoreListModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>

#include "core/common/Errors.h"
#include "core/common/FileUtil.h"
#include "core/common/Result.h"
#include "core/common/TextFormat.h"

namespace morvane {

namespace {


// Every error this model returns carries kErrorCaption, whatever its text.
TError Failure(const std::string& text) { return TError(text, kErrorCaption); }

// A refusal of a score write is told as it stands; a failed save as the
// window's own line.
TStatus ScoreWriteOutcome(const TStatus& written) {
  if (written) return {};
  // An error with an empty Field comes from the save itself, so the window's fixed line replaces
  // it; a refusal, which names its Field, keeps its own text.
  return Failure(written.Error().Field.empty() ? "Cannot open new score file" : written.Error().Text);
}

// "<file>: <first value>; 3 segments hold powers that are not finite numbers:
// their edges are listed as nan or inf".
std::string NonFiniteListText(const std::string& file, const std::string& first, std::int64_t segments) {
  // The verb follows the count: 1 gives "1 segment holds", 3 gives "3 segments hold".
  return file + ": " + first + "; " + IntToText(segments) + (segments == 1 ? " segment holds" : " segments hold") +
         " powers that are not finite numbers: their edges are listed as nan or inf";
}

// Only probes whether the file opens for reading; the open operations call it before touching the
// grid, so a file that does not open changes nothing.
bool CanOpen(const std::string& path) {
  File file;
  return file.Open(path, "rb");
}

// "/data/rat1.slp" -> "/data/RAT1-score list.txt": the directory as given, the
// file name's stem in upper case.
std::string ListNameFor(const std::string& path) {
  std::string stem = StemOf(path);
  // Only the part after the last '/' or '\\' is upper-cased, so the directory keeps its letter
  // case; with no separator the whole stem is upper-cased.
  const auto sep = stem.find_last_of("/\\");
  for (std::size_t i = sep == std::string::npos ? 0 : sep + 1; i < stem.size(); ++i)
    stem[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(stem[i])));
  return stem + "-score list.txt";
}

}  // namespace

// The grid starts with kScoreListRows rows and kListColumns columns.
ScoreListModel::ScoreListModel() : Table(kScoreListRows, kListColumns) {}

TStatus ScoreListModel::OpenScoreFile(const std::string& path, const Options& options) {
  // Recorded before the open check, so it names the last chosen file even when that file does not
  // open.
  ScoreFileName = path;
  if (!CanOpen(path)) {
    return Failure("Cannot open score file");
  }
  Table.ClearCells();
  ++TableChanges;
  // From here on the grid shows nothing of the previous list; a failure
  // leaves it so, with nothing to extract.
  Listed = Listing::None;
  ListedScoreFile.clear();
  ExtractEnabled = false;
  // Unknown, Spectrum and OldSpectrum kinds all reach the error branch below.
  const ListFileKind kind = ListFileKindOf(path);
  // Any Error thrown inside the block comes back as a returned failure, so the operation never
  // throws.
  try {
    if (kind == ListFileKind::Score) {
      TResult<ScoreFileData> read = ReadScoreFile(path);
      if (!read) return Failure(read.Error().Text);
      // The previous data is replaced only after a whole read, so a failed read keeps the fields
      // of the earlier ".slp".
      ScoreFileData data = std::move(read).Value();
      Header = data.Header;
      SegmentLength = data.SegmentLength;
      TotalSeconds = data.TotalSeconds;
      Segments = std::move(data.Segments);
      ShowScoreBytes(Table, Segments, SegmentLength, options.AutoScore);
      Listed = Listing::Score;
      ListedScoreFile = path;
      ExtractEnabled = true;
      Corrected = false;
    } else if (kind == ListFileKind::OldScore) {
      TResult<std::vector<OldScoreRecord>> read = ReadOldScoreFile(path);
      if (!read) return Failure(read.Error().Text);
      OldScores = std::move(read).Value();
      // Old score files always hold 10-second segments: 8640 records give 86400 s, one day.
      TotalSeconds = static_cast<std::int64_t>(OldScores.size()) * 10;
      if (TStatus shown = ShowOld(options); !shown) return shown;
      // ExtractEnabled stays false: an ".SCR" listing sets the caption but cannot be extracted or
      // appended.
      ListedScoreFile = path;
    } else {
      return Failure(path + " is neither a score file (.slp) nor an old score file (.SCR)");
    }
  } catch (const Error& e) {
    return Failure(e.what());
  }
  // The offered list name changes only when a listing succeeded.
  ListFileName = ListNameFor(path);
  return {};
}

TStatus ScoreListModel::ShowOld(const Options& options) {
  double low = 0.0, high = 0.0;
  // Corrected is read and cleared first, so a Correct applies to exactly one listing, even when a
  // limit fails to parse.
  const bool corrected = Corrected;
  Corrected = false;  // lasts for one listing whatever happens
  ++TableChanges;
  if (corrected) {
    const TResult<double> lowRead = TextToFloat(options.LowLimitText);
    // The high limit is parsed only when the low one parsed; otherwise the low limit's error is
    // carried on, so the first bad limit is the one reported.
    const TResult<double> highRead = lowRead ? TextToFloat(options.HighLimitText) : lowRead;
    if (!highRead) {
      // On a bad limit the grid is reset, not left half-filled, and keeps its width, at least
      // kListColumns columns.
      Table.Reset(kScoreListRows, std::max(Table.ColumnCount(), kListColumns));
      Listed = Listing::None;
      ListedScoreFile.clear();
      return Failure(highRead.Error().Text);
    }
    low = lowRead.Value();
    high = highRead.Value();
  }
  // low and high stay 0 without a correction; `corrected` tells ShowOldScores whether to use them.
  ShowOldScores(Table, OldScores, corrected, low, high);
  Listed = Listing::OldScore;
  return {};
}

TResult<bool> ScoreListModel::Correct(const Options& options) {
  // Nothing is touched unless old score records are shown; a failure from ShowOld comes back as
  // the result's error.
  if (Listed != Listing::OldScore) return false;
  Corrected = true;
  TStatus shown = ShowOld(options);
  if (!shown) return shown.Error();
  return true;
}

TResult<TNotices> ScoreListModel::OpenSEFFile(const std::string& path, const Options& options) {
  // Recorded before the open check, like ScoreFileName in OpenScoreFile.
  SpectrumFileName = path;
  if (!CanOpen(path)) {
    return Failure("Cannot open FFT file");
  }
  Table.ClearCells();
  ++TableChanges;
  Listed = Listing::None;
  ListedScoreFile.clear();
  ExtractEnabled = false;
  const ListFileKind kind = ListFileKindOf(path);
  TNotices notices;
  if (kind == ListFileKind::OldSpectrum) {
    // Cleared before the read, so a failed read leaves none of the previous file's rows.
    SEFValues.clear();
    TResult<OldSpectrumSEF> read = ReadOldSpectrumSEF(path);
    if (!read) return Failure(read.Error().Text);
    SEFValues = std::move(read.Value().Rows);
    // The first power that is not a finite number: told once, after the listing.
    const std::string nonFinite = std::move(read.Value().NonFinite);
    SpectrumSegments = static_cast<std::int64_t>(SEFValues.size());
    // The old score file beside it gives the "State" column.
    const std::optional<std::string> scr = FindCompanion(path, ".SCR");
    // Without a companion, ScoreFileName takes the name CompanionPath gives, so the window still
    // has a name to show.
    ScoreFileName = scr ? *scr : CompanionPath(path, ".SCR");
    std::optional<TError> scoreError;
    // A missing or unreadable score file does not fail the listing: its error becomes a notice and
    // the State column stays empty.
    if (!scr) {
      scoreError = Failure("Cannot open Score file");
    } else {
      TResult<std::vector<OldScoreRecord>> read = ReadOldScoreFile(*scr);
      if (read) {
        OldScores = std::move(read).Value();
      } else {
        OldScores.clear();
        scoreError = Failure(read.Error().Text);
      }
    }
    // Old spectrum files are listed with 10-second segments.
    PrepareSEFList(Table, SpectrumSegments, 10, true);
    for (std::int64_t b = 0; b < SpectrumSegments; ++b) {
      SetSEFCells(Table, b, SEFValues[static_cast<std::size_t>(b)]);
      // States are set only for segments that have a record; a shorter ".SCR" leaves the later
      // State cells empty.
      if (!scoreError && b < static_cast<std::int64_t>(OldScores.size()))
        SetStateCell(Table, b, OldScores[static_cast<std::size_t>(b)].State());
    }
    Listed = Listing::SEF;
    if (!nonFinite.empty()) {
      std::int64_t segments = 0;
      // SEF50 alone is checked because NonFiniteEdges gives all four edges of a row the same
      // value.
      for (const SEFRow& row : SEFValues) segments += std::isfinite(row.SEF50) ? 0 : 1;
      notices.push_back(Failure(NonFiniteListText("Old spectrum file " + path, nonFinite, segments)));
    }
    if (scoreError) notices.push_back(*scoreError);
    // Notices come in a fixed order: non-finite powers first, then the score file's error.
    return notices;
  }
  if (kind != ListFileKind::Spectrum) {
    return Failure(path + " is neither a spectrum file (.PDD) nor an old spectrum file (.FFT)");
  }
  TResult<SpectrumSEFList> spectrum = ReadSpectrumSEF(path);
  if (!spectrum) {
    // A failed read leaves no stale spectrum behind; the old-spectrum branch never touches
    // Spectrum.
    Spectrum = SpectrumSEFList{};
    SpectrumSegments = 0;
    return Failure(spectrum.Error().Text);
  }
  Spectrum = std::move(spectrum).Value();
  SpectrumSegments = Spectrum.Segments;
  // The score file beside it gives the "State" column.
  const std::optional<std::string> slp = FindCompanion(path, ".slp");
  ScoreFileName = slp ? *slp : CompanionPath(path, ".slp");
  std::optional<TError> scoreError;
  std::vector<std::uint8_t> states;
  if (!slp) {
    scoreError = Failure("Cannot open Score file");
  } else {
    TResult<ScoreFileData> read = ReadScoreFile(*slp);
    if (read) {
      ScoreFileData& data = read.Value();
      Header = data.Header;
      SegmentLength = data.SegmentLength;
      TotalSeconds = data.TotalSeconds;
      Segments = std::move(data.Segments);
      states = Segments;
    } else {
      scoreError = Failure(read.Error().Text);
    }
  }
  PrepareSEFList(Table, SpectrumSegments, Spectrum.SegmentLength, false);
  // States are listed only for segments both files hold: 100 spectrum segments and 90 score bytes
  // give State cells for rows 0 to 89.
  const std::int64_t scored = std::min<std::int64_t>(SpectrumSegments, static_cast<std::int64_t>(states.size()));
  for (std::int64_t i = 0; i < scored; ++i)
    SetStateCell(Table, i, ScoreByteState(states[static_cast<std::size_t>(i)], options.AutoScore));
  // With several FFT channels the last one's values are listed.
  if (!Spectrum.Channels.empty()) {
    const auto& values = Spectrum.Channels.back().Values;
    // values has one row per segment, because SpectrumList sizes each channel's Values to
    // Segments.
    for (std::int64_t i = 0; i < SpectrumSegments; ++i) SetSEFCells(Table, i, values[static_cast<std::size_t>(i)]);
  }
  Listed = Listing::SEF;
  if (!Spectrum.NonFinite.empty())
    notices.push_back(Failure(NonFiniteListText("Spectrum file " + path, Spectrum.NonFinite, Spectrum.NonFiniteSegments)));
  if (scoreError) notices.push_back(*scoreError);
  return notices;
}

TStatus ScoreListModel::SaveScoreList(const std::string& path, bool sefColumns) {
  ListFileName = path;
  // At least kScoreListRows rows are written, more when the grid is longer; 8 columns with SEF,
  // else 4.
  const std::string text = ListText(Table, std::max(kScoreListRows, Table.RowCount()), sefColumns ? 8 : 4);
  // The lambda fails on a short write, so ok holds only when the whole text reached the file.
  const bool ok = AtomicWrite(path, [&](std::FILE* f) {
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
  }).Ok();
  // ListFileName was set before the save, so it holds the name tried even when the save fails.
  if (!ok) return Failure("Cannot open score list file");
  return {};
}

namespace {

// "day 1, 02:03:04"
std::string RangeTime(std::int64_t seconds) {
  // For example, 93784 s splits into 1 day, 2 h, 3 min, 4 s, which gives "day 1, 02:03:04".
  const DayTime t = SplitSeconds(seconds);
  return "day " + IntToText(t.Days) + ", " + FormatText("%02lld:%02lld:%02lld", static_cast<long long>(t.Hours),
                                                      static_cast<long long>(t.Minutes), static_cast<long long>(t.Seconds));
}

}  // namespace

std::string ScoreListModel::RangeRefusal(std::int64_t startSeconds, std::int64_t endSeconds) const {
  // Both conditions are needed: a spectrum listing can leave ExtractEnabled false with a ".slp"
  // read.
  if (!ExtractEnabled || Listed != Listing::Score) return "No score file (.slp) is listed: \"Open\" lists one first";
  if (startSeconds >= endSeconds)
    return "The extraction start (" + RangeTime(startSeconds) + ") is not before its end (" + RangeTime(endSeconds) +
           "): nothing to extract";
  // With 10-second segments, 25 s to 95 s gives [2, 9); with 5 segments listed, ClampRange cuts
  // End to 5.
  SegmentRange range = RangeFromSeconds(startSeconds, endSeconds, SegmentLength);
  // A segment length of 0, as before any ".slp" read, refuses every range.
  if (SegmentLength <= 0 || !ClampRange(range, static_cast<std::int64_t>(Segments.size())))
    return "The range from " + IntToText(startSeconds) + " s to " + IntToText(endSeconds) +
           " s holds no segment of the listed score file";
  return {};
}

std::string ScoreListModel::ExtractTargetRefusal(const std::string& chosen) const {
  const std::string target = ExtractFileName(chosen, ListedScoreFile);
  std::error_code ec;
  // The error_code overload makes equivalent return false for a name that does not exist yet, so a
  // new file name passes this check.
  if (!ListedScoreFile.empty() && (chosen == ListedScoreFile || std::filesystem::equivalent(chosen, ListedScoreFile, ec)))
    return "An extract never replaces the score file it is cut from (" + ListedScoreFile +
           "); choose another name. Nothing was written.";
  // A name that ExtractFileName would extend is refused when it already has an extension:
  // "out.txt" is refused, "out" becomes "out.SLP", and "out.slp" stands as it is.
  if (target != chosen && !std::filesystem::path(chosen).extension().empty())
    return chosen + " is no score file name: a score file's name ends in \".slp\". Nothing was written.";
  return {};
}

TStatus ScoreListModel::TakeRange(std::int64_t startSeconds, std::int64_t endSeconds) {
  // The seconds and the segment bounds are stored even when the range is refused.
  ExtractStartSeconds = startSeconds;
  ExtractEndSeconds = endSeconds;
  SegmentRange range = RangeFromSeconds(startSeconds, endSeconds, SegmentLength);
  const bool any = SegmentLength > 0 && ClampRange(range, static_cast<std::int64_t>(Segments.size()));
  ExtractStartSegment = range.Start;
  ExtractEndSegment = range.End;
  if (!any)
    return Failure("The range from " + IntToText(startSeconds) + " s to " + IntToText(endSeconds) +
                   " s holds no segment of the listed score file");
  return {};
}

std::string ScoreListModel::ExtractFileName(const std::string& chosen, const std::string& listed) {
  // Any name that is not a score file's gets ".SLP": "x.txt" becomes "x.txt.SLP".
  if (ListFileKindOf(chosen) != ListFileKind::Score) return chosen + ".SLP";
  std::error_code ec;
  // Naming the listed file itself also gets ".SLP", so an extract cannot overwrite its source.
  const bool same = chosen == listed || std::filesystem::equivalent(chosen, listed, ec);
  return same ? chosen + ".SLP" : chosen;
}

TStatus ScoreListModel::ExtractScoreFile(const std::string& chosen, std::int64_t startSeconds,
                                         std::int64_t endSeconds) {
  if (TStatus range = TakeRange(startSeconds, endSeconds); !range) return range;
  // Here the chosen name is compared with ScoreFileName, the last score file chosen or found.
  NewScoreFileName = ExtractFileName(chosen, ScoreFileName);
  return ScoreWriteOutcome(WriteScoreRange(NewScoreFileName, Header, Segments, {ExtractStartSegment, ExtractEndSegment}));
}

TStatus ScoreListModel::AppendScoreFile(const std::string& path, std::int64_t startSeconds,
                                        std::int64_t endSeconds) {
  if (TStatus range = TakeRange(startSeconds, endSeconds); !range) return range;
  // An append writes to the path exactly as given, with no ".SLP" added.
  NewScoreFileName = path;
  return ScoreWriteOutcome(
      AppendScoreRange(path, Header, Segments, {ExtractStartSegment, ExtractEndSegment}, SegmentLength));
}

}  // namespace morvane
