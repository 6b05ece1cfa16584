#pragma once
// Everything the score/SEF list window holds besides its controls: the listed
// files, the list table, and the operations behind its buttons. The window
// runs the file dialogs and passes the chosen paths. Every operation returns
// its outcome: the error (captioned "Error message") or, for a listing that
// was made, the notices to show after it (same caption, in order); the window
// shows them (ShowOutcome). No operation throws or shows anything.
//
// One model lives as long as its window; every listing replaces the previous
// one. The FFT pass of the scoring window may also fill `Table` with its SEF
// rows (PrepareSEFList / SetSEFCells).
//
// Contracts
//  - No operation throws or shows anything; every failure comes back as a
//    TStatus/TResult for the window to show.
//  - A listing that fails once its file was opened leaves Listed as None:
//    a half-read file is never taken as listed. A file that does not open
//    changes nothing. ListedScoreFile, ExtractEnabled and the caption follow
//    what Table shows: "Extract" and "Append" act only on a listed ".slp".
//  - Extract never overwrites the listed score file; every save goes through
//    the atomic save, so a failed one keeps the previous file.
//  - Used by one thread at a time; the model owns its table and data and
//    holds no pointer into the window.
#include <cstdint>
#include <string>
#include <vector>

#include "core/common/Result.h"
#include "core/lists/ListLayouts.h"
#include "core/lists/ListTable.h"
#include "core/lists/ScoreFiles.h"
#include "core/lists/SpectrumLists.h"

namespace morvane {

class ScoreListModel {
 public:
  // What a listing reads from the window's controls at the moment it runs.
  struct Options {
    bool AutoScore = false;               // "Auto Score" checked: bits 4-7 of the score byte
    std::string LowLimitText = "34.0";    // "Lower Temperature Limit"
    std::string HighLimitText = "37.0";   // "Upper Temperature Limit"
  };

  enum class Listing { None, Score, OldScore, SEF };

  ScoreListModel();

  // Lists a ".slp" or an ".SCR" (kind from the final extension, any case).
  // Succeeds when a list was made.
  TStatus OpenScoreFile(const std::string& path, const Options& options);
  // Lists the SEF of a ".PDD" or an ".FFT", with the states of the score file
  // beside it (".slp" or ".SCR") in the "State" column.
  // A listing made may still tell of non-finite powers and of a score file
  // it could not read (the notices).
  TResult<TNotices> OpenSEFFile(const std::string& path, const Options& options);
  // "Correct": lists the old score records again with the temperatures within
  // the limits in a third column. Does nothing (false) unless an ".SCR" is
  // listed; true when it listed them.
  TResult<bool> Correct(const Options& options);

  // Saves rows 0 .. max(8640, last row) with the first 4 columns (8 with
  // `sefColumns`), each cell followed by ",", one line per row.
  TStatus SaveScoreList(const std::string& path, bool sefColumns);

  // The file an extract writes: the chosen name followed by ".SLP", unless it
  // already ends in ".slp" (any case) and is not the listed score file itself,
  // which an extract never replaces.
  static std::string ExtractFileName(const std::string& chosen, const std::string& listed);
  // Writes the header and the score bytes of the range [start, end) seconds of
  // the listed ".slp" to ExtractFileName(chosen, ScoreFileName). The range is
  // cut to the listed segments; an empty range writes nothing and says so.
  TStatus ExtractScoreFile(const std::string& chosen, std::int64_t startSeconds, std::int64_t endSeconds);
  // Appends the score bytes of the range to the score file `path`.
  TStatus AppendScoreFile(const std::string& path, std::int64_t startSeconds, std::int64_t endSeconds);

  // Why "Extract" or "Append" of the range [start, end) seconds is refused,
  // told before any file is chosen: no ".slp" listed, a start not before the
  // end, or a range that holds no listed segment. Empty when it may go on.
  std::string RangeRefusal(std::int64_t startSeconds, std::int64_t endSeconds) const;
  // Why an extract to the chosen name is refused before anything is asked:
  // the listed score file itself (an extract never replaces it), or a name
  // whose extension is not ".slp" (a name without one gets ".SLP", as the
  // save dialog gives it). Empty when ExtractFileName(chosen, ...) may be
  // written.
  std::string ExtractTargetRefusal(const std::string& chosen) const;

  // The window caption of the list shown: "Score List [<path>]" for a listed
  // score file, else "Score List".
  std::string ScoreListCaption() const {
    return ListedScoreFile.empty() ? std::string("Score List") : "Score List [" + ListedScoreFile + "]";
  }
  // The listed score file's length, for the "Original Recording Length" fields
  // and the initial end of the extraction range.
  DayTime Length() const { return SplitSeconds(TotalSeconds); }

  ListTable Table;                 // the grid's content
  std::string ScoreFileName;       // score file last chosen, or the one beside the last spectrum file
  std::string ListedScoreFile;     // the score file (".slp" or ".SCR") whose list Table shows, else ""
  std::string SpectrumFileName;    // spectrum file last listed
  std::string ListFileName;        // name offered when saving, and the name last saved to
  std::string NewScoreFileName;    // target of the last extract or append
  ScoreFileHeader Header;          // header of the last ".slp" read, size fields rewritten
  std::int32_t SegmentLength = 0;  // of the last ".slp" read (0 before any)
  std::int64_t TotalSeconds = 0;   // length of the last score file listed
  std::vector<std::uint8_t> Segments;       // score bytes of the last ".slp" read
  std::vector<OldScoreRecord> OldScores;    // records of the last ".SCR" read
  std::vector<SEFRow> SEFValues;            // SEF of the last ".FFT" read
  std::int64_t SpectrumSegments = 0;        // segments of the last spectrum file
  SpectrumSEFList Spectrum;                 // SEF of the last ".PDD" read, per FFT channel
  std::int64_t ExtractStartSeconds = 0, ExtractEndSeconds = 0;
  std::int64_t ExtractStartSegment = 0, ExtractEndSegment = 0;
  bool Corrected = false;          // set by Correct for one listing
  bool ExtractEnabled = false;     // "Extract" and "Append" usable: a ".slp" has been listed
  Listing Listed = Listing::None;  // what Table shows
  std::uint64_t TableChanges = 0;  // counts the operations that changed Table

 private:
  TStatus ShowOld(const Options& options);
  TStatus TakeRange(std::int64_t startSeconds, std::int64_t endSeconds);
};

}  // namespace morvane
