#pragma once
// The open recording of one scoring window, without any window: the recording
// and spectrum channel models, the score file and its score bytes, the hour
// blocks of the summary, page geometry and position, the three-page sample
// buffers and the operations the window's keys, track bars and buttons start.
//
// Contracts
//  - One object per scoring window, owned by value by the scoring window,
//    which alone changes it (other windows read a const view and call the
//    window's commands); a routine of this class runs to its end on the
//    thread that called it.
//  - A pass holds the recording for as long as it runs: every pass (the
//    scoring window's and every tool window's) takes a lease (TakeLease),
//    and while one is out the routines that close, open, load pages, rewrite
//    the page buffers or write the score file refuse with kWaitForPass,
//    except on the thread of a pass running under its own hold (TUse). The
//    owner gives every hold back (cancels and joins its passes) before it
//    destroys this object; the destructor stores no score bytes while a
//    hold of another thread is out.
//  - Its state is private: readers use the const getters, writers the
//    operations, which keep what belongs together together (GoToSegment and
//    every key and track bar leave CursorCell == CurrentSegment %
//    PageSegments; PageSeconds follows PageSegments and the segment length;
//    SetAutoScoring sets AutoScored with its channel type; CloseSpectrumFile
//    clears SpectraOpen).
//  - Every change of the models outside this class's own routines (channel
//    models, score bytes, hour blocks, results, spectrum buffer, SEF, fractal
//    values, video mark header) goes through one door, Edit(): refused with
//    kWaitForPass while a pass of another thread holds the recording. The
//    Mutable... accessors are that door's shorthand for the core passes that
//    fill the models (automatic scoring, FFT, respiration, EMG, temperature)
//    and tests setting up a case: refused, they throw TPassHoldsRecording
//    instead of handing out the model. Windows use Edit() and say no on a
//    refusal. Streams stay private:
//    SpectrumStream is for the passes that read spectrum records,
//    ScoreStream for tests that make the score file's writes fail.
//  - No routine shows a box or asks a question: a refusal is returned
//    (TStatus / TResult), and the boxes of a routine that went on are returned
//    as notices (TNotices, also in TOpenOutcome, TKeyOutcome, TPagePlan and
//    TScoreWrite) for the window to show in order, at once. The MessageSink
//    given to SetMessageSink receives status lines only (the configuration
//    window's message line); without one they go nowhere.
//  - It owns every stream it opens (recording, spectrum, score and video mark
//    files) and closes each exactly once (Close, a new OpenRecording, the
//    destructor). Close and the destructor first store score bytes changed
//    since the last write.
//  - Units: segments are counted from the start of the recording; seconds are
//    recording seconds; buffer indices are 64-bit sample indices.
//  - Nothing is read past a buffer: page loads size every buffer they fill.
//  - Scoring one recording never changes another recording's files: a
//    recording whose stem another recording of its folder has in another
//    letter case (so both find the same companions) is opened for viewing
//    only (CompanionClash); nothing of it writes a companion.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/common/FileUtil.h"
#include "core/common/MessageSink.h"
#include "core/common/WorkerCrew.h"
#include "core/dsp/Sef.h"
#include "core/recording/ChannelConfig.h"
#include "core/recording/FileConfig.h"
#include "core/recording/SpectrumFile.h"
#include "core/scoring/AnalysisResults.h"
#include "core/scoring/PageMemory.h"
#include "core/scoring/RecordingLease.h"
#include "core/scoring/ScoreFile.h"
#include "core/scoring/ScoringPlans.h"

namespace morvane {

// What the recording (and the window around it) says to a command while a
// pass holds the recording.
inline constexpr const char* kWaitForPass = "Please wait until the running pass has finished";

// What opening tells of a recording whose companion files the recordings
// `clashes` (file names in its folder) share, and of a score file whose
// segment length the configuration does not offer; also the text with which
// scoring is then refused.
std::string CompanionClashText(const std::string& recordingPath, const std::vector<std::string>& clashes,
                               const std::string& scoreFile, const std::string& spectrumFile);
std::string SegmentLengthRefusalText(const std::string& scoreFile, std::int32_t length);
// What a second window is told when the score file `scoreFile` beside
// `recordingPath` is, under another name, the score file `openScoreFile`
// that the window of `openRecording` has open (LinkedScoreFile).
std::string LinkedScoreFileText(const std::string& recordingPath, const std::string& scoreFile,
                                const std::string& openRecording, const std::string& openScoreFile);
// What opening tells of a score file of 1 to 519 bytes (shorter than its
// header), and the text with which scoring is then refused.
std::string ShortScoreFileText(const std::string& scoreFile, std::int64_t length);
// The same for a score file whose header holds a field out of its range
// (`finding`: ScoreHeaderFieldFault).
std::string ScoreHeaderRefusalText(const std::string& scoreFile, const std::string& finding);

// A Mutable... accessor asked while a pass of another thread holds the
// recording; what() is kWaitForPass. Windows check before they ask (Edit,
// MayChange); one that still comes is told as a refusal by the slot's guard.
class TPassHoldsRecording : public TRefusal {
 public:
  TPassHoldsRecording() : TRefusal(kWaitForPass) {}
};

// Leave to change one open recording's models, granted by
// TOpenRecording::Edit() for the routine that asked for it (do not keep it
// past that routine: a pass may take the recording afterwards).
class TRecordingEdit {
 public:
  TFileConfig& FileConfig() const;
  TFileConfig& FFTFileConfig() const;
  TScore& Score() const;
  TScoreSum& ScoreSum() const;
  std::vector<double>& FractalValues() const;
  std::vector<float>& SpectrumBuffer() const;
  TSEF& Sef() const;
  TAnalysisResults& Results() const;
  std::array<std::uint8_t, 112>& VideoMarkHeader() const;

