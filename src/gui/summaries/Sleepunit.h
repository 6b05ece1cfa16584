#pragma once
// The sleep group summary window ("Group Summary: Sleep"): the user lists
// score files, gives each a treatment group, sets the analysis and block
// lengths and the cluster intervals, and runs the episode and cluster
// statistics (core/summary/SleepSummary.h) over them; the results fill the
// data list, the subject detail, the summary grid, the statistics list, the
// graph grid and three charts, which are saved as text or workbooks, copied,
// and restyled through the chart-settings dialog (codes 7, 8, 9).
//
// Contracts
//  - GUI thread. An MDI child of the frame, created anew by "Group" > "Sleep"
//    (CreateSleepWindow; SleepForm names the newest) and freed on close.
//  - Each window owns its own model (Summary); "Start" reads the tables,
//    refuses bad input with a message naming the row or field (nothing runs,
//    nothing changes), then runs the statistics on a worker thread with a
//    progress bar and "Cancel"; the views change only when a run completed.
//    Score files that could not be used are named in one message afterwards.
//  - "Start" with no score file listed says so and runs nothing; score files
//    whose segment length differs from the run's (the one most of its files
//    hold) are left out and named with both lengths (the episode and cluster
//    criteria count segments).
//  - Saves: text (each cell followed by ",", LF line ends) and .xlsx go through
//    the atomic-save path; a save that fails shows "Cannot open file" and
//    leaves its saved flag as it was. Before any run every save says there is
//    nothing to save, before any dialog. The window asks "File has not been
//    saved, Quit anyway?" (captioned with the window's title) before closing
//    unless both tables were saved since the last run. A close (the frame's)
//    while "Start" runs asks once whether to stop it first (PassStops.h),
//    as its own close does, which then closes only this window;
//    a run stopped so ends without a message.
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/summary/SleepSummary.h"
#include "core/summary/SleepTables.h"
#include "gui/shared/CloseQuery.h"
#include "platform/Chart.h"

class QComboBox;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QMdiArea;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTreeView;
class QFileSystemModel;

namespace morvane {

class StringGrid;
class TPassRunner;
class TValueLabel;

class TSleepForm : public QWidget, public TCloseQuery {
  Q_OBJECT
 public:
  static constexpr const char* kCaption = "Group Summary: Sleep";
  static constexpr const char* kNotSavedQuestion = "File has not been saved, Quit anyway?";
  static constexpr const char* kCannotOpen = "Cannot open file";

  explicit TSleepForm(QWidget* parent = nullptr);
  ~TSleepForm() override;

  // ---- Model and state ----------------------------------------------------
  sleep::TSummary Summary;
  int FileCount = 0;
  int LastGroupCount = 4;
  int SummarySaved = 1;
  int StatListSaved = 1;
  int SummaryLastRow = 0, SummaryLastCol = 0, StatLastRow = 0, StatLastCol = 0;

  // ---- Controls -----------------------------------------------------------
  QPushButton* SaveBitBtn = nullptr;
  QPushButton* CopyBitBtn = nullptr;
  QPushButton* StartButton = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QTabWidget* PageControl = nullptr;
  QMenu* SavePopupMenu = nullptr;
  QMenu* CopyPopupMenu = nullptr;
  // "File" page
  QTabWidget* DataOrganizer = nullptr;
  QTreeView* SourceDir = nullptr;
  QListWidget* SourceFiles = nullptr;
  QPushButton* AddBtn = nullptr;
  QPushButton* DeleteBtn = nullptr;
  QPushButton* ClearBtn = nullptr;
  QPushButton* RowNumBtn = nullptr;
  QLineEdit* GroupNumEdit = nullptr;
  QSpinBox* GroupNumUpDown = nullptr;
  QPushButton* UpdateButton = nullptr;
  StringGrid* GroupSG = nullptr;
  QSpinBox* TotalDayUpDown = nullptr;
  QSpinBox* TotalHourUpDown = nullptr;
  QSpinBox* TotalMinUpDown = nullptr;
  QSpinBox* BlockSizeDayUpDown = nullptr;
  QSpinBox* BlockSizeHourUpDown = nullptr;
  QSpinBox* BlockSizeMinUpDown = nullptr;
  QComboBox* SegLengthComboBox = nullptr;
  StringGrid* SleepOptionSG = nullptr;
  QRadioButton* PercentRadioButton = nullptr;
  QRadioButton* MinuteRadioButton = nullptr;
  TValueLabel* SelectedFileHeading = nullptr;
  QCheckBox* EnableIndividualizedDelayCheckBox = nullptr;
  StringGrid* FileSG = nullptr;  // the file table ("StringGrid")
  // Result views
  StringGrid* NewDataListSG = nullptr;
  TValueLabel* NewDataHeading = nullptr;
  StringGrid* NewDataSG = nullptr;
  StringGrid* ResultsSG = nullptr;
  StringGrid* StatSG = nullptr;
  StringGrid* GraphSG = nullptr;
  QScrollArea* ChartScrollBox = nullptr;
  std::array<Chart*, 3> Charts{};  // Chart1 Wake, Chart2 NREMS, Chart3 REMS
  // The ten series of each chart, chart by chart (one per group).
  std::vector<morvane::ChartSeries*> ChartSeries;

