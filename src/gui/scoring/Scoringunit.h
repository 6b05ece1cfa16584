#pragma once
// The scoring window: one open recording shown page by page. The window owns
// the recording (`Recording`, a Qt-free TOpenRecording that reads the files,
// loads pages, applies the scoring keys and writes the score file); the window
// builds the controls (ScoringControls.cpp), maps keys to the core's key
// actions (ScoringKeys.cpp), draws the three views through TCanvas
// (ScoringViews.cpp), runs the long passes (ScoringPasses.cpp) and shows the
// hourly summary (HourlySummaryPanel.cpp).
//
// Contracts
//  - GUI thread only. Tool windows read `Recording` (a const view of the
//    window's recording) and Samples() between events; they move, reload,
//    redraw, lock and change the window and its recording only through its
//    commands (GoToSegment, ReloadPages, Redraw, LockForPass, ...) and follow
//    it through its signals. They write none of its controls.
//  - Every key pressed anywhere in the window reaches FormKeyDown first, except
//    while the focus is in an editable text field (keys typed there only
//    edit), Tab and Shift+Tab (they move the focus through the window's
//    controls), the keys a control reached by Tab works with itself
//    (ControlTakesKey) and Enter on the page (it opens the focus view).
//    Clicks leave the focus on the page.
//  - Drawing costs follow pixels: each compressed column is drawn from a
//    min/max envelope computed once per page; the expanded view reduces dense
//    segments to four points a pixel.
//  - Closing the window stores score bytes changed since the last write, then
//    closes the recording's streams.
//  - Long passes (the FFT pass, automatic scoring, hourly temperature) start
//    from the click and end in PassFinished(); nothing waits for them. Every
//    pass over the recording, the window's and every tool window's, holds a
//    lease on it (TOpenRecording::TakeLease, HoldForPass) while it runs,
//    one at a time: a pass that would take a recording another pass holds
//    is refused with the wait message naming that pass (HoldRefusal), never
//    given a second hold. While one runs, in any scoring window, the
//    window's controls are disabled and a second pass or a new open routine
//    is refused. A close
//    (of this window or, through FormCloseQuery, the frame's) asks once
//    whether to stop the passes (StopPassQuestion); OK cancels every pass
//    holding the recording and the close is carried out once the last hold
//    is back, Cancel keeps the window. The destructor cancels and joins every
//    pass (its own runner and its tool windows) before the recording goes:
//    nothing reads the recording after it is freed.
//  - Signals for the tool windows that serve it (see ScoringTool.h): the
//    current segment changed (keys, track bars, a new run), pages were loaded
//    (sample views taken before are stale), a recording was opened, the
//    open recording is about to close (the window closes or opens another),
//    the spectrum file changed, a pass of the window ended, the pass lock was
//    taken or given back, the hour blocks were recounted. The score
//    configuration fills its own fields from these; the window writes into
//    no other window's controls.
#include <QComboBox>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis/ChannelOperations.h"
#include "core/common/Progress.h"
#include "core/common/Result.h"
#include "core/dsp/FastFourier.h"
#include "core/events/StimulationData.h"
#include "core/scoring/AutoScore.h"
#include "core/scoring/FFTPass.h"
#include "core/scoring/OpenRecording.h"
#include "core/scoring/SegmentSamples.h"
#include "gui/shared/CloseQuery.h"
#include "gui/scoring/PageLayout.h"
#include "platform/Canvas.h"
#include "platform/Controls.h"
#include "platform/MessageBox.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMdiArea;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace morvane {

class StringGrid;
class TDeferredSink;
class TEMGAnalysis;
class THourlySummaryPanel;
class TPassRunner;
class TScoringForm;

// A colour picker listing the standard colours (and any other colour it is
// given). Selected() is the chosen colour as a TColor.
class TColorBox : public QComboBox {
 public:
  explicit TColorBox(QWidget* parent = nullptr);
  TColor Selected() const;
  void SetSelected(TColor color);
};

// The close question after failed writes: "<n> scored segments are not
// stored in the score file. Close the window anyway?".
std::string UnsavedScoreQuestion(std::int64_t segments);