 private:
  friend class TOpenRecording;
  explicit TRecordingEdit(TOpenRecording& rec) : rec_(&rec) {}
  TOpenRecording* rec_;
};

class TOpenRecording {
 public:
  using TFileHeader = TScoreFileHeader;
  using TScoreSegment = morvane::TScoreSegment;
  using TScore = morvane::TScore;
  using TScoreSum = morvane::TScoreSum;
  using TBlock = TScoreBlock;

  // Segments a score window or a score file may hold: a year of one-second
  // segments. Longer windows are refused, longer files rejected.
  static constexpr std::int64_t kMaxSegments = 366LL * 86400;
  // Score bytes held at least (one day of 1-second segments).
  static constexpr std::int64_t kMinScoreSegments = 86400;
  // Segment lengths accepted from a score file or a caller, in seconds.
  static constexpr std::int32_t kMaxSegmentLength = 3600;
  // Largest total of the three-page sample buffers of all channels, bytes.
  static constexpr std::int64_t kMaxPageBufferBytes = 4LL << 30;

  TOpenRecording();
  ~TOpenRecording();
  TOpenRecording(const TOpenRecording&) = delete;
  TOpenRecording& operator=(const TOpenRecording&) = delete;

  // ---- Holds of the passes ------------------------------------------------
  // A hold for one pass (RecordingLease.h). While one is out, every routine
  // of this class that changes the recording refuses with kWaitForPass, or
  // (those without a refusal to return) does nothing and answers false / 0 /
  // the last value, unless the calling thread runs under a hold of its own
  // (TRecordingLease::TUse); so does the door to the models (Edit). Only the
  // window's display flags (FocusShown, VideoOn, SummaryPercent, the
  // spectrum-values notice) stay free: no pass reads them.
  TRecordingLease TakeLease() { return TRecordingLease(leases_); }
  // Some pass holds the recording (whatever the thread asking).
  bool Leased() const { return leases_->Holds.load(std::memory_order_acquire) > 0; }
  int Holds() const { return leases_->Holds.load(std::memory_order_acquire); }
  // The refusal the guarded routines give on this thread now; success when
  // no hold is out or the thread runs under one.
  TStatus MayChange() const;
  // The one door to change the models outside the routines of this class
  // (see TRecordingEdit): kWaitForPass (MayChange) while a pass of another
  // thread holds the recording.
  TResult<TRecordingEdit> Edit();

  // Where status lines go; not owned, must outlive this object or be
  // replaced. nullptr: they go nowhere.
  void SetMessageSink(MessageSink* sink);
  MessageSink& Messages() const;

  // ---- Opening -----------------------------------------------------------
  // What the open routine asks of the window around it, at the points where it
  // needs it. Empty functions are skipped.
  struct TOpenSteps {
    // Both channel models hold the recording's headers: fill and show the
    // configuration window (file info, channel table, FFT options).
    std::function<void()> HeadersRead;
    // The score window as the configuration window's start and end fields give
    // it, in seconds; nullopt when a field holds no valid value (the window
    // has said so) and the score window is then left as it was. Without this
    // function the window runs from 0 to the recording's length.
    std::function<std::optional<std::pair<std::int64_t, std::int64_t>>()> ScoreWindowSeconds;
  };

  enum class OpenResult {
    Opened,          // recording open; score file open (or scoring disabled, see ScoreFileOpen)
    NotOpened,       // the recording did not open or its headers were rejected: state is empty
  };
  // What the open routine returns: how it ended, and the boxes the window
  // shows afterwards in the order they arose (for a recording that did not
  // open, the refusal last).
  struct TOpenOutcome {
    OpenResult Result = OpenResult::NotOpened;
    TNotices Notices;
    bool operator==(OpenResult result) const { return Result == result; }
  };