  // ---- Operations -----------------------------------------------------------
  // The folder whose score files SourceFiles lists (any letter case of ".slp").
  void SetSourceDirectory(const QString& dir);
  QString SourceDirectory() const { return sourceDir_; }
  void AddBtnClick();
  void DeleteBtnClick();
  void ClearBtnClick();
  void RowNumBtnClick();
  void ShowSelectedCount();
  // The window's own update: group table, then the group values into the file
  // rows. False (after a message) when the group count is no number or above 8.
  bool Update();
  bool UpdateGroupTable();
  void CopyGroupValues();
  // Reads the tables into a run input; false (after a message) when refused.
  bool BuildSummary(sleep::TSleepSummaryInput* input);
  // "Start": checks, then runs on a worker thread; true when a run started.
  bool StartButtonClick();
  bool Running() const;
  // The runner of the run (tests wait for it to finish).
  TPassRunner& Runner() const { return *runner_; }
  void CancelRun();

  void ShowResults();
  void ShowDataList();
  void ShowSummary();
  void ShowStatList();
  void ShowGraphs();
  void NewDataListSGSelectCell(int col, int row);

  bool SaveSummaryAsText();
  bool SaveStatListAsText();
  // The frame's "Save": the summary, then the statistics list, as text; before
  // any run one message says there is nothing to save (no dialog).
  void FrameSave();
  // A run completed and filled the views: there is something to save.
  bool HasResults() const { return Summary.GroupCount > 0; }
  bool SaveSummaryAsXLS();
  bool SaveStatListAsXLS();
  // The three charts, one above the other, as one picture (".bmp", ".wmf", ".emf").
  bool SaveGraphAsBitmap();
  bool SaveGraphAsWmf();
  bool SaveGraphAsEmf();
  // Before any run each says there is nothing to copy yet, as the saves do.
  void CopySummaryToClipboard();
  void CopyStatListToClipboard();
  void CopyChartToClipboard(int chart);
  // Opens the chart-settings dialog on chart c (0-2) with code 7 + c.
  void ChartDblClick(int chart);

  bool FormCloseQuery() override;

  int AnalysisMinutes() const;
  int BlockMinutes() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  QWidget* BuildFilePage();
  QWidget* BuildResultsPage();
  void InitFileTable();
  void InitGroupTable();
  void InitSleepOptions();
  void ClearSummaryGrid();
  void InitDataList();
  void InitSeries();
  void InitGraphs();
  // Makes the options grid tall enough to show all of its rows.
  void FitSleepOptionRows();
  void Fill(StringGrid* grid, const sleep::TSleepTable& table);
  bool SaveText(StringGrid* grid, int lastRow, int lastCol, const char* title, const char* fileName, int* flag);
  bool SaveWorkbook(StringGrid* grid, const char* fileName, int* flag);
  bool SaveGraphAs(const char* defaultExt, const char* filter);
  // Before any run: says there is nothing to `what` ("save", "copy") yet and
  // returns true.
  bool NothingYet(const char* what);
  // Before any run: says so (no dialog follows) and returns true.
  bool NothingToSave();
  // Lays the "Graph" page out as showing it does, when another page is in
  // front, so that a chart drawn into a file has the size the user sees.
  void LayOutGraphPage();
  void RunFinished(std::shared_ptr<struct TSleepRunOutcome> outcome);

  QString sourceDir_;
  QFileSystemModel* dirModel_ = nullptr;
  std::unique_ptr<TPassRunner> runner_;
  bool runShown_ = false;
  bool closeAgreed_ = false;
};

// Builds a new sleep summary window for the frame's MDI area (maximised there)
// and points SleepForm at it.
TSleepForm* CreateSleepWindow(QMdiArea* area);

}  // namespace morvane