class TScoringForm : public QWidget, public TCloseQuery {
  Q_OBJECT
  // The recording this window owns; its units change it, other windows read
  // the const view `Recording` and call the commands.
  TOpenRecording recording_;
  // The score configuration's link to the window it serves (Scoringconfigunit.cpp)
  // edits the channel records and score window of this recording.
  friend TOpenRecording* LinkedRecording(TScoringForm* form);
  // Tests set a recording up through this (defined in the tests' support
  // library only; the program does not link it).
  friend TOpenRecording& RecordingUnderTest(TScoringForm& form);

 public:
  using TFileHeader = TOpenRecording::TFileHeader;
  using TScoreSegment = TOpenRecording::TScoreSegment;
  using TScore = TOpenRecording::TScore;
  using TScoreSum = TOpenRecording::TScoreSum;
  using TBlock = TOpenRecording::TBlock;
  using TKey = TOpenRecording::TKey;

  static constexpr int kChannelButtons = 32;
  static constexpr int kFFTImageHeight = 150;

  explicit TScoringForm(QWidget* parent = nullptr);
  ~TScoringForm() override;

  // The open recording, read-only: other windows change it only through
  // this window's commands below.
  const TOpenRecording& Recording{recording_};
  // The stimulation events of the recording's event file (".EVE" beside it).
  TStimulationData Stimulation;
  // Read-only samples of the loaded pages (valid until the next PagesLoaded).
  TSegmentAccessor Samples() const { return TSegmentAccessor(recording_); }

  // ---- Open routine ----------------------------------------------------------
  // Asks for a recording with the shared open dialog and opens it. Cancelling
  // the dialog closes the window (false).
  bool OpenRecording();
  // The steps after the dialog: reads the headers, fills the configuration
  // window, opens the spectrum and score files. False when nothing opened.
  // A recording another scoring window holds (or one sharing its companion
  // files, SameRecordingCompanions) is not opened again: that window comes to
  // the front and false is returned; when the two share their score file
  // under two names (a link, LinkedScoreFile), a message names both first.
  bool OpenRecordingFile(const std::string& path);
  // Loads the event file beside the recording into Stimulation; a damaged one
  // is told and leaves no events. Returns what the load did. A file larger
  // than kEventBytesReadAtOnce is read on the pass runner instead, with
  // progress and "Cancel" (the window answers meanwhile): Stimulation stays
  // empty until the pass has ended, the return is Status::Reading, and the
  // outcome is told (a refusal) or shown (the event list) when it ends; a
  // cancelled read leaves no events and no message.
  TEventLoad LoadEventFile(const std::string& recordingPath);

  // ---- Score window and scoring run ------------------------------------------
  // Sets the score window from seconds (core rules); false with a message when
  // refused.
  bool SetScoreWindow(std::int64_t startSeconds, std::int64_t endSeconds);
  // "Manual Score": sets the score window and starts scoring when its start
  // lies before its end ("Start time is greater than recording length!"
  // otherwise). Shows the refusal or the boxes the recording returned; false
  // when nothing started.
  bool StartManualScoring(std::int64_t startSeconds, std::int64_t endSeconds);
  // Starts a scoring run on the score window set last: buffers, track bars,
  // channel list and label buttons, first page loaded and drawn.
  bool StartScoring();
  // Loads the three pages around the current segment (a load refused for
  // memory is told), then the caller draws.
  void LoadPages();