  // The open routine after the file dialog: closes the previous recording
  // (storing unsaved score bytes), reads the recording's headers into both
  // channel models, runs steps.HeadersRead, opens the spectrum file and the
  // score file (creating it, with the notice "Creating a new Score file", OK
  // and Cancel, once it is made: none before the refusal of a file that
  // cannot be made), sets the score window, fills the hour blocks and looks for
  // the video mark file. Every box is a notice of the outcome. A
  // rejected recording (also one without a complete data record: no score
  // file is created beside it) or score file tells why and leaves the
  // object as a new one (IsOpen() false), as does one whose pages and views
  // would exceed WorkingMemoryLimit even with 4-second segments (told with
  // the file, the figure and the limit). A score file that cannot be opened
  // for writing (read-only file or folder, full disk at creation) is told once
  // with its reason (ScoreFileUnwritable) and leaves the recording open with
  // nothing scored; an existing one is then read only, its scores shown.
  // So is a score file whose segment length is not one of
  // kScoreSegmentLengths (the message names the length; the file is never
  // changed), and every companion of a recording whose stem another recording
  // of the folder has in another letter case (CompanionClash).
  // The window's caption, the time text and the event file are the caller's.
  TOpenOutcome OpenRecording(const std::string& path, const TOpenSteps& steps = {});
  // Opens SpectrumFileName for reading, reads its headers into FFTFileConfig
  // (bin ranges as the spectrum file's own channel records give them) and
  // checks them (CheckSpectrumLayout) into SpectrumLayout. Missing: status
  // "FFT file does not exist". A field that rules it out (a segment length
  // of 0, bins beyond the window's ...): a message naming the field, its
  // offset and value; the file is not used and the spectrum model falls back
  // to the recording's channel records. A body holding fewer segments than
  // the recording: used, and a message says how many it holds. Messages are
  // added to `notices` (the window shows them). Returns SpectraOpen. Also
  // called after an FFT pass wrote a new spectrum file.
  bool OpenSpectrumFile(TNotices& notices);
  // Opens (or creates) ScoreFileName, reads header and score bytes, sets the
  // score window and fills the hour blocks. An existing file is never
  // truncated; a new one starts from a fresh header. Returns false when the
  // score file is rejected (more than kMaxSegments bytes, header unreadable)
  // or cannot be opened; ScoreFile is then not open and no key scores. A
  // segment length not one of kScoreSegmentLengths opens the file read only
  // (scores shown when the length is 1 .. kMaxSegmentLength) and refuses
  // scoring (ScoreFileUnwritable). So does a file shorter than its header
  // (1 to 519 bytes: ShortScoreFileText; it is never rewritten), and so
  // does a whole header with a field out of its range (ScoreHeaderFieldFault,
  // ScoreHeaderRefusalText; the scores are shown); an empty one is taken as new. With a CompanionClash an existing file is
  // opened read only and none is created. Creation and every write reach the
  // disk (fsync).
  // Its messages are added to `notices` (the window shows them).
  bool OpenScoreFile(TNotices& notices, const TOpenSteps& steps = {});
  // Reads the first 112 bytes of the video mark file into VideoMarkHeader
  // (what the player is given); a shorter file leaves the rest zero. False
  // (header zero) when no mark file is open or it cannot be read.
  bool ReadVideoMarkHeader();
  // Writes unsaved score bytes, then closes every stream once and returns to
  // the state of a new object (keeps the message sink and page geometry).
  // The error when the score bytes could not be stored (ScoreWriteFailure and
  // "Scoring stops until ...", or ScoreFileUnwritable); the window has told
  // or asked about it before.
  TStatus Close();

  bool IsOpen() const { return RecordingOpen; }
  bool ScoreFileOpen() const { return scoreFile_.IsOpen(); }
  // The score file is open for writing: keys, "Manual Score" and the
  // automatic passes may score. Otherwise ScoreFileUnwritable (when set) says
  // why, and every scoring command refuses with that text.
  bool CanScore() const { return scoreFile_.IsOpen() && scoreFileUnwritable_.empty(); }
  // Before a pass that writes scores (automatic scoring, the respiration
  // run): success when the scores can be stored. Refused with kWaitForPass
  // (MayChange), with ScoreFileUnwritable, and after a failed write when
  // writing again fails too (the keys' refusal: ScoreWriteFailure and
  // "Scoring stops until ..."). Without a score file nothing is written:
  // success.
  TStatus MayWriteScores();
  // Segments of [0, ScoredSegments) whose score byte differs from what the
  // score file holds (what a close would lose if the write failed).
  std::int64_t UnsavedSegmentCount() const;
  // Score bytes differ from what the score file holds (a write would change them).
  bool HasUnsavedScore() const;
  // A score byte that is not zero, stored or not yet stored (scores that a
  // change of the segment length would misplace).
  bool HoldsScores() const;
  // Why a pass may not compute `what` ("spectra", "temperatures") of
  // `segmentLength`-second segments: the score file or the unsaved scoring
  // holds scores of another segment length, which that length would
  // re-interpret (the text names the file, both lengths and the way out).
  // Empty when the pass may go on.
  std::string SegmentLengthRefusal(std::int32_t segmentLength, const std::string& what) const;
  // A completed pass's segment length becomes the recording's (as
  // SetSegmentLength); when it changed, the score file's header is written
  // at once, so that the score file on disk says the length the spectra and
  // the summary were computed with. The passes take it only after
  // SegmentLengthRefusal said nothing. The error when the write failed.
  TStatus TakeSegmentLength(std::int32_t seconds);

