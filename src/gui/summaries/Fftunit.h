#pragma once
// TFFTForm: the FFT group summary window. The user lists pairs of spectrum
// (".PDD") and score (".slp") files, gives each a group, a subject ID, a
// baseline flag and a delay, sets bands, block length and noise limits, and
// presses "Start"; the core (core/summary/FFTSummary.h) computes band power by
// state, block and group, and the window shows it as grids and two charts and
// saves tables as text or workbooks and charts as metafiles or bitmaps.
//
// Contracts
//  - GUI thread. Each window owns its settings, tables and last run: two FFT
//    windows never share values. "Start" copies the window's own tables into a
//    plain FFTSummaryInput and runs the core on the pass runner (progress dialog
//    with "Cancel"); a cancelled run leaves the previous results shown.
//  - Messages: a run refused for its settings shows why and nothing is read;
//    per-subject problems are shown in order (caption "Message") after the run.
//  - Close: unless the window's own Save wrote both files since the last
//    completed Start (a cancelled one changes nothing), "FFT Data have not
//    been saved, Quit anyway?" is asked (captioned with the window's title,
//    "FFT Summary"); a window that may close is minimised, not freed
//    (FFTForm keeps naming it). A close (the frame's) while "Start" runs asks
//    once whether to stop it first, as its own close does (PassStops.h): the
//    frame or the window closes once the run has ended.
//  - Files: text saves are LF text, each cell followed by ","; ".xlsx" through
//    the grid's workbook writer; charts as ".wmf", ".emf" or ".bmp". Every
//    output goes through the atomic save.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "core/summary/FFTSummary.h"
#include "gui/shared/CloseQuery.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace morvane {

class Chart;
class ChartSeries;
class StringGrid;
class TPassRunner;
class TValueLabel;

class TFFTForm : public QWidget, public TCloseQuery {
  Q_OBJECT
 public:
  explicit TFFTForm(QWidget* parent = nullptr);
  ~TFFTForm() override;

  // ---- operations --------------------------------------------------------------
  // Keeps bands, block length, group rows and file rows consistent.
  void Update();
  void InitGroupTable();
  void ShowBands();
  // With bands of the user's own: empties the band-table rows past the band count.
  void ClearUnusedBands();
  // The close box: minimised, and the window activated next takes over a
  // maximised state.
  void MinimiseGivingBackTheWindowBelow(QMdiSubWindow* sub);
  void ShowSelectedCount();
  void NumberFileRows();
  void AddBtnClick();
  void DeleteBtnClick();
  void ClearBtnClick();
  void MatchBtnClick();
  void SetMask(const QString& mask);           // "*.SCR", "*.SLP", "*.FFT", "*.PDD"
  void SetSourceDirectory(const QString& dir); // the folder the file list shows
  QString SourceDirectory() const { return sourceDir_; }
  // The window's own settings and tables as the core's input; throws Error for
  // a cell that must be a number and is not.
  FFTSummaryInput ReadInput() const;
  // Start: returns false when nothing was started (a pass runs, or a cell is wrong).
  bool StartButtonClick();
  bool Running() const;
  TPassRunner& Runner() { return *runner_; }

  void ShowResults(bool rotated);
  void ShowTimeCourse();
  void ShowPowerDensity();
  void ShowSubject(int row);
  // The two text saves (the frame's "Save" runs both without counting as saved).
  bool SaveResultsAsText();
  bool SaveStatListAsText();
  void SaveBitBtnClick();
  void FrameSave();
  // Saves a chart through the shared save dialog (".wmf", ".emf", ".bmp").
  bool SaveChart(Chart* chart);

  bool FormCloseQuery() override;
  bool Saved() const { return saved_; }
  const std::optional<FFTSummaryRun>& LastRun() const { return run_; }
  int SpectrumFileCount() const { return spectrumFileCount_; }
  int ScoreFileCount() const { return scoreFileCount_; }