  // ---- Commands for the tool windows ------------------------------------------
  // Other windows move, reload and redraw this window only through these (and
  // read it through Recording's accessors and Samples()); they follow it
  // through its signals.
  //
  // Makes `segment` (clamped to the score window) the current segment with
  // the cursor on its cell: loads the pages around it when its page is not
  // the loaded one, sets both track bars quietly, redraws, then emits
  // CurrentSegmentChanged. Nothing without an open recording and score window.
  void GoToSegment(std::int32_t segment);
  // GoToSegment, then frames [startMs, endMs) of the segment in the expanded view.
  void GoToSpan(std::int32_t segment, double startMs, double endMs);
  // Moves the track bars to `page` and `cell` as the user would: their
  // handlers move the current segment, load and draw (the event list).
  void SetSegmentTrackBars(int page, int cell);
  // Reloads the pages around the current segment and redraws (while scoring).
  void ReloadPages();
  // Lays the views out and draws the page, the segment labels and the time.
  void Redraw();
  // The video player / focus view was closed: the window stops following
  // the video and sending its moves to the focus view.
  void VideoClosed();
  void FocusViewClosed();
  // Writes the score bytes changed since the last write without any box (the
  // program is ending); true when nothing was unsaved or the write succeeded.
  bool StoreScoresQuietly();
  // The pass lock, built on the recording's lease (TOpenRecording::TakeLease):
  // every pass over this recording, the window's own and every tool
  // window's, holds a lease while it runs, and only one at a time does.
  // LockForPass takes the lease for a tool window's pass (false, nothing
  // taken, while any pass runs here or holds the recording: never a second
  // hold) and UnlockPass gives it back. While a tool window holds it, the
  // window's panels are disabled and the configuration window's pass
  // commands too; while any lease is out its commands and keys are refused
  // (RefusesCommands is the one test) and the recording refuses closing,
  // loading and writing.
  bool LockForPass();
  void UnlockPass();
  bool PassLocked() const { return !passLocks_.empty(); }
  // Why no pass may take the recording now: kWaitForPass naming the passes
  // that hold it (the window's own, a tool window's); empty when none does.
  // The pass of `own` (a tool's runner asking again for its own read) does
  // not count.
  std::string HoldRefusal(const TPassRunner* own = nullptr) const;
  // HoldRefusal told in a box; true when refused.
  bool RefusedForHold(const TPassRunner* own = nullptr);
  // A tool window's pass over the recording (named `pass` in the question a
  // close asks): takes the pass lock first, then runs `start`, which starts
  // the pass on `runner`. Refused with HoldRefusal told, nothing started,
  // while another pass holds the recording; a `start` that starts nothing
  // gives the lock back at once. Otherwise CancelPasses and a close reach
  // the pass, and the lock goes back when the runner has finished (before
  // its `done` runs, so that `done` may store its result) or is freed. A
  // pass that comes while a close of this window waits (or the program ends)
  // is asked to stop at once. True when the pass runs.
  bool HoldForPass(TPassRunner& runner, const std::string& pass, const std::function<bool()>& start);
  // Some pass holds the recording: handlers and keys do nothing.
  bool RefusesCommands() const;
  // Asks every pass that holds the recording to stop (through TProgress):
  // the window's own and every tool window's. Nobody waits here.
  void CancelPasses();
  // The passes holding the recording now, by name ("Auto FFT", the tool
  // window's title, ...), for the close question.
  std::vector<std::string> HoldingPasses() const;
  // What a close asks while a pass holds the recording (OK stops the passes
  // and closes once the last has ended, Cancel keeps both).
  std::string StopPassQuestion() const;
  // Recounts the hour blocks, in minutes or (percentOfTime) in percent of
  // the hour; the summary panel then shows Recording.Summary().
  void RecountSummary(bool percentOfTime);
  // The analysis of kind T a tool window keeps beside the recording (made
  // empty when first asked for; emptied when the recording closes); null
  // while a pass holds the recording.
  template <class T>
  T* ToolAnalysis() {
    const TResult<TRecordingEdit> edit = recording_.Edit();
    return edit ? &edit.Value().Results().Get<T>() : nullptr;
  }
  // Edits of the recording's channel records for the channel-operation
  // window (core rules of ChannelOperations.h on the channel records); the
  // caller then calls ChannelsChanged.
  TChannelChange DuplicateChannel(int channel);
  TChannelChange DeleteDerivedChannel(int channel);
  bool InsertOperation(int channel, const TChOperation& entry, int position);
  bool EraseOperation(int channel, int row);
  bool ClearOperations(int channel);