  // ---- Score window and scoring run ---------------------------------------
  // Sets the score window from start and end seconds: ScoreWindowStart,
  // WindowSegments (= ScoreHeader().SegmentCount), CurrentSegment and
  // ScoredSegments := the start. Negative seconds or a window longer than
  // kMaxSegments change nothing and return the error.
  // A start not before the end is accepted; StartManualScoring refuses it.
  // Score bytes not yet stored are written first (a first failed write is
  // the returned notice); the score vector grows to hold the window.
  TResult<TNotices> SetScoreWindow(std::int64_t startSeconds, std::int64_t endSeconds);
  // Sets the score window, then starts scoring when its start lies before its
  // end; otherwise refuses with "Start time is greater than recording
  // length!" (or the reason SetScoreWindow gave), with ScoreFileUnwritable,
  // and while the score file cannot be written again after a failed write.
  // Such a refusal is told with OK and Cancel (TError::OkCancel, caption
  // "Message"); StartScoring's refusal is returned as it stands. The notices
  // are those of the window's write and the first page load.
  TResult<TNotices> StartManualScoring(std::int64_t startSeconds, std::int64_t endSeconds);
  // Sizes hour blocks and buffers for the score window, sets it again from the
  // last seconds given, marks every channel visible (records and channel
  // list), selects row 0 and loads the pages. Keys and track bars act from
  // here on. An error (nothing started) when no recording is open or the pages
  // and views would exceed WorkingMemoryLimit (the file, the figure and the
  // limit) or memory runs out; the notices are those of the window's write and
  // the page load.
  TResult<TNotices> StartScoring();
  // Keys and track bars stop acting until StartScoring runs again (used by
  // passes that empty the buffers).
  void StopScoring() {
    if (MayChange()) Scoring = false;
  }
  bool IsScoring() const { return Scoring; }
  // Resizes the AutoScoreSegments and Segments results of every AD channel whose type is
  // AutoScoreKind to SegmentCount + 120 (automatic scoring's work vectors).
  // SetScoreWindow runs it when AutoScored is set, so opening a recording for
  // manual scoring sizes none of them.
  void SizeAutoScoreVectors();
  // One fractal value per segment of the score window (ScoreHeader's
  // SegmentCount, 0 .. kMaxSegments), all kept ones unchanged.
  void SizeFractalValues();

  // ---- Pages ---------------------------------------------------------------
  // Loads the three pages around CurrentSegment into every channel's buffer
  // (sizing each buffer for PageSeconds first), clears what lies past the
  // window's end on the last page and, on the first page, the third before
  // the recording, then refreshes derived channels and applies the operation
  // lists over the current page and two segments on each side
  // (ProcessPageChannels, which the passes that walk the pages run too).
  // Then the segment before the recording's first one (first page) and the
  // one after the window's last one (when it lies on or just after the
  // centre page) hold zeros in every analog buffer: views never write there.
  // Returns the plan it followed. Does nothing without an open recording.
  // Buffers over WorkingMemoryLimit, or memory the system would not give,
  // load nothing and stop scoring: the plan is not Valid and its notice says
  // why (file, figure, "Scoring is stopped in this window.").
  TPagePlan LoadPages();
  // Applies AD channel `channel`'s operation list to its 16-bit buffer over
  // [first, end) (clamped to the buffer); entries that cannot run are skipped.
  // Returns the number of entries applied (0 for a channel that does not exist).
  int ApplyChannelOperations(int channel, std::int64_t first, std::int64_t end);
  // The memory the pages and views of this recording take with segments of
  // `segmentLength` seconds and the current PageSegments (EstimatePageMemory).
  TPageMemory PageMemoryNeeded(std::int64_t segmentLength) const;
  // Empties every page buffer (memory back to the system) and stops scoring;
  // the window calls it when its own drawing ran out of memory (nothing
  // while a pass holds the recording).
  void ReleasePageBuffers();
  // Samples per channel buffer: rate x PageSeconds x 3 (64-bit).
  std::int64_t BufferSamples(std::int32_t sampleRate) const;