  // ---- controls (published names) ----------------------------------------------
  QTabWidget* Pages = nullptr;
  QPushButton *StartButton = nullptr, *UpdateButton = nullptr;
  QSpinBox *GroupNumEdit = nullptr, *TotalHoursEdit = nullptr, *BlockSizeEdit = nullptr;
  QRadioButton *AbsoluteRadioButton = nullptr, *RelativeRadioButton = nullptr, *NormalizedRadioButton = nullptr;
  QCheckBox* IndividualizedDelayCheckBox = nullptr;
  morvane::StringGrid* GroupSG = nullptr;
  QLabel* SelectedFileHeading = nullptr;
  morvane::StringGrid* StringGrid = nullptr;  // the file table
  TValueLabel* SourceDirLabel = nullptr;
  QListWidget *SourceDir = nullptr, *SourceFiles = nullptr;
  QPushButton *SCRBtn = nullptr, *SLPBtn = nullptr, *FFTBtn = nullptr, *PDDBtn = nullptr, *AddBtn = nullptr,
              *DeleteBtn = nullptr, *MatchBtn = nullptr, *ClearBtn = nullptr, *RowNumBtn = nullptr;
  TValueLabel *FreqLabel = nullptr, *LowLimitStaticText = nullptr, *BandWidthStaticText = nullptr;
  QSpinBox *HighBinEdit = nullptr, *BandNumberEdit = nullptr, *LowBinEdit = nullptr, *BinsEdit = nullptr;
  QCheckBox* EqualBandWidthCheckBox = nullptr;
  morvane::StringGrid* FBandSG = nullptr;
  QLineEdit *DCEdit = nullptr, *HalfHzEdit = nullptr;
  QSpinBox *RDCEdit = nullptr, *RHalfHzEdit = nullptr;
  // Result pages.
  morvane::StringGrid *NewDataListSG = nullptr, *NewDataSG = nullptr;
  TValueLabel* NewDataHeading = nullptr;
  QPushButton *SaveBitBtn = nullptr, *CopyBitBtn = nullptr, *RotateBitBtn = nullptr, *NormalBitBtn = nullptr;
  morvane::StringGrid* ResultsSG = nullptr;
  // Under the results: how many scored segments the noise tolerance left out
  // (hidden when it left out none), so that a 0.00 is not read as no power.
  TValueLabel* NoiseLabel = nullptr;
  QMenu* CopyPopupMenu = nullptr;
  QAction *CopyResultstoClipboard1 = nullptr, *CopyFFTStatListtoClipboard1 = nullptr;
  Chart *PowerDensityChart = nullptr, *FFTTimeChart = nullptr;
  QRadioButton *WakeRadioButton = nullptr, *NREMSRadioButton = nullptr, *REMSRadioButton = nullptr;
  QRadioButton *SRadioButton1 = nullptr, *SRadioButton2 = nullptr, *SRadioButton3 = nullptr;
  QListWidget *BlockListBox = nullptr, *FrequencyListBox = nullptr;
  QPushButton *FrequencyCopyButton = nullptr, *FrequenctPrintButton = nullptr, *FrequencySaveButton = nullptr;
  QPushButton *TimeCourseCopyButton = nullptr, *TimeCoursePrintButton = nullptr, *TimeCourseButton = nullptr;
  morvane::StringGrid* StatSG = nullptr;
  morvane::StringGrid* TestSG = nullptr;

  ChartSeries* TimeCourseSeries[kFFTMaxGroups] = {};
  ChartSeries* PowerDensitySeries[kFFTMaxGroups] = {};

 signals:
  // A run's results are shown (or it was refused or cancelled).
  void RunFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* BuildTaskPage();
  QWidget* BuildSourcePage();
  QWidget* BuildOptionsPage();
  QWidget* BuildDataPage();
  QWidget* BuildResultsPage();
  QWidget* BuildGraphPage();
  QWidget* BuildStatPage();
  QWidget* BuildMemoPage();
  void FillSourceLists();
  void ShowRun();
  void PrintChart(Chart* chart);
  void SetGroupDefaults(int row);
  int FirstEmptyRow(int nameColumn) const;
  void PutFile(int row, int firstColumn, const QString& name, const QString& dir);

  bool saved_ = true;
  int spectrumFileCount_ = 0, scoreFileCount_ = 0;
  int defaultRows_ = 0;   // group rows holding defaults
  int updating_ = 0;
  int resultRows_ = 0, resultColumns_ = 0, statRows_ = 0, statColumns_ = 0;
  QString sourceDir_, mask_ = "*.SLP";
  std::optional<FFTSummaryRun> run_;
  std::unique_ptr<TPassRunner> runner_;
};

// Builds a new FFT summary window in `area` (maximised) and points FFTForm at it.
TFFTForm* CreateFFTWindow(QMdiArea* area);

}  // namespace morvane