  // ---- Long passes ------------------------------------------------------------
  // Every pass runs on a worker thread through Runner and returns at once
  // (true: started); nobody waits for it: PassFinished() is emitted on this
  // thread once its own work after the pass (below) is done, and callers go
  // on from there. Progress shows in the configuration window's message line
  // and in a progress dialog with "Cancel"; the window is locked for the pass
  // (see LockForPass), a second pass or a new open routine is refused and a
  // close waits for the end. The recording's boxes are kept while the pass
  // runs and shown here afterwards, in order.
  //
  // The FFT pass ("Auto FFT") over the channels flagged in the spectrum model,
  // with segments of `segmentLength` seconds. The segment-length question is
  // asked before the pass starts. When it completed, the SEF list window
  // shows the SEF values. Afterwards the spectrum file is open again (the new
  // one, or the old one, byte for byte, after a failure or Cancel), scoring
  // has stopped (the pass emptied the sample buffers) and the views are
  // redrawn. LastFFTPass tells the outcome. A recording that shares its
  // companion files (TOpenRecording::CompanionClash) is refused with that
  // text: its spectrum file is never written.
  bool StartSpectra(const TFFTPassSettings& settings, std::int32_t segmentLength);
  // "Auto EMG" / "Auto Act": AutoScored and AutoScoreKind := kind, the score
  // window [startSeconds, endSeconds), scoring started, then StartAutoScore.
  // False when nothing started (no recording, a pass running, the window
  // refused, or a score file that cannot be scored into: its reason is shown
  // again).
  bool RunAutoScoring(int kind, std::int64_t startSeconds, std::int64_t endSeconds);
  // Automatic scoring from the channels of type `kind` (1 EMG, 9 PZA) on the
  // started score window; then the summary grid and the first page are
  // redrawn. Cancel leaves every score byte and the score file as they were.
  bool StartAutoScore(int kind);
  // "Auto Temp": the mean of the plausible samples of each temperature channel
  // for every hour, shown in column 4 of the hourly summary ("Temp"); the next
  // summary shows the seconds again. Asks first (OK/Cancel) when the score
  // file holds scores of another segment length; the page shown stays.
  // LastTemperatureColumn is filled when the pass completed.
  bool StartHourlyTemperature(std::int32_t segmentLength);
  // The temperature column of the last completed pass.
  std::vector<std::string> LastTemperatureColumn;
  // A long pass is running in this window / in any window.
  bool PassRunning() const;
  static int RunningPasses();
  // The runner of this window's passes (tests wait for it or cancel).
  TPassRunner* Runner = nullptr;
  // State of the last automatic scoring run (Stopped after a Cancel).
  TAutoScoreState LastAutoScore;

  // Outcome of the last FFT pass of this window.
  TFFTPassResult LastFFTPass;
  // The weighting window in force for the next FFT pass (a channel whose
  // window type names none keeps the one set before it).
  TFastFourierWgtWin PowerWindow = fwCos2;

  // ---- Keys --------------------------------------------------------------------
  // The core's key action for a Qt key: digits 1-4 and 7-9 from the main row
  // or the keypad, Space, F, B, Left, Right, and * and + of the keypad only.
  // nullopt for a modifier key pressed alone (nothing runs); TKey::Other for
  // any other key.
  static std::optional<TKey> MapScoringKey(int qtKey, Qt::KeyboardModifiers modifiers);
  // The window's key handler; true when a scoring key was handled.
  bool FormKeyDown(int qtKey, Qt::KeyboardModifiers modifiers);
  // One key action on the core and the redraw it needs.
  void HandleScoringKey(TKey key);
  // True when `w` is a text field the user types into (keys there never score).
  static bool IsEditableTextField(const QWidget* w);
  // True for the window itself and its views (expanded, compressed, spectra):
  // the page, where every scoring key scores.
  bool IsPage(const QWidget* w) const;
  // True when a control that has the focus (reached by Tab) works with the
  // key itself: Space for buttons, Left and Right for radio buttons, the
  // tabs, lists and boxes. Every other scoring key scores there too.
  static bool ControlTakesKey(const QWidget* w, int qtKey);

  // ---- Drawing -------------------------------------------------------------------
  void SetColorScheme(int scheme);
  void LayoutViews();
  void PlaceChannelButtons();
  void DrawPage();
  void DrawCursorCell(int column, TColor color);
  void DrawSegmentColumn(std::int64_t segment, TColor color);
  void DrawExpandedFrame();
  void DrawExpandedView();
  void DrawBreathMarkers(int channel, const std::vector<double>& peakValues,
                         const std::vector<std::int32_t>& peakPositions);
  void MarkTimeSpan(double startMs, double endMs);
  // Loads the stored spectra of the loaded pages (nothing without an open
  // spectrum file), then DrawSpectra.
  void ReadPageSpectra();
  // The spectrum strip FFTImage: for each channel flagged and shown in the
  // spectrum model, bars of its first FFTBinsDrawn bins for the previous,
  // current and next segment (no previous one at segment 0); once a pass ran
  // in this window, the SEF labels of the current segment. Reads only what
  // the loaded spectra hold.
  void DrawSpectra();
  // Colour of segment s's state (state modulo 6) in the current scheme.
  TColor StateColor(std::int64_t segment) const;