  // Page geometry from the screen width: 180 segments from 1400 px on, else
  // 120. PageSeconds follows; the buffers are resized by the next load.
  void SetScreenWidth(int screenWidthPx);
  void SetPageSegments(std::int32_t pageSegments);
  // Segment length in seconds (1 .. kMaxSegmentLength), PageSeconds follows.
  bool SetSegmentLength(std::int32_t seconds);
  std::int32_t SegmentLength() const { return scoreHeader_.SegmentLength; }
  // The score file's header: segment length, the score
  // window's segment count and the recording's start.
  const TFileHeader& ScoreHeader() const { return scoreHeader_; }
  // The page track bar's maximum: W / P, minus 1 when W is a multiple of P.
  std::int32_t LastPage() const;
  std::int32_t CurrentPage() const;

  // ---- Keys and track bars ---------------------------------------------------
  enum class TKey {
    State1, State2, State3, State4, State7, State8, State9,  // main row or keypad digits
    Space, F, B, Left, Right, KeypadMultiply, KeypadPlus,
    Other,  // any other key: only the per-key steps (labels, page boundary) run
  };
  // What a key or a track-bar move changed, for the window to redraw. Cells
  // are columns of the loaded page (LoadedPageStart); the cursor stands at
  // CursorCell when CurrentSegment lies on that page.
  struct TKeyOutcome {
    bool Acted = false;          // the key was handled (scoring started, c < W)
    int OldCursorCell = -1;      // cell whose cursor to erase (-1: none)
    int FirstCell = -1;          // columns [FirstCell, EndCell) changed colour
    int EndCell = -1;
    bool PageLoaded = false;     // pages were loaded: redraw the whole page,
                                 // read page spectra, lay the views out
    bool Written = false;        // the score file was written successfully
    bool WriteFailed = false;    // a write failed (the first failure a notice), or the
                                 // key was refused after one (see ScoreWriteFailure)
    bool SummaryChanged = false; // ShowSummary ran: refresh the grid
    bool Finished = false;       // the window's end was reached and announced
    // The boxes to show at once, in order: the first failed write, a page
    // load refused for memory, "Congratulations! Score has finished!" (OK and
    // Cancel; the answer changes nothing).
    TNotices Notices;
  };
  // One scoring key. Inert (Acted false) before StartScoring, without an open
  // score file and once CurrentSegment reached WindowSegments. After a failed
  // write of the score file a key first writes it again (RetryScoreWrite) and
  // is refused (Acted false, WriteFailed) while that fails.
  TKeyOutcome PressKey(TKey key);
  // Segment track bar: CurrentSegment := page x P + cell within the current
  // page; no load, no write.
  TKeyOutcome MoveToCell(std::int32_t cell);
  // Page track bar: a later page puts the cursor on its first segment, an
  // earlier one on its last; loads the pages; never writes the score file.
  TKeyOutcome MoveToPage(std::int32_t page);

  // What a write of the score file did: Stored, and the box to show (the
  // first failure after a good write; none for a later one).
  struct TScoreWrite {
    bool Stored = true;
    TNotices Notices;
    explicit operator bool() const { return Stored; }
  };
  // Writes the header and score bytes [0, ScoredSegments) at the start of the
  // score file and flushes it to the disk (fsync). Nothing is written without a score file (stored).
  // A failed write sets ScoreWriteFailure ("Cannot write score file\n<path>:
  // <system's reason>") and is not Stored; only the first failure after a
  // good write is a notice (with "Scoring stops until ..."). A write that
  // succeeds clears ScoreWriteFailure and says so on the status line.
  TScoreWrite WriteScoreFile();
  // After a failed write: writes the score file again, silently. True when it
  // succeeded (or nothing had failed); otherwise the status line tells that
  // scoring is stopped, and why.
  bool RetryScoreWrite();

  // ---- Summary and texts ---------------------------------------------------
  // Recounts the hour blocks and returns the summary grid's cells (also kept
  // in Summary): row 0 "Hour", "Wake", "NREMS", "REMS", "Seconds"; row h the
  // hour h, the minutes (or, with SummaryPercent, percent of the hour) of
  // Wake, NREMS and REMS as "%7.2f" and the seconds scored as one of them.
  // Exactly ScoreSum.Hours + 1 rows: the grid shows these and no others.
  const TSummaryTable& ShowSummary();
  const TSummaryTable& ShowSummary(bool percentOfTime);
  // "d Day h Hour m Min s Sec" of CurrentSegment.
  std::string ElapsedTimeText() const;
  // The recording's start plus the current segment's offset, "yyyy-MM-dd hh:mm:ss".
  std::string RealTimeText() const;
  // One of the two (real when `real`), stored in TimeText.
  std::string TimeLabelText(bool real);
  // "d day h hour m min s sec " of the score file as opened.
  std::string ScoreLengthText() const;
  // The three segment labels: c, c + 1, c + 2, or the same counted within the hour.
  std::array<std::int64_t, 3> SegmentLabels(bool totalCount) const;

  // ---- Channel selection ---------------------------------------------------
  // Selects row `row` of the channel list: SelectedRow, SelectedClass and
  // SelectedIndex together. False (nothing changed) for a row out of range.
  bool SelectChannel(int row);