  // ---- Summary and texts -----------------------------------------------------
  // Recounts the hour blocks and fills SumSG.
  void ShowSummary();
  // Writes the time text of the current segment into CurrentStaticText.
  QString TimeLabelText();
  void UpdateSegmentLabels();
  void EraseVideoCursor();
  void SyncVideo();

  // ---- Handlers ------------------------------------------------------------------
  void SegmentTrackBarChange();
  void PageTrackBarChange();
  void ChannelListBoxMouseUp();
  void CButtonClick(int channel);
  void ExpandedImageDblClick();
  void OnClick();
  void OffClick();
  void ZoomChannel(double factor);
  void MoveChannel(double pixels);
  void FFTOnButtonClick();
  void FFTOffButtonClick();
  void ZoomSpectra(double factor);
  void FFTBinsUpDownChange();
  void ColorOKButtonClick();
  void CopyBitBtnClick();
  void SaveBitBtnClick();
  void TimeButtonMouseUp();
  void VideoOnBitBtnClick();
  // Takes the focus away from the controls so that keys reach the key handler.
  void TakeFocus();
  // The channel-operation window added or removed a derived channel: the
  // channel list and label buttons are rebuilt and, while scoring, the pages
  // loaded (derived channels filled from their sources) and drawn.
  void ChannelsChanged();

  bool FormCloseQuery() override;
  // Closes the window (its MDI frame too); unsaved score bytes are stored first.
  void CloseWindow();
  // Shows this window in front of the others (its MDI sub-window active).
  void BringToFront();

 private:
  // Display state and controls: this window's units only. Other windows use
  // the commands and accessors above; tests read them through
  // TScoringControlsUnderTest.
  friend struct TScoringControlsUnderTest;

  // ---- Display state ---------------------------------------------------------------
  float ColumnWidth = 0.0f;
  float CompressedMargin = 0.0f;
  int CompressedWidth = 0;
  int CompressedHeight = 0;
  float ExpandedMargin = 60.0f;
  std::array<TColor, 16> Colors{};
  std::vector<QPoint> Points;  // polyline buffer of the expanded view (grows as needed)
  std::array<QPushButton*, kChannelButtons> ChannelButtons{};

  // ---- Controls --------------------------------------------------------------------
  // Tool panel.
  QFrame* ToolPanel = nullptr;
  QFrame* Panel4 = nullptr;
  QPushButton* TimeButton = nullptr;
  TValueLabel* CurrentStaticText = nullptr;  // the elapsed or real time; exposes it
  // Shown above the page while the score file cannot be written: the
  // system's reason and that the keys score nothing until it can; hidden
  // again once a write succeeds.
  TValueLabel* ScoreWriteStaticText = nullptr;
  QFrame* KeyPanel = nullptr;
  QLabel* KeyPanelCaption = nullptr;
  QLabel* WakeLabel = nullptr;
  QLabel* NREMSLabel = nullptr;
  QLabel* REMSLabel = nullptr;
  QPushButton* StageBitBtn = nullptr;
  QPushButton* EventButton = nullptr;
  QFrame* Panel1 = nullptr;
  QRadioButton* NarrowRadioButton = nullptr;
  QRadioButton* WideRadioButton = nullptr;
  QFrame* Panel8 = nullptr;
  QRadioButton* TotalSegmentRadioButton = nullptr;
  QRadioButton* HourSegmentRadioButton = nullptr;
  QCheckBox* FFTCheckBox = nullptr;
  QPushButton* VideoOnBitBtn = nullptr;
  QPushButton* CButton = nullptr;
  // Views.
  QWidget* ClientPanel = nullptr;
  QWidget* ExpandedPanel = nullptr;
  QWidget* ExpandedImagePanel = nullptr;
  TImage* ExpandedImage = nullptr;
  TImage* FFTImage = nullptr;
  QLabel* PSegmentLabel = nullptr;
  QLabel* CSegmentLabel = nullptr;
  QLabel* NSegmentLabel = nullptr;
  QLabel* SEF50Label = nullptr;
  QLabel* SEF75Label = nullptr;
  QLabel* SEF90Label = nullptr;
  QLabel* SEF95Label = nullptr;
  QWidget* CompressedPanel = nullptr;
  TImage* CompressedImage = nullptr;
  // Info panel: "Channel List", "Summary", "Video", "Color Options".
  QWidget* InfoPanel = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* ChannelListTabSheet = nullptr;
  QWidget* SummaryTabSheet = nullptr;
  QWidget* VideoTabSheet = nullptr;
  QWidget* ColorTabSheet = nullptr;
  QListWidget* ChannelListBox = nullptr;
  QFrame* Panel6 = nullptr;
  QRadioButton* ChTypeRadioButton = nullptr;
  QRadioButton* ChNameRadioButton = nullptr;
  QPushButton* On = nullptr;
  QPushButton* Off = nullptr;
  QPushButton* FFTOnButton = nullptr;
  QPushButton* FFTOffButton = nullptr;
  QPushButton* ZoomIn = nullptr;
  QPushButton* ZoomOut = nullptr;
  QPushButton* ZoomInFFTBitBtn = nullptr;
  QPushButton* ZoomOutFFTBitBtn = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn4 = nullptr;
  QPushButton* MoveUpBitBtn = nullptr;
  QPushButton* MoveDownBitBtn = nullptr;
  QPushButton* ShowSEFButton = nullptr;
  QPushButton* HideSEFButton = nullptr;
  QSpinBox* FFTBinsUpDown = nullptr;
  QLineEdit* FFTBinsEdit = nullptr;  // the up-down's text field
  QRadioButton* MinuteRadioButton = nullptr;
  QRadioButton* PercentTimeRadioButton = nullptr;
  QPushButton* SaveBitBtn = nullptr;
  QPushButton* CopyBitBtn = nullptr;
  StringGrid* SumSG = nullptr;
  // The "Summary" tab's panel; owns SumSG and the four controls above it.
  THourlySummaryPanel* SummaryPanel = nullptr;
  TColorBox* UnscoredColorBox = nullptr;
  TColorBox* WakeColorBox = nullptr;
  TColorBox* NREMSColorBox = nullptr;
  TColorBox* REMSColorBox = nullptr;
  TColorBox* UndefinedColorBox = nullptr;
  TColorBox* FFTColorBox = nullptr;
  TColorBox* BackgroundColorBox = nullptr;
  TColorBox* FrameColorBox = nullptr;
  TColorBox* MajorGridColorBox = nullptr;
  TColorBox* MinorGridColorBox = nullptr;
  TColorBox* VerticalBarColorBox = nullptr;
  TColorBox* TextLabelColorBox = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* ColorOKButton = nullptr;
  // Score panel.
  QFrame* ScorePanel = nullptr;
  QSlider* SegmentTrackBar = nullptr;
  QSlider* PageTrackBar = nullptr;
  QPushButton* PlayBitBtn1 = nullptr;
  QPushButton* PlayBitBtn2 = nullptr;
  // Timers: the first layout (1 s after construction) and the video sync.
  QTimer* Timer = nullptr;
  QTimer* VideoTimer = nullptr;

 public:
  // The info panel's top-left corner on the screen ((0, 0) before it is
  // built): the video player opens beside it.
  QPoint InfoPanelOrigin() const;
  // The compressed and expanded views' geometry of the last layout.
  const TCompressedGeometry& CompressedGeometry() const { return compressed_; }
  TExpandedGeometry ExpandedGeometry() const;