  // First segment of the page the last load centred on (-1: none loaded).
  // TKeyOutcome cells are columns of that page.
  std::int32_t LoadedPageStart() const { return loadedPageStart_; }

  // ---- Page geometry and position -----------------------------------------
  std::int32_t ScoreWindowStart() const { return scoreWindowStart_; }
  // Column of CurrentSegment within its page (CurrentSegment % PageSegments).
  std::int32_t CursorCell() const { return cursorCell_; }
  std::int32_t JumpLength() const { return jumpLength_; }
  std::int32_t PageSeconds() const { return pageSeconds_; }
  std::int32_t PageSegments() const { return pageSegments_; }
  std::int32_t CurrentSegment() const { return currentSegment_; }
  // Segments [0, ScoredSegments) are scored: what a write stores.
  std::int32_t ScoredSegments() const { return scoredSegments_; }
  std::int32_t WindowSegments() const { return windowSegments_; }
  // Puts the current segment at `segment` and the cursor on its cell of the
  // page (segment % PageSegments); loads nothing, writes nothing.
  void GoToSegment(std::int32_t segment);
  // Counts segments [0, segments) as scored (negative: none).
  void SetScoredSegments(std::int32_t segments);
  // The end of an automatic scoring run: the whole score window counts as
  // scored, the score file is written, the summary recounted, the cursor put
  // on segment 0 and the pages loaded there. Returns the boxes of the write
  // (its first failure) and of the page load, in that order.
  TNotices FinishWindowScoring();
  std::int32_t ViewColumnPixels() const { return viewColumnPixels_; }
  // Pixels per compressed column the views are estimated for (at least 1).
  void SetViewColumnPixels(std::int32_t pixels);

  // ---- Selection and flags ---------------------------------------------------
  int SelectedRow() const { return selectedRow_; }
  int SelectedClass() const { return selectedClass_; }
  int SelectedIndex() const { return selectedIndex_; }
  bool AutoScored() const { return autoScored_; }
  // Channel type whose AD channels the automatic scoring reads (with AutoScored).
  int AutoScoreKind() const { return autoScoreKind_; }
  // The recording is scored automatically from channels of type `kind`: sets
  // AutoScored and AutoScoreKind together.
  void SetAutoScoring(int kind);
  bool SpectraOpen() const { return spectraOpen_; }
  bool FocusShown() const { return focusShown_; }
  void SetFocusShown(bool shown) { focusShown_ = shown; }  // window display state: never refused
  bool SefComputed() const { return sefComputed_; }
  void MarkSefComputed() { sefComputed_ = true; }
  bool SpectraDrawn() const { return spectraDrawn_; }
  void MarkSpectraDrawn() { spectraDrawn_ = true; }
  bool VideoOn() const { return videoOn_; }
  void SetVideoOn(bool on) { videoOn_ = on; }
  // The recording has a video and its mark file opened.
  bool VideoAvailable() const { return videoAvailable_; }

  // ---- Files and channel models ---------------------------------------------
  const TFileConfig& FileConfig() const { return fileConfig_; }
  const TFileConfig& FFTFileConfig() const { return fftFileConfig_; }
  const TRecordingConfig& RecordingConfig() const { return recordingConfig_; }
  const TRecordingConfig& FFTRecordingConfig() const { return fftRecordingConfig_; }
  // The first 112 bytes of the video mark file (ReadVideoMarkHeader).
  const std::array<std::uint8_t, 112>& VideoMarkHeader() const { return videoMarkHeader_; }
  const TChannelCodeTable& CodeTable() const { return codeTable_; }
  // Bytes of one record of the open spectrum file (0: none open).
  std::int32_t SpectrumRecordSize() const { return spectrumRecordSize_; }
  // The open spectrum file's layout as checked when it was opened: each
  // flagged channel's part of a record and the whole records it holds (no
  // spectrum is read past them).
  const TSpectrumLayout& SpectrumLayout() const { return spectrumLayout_; }
  // A stored power that is not a finite number was told for the open file.
  bool SpectrumValuesTold() const { return spectrumValuesTold_; }
  void MarkSpectrumValuesTold() { spectrumValuesTold_ = true; }
  bool SpectrumFileOpen() const { return spectrumFile_.IsOpen(); }
  bool VideoMarkFileOpen() const { return videoMarkFile_.IsOpen(); }
  // Closes the spectrum file (before a pass writes a new one): SpectraOpen false.
  void CloseSpectrumFile();
  // The open spectrum file, read only, for the passes that read its records.
  File& SpectrumStream() { return spectrumFile_; }
  // The score file's stream: for tests that make its writes fail.
  File& ScoreStream() { return scoreFile_; }
  const std::string& RecordingPath() const { return recordingPath_; }      // as chosen
  const std::string& BaseName() const { return baseName_; }                // the path without its final extension
  const std::string& ScoreFileName() const { return scoreFileName_; }      // companion ".slp" (found in any case, new: upper-case stem)
  const std::string& SpectrumFileName() const { return spectrumFileName_; }  // companion ".PDD"
  // Where the next FFT pass writes the spectrum file and OpenSpectrumFile reads it.
  void SetSpectrumFileName(const std::string& path) {
    if (MayChange()) spectrumFileName_ = path;
  }
  const std::string& VideoFileName() const { return videoFileName_; }          // companion ".avi"
  const std::string& VideoMarkFileName() const { return videoMarkFileName_; }  // companion ".VMK"
  // The last text TimeLabelText made.
  const std::string& TimeText() const { return timeText_; }
  const std::array<std::string, 10>& WindowNames() const { return windowNames_; }
  // Why the score file cannot be written (shown once when the recording was
  // opened); empty when it can. A file opened read only still shows its scores.
  // Also set for a score file whose segment length the configuration does not
  // offer, and for a recording that shares its companions (CompanionClash).
  const std::string& ScoreFileUnwritable() const { return scoreFileUnwritable_; }
  // Another recording of the folder has this one's stem in another letter
  // case, so both would find the same companion files: the text told when it
  // was opened, naming them; empty when there is none. Such a recording is
  // open for viewing only: its score file is opened read only (never
  // created), and neither scoring nor the FFT pass writes a companion.
  const std::string& CompanionClash() const { return companionClash_; }
  // Why the last write of the score file failed ("Cannot write score file\n
  // <path>: <reason>"); empty once a write succeeded. While set, keys and
  // "Manual Score" first write again and refuse when that fails.
  const std::string& ScoreWriteFailure() const { return scoreWriteFailure_; }
  // After a failed write, one line of why and that the keys score nothing
  // until the score file can be written ("" while writes succeed).
  std::string ScoreWriteRefusalText() const;