 signals:
  void CurrentSegmentChanged(int segment);
  void PagesLoaded();
  void RecordingOpened();
  void RecordingClosing();
  // The spectrum file was opened, closed or replaced (an FFT pass ended).
  void SpectrumFileChanged();
  // A pass of this window has ended and the window has shown its outcome.
  void PassFinished();
  // The pass lock was taken (true) or given back (false).
  void PassLockChanged(bool locked);
  // The hour blocks were recounted (a page change stored scores).
  void SummaryChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void DrawCompressedGrid(TCanvas& canvas);
  void BuildRunner();
  // Shows a pass's progress on the message line; a pass that ends while it
  // still shows puts how it ended there instead (finished, stopped, refused,
  // failed).
  void ShowProgressLine(const std::string& text);
  // `firstLine` (when not empty) is the progress line shown once it started.
  template <class R>
  bool StartPass(const std::string& firstLine, const std::string& name,
                 std::function<R(TProgress&, MessageSink&)> pass, std::function<void(R, TDeferredSink&)> done);
  void AfterSpectra(TFFTPassResult result, TSefTable table);
  // After a spectrum pass: the cursor back on segment 0 and its spectra drawn.
  void ShowFirstSpectraAfterPass();
  void RestoreTrackBars();
  void BuildControls();
  QWidget* BuildToolPanel();
  QWidget* BuildInfoPanel();
  QWidget* BuildScorePanel();
  void ConnectHandlers();
  // The order in which Tab walks the window's controls.
  void SetTabOrder();
  // Runs a handler with exceptions shown as messages, then (when takeFocus)
  // takes the focus back to the window.
  void Guard(const std::function<void()>& f, bool takeFocus = true);
  void ResetViews();
  void ApplyOutcome(const TOpenRecording::TKeyOutcome& out);
  void DrawCursorAt(TColor color);
  void SetBarsQuietly();
  // Shows or hides ScoreWriteStaticText after a write, a refused key or a
  // pass (not while a pass holds the recording).
  void ShowScoreWriteState();
  // Lays the views out again once the events in hand are handled (after the
  // window or the room above the page changed size).
  void RelayoutSoon();
  void RebuildChannelList();
  void FillSummaryGrid();
  void AfterRecordingOpened();
  void AfterScoringStarted();
  void ShowChannel(bool visible);
  void ApplyLabelColors(TColor background, TColor text);
  void InvalidateEnvelopes();
  // Runs a page load or drawing; memory that runs out there gives its
  // buffers back, stops scoring and is told for this window only.
  bool WithPageMemory(const std::function<void()>& f);
  void DrawPageNow();
  const std::vector<TEnvelopePixel>* ColumnEnvelope(int channel, int column);
  std::int64_t PageStartSegment() const;
  int VisibleRowCount();

  TCompressedGeometry compressed_;
  PlatformMessageSink sink_;
  std::string statusShown_;   // the last line sent to the message line
  std::string progressLine_;  // the progress line of the running pass, if any
  bool barsQuiet_ = false;     // the key handler is setting the track bars
  bool layoutDone_ = false;    // LayoutViews ran at least once
  bool closing_ = false;
  std::vector<TRecordingLease> passLocks_;  // LockForPass calls not yet given back
  // Tool windows' passes holding the recording (HoldForPass).
  struct THolder {
    QPointer<TPassRunner> Runner;
    std::string Name;
  };
  std::vector<THolder> holders_;
  std::string ownPass_;  // the name of the window's own pass while it runs
  // A close came while a pass held the recording: through the register of
  // stops (PassStops.h), asks once (StopPassQuestion), then cancels the
  // passes, refuses new ones and closes `closer` (this window, or the frame
  // that asked) once the last hold is back.
  void AskToStopPasses(QWidget* closer);
  std::vector<std::pair<QPointer<QWidget>, bool>> lockedPanels_;  // their state before the lock
  // The spectrum file's state to the configuration window and the bins control.
  void ShowSpectrumFileState();
  // Envelope cache: per AD channel and page column, `pixels` entries.
  struct TEnvelopeCache {
    std::vector<std::vector<TEnvelopePixel>> Columns;  // [channel * P + column]
    std::vector<std::uint8_t> Valid;
    int Pixels = 0;
    int PageSegments = 0;
    int Channels = 0;
  } envelopes_;
  std::vector<TTracePoint> trace_;
  std::vector<TDigitalPixel> digital_;
};

// Builds a scoring window for the frame's MDI area (added as a maximised
// child), points ScoringForm at it and returns it. The frame then runs its
// open routine (OpenRecording).
TScoringForm* CreateScoringWindow(QMdiArea* area);

}  // namespace morvane