  // ---- Score and derived data -------------------------------------------------
  const TScore& Score() const { return score_; }
  const TScoreSum& ScoreSum() const { return scoreSum_; }
  const std::vector<double>& FractalValues() const { return fractalValues_; }
  const std::vector<float>& SpectrumBuffer() const { return spectrumBuffer_; }
  const TSEF& Sef() const { return sef_; }
  // Analysis results of this recording, beside the channel records; emptied
  // when it closes or another one opens.
  const TAnalysisResults& Results() const { return results_; }
  bool SummaryPercent() const { return summaryPercent_; }  // summary in "% of Time" instead of minutes
  void SetSummaryPercent(bool percent) { summaryPercent_ = percent; }
  const TSummaryTable& Summary() const { return summary_; }  // cells of the last ShowSummary

  // ---- What the passes fill ---------------------------------------------------
  // Edit()'s shorthand for the core passes (automatic scoring, FFT,
  // respiration, EMG, temperature) and test setups: the model, or
  // TPassHoldsRecording thrown while a pass of another thread holds the
  // recording. Windows use Edit() and refuse themselves.
  TFileConfig& MutableFileConfig() { return Granted().FileConfig(); }
  TFileConfig& MutableFFTFileConfig() { return Granted().FFTFileConfig(); }
  TScore& MutableScore() { return Granted().Score(); }
  TScoreSum& MutableScoreSum() { return Granted().ScoreSum(); }
  std::vector<double>& MutableFractalValues() { return Granted().FractalValues(); }
  std::vector<float>& MutableSpectrumBuffer() { return Granted().SpectrumBuffer(); }
  TSEF& MutableSef() { return Granted().Sef(); }
  TAnalysisResults& MutableResults() { return Granted().Results(); }
  std::array<std::uint8_t, 112>& MutableVideoMarkHeader() { return Granted().VideoMarkHeader(); }

 private:
  friend class TRecordingEdit;
  // Edit(), or TPassHoldsRecording.
  TRecordingEdit Granted();
  void ResetState();
  void EnsureScoreSize(std::int64_t segments);
  TStatus ReadRecordingHeaders(const std::string& path);
  void RestoreSpectrumModel();
  void ApplyScoreWindowFromSteps(const TOpenSteps& steps, TNotices& notices);
  // Sizes every page buffer; the error (buffers released, scoring stopped)
  // when they exceed the working-memory limit or memory runs out.
  TStatus SizeBuffers();
  // PageMemoryNeeded against WorkingMemoryLimit; when over it, the refusal
  // (file, figure, limit, `consequence`).
  TStatus PageMemoryFits(std::int64_t segmentLength, const std::string& consequence) const;
  // That refusal's text; "" when the pages fit.
  std::string PageMemoryRefusalText(std::int64_t segmentLength, const std::string& consequence) const;
  // Samples of analog channel `index`'s page buffer (0: it gets none).
  std::int64_t AnalogBufferSamples(std::size_t index) const;
  enum class ScoreOpen { Opened, NoFile, Rejected };
  ScoreOpen OpenScoreFileImpl(const TOpenSteps& steps, TNotices& notices);
  // Writes the score file; a first failure adds its notice to `told` when `tell`.
  bool WriteScore(bool tell, TNotices& told);
  // The box of a failed write: ScoreWriteFailure and "Scoring stops until ..."
  // (ScoreFileUnwritable for a file that is never written).
  TError ScoreWriteError() const;
  // Close, with a first failed write added to `told`; `store` false closes
  // without writing.
  TStatus CloseRecording(TNotices& told, bool store = true);
  void MarkChangedColumns(TKeyOutcome& out, std::int64_t fromSegment, std::int64_t toSegment) const;
  // Clears buffer seconds [fromSecond, toSecond) of every recorded channel
  // (derived channels keep what they hold).
  void ClearBuffers(std::int64_t fromSecond, std::int64_t toSecond);

  // Page geometry and position.
  std::int32_t scoreWindowStart_ = 0;
  std::int32_t cursorCell_ = 0;
  std::int32_t jumpLength_ = 12;
  std::int32_t pageSeconds_ = 1800;
  std::int32_t pageSegments_ = 180;
  std::int32_t currentSegment_ = 0;
  std::int32_t scoredSegments_ = 0;
  std::int32_t windowSegments_ = 8640;
  std::int32_t viewColumnPixels_ = 12;

  // Selection and flags.
  int selectedRow_ = 0;
  int selectedClass_ = 0;
  int selectedIndex_ = 0;
  int autoScoreKind_ = 0;
  bool spectraOpen_ = false;
  bool focusShown_ = false;
  bool sefComputed_ = false;
  bool spectraDrawn_ = false;
  bool autoScored_ = false;
  bool videoOn_ = false;
  bool videoAvailable_ = false;

  // Files and channel models.
  TFileConfig fileConfig_;
  TFileConfig fftFileConfig_;
  TRecordingConfig recordingConfig_;
  TRecordingConfig fftRecordingConfig_;
  std::array<std::uint8_t, 112> videoMarkHeader_{};
  TChannelCodeTable codeTable_;
  TFileHeader scoreHeader_;
  std::int32_t spectrumRecordSize_ = 0;
  File spectrumFile_;   // ".PDD", read only
  TSpectrumLayout spectrumLayout_;
  bool spectrumValuesTold_ = false;
  File scoreFile_;      // ".slp", read and write
  File videoMarkFile_;  // ".VMK", read only
  std::string recordingPath_;
  std::string baseName_;
  std::string scoreFileName_;
  std::string spectrumFileName_;
  std::string videoFileName_;
  std::string videoMarkFileName_;
  std::string timeText_;
  std::array<std::string, 10> windowNames_;
  std::string scoreFileUnwritable_;
  std::string companionClash_;
  std::string scoreWriteFailure_;

  // Score and derived data.
  TScore score_;
  TScoreSum scoreSum_;
  std::vector<double> fractalValues_;
  std::vector<float> spectrumBuffer_;
  TSEF sef_;
  TAnalysisResults results_;
  bool summaryPercent_ = false;
  TSummaryTable summary_;

  MessageSink* sink_ = nullptr;
  // The holds out (shared with the leases, which may outlive this object).
  std::shared_ptr<TLeaseBook> leases_ = std::make_shared<TLeaseBook>();
  bool RecordingOpen = false;
  bool Scoring = false;
  std::int64_t lastStartSeconds_ = 0;
  std::int64_t lastEndSeconds_ = 86400;
  std::int32_t loadedPageStart_ = -1;
  // Score bytes the score file holds after offset 520, as read or last written.
  std::vector<std::uint8_t> savedScore_;
  // Reads and processes the pages on up to four threads (made on the first
  // page load; they sleep between loads). Used by the thread loading pages.
  std::unique_ptr<TWorkerCrew> pageCrew_;
  TWorkerCrew& PageCrew();
};

inline TFileConfig& TRecordingEdit::FileConfig() const { return rec_->fileConfig_; }
inline TFileConfig& TRecordingEdit::FFTFileConfig() const { return rec_->fftFileConfig_; }
inline TScore& TRecordingEdit::Score() const { return rec_->score_; }
inline TScoreSum& TRecordingEdit::ScoreSum() const { return rec_->scoreSum_; }
inline std::vector<double>& TRecordingEdit::FractalValues() const { return rec_->fractalValues_; }
inline std::vector<float>& TRecordingEdit::SpectrumBuffer() const { return rec_->spectrumBuffer_; }
inline TSEF& TRecordingEdit::Sef() const { return rec_->sef_; }
inline TAnalysisResults& TRecordingEdit::Results() const { return rec_->results_; }
inline std::array<std::uint8_t, 112>& TRecordingEdit::VideoMarkHeader() const { return rec_->videoMarkHeader_; }

}  // namespace morvane
