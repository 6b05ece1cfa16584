/*
 * Runs the FFT group summary and shows its results. The constructor builds six tab pages, and most
 * edits on the task and options pages rerun Update. Update keeps the band table, block size, group
 * rows and the file rows' copied group settings consistent, using the updating_ counter so that
 * its own writes do not restart it. StartButtonClick runs Update, reads every grid through
 * ReadInput, rejects inputs that FFTSummaryRefusal refuses, and hands ComputeFFTSummary to the
 * pass runner. A completed run is kept in run_, and ShowRun fills the tables and both charts from
 * it. saved_ records whether both result files were written, and closing asks about it, then
 * minimises the window.
 */
#include "gui/summaries/Fftunit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

#include "core/common/Errors.h"
#include "core/common/FileUtil.h"
#include "core/common/Progress.h"
#include "core/common/Result.h"
#include "core/summary/FFTViews.h"
#include "gui/shared/Windows.h"
#include "gui/shared/Plotconfigunit.h"
#include "platform/Application.h"
#include "platform/Chart.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "platform/Metafile.h"
#include "platform/PassRunner.h"
#include "platform/PassStops.h"

namespace morvane {

namespace {

// File-table columns.
enum FileCol {
  // Columns 0 to 13 get their headings in InitGroupTable. Each file keeps its name, folder and
  // size in three neighbouring columns, which lets PutFile write firstColumn, +1 and +2. ShowRun
  // writes run diagnostics into columns 14 to 16 of row 1, past these columns.
  kRows = 0, kFFTFile = 1, kFFTDir = 2, kFFTSize = 3, kScoreFile = 4, kScoreDir = 5, kScoreSize = 6, kIndex = 7,
  kSubjectId = 8, kBaseline = 9, kTotalCh = 10, kSelectedCh = 11, kDelayH = 12, kDelayMin = 13,
};
// Group-table columns.
enum GroupCol { kGIndex = 0, kTreatment = 1, kDescription = 2, kGBaseline = 3, kGTotalCh = 4, kGSelectedCh = 5,
                // Row 0 of the group table holds headings, and row g holds group g. Update reads
                // the group's settings from that row for each file row whose kIndex cell is g.
                kGDelayH = 6, kGDelayMin = 7, kSubjects = 8 };

// Starting row count of the file table. AddBtnClick adds ten rows at a time when the selected
// files run past the end.
constexpr int kFileRows = 100;
// Upper bound of GroupNumEdit and of the group rows below the heading row. Update's counts array
// is indexed by group number, so it has kMaxGroupRows + 1 slots.
constexpr int kMaxGroupRows = 8;

// The class library's conversion of a cell to an integer: blanks around it
// allowed, anything else refused with its text.
int ToInt(const std::string& text) {
  // Trims only spaces and tabs, at both ends. For example " 12\t" becomes "12" and returns 12,
  // while "12a" leaves end on 'a' and is refused.
  std::size_t a = text.find_first_not_of(" \t");
  std::size_t b = text.find_last_not_of(" \t");
  const std::string t = a == std::string::npos ? "" : text.substr(a, b - a + 1);
  char* end = nullptr;
  // Reset so that ERANGE can come only from this strtol call.
  errno = 0;
  const long v = t.empty() ? 0 : std::strtol(t.c_str(), &end, 10);
  // The empty test comes first, so end, which stays null when t is empty, is never read. Values
  // outside the 32-bit range are refused even when long is wider.
  if (t.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
    throw Error("'" + text + "' is not a valid integer value");
  return static_cast<int>(v);
}

// A cell of an input table as an integer; a refusal names the row and the
// column ("Row 1 (RAT1.FFT): Subject ID '' is not a valid integer value").
int CellToInt(const morvane::StringGrid* grid, int col, int row, const std::string& rowName) {
  try {
    return ToInt(grid->Cells(col, row));
  } catch (const Error& e) {
    // The column's heading is taken from row 0 of the same grid, so the message reads well only
    // for columns whose heading has been written.
    throw Error(rowName + ": " + grid->Cells(col, 0) + " " + e.what());
  }
}

// Converts through TextToFloat, rethrows its error text as an Error, and narrows the value to
// float.
float ToFloat(const std::string& text) {
  const TResult<double> v = TextToFloat(text);
  if (!v) throw Error(v.Error().Text);
  return static_cast<float>(v.Value());
}


// Grows the grid to fit the table but never shrinks it, and shifts only the columns by
// firstColumn. Empty cells are skipped because Clear has already blanked the grid.
void Fill(morvane::StringGrid* grid, const ListTable& t, int firstColumn = 0) {
  grid->Clear();
  if (grid->RowCount() < t.RowCount()) grid->SetRowCount(static_cast<int>(t.RowCount()));
  if (grid->ColCount() < t.ColumnCount() + firstColumn) grid->SetColCount(static_cast<int>(t.ColumnCount()) + firstColumn);
  for (std::int64_t r = 0; r < t.RowCount(); ++r)
    for (std::int64_t c = 0; c < t.ColumnCount(); ++c)
      if (!t.Cell(r, c).empty()) grid->SetCells(static_cast<int>(c) + firstColumn, static_cast<int>(r), t.Cell(r, c));
}

// One colour per group, in group order. The constructor gives entry g to the series of group g +
// 1.
const TColor kTimeColours[kFFTMaxGroups] = {clRed, clGreen, clYellow, clBlue, clWhite, clGray,
                                            0x808040, 0x000040, 0x0080FF, clLime};
const TColor kDensityColours[kFFTMaxGroups] = {clRed, clGreen, clYellow, clBlue, clWhite,
                                               clGray, clFuchsia, clTeal, clNavy, clMaroon};

// Styles that both summary charts share. FFTTimeChart then replaces the bottom-axis increment, and
// ShowTimeCourse and ShowPowerDensity reset it on each draw.
void SetUpChart(Chart* chart, const QString& title, const QString& bottom, const QString& left) {
  chart->SetTitleText(title);
  chart->BottomAxis().SetTitle(bottom);
  chart->BottomAxis().SetGridVisible(false);
  chart->BottomAxis().SetMinorTickCount(0);
  chart->LeftAxis().SetTitle(left);
  chart->LeftAxis().SetAutomatic(true);
  // From 0, the highest group mean drawn whole, ticks at round steps.
  chart->LeftAxis().SetRoundedAutomatic(true);
  chart->LeftAxis().SetIncrement(20);
  chart->LeftAxis().SetMinorTickCount(1);
  chart->SetLegendVisible(true);
  chart->SetBackColor(clWhite);
  chart->SetPanelColor(clWhite);
  chart->setMinimumSize(300, 220);
}

}  // namespace

// ---- construction ------------------------------------------------------------------

TFFTForm::TFFTForm(QWidget* parent) : QWidget(parent), runner_(std::make_unique<TPassRunner>(this)) {
  // The runner is created in the initialiser list, before any page builder runs, and its
  // StopQuestion is read again by FormCloseQuery.
  setObjectName("FFTForm");
  setWindowTitle("FFT Summary");
  setAccessibleName("FFT Summary");
  resize(1274, 732);
  runner_->UseDialog = true;
  // Its own close during a run asks, stops the run and closes (minimises) this window.
  runner_->StopQuestion = PassStopQuestion("Start", "FFT Summary");

  // The tabs are added in the order Task, Data, Results, Graph, StatTable, Memo, which fixes their
  // indexes.
  auto* layout = new QVBoxLayout(this);
  Pages = Named(new QTabWidget(this), "Pages", "Pages");
  layout->addWidget(Pages);
  Pages->addTab(BuildTaskPage(), "Task");
  Pages->addTab(BuildDataPage(), "Data");
  Pages->addTab(BuildResultsPage(), "Results");
  Pages->addTab(BuildGraphPage(), "Graph");
  Pages->addTab(BuildStatPage(), "StatTable");
  Pages->addTab(BuildMemoPage(), "Memo");

  // Must come after every page has been built, because it writes FBandSG, GroupSG and StringGrid
  // and reads the spin boxes.
  InitGroupTable();
  // Each group gets one persistent series per chart, drawn with 3 by 3 circle pointers. The arrays
  // keep them, and Draw adds back only as many as a run has lines.
  for (int g = 0; g < kFFTMaxGroups; ++g) {
    TimeCourseSeries[g] = FFTTimeChart->NewSeries(SeriesType::Line, QString("Group %1").arg(g + 1), kTimeColours[g]);
    PowerDensitySeries[g] =
        PowerDensityChart->NewSeries(SeriesType::Line, QString("Group %1").arg(g + 1), kDensityColours[g]);
    for (ChartSeries* s : {TimeCourseSeries[g], PowerDensitySeries[g]}) {
      s->SetPointerVisible(true);
      s->SetPointer(PointerStyle::Circle);
      s->SetPointerSize(3, 3);
    }
  }
  // The charts start empty until a run is shown.
  FFTTimeChart->RemoveAllSeries();
  PowerDensityChart->RemoveAllSeries();
  SetSourceDirectory(QDir::currentPath());
}

TFFTForm::~TFFTForm() = default;

// Task page: source and option tabs on the left, and on the right the start bar, the counts panel,
// the group table and the file table.
QWidget* TFFTForm::BuildTaskPage() {
  auto* page = new QWidget;
  auto* outer = new QHBoxLayout(page);

  auto* side = Named(new QTabWidget(page), "SidePages", "Source and options");
  side->addTab(BuildSourcePage(), "Source File");
  side->addTab(BuildOptionsPage(), "FFT Options");
  // Index 1 is the FFT Options tab, so the options tab is the one shown first.
  side->setCurrentIndex(1);
  side->setMaximumWidth(330);
  outer->addWidget(side);

  auto* right = new QVBoxLayout;
  outer->addLayout(right, 1);
  auto* bar = new QHBoxLayout;
  StartButton = MakeButton(page, "StartButton", "Start");
  StartButton->setStyleSheet("color: red; font-weight: bold");
  UpdateButton = MakeButton(page, "UpdateButton", "Update");
  bar->addWidget(StartButton);
  bar->addWidget(UpdateButton);
  bar->addStretch();
  right->addLayout(bar);

  auto* numbers = MakePanel(page, "NumGroupPanel", "Groups and lengths");
  auto* ng = new QGridLayout(numbers);
  // Treatments range from 1 to kMaxGroupRows (default 4). Hours range from 1 to 24, and the block
  // from 10 to 1440 minutes in steps of 10 (default 120). Update later clamps the block to hours ×
  // 60.
  GroupNumEdit = MakeSpinBox(numbers, "GroupNumEdit", "Number of treatments", 1, kMaxGroupRows, 4);
  TotalHoursEdit = MakeSpinBox(numbers, "TotalHoursEdit", "Time length (hours)", 1, 24, 24);
  BlockSizeEdit = MakeSpinBox(numbers, "BlockSizeEdit", "Block size (minutes)", 10, 1440, 120);
  BlockSizeEdit->setSingleStep(10);
  ng->addWidget(MakeLabel(numbers, "GroupNumLabel", "Number of treatments", GroupNumEdit), 0, 0);
  ng->addWidget(GroupNumEdit, 0, 1);
  ng->addWidget(MakeLabel(numbers, "TotalHoursLabel", "Time length (hours)", TotalHoursEdit), 0, 2);
  ng->addWidget(TotalHoursEdit, 0, 3);
  ng->addWidget(MakeLabel(numbers, "BlockSizeLabel", "Block size (minutes)", BlockSizeEdit), 0, 4);
  ng->addWidget(BlockSizeEdit, 0, 5);
  ng->addWidget(MakeLabel(numbers, "PowerLabel", "EEG Power:"), 1, 0);
  AbsoluteRadioButton = MakeRadio(numbers, "AbsoluteRadioButton", "Absolute", true);
  RelativeRadioButton = MakeRadio(numbers, "RelativeRadioButton", "Relative");
  NormalizedRadioButton = MakeRadio(numbers, "NormalizedRadioButton", "Normalized");
  ng->addWidget(AbsoluteRadioButton, 1, 1);
  ng->addWidget(RelativeRadioButton, 1, 2);
  ng->addWidget(NormalizedRadioButton, 1, 3);
  IndividualizedDelayCheckBox = MakeCheckBox(numbers, "IndividualizedDelayCheckBox", "Individualized Delay");
  ng->addWidget(IndividualizedDelayCheckBox, 1, 4, 1, 2);
  right->addWidget(numbers);

  // The table is built with 9 columns and 5 rows. InitGroupTable raises the row count to 1 +
  // kMaxGroupRows.
  GroupSG = Named(new morvane::StringGrid(9, 5, page), "GroupSG", "Groups");
  GroupSG->SetAutoFit(true);
  GroupSG->SetEditable(true);
  GroupSG->setMaximumHeight(190);
  right->addWidget(GroupSG);
  SelectedFileHeading = MakeLabel(page, "SelectedFileHeading", "Selected files");
  right->addWidget(SelectedFileHeading);
  // 18 columns: 14 FileCol columns plus the diagnostic columns that ShowRun writes.
  StringGrid = Named(new morvane::StringGrid(18, kFileRows, page), "StringGrid", "Selected files");
  StringGrid->SetAutoFit(true);
  StringGrid->SetEditable(true);
  right->addWidget(StringGrid, 1);

  connect(StartButton, &QPushButton::clicked, this, GuardedSlot([this] { StartButtonClick(); }));
  connect(UpdateButton, &QPushButton::clicked, this, GuardedSlot([this] { Update(); }));
  // Update sets some of these spin boxes itself. The nested valueChanged calls return at once
  // because updating_ is already raised.
  for (QSpinBox* s : {GroupNumEdit, TotalHoursEdit, BlockSizeEdit})
    connect(s, &QSpinBox::valueChanged, this, GuardedSlot([this] { Update(); }));
  connect(StringGrid, &morvane::StringGrid::EditText, this, GuardedSlot([this] { Update(); }));
  connect(GroupSG, &morvane::StringGrid::CheckBoxClick, this, GuardedSlot([this] { Update(); }));
  return page;
}

QWidget* TFFTForm::BuildSourcePage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  SourceDirLabel = MakeValueLabel(page, "SourceDirLabel", "Folder");
  SourceDirLabel->setWordWrap(true);
  v->addWidget(SourceDirLabel);
  SourceDir = Named(new QListWidget(page), "SourceDir", "Folders");
  v->addWidget(SourceDir, 1);
  SourceFiles = Named(new QListWidget(page), "SourceFiles", "Files");
  SourceFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  v->addWidget(SourceFiles, 2);
  auto* buttons = new QGridLayout;
  SCRBtn = MakeButton(page, "SCRBtn", "SCR");
  SLPBtn = MakeButton(page, "SLPBtn", "SLP");
  FFTBtn = MakeButton(page, "FFTBtn", "FFT");
  PDDBtn = MakeButton(page, "BitBtn1", "PDD");
  AddBtn = MakeButton(page, "AddBtn", "Add");
  DeleteBtn = MakeButton(page, "DeleteBtn", "Delete");
  MatchBtn = MakeButton(page, "MatchBtn", "Match");
  ClearBtn = MakeButton(page, "ClearBtn", "Clear");
  RowNumBtn = MakeButton(page, "RowNumBtn", "RowNum");
  QPushButton* all[] = {SCRBtn, SLPBtn, FFTBtn, PDDBtn, AddBtn, DeleteBtn, MatchBtn, ClearBtn, RowNumBtn};
  // Nine buttons, four per row: button i goes to row i / 4, column i % 4. For example, RowNum (i =
  // 8) lands at row 2, column 0.
  for (int i = 0; i < 9; ++i) buttons->addWidget(all[i], i / 4, i % 4);
  v->addLayout(buttons);

  // Opens the double-clicked entry, including "..", as a path relative to the folder now listed.
  connect(SourceDir, &QListWidget::itemDoubleClicked, this, GuardedSlot([this](QListWidgetItem* item) {
            SetSourceDirectory(QDir(sourceDir_).absoluteFilePath(item->text()));
          }));
  connect(SCRBtn, &QPushButton::clicked, this, GuardedSlot([this] { SetMask("*.SCR"); }));
  connect(SLPBtn, &QPushButton::clicked, this, GuardedSlot([this] { SetMask("*.SLP"); }));
  connect(FFTBtn, &QPushButton::clicked, this, GuardedSlot([this] { SetMask("*.FFT"); }));
  connect(PDDBtn, &QPushButton::clicked, this, GuardedSlot([this] { SetMask("*.PDD"); }));
  connect(AddBtn, &QPushButton::clicked, this, GuardedSlot([this] { AddBtnClick(); }));
  connect(DeleteBtn, &QPushButton::clicked, this, GuardedSlot([this] { DeleteBtnClick(); }));
  connect(MatchBtn, &QPushButton::clicked, this, GuardedSlot([this] { MatchBtnClick(); }));
  connect(ClearBtn, &QPushButton::clicked, this, GuardedSlot([this] { ClearBtnClick(); }));
  connect(RowNumBtn, &QPushButton::clicked, this, GuardedSlot([this] { NumberFileRows(); }));
  return page;
}

QWidget* TFFTForm::BuildOptionsPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* freq = MakeGroupBox(page, "FrequencyOptions", "Frequency Options");
  auto* g = new QGridLayout(freq);
  FreqLabel = MakeValueLabel(freq, "FreqLabel", "Frequency range", "Frequency Range : 0.0-40.0 Hz", false);
  g->addWidget(FreqLabel, 0, 0, 1, 3);
  // Bins are 0.5 Hz wide, and bin v starts at (v - 1) × 0.5 Hz. LowBin 2 gives 0.5 Hz and 8 bins
  // give 4.0 Hz, which match the starting label texts.
  HighBinEdit = MakeSpinBox(freq, "HighBinEdit", "Number of 0.5 Hz Bins", 2, 101, 101);
  BandNumberEdit = MakeSpinBox(freq, "BandNumberEdit", "Number of Frequency Bands", 1, 81, 10);
  LowBinEdit = MakeSpinBox(freq, "LowBinEdit", "1st band start at", 1, 80, 2);
  BinsEdit = MakeSpinBox(freq, "BinsEdit", "Band Width", 1, 101, 8);
  LowLimitStaticText = MakeValueLabel(freq, "LowLimitStaticText", "First band start (Hz)", "0.5");
  BandWidthStaticText = MakeValueLabel(freq, "BandWidthStaticText", "Band width (Hz)", "4.0");
  g->addWidget(MakeLabel(freq, "HighBinLabel", "Number of 0.5 Hz Bins ", HighBinEdit), 1, 0);
  g->addWidget(HighBinEdit, 1, 1);
  g->addWidget(MakeLabel(freq, "BandNumberLabel", "Number of Frequency Bands", BandNumberEdit), 2, 0);
  g->addWidget(BandNumberEdit, 2, 1);
  g->addWidget(MakeLabel(freq, "LowBinLabel", "1st band start at", LowBinEdit), 3, 0);
  g->addWidget(LowBinEdit, 3, 1);
  g->addWidget(LowLimitStaticText, 3, 2);
  g->addWidget(MakeLabel(freq, "BinsLabel", "Band Width", BinsEdit), 4, 0);
  g->addWidget(BinsEdit, 4, 1);
  g->addWidget(BandWidthStaticText, 4, 2);
  EqualBandWidthCheckBox = MakeCheckBox(freq, "EqualBandWidthCheckBox", "Equal band width", true);
  g->addWidget(EqualBandWidthCheckBox, 5, 0, 1, 3);
  v->addWidget(freq);
  FBandSG = Named(new morvane::StringGrid(3, 100, page), "FBandSG", "Bands");
  FBandSG->SetAutoFit(true);
  FBandSG->SetEditable(true);
  v->addWidget(FBandSG, 1);

  auto* noise = MakeGroupBox(page, "NoiseTolerance", "Noise Tolerance");
  auto* n = new QGridLayout(noise);
  n->addWidget(MakeLabel(noise, "MaxLabel", "Max        Max  % "), 0, 1, 1, 2);
  // The maximum powers are free text, parsed by ToFloat in ReadInput. The percentages are spin
  // boxes limited to 0 to 100.
  DCEdit = MakeEdit(noise, "DCEdit", "DC power", "100000");
  RDCEdit = MakeSpinBox(noise, "RDCEdit", "DC power, percent", 0, 100, 10);
  HalfHzEdit = MakeEdit(noise, "HalfHzEdit", "0.5Hz power", "100000");
  RHalfHzEdit = MakeSpinBox(noise, "RHalfHzEdit", "0.5Hz power, percent", 0, 100, 10);
  n->addWidget(MakeLabel(noise, "DCLabel", "DC power", DCEdit), 1, 0);
  n->addWidget(DCEdit, 1, 1);
  n->addWidget(RDCEdit, 1, 2);
  n->addWidget(MakeLabel(noise, "HalfHzLabel", "0.5Hz power", HalfHzEdit), 2, 0);
  n->addWidget(HalfHzEdit, 2, 1);
  n->addWidget(RHalfHzEdit, 2, 2);
  v->addWidget(noise);

  // These connections are made before the label updaters below, so Update runs first on each
  // change.
  for (QSpinBox* s : {BandNumberEdit, LowBinEdit, HighBinEdit, BinsEdit})
    connect(s, &QSpinBox::valueChanged, this, GuardedSlot([this] { Update(); }));
  connect(LowBinEdit, &QSpinBox::valueChanged, this, [this](int v) {
    // Example: LowBin 3 shows (3 - 1) × 0.5 = 1 Hz.
    LowLimitStaticText->setText(Q(ShortestDecimal((v - 1) * 0.5)));
  });
  connect(BinsEdit, &QSpinBox::valueChanged, this, [this](int v) {
    BandWidthStaticText->setText(Q(ShortestDecimal(v * 0.5)));
  });
  connect(HighBinEdit, &QSpinBox::valueChanged, this, [this](int v) {
    // Example: HighBin 81 shows 0.0-40 Hz.
    FreqLabel->setText(Q("Frequency rage: 0.0-" + ShortestDecimal((v - 1) * 0.5) + " Hz"));
  });
  // With equal widths off, LowBin and Bins are disabled and the bands are typed straight into
  // FBandSG. Update then only clears rows past the band count.
  connect(EqualBandWidthCheckBox, &QCheckBox::toggled, this, GuardedSlot([this](bool on) {
            LowBinEdit->setEnabled(on);
            BinsEdit->setEnabled(on);
            Update();
          }));
  return page;
}

// Data page: the list of subjects from the last run on the left, and the values of the subject
// picked there on the right.
QWidget* TFFTForm::BuildDataPage() {
  auto* page = new QWidget;
  auto* h = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  left->addWidget(MakeLabel(page, "DataListLabel", "FFT Data List"));
  NewDataListSG = Named(new morvane::StringGrid(10, 100, page), "NewDataListSG", "FFT Data List");
  NewDataListSG->SetAutoFit(true);
  left->addWidget(NewDataListSG);
  h->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  NewDataHeading = MakeMessageLine(page, "NewDataHeading", "Subject file");
  right->addWidget(NewDataHeading);
  NewDataSG = Named(new morvane::StringGrid(100, 200, page), "NewDataSG", "Subject values");
  NewDataSG->SetAutoFit(true);
  right->addWidget(NewDataSG);
  h->addLayout(right, 2);
  // Selecting a cell passes its grid row, which counts from 1, to ShowSubject.
  connect(NewDataListSG, &morvane::StringGrid::SelectCell, this,
          GuardedSlot([this](int, int row) { ShowSubject(row); }));
  return page;
}

// Results page. Rotate and Normal refill the same grid from run_ in the other orientation and do
// not run the summary again.
QWidget* TFFTForm::BuildResultsPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* bar = new QHBoxLayout;
  bar->addWidget(MakeLabel(page, "ResultsTitle", "FFT Group Summary"));
  SaveBitBtn = MakePictureButton(page, "SaveBitBtn", "Save", "Save Summary", QStyle::SP_DialogSaveButton);
  CopyBitBtn = MakePictureButton(page, "CopyBitBtn", "Copy", "Copy Summary", QStyle::SP_FileDialogDetailedView);
  RotateBitBtn = MakeButton(page, "RotateBitBtn", "Rotate");
  NormalBitBtn = MakeButton(page, "NormalBitBtn", "Normal");
  for (QPushButton* b : {SaveBitBtn, CopyBitBtn, RotateBitBtn, NormalBitBtn}) bar->addWidget(b);
  bar->addStretch();
  v->addLayout(bar);
  ResultsSG = Named(new morvane::StringGrid(100, 1000, page), "ResultsSG", "FFT Group Summary");
  ResultsSG->SetAutoFit(true);
  v->addWidget(ResultsSG);
  NoiseLabel = MakeValueLabel(page, "NoiseLabel", "Noise tolerance", {}, false);
  NoiseLabel->setWordWrap(true);
  NoiseLabel->hide();
  v->addWidget(NoiseLabel);
  connect(SaveBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { SaveBitBtnClick(); }));
  CopyPopupMenu = new QMenu(this);
  CopyPopupMenu->setObjectName("CopyPopupMenu");
  CopyResultstoClipboard1 = CopyPopupMenu->addAction("Copy FFT Results to Clipboard");
  CopyFFTStatListtoClipboard1 = CopyPopupMenu->addAction("Copy FFT Stat List to Clipboard");
  AttachMenu(CopyBitBtn, CopyPopupMenu);
  connect(CopyResultstoClipboard1, &QAction::triggered, this, GuardedSlot([this] { ResultsSG->CopyToClipboard(); }));
  connect(CopyFFTStatListtoClipboard1, &QAction::triggered, this, GuardedSlot([this] { StatSG->CopyToClipboard(); }));
  // The menu opens at the button's bottom-left corner.
  connect(CopyBitBtn, &QPushButton::clicked, this, GuardedSlot([this] {
            CopyPopupMenu->popup(CopyBitBtn->mapToGlobal(QPoint(0, CopyBitBtn->height())));
          }));
  connect(RotateBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { ShowResults(true); }));
  connect(NormalBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { ShowResults(false); }));
  return page;
}

QWidget* TFFTForm::BuildGraphPage() {
  auto* page = new QWidget;
  auto* split = new QHBoxLayout(page);
  // Builds one chart panel and writes the new chart, radio buttons, list and buttons back through
  // the reference parameters. The density panel is built first, so it sits on the left.
  const auto side = [&](const char* panelName, const QString& caption, Chart*& chart, const char* chartName,
                        QRadioButton*& a, QRadioButton*& b, QRadioButton*& c, const char* names[3],
                        const char* listName, const QString& listCaption, QListWidget*& list, QPushButton*& copy,
                        QPushButton*& print, QPushButton*& save, const char* buttonNames[3]) {
    auto* panel = MakePanel(page, panelName, caption);
    auto* v = new QVBoxLayout(panel);
    v->addWidget(MakeLabel(panel, (std::string(panelName) + "Title").c_str(), caption));
    chart = Named(new Chart(panel), chartName, caption);
    v->addWidget(chart, 1);
    auto* options = MakeGroupBox(panel, (std::string(panelName) + "Options").c_str(), "Display Options");
    auto* o = new QHBoxLayout(options);
    auto* states = MakeGroupBox(options, (std::string(panelName) + "States").c_str(), "Show State");
    auto* sv = new QVBoxLayout(states);
    a = MakeRadio(states, names[0], "Wakefulness");
    // NREM is checked from the start on both panels.
    b = MakeRadio(states, names[1], "NREM Sleep", true);
    c = MakeRadio(states, names[2], "REM Sleep");
    for (QRadioButton* r : {a, b, c}) sv->addWidget(r);
    o->addWidget(states);
    auto* lv = new QVBoxLayout;
    lv->addWidget(MakeLabel(options, (std::string(listName) + "Label").c_str(), listCaption));
    list = Named(new QListWidget(options), listName, listCaption);
    list->setMaximumHeight(90);
    lv->addWidget(list);
    o->addLayout(lv);
    auto* bv = new QVBoxLayout;
    copy = MakeButton(options, buttonNames[0], "Copy");
    print = MakeButton(options, buttonNames[1], "Print");
    save = MakeButton(options, buttonNames[2], "Save");
    for (QPushButton* p : {copy, print, save}) bv->addWidget(p);
    o->addLayout(bv);
    v->addWidget(options);
    split->addWidget(panel, 1);
  };
  const char* densityStates[3] = {"WakeRadioButton", "NREMSRadioButton", "REMSRadioButton"};
  const char* densityButtons[3] = {"FrequencyCopyButton", "FrequenctPrintButton", "FrequencySaveButton"};
  side("FrequencyPanel", "Frequency Distribution", PowerDensityChart, "PowerDensityChart", WakeRadioButton,
       NREMSRadioButton, REMSRadioButton, densityStates, "BlockListBox", "Show Time Block ", BlockListBox,
       FrequencyCopyButton, FrequenctPrintButton, FrequencySaveButton, densityButtons);
  const char* timeStates[3] = {"SRadioButton1", "SRadioButton2", "SRadioButton3"};
  const char* timeButtons[3] = {"TimeCourseCopyButton", "TimeCoursePrintButton", "TimeCourseButton"};
  side("GraphClientPanel", "EEG Power Across Time", FFTTimeChart, "FFTTimeChart", SRadioButton1, SRadioButton2,
       SRadioButton3, timeStates, "FrequencyListBox", "Show Frequency Band", FrequencyListBox, TimeCourseCopyButton,
       TimeCoursePrintButton, TimeCourseButton, timeButtons);

  SetUpChart(PowerDensityChart, "EEG Power Distribution", "Frequency (Hz)", "Power Density (uV2) ");
  SetUpChart(FFTTimeChart, "EEG FFT", "Hours", "Power Density");
  // A half-hour step until ShowTimeCourse sets the step to the block length of a run.
  FFTTimeChart->BottomAxis().SetIncrement(0.5);

  // toggled fires for the button that is switched off and for the one switched on. Testing on
  // draws once per change.
  for (QRadioButton* r : {WakeRadioButton, NREMSRadioButton, REMSRadioButton})
    connect(r, &QRadioButton::toggled, this, GuardedSlot([this](bool on) {
              if (on) ShowPowerDensity();
            }));
  for (QRadioButton* r : {SRadioButton1, SRadioButton2, SRadioButton3})
    connect(r, &QRadioButton::toggled, this, GuardedSlot([this](bool on) {
              if (on) ShowTimeCourse();
            }));
  // Both lists are filled under signal blockers in ShowRun, so only a user's pick of a row redraws
  // through these connections.
  connect(BlockListBox, &QListWidget::currentRowChanged, this, GuardedSlot([this] { ShowPowerDensity(); }));
  connect(FrequencyListBox, &QListWidget::currentRowChanged, this, GuardedSlot([this] { ShowTimeCourse(); }));
  connect(FrequencyCopyButton, &QPushButton::clicked, this, GuardedSlot([this] { PowerDensityChart->CopyToClipboard(); }));
  connect(TimeCourseCopyButton, &QPushButton::clicked, this, GuardedSlot([this] { FFTTimeChart->CopyToClipboard(); }));
  connect(FrequenctPrintButton, &QPushButton::clicked, this, GuardedSlot([this] { PrintChart(PowerDensityChart); }));
  connect(TimeCoursePrintButton, &QPushButton::clicked, this, GuardedSlot([this] { PrintChart(FFTTimeChart); }));
  connect(FrequencySaveButton, &QPushButton::clicked, this, GuardedSlot([this] { SaveChart(PowerDensityChart); }));
  connect(TimeCourseButton, &QPushButton::clicked, this, GuardedSlot([this] { SaveChart(FFTTimeChart); }));
  // Double-click: the chart-settings dialog (caller codes 11 and 12).
  connect(PowerDensityChart, &Chart::DoubleClicked, this, GuardedSlot([this] {
            // Opens only if the settings dialog was registered at start-up. Code 11 is the density
            // chart and 12 the time course chart.
            if (auto* settings = Windows().Find<TPlotConfigForm>()) settings->OpenForGroupChart(PowerDensityChart, 11);
          }));
  connect(FFTTimeChart, &Chart::DoubleClicked, this, GuardedSlot([this] {
            if (auto* settings = Windows().Find<TPlotConfigForm>()) settings->OpenForGroupChart(FFTTimeChart, 12);
          }));
  return page;
}

QWidget* TFFTForm::BuildStatPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->addWidget(MakeLabel(page, "StatTitle", "FFT Statistics Work Sheet"));
  StatSG = Named(new morvane::StringGrid(50, 500, page), "StatSG", "FFT Statistics Work Sheet");
  StatSG->SetAutoFit(true);
  v->addWidget(StatSG);
  return page;
}

QWidget* TFFTForm::BuildMemoPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  TestSG = Named(new morvane::StringGrid(20, 30, page), "TestSG", "Run settings");
  TestSG->SetAutoFit(true);
  v->addWidget(TestSG);
  return page;
}

// ---- task page -------------------------------------------------------------------------

void TFFTForm::SetGroupDefaults(int row) {
  // New group defaults: one channel in total, channel 1 selected, no delay, and an unchecked
  // baseline box.
  GroupSG->SetCells(kGIndex, row, std::to_string(row));
  GroupSG->SetCells(kGTotalCh, row, "1");
  GroupSG->SetCells(kGSelectedCh, row, "1");
  GroupSG->SetCells(kGDelayH, row, "0");
  GroupSG->SetCells(kGDelayMin, row, "0");
  GroupSG->AddCheckBox(kGBaseline, row, false);
}

void TFFTForm::InitGroupTable() {
  // Raised so that the cell and spin-box writes below cannot start Update on a half-built table.
  ++updating_;
  ShowBands();
  const char* groupHeads[] = {"Index", "Treatment", "Description", "Baseline", "Total Ch", "Selected Ch",
                              "Delay (h)", "Delay (min)", "Subject (n)"};
  GroupSG->SetRowCount(1 + kMaxGroupRows);
  for (int c = 0; c < 9; ++c) GroupSG->SetCells(c, 0, groupHeads[c]);
  // defaultRows_ records how many group rows hold defaults or user entries. Update compares it
  // with the group count to decide which rows need fresh defaults.
  defaultRows_ = GroupNumEdit->value();
  for (int r = 1; r <= defaultRows_; ++r) SetGroupDefaults(r);
  // Rows beyond the treatment count stay hidden until Update shows them.
  for (int r = defaultRows_ + 1; r <= kMaxGroupRows; ++r) GroupSG->setRowHidden(r, true);
  const char* fileHeads[] = {"Rows", "FFT File", "FFT Dir", "File Size", "Score File", "Score Dir", "Score Size",
                             "Index", "Subject ID", "Baseline", "Total Ch", "Selected Ch", "Delay (h)", "Delay (min)"};
  for (int c = 0; c < 14; ++c) StringGrid->SetCells(c, 0, fileHeads[c]);
  NumberFileRows();
  ShowSelectedCount();
  --updating_;
}

// Clears the whole table, including hand-typed bands. For that reason Update calls it only while
// equal band width is on.
void TFFTForm::ShowBands() {
  FBandSG->Clear();
  FBandSG->SetCells(0, 0, "Band No");
  FBandSG->SetCells(1, 0, "Low Limit");
  FBandSG->SetCells(2, 0, "High Limit");
  if (!EqualBandWidthCheckBox->isChecked()) return;
  // Rows are written at their own Number, counting from 1. For example, 10 bands need rows 1 to 10
  // plus the heading row, so the table grows to at least 11 rows.
  const auto rows = EqualBandRows(LowBinEdit->value(), BinsEdit->value(), BandNumberEdit->value());
  if (FBandSG->RowCount() < static_cast<int>(rows.size()) + 1) FBandSG->SetRowCount(static_cast<int>(rows.size()) + 1);
  for (const FFTBandRow& r : rows) {
    FBandSG->SetCells(0, r.Number, std::to_string(r.Number));
    FBandSG->SetCells(1, r.Number, std::to_string(r.Low));
    FBandSG->SetCells(2, r.Number, std::to_string(r.High));
  }
}

void TFFTForm::ClearUnusedBands() {
  // The user's own bands stay; the rows past the band count are not read and
  // would only mislead.
  FBandSG->ClearRows(BandNumberEdit->value() + 1, FBandSG->RowCount() - 1);
}

void TFFTForm::ShowSelectedCount() {
  // Counts every filled name cell in rows 1 and down, whether or not the filled rows are
  // contiguous.
  spectrumFileCount_ = scoreFileCount_ = 0;
  for (int r = 1; r < StringGrid->RowCount(); ++r) {
    spectrumFileCount_ += StringGrid->Cells(kFFTFile, r).empty() ? 0 : 1;
    scoreFileCount_ += StringGrid->Cells(kScoreFile, r).empty() ? 0 : 1;
  }
  SelectedFileHeading->setText(QString("Selected FFT Files (n=%1) and Selected Score Files (n=%2)")
                                   .arg(spectrumFileCount_)
                                   .arg(scoreFileCount_));
}

void TFFTForm::NumberFileRows() {
  // Column 0 holds the row number. DeleteBtnClick and ClearBtnClick leave this column alone.
  for (int r = 1; r < StringGrid->RowCount(); ++r) StringGrid->SetCells(kRows, r, std::to_string(r));
}

void TFFTForm::Update() {
  if (updating_) return;
  // The Leave guard lowers the counter on every way out, including an Error thrown by CellToInt,
  // so a refused cell cannot leave Update switched off for good.
  ++updating_;
  struct Leave {
    int& n;
    ~Leave() { --n; }
  } leave{updating_};

  // 1. Equal bands fitted into the bins there are.
  if (EqualBandWidthCheckBox->isChecked()) {
    int count = BandNumberEdit->value(), width = BinsEdit->value();
    // FitEqualBands may shrink count or width in place, so that the bands fit between the first
    // band's bin and HighBin. The new values are pushed back into the spin boxes and the label.
    if (FitEqualBands(HighBinEdit->value(), LowBinEdit->value(), count, width)) {
      BandNumberEdit->setValue(count);
      BinsEdit->setValue(width);
      BandWidthStaticText->setText(Q(ShortestDecimal(width * 0.5)));
    }
    ShowBands();
  } else {
    ClearUnusedBands();
  }
  // 2. A block no longer than the analysis.
  if (TotalHoursEdit->value() * 60 < BlockSizeEdit->value()) BlockSizeEdit->setValue(TotalHoursEdit->value() * 60);

  // 3. Group rows.
  const int G = GroupNumEdit->value();
  // A row that becomes visible gets defaults only if it lies beyond defaultRows_, so rows already
  // shown keep what the user typed. Rows past G are wiped, lose their checkbox and are hidden.
  for (int r = 1; r <= kMaxGroupRows; ++r) {
    if (r <= G) {
      GroupSG->setRowHidden(r, false);
      if (r > defaultRows_) SetGroupDefaults(r);
      GroupSG->SetCells(kGIndex, r, std::to_string(r));
    } else {
      for (int c = 0; c < 9; ++c) GroupSG->SetCells(c, r, "");
      GroupSG->RemoveCheckBox(kGBaseline, r);
      GroupSG->setRowHidden(r, true);
    }
  }
  // Taken together, these two lines set defaultRows_ to G. A row hidden and shown again was wiped,
  // so it gets defaults once more.
  if (G > defaultRows_) defaultRows_ = G;
  if (G < defaultRows_) defaultRows_ = G;

  // 4. File rows take their group's settings.
  int counts[kMaxGroupRows + 1] = {};
  for (int r = 1; r < StringGrid->RowCount(); ++r) {
    const std::string cell = StringGrid->Cells(kIndex, r);
    // A cell that is empty or holds only spaces belongs to no group and is skipped.
    if (cell.find_first_not_of(' ') == std::string::npos) continue;
    const int q = CellToInt(StringGrid, kIndex, r, "Row " + std::to_string(r) + " (" + StringGrid->Cells(kFFTFile, r) + ")");
    // A group number outside 1..G is rejected and cleared, and the OK/Cancel answer is ignored.
    // Because the cell is now empty, the row is not counted here and ReadInput skips it.
    if (q > G || q <= 0) {
      MessageBox("Group Number Assignment Violation", "", Buttons::OkCancel);
      StringGrid->SetCells(kIndex, r, "");
      continue;
    }
    ++counts[q];
    // Written as "Yes" or "No", because ReadInput treats only "Yes" as a baseline.
    StringGrid->SetCells(kBaseline, r, GroupSG->GetCheckBoxState(kGBaseline, q) ? "Yes" : "No");
    StringGrid->SetCells(kTotalCh, r, GroupSG->Cells(kGTotalCh, q));
    StringGrid->SetCells(kSelectedCh, r, GroupSG->Cells(kGSelectedCh, q));
    // With individualized delay on, each file row keeps the delay typed into it.
    if (!IndividualizedDelayCheckBox->isChecked()) {
      StringGrid->SetCells(kDelayH, r, GroupSG->Cells(kGDelayH, q));
      StringGrid->SetCells(kDelayMin, r, GroupSG->Cells(kGDelayMin, q));
    }
  }
  // The Subject (n) column of each group shows how many file rows name it.
  for (int q = 1; q <= G; ++q) GroupSG->SetCells(kSubjects, q, std::to_string(counts[q]));
}

void TFFTForm::SetMask(const QString& mask) {
  mask_ = mask;
  // Changing the mask relists the current folder.
  FillSourceLists();
}

void TFFTForm::SetSourceDirectory(const QString& dir) {
  // The absolute path is stored, so that later relative paths, the ".." entry included, resolve
  // against it.
  sourceDir_ = QDir(dir).absolutePath();
  SourceDirLabel->setText(sourceDir_);
  FillSourceLists();
}

void TFFTForm::FillSourceLists() {
  QDir dir(sourceDir_);
  SourceDir->clear();
  // ".." always comes first, followed by the subfolders sorted without regard to letter case.
  SourceDir->addItem("..");
  for (const QString& d : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
    SourceDir->addItem(d);
  SourceFiles->clear();
  // Three passes find files: the mask as given (case-sensitive), the mask in lower case, then any
  // file whose name ends in the mask without its first character, in any case. For example, mask
  // "*.FFT" matches "rat1.Fft" on the third pass. findItems keeps each name listed only once.
  for (const QString& f :
       dir.entryList(QStringList{mask_}, QDir::Files | QDir::CaseSensitive, QDir::Name | QDir::IgnoreCase))
    SourceFiles->addItem(f);
  // Names are matched in any letter case.
  const QStringList lower = dir.entryList(QStringList{mask_.toLower()}, QDir::Files | QDir::CaseSensitive,
                                          QDir::Name | QDir::IgnoreCase);
  for (const QString& f : lower)
    if (SourceFiles->findItems(f, Qt::MatchExactly).isEmpty()) SourceFiles->addItem(f);
  for (const QString& f : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
    if (f.endsWith(mask_.mid(1), Qt::CaseInsensitive) && SourceFiles->findItems(f, Qt::MatchExactly).isEmpty())
      SourceFiles->addItem(f);
  SourceFiles->sortItems();
}

// Returns the first row, from row 1 down, whose cell in nameColumn is empty. When every row is
// filled, it returns the last row.
int TFFTForm::FirstEmptyRow(int nameColumn) const {
  for (int r = 1; r < StringGrid->RowCount(); ++r)
    if (StringGrid->Cells(nameColumn, r).empty()) return r;
  return StringGrid->RowCount() - 1;
}

void TFFTForm::PutFile(int row, int firstColumn, const QString& name, const QString& dir) {
  StringGrid->SetCells(firstColumn, row, name);
  StringGrid->SetCells(firstColumn + 1, row, dir);
  // FileSizeOf gives a negative value when the file cannot be read. The name and folder are
  // written anyway, the size is left blank and a message is shown.
  const std::int64_t size = FileSizeOf(QDir(dir).absoluteFilePath(name).toStdString());
  if (size >= 0)
    StringGrid->SetCells(firstColumn + 2, row, std::to_string(size));
  else {
    StringGrid->SetCells(firstColumn + 2, row, "");
    MessageBox("Cannot open file", kErrorCaption, Buttons::Ok);
  }
}

void TFFTForm::AddBtnClick() {
  // FFT and PDD files go to the spectrum columns, and any other mask (SCR or SLP) goes to the
  // score columns.
  const bool spectrum = mask_.compare("*.FFT", Qt::CaseInsensitive) == 0 || mask_.compare("*.PDD", Qt::CaseInsensitive) == 0;
  const int column = spectrum ? kFFTFile : kScoreFile;
  int row = FirstEmptyRow(column);
  // Selected files are written in list order to consecutive rows, starting at the first row whose
  // name cell is empty in the target column.
  for (int i = 0; i < SourceFiles->count(); ++i) {
    QListWidgetItem* item = SourceFiles->item(i);
    if (!item->isSelected()) continue;
    if (row >= StringGrid->RowCount()) {
      StringGrid->SetRowCount(StringGrid->RowCount() + 10);
      NumberFileRows();
    }
    PutFile(row, column, item->text(), sourceDir_);
    ++row;
  }
  ShowSelectedCount();
  StringGrid->setFocus();
}

void TFFTForm::DeleteBtnClick() {
  // Row 0 is the heading row, so a current row below 1 deletes nothing.
  const int current = StringGrid->Row();
  if (current < 1) return;
  const int last = StringGrid->RowCount() - 1;
  // Moves every row below the current one up by one, leaving column 0's row numbers alone, then
  // blanks the last row.
  for (int r = current; r < last; ++r)
    for (int c = 1; c < StringGrid->ColCount(); ++c) StringGrid->SetCells(c, r, StringGrid->Cells(c, r + 1));
  for (int c = 1; c < StringGrid->ColCount(); ++c) StringGrid->SetCells(c, last, "");
  ShowSelectedCount();
  StringGrid->setFocus();
  // Update recounts the group subjects after the rows have moved.
  Update();
}

void TFFTForm::ClearBtnClick() {
  // Keeps the headings in row 0 and the row numbers in column 0.
  for (int r = 1; r < StringGrid->RowCount(); ++r)
    for (int c = 1; c < StringGrid->ColCount(); ++c) StringGrid->SetCells(c, r, "");
  ShowSelectedCount();
  StringGrid->setFocus();
  Update();
}

void TFFTForm::MatchBtnClick() {
  ShowSelectedCount();
  // Does nothing when the two counts are equal. Otherwise it fills the side with fewer files from
  // partners found beside the files on the other side.
  if (spectrumFileCount_ == scoreFileCount_) return;
  const bool findScores = scoreFileCount_ < spectrumFileCount_;
  const int from = findScores ? kFFTFile : kScoreFile;
  const int to = findScores ? kScoreFile : kFFTFile;
  const int count = findScores ? spectrumFileCount_ : scoreFileCount_;
  // Only rows 1 to count are checked. For example, with 5 FFT files and 3 score files, rows 1 to 5
  // are searched for ".slp" partners, and rows that already name a score file are skipped.
  for (int r = 1; r <= count && r < StringGrid->RowCount(); ++r) {
    const std::string name = StringGrid->Cells(from, r);
    if (name.empty() || !StringGrid->Cells(to, r).empty()) continue;
    std::string dir = StringGrid->Cells(from + 1, r);
    // A row without a folder uses the folder now listed.
    if (dir.empty()) dir = sourceDir_.toStdString();
    // The partner beside it: the name without its final extension, in any letter case.
    const auto partner = FindCompanion(dir + "/" + name, findScores ? ".slp" : ".PDD");
    if (!partner) continue;
    const QFileInfo info(Q(*partner));
    PutFile(r, to, info.fileName(), info.absolutePath());
  }
  // After partners have been found on the spectrum side, the list switches to PDD files.
  if (!findScores) SetMask("*.PDD");
  ShowSelectedCount();
  StringGrid->setFocus();
}

FFTSummaryInput TFFTForm::ReadInput() const {
  FFTSummaryInput in;
  TFFTParameter& p = in.Parameter;
  // Normalized takes precedence over Relative, and Absolute is the choice when neither is checked.
  p.PowerMode = NormalizedRadioButton->isChecked() ? kFFTNormalized
                : RelativeRadioButton->isChecked() ? kFFTRelative
                                                   : kFFTAbsolute;
  p.BandCount = BandNumberEdit->value();
  p.HighBin = HighBinEdit->value();
  p.TotalEnd = p.HighBin;
  // Reads bands 1 to BandCount (at most kFFTMaxBands) from FBandSG rows 1 and down. A blank or
  // non-integer limit throws, with the band named in the message.
  for (int i = 0; i < p.BandCount && i < kFFTMaxBands; ++i) {
    const std::string band = "Band " + std::to_string(i + 1);
    const int low = CellToInt(FBandSG, 1, i + 1, band);
    const int high = CellToInt(FBandSG, 2, i + 1, band);
    p.Bands[static_cast<std::size_t>(i)] = TFFTParameter::BandFromBinNumbers(low, high);
  }
  p.SetLimits(ToFloat(DCEdit->text().toStdString()), static_cast<float>(RDCEdit->value()),
              ToFloat(HalfHzEdit->text().toStdString()), static_cast<float>(RHalfHzEdit->value()));
  p.GroupCount = GroupNumEdit->value();
  p.TotalMinutes = TotalHoursEdit->value() * 60;
  p.BlockMinutes = BlockSizeEdit->value();
  in.TotalHours = TotalHoursEdit->value();
  for (int g = 1; g <= p.GroupCount; ++g) {
    FFTGroupInput group;
    group.Treatment = GroupSG->Cells(kTreatment, g);
    group.Description = GroupSG->Cells(kDescription, g);
    const std::string groupRow = "Group " + std::to_string(g) + " (" + group.Treatment + ")";
    group.TotalChannels = CellToInt(GroupSG, kGTotalCh, g, groupRow);
    group.Channel = CellToInt(GroupSG, kGSelectedCh, g, groupRow);
    in.Groups.push_back(group);
  }
  // A file row is used only when it has both an FFT file name and a group index. Score names may
  // be empty here, and FFTSummaryRefusal judges the collected input afterwards.
  for (int r = 1; r < StringGrid->RowCount(); ++r) {
    if (StringGrid->Cells(kFFTFile, r).empty() || StringGrid->Cells(kIndex, r).empty()) continue;
    FFTFileRow row;
    row.SpectrumFile = StringGrid->Cells(kFFTFile, r);
    row.SpectrumDir = StringGrid->Cells(kFFTDir, r);
    row.ScoreFile = StringGrid->Cells(kScoreFile, r);
    row.ScoreDir = StringGrid->Cells(kScoreDir, r);
    const std::string fileRow = "Row " + std::to_string(r) + " (" + row.SpectrumFile + ")";
    row.Group = CellToInt(StringGrid, kIndex, r, fileRow);
    row.SubjectId = CellToInt(StringGrid, kSubjectId, r, fileRow);
    row.Baseline = StringGrid->Cells(kBaseline, r) == "Yes";
    row.SelectedChannel = CellToInt(StringGrid, kSelectedCh, r, fileRow);
    row.DelayHours = CellToInt(StringGrid, kDelayH, r, fileRow);
    row.DelayMinutes = CellToInt(StringGrid, kDelayMin, r, fileRow);
    in.Files.push_back(row);
  }
  return in;
}

// ---- the run ----------------------------------------------------------------------------

bool TFFTForm::Running() const { return runner_->Running(); }

bool TFFTForm::StartButtonClick() {
  // Returns false while a run is going on. Otherwise it returns the result of Start, or false when
  // the input is refused.
  if (runner_->Running()) return false;
  // wasSaved is kept so that a run stopped partway can restore the saved state of the results
  // still on show.
  const bool wasSaved = saved_;
  saved_ = false;
  FFTTimeChart->RemoveAllSeries();
  // Update runs first, so each file row carries its group's current settings before ReadInput
  // reads them.
  Update();
  const FFTSummaryInput input = ReadInput();
  // A run that cannot start is refused before any progress is shown.
  if (const std::string refusal = FFTSummaryRefusal(input); !refusal.empty()) {
    const TError error(refusal);
    MessageBox(error.Text, error.Caption, Buttons::Ok);
    emit RunFinished();
    return false;
  }
  return runner_->Start<TResult<FFTSummaryRun>>(
      [input](TProgress& progress) {
        progress.SetTotal(static_cast<std::int64_t>(input.Files.size()));
        return ComputeFFTSummary(input, progress);
      },
      [this, wasSaved](TResult<FFTSummaryRun> result) {
        if (!result) {
          // No message when the run was stopped because the window is closing.
          if (!StoppedForClose(runner_.get())) MessageBox(result.Error().Text, result.Error().Caption, Buttons::Ok);
        } else if (result.Value().Stopped) {
          saved_ = wasSaved;  // the last complete run is still the one shown
        } else {
          for (const std::string& m : result.Value().Messages) MessageBox(m, kMessageCaption, Buttons::Ok);
          run_ = std::move(result).Value();
          ShowRun();
        }
        // Emitted on every completion path, as it also is after a refusal.
        emit RunFinished();
      });
}

void TFFTForm::ShowRun() {
  if (!run_) return;
  const FFTSummaryRun& run = *run_;
  const FFTDiagnostics& d = run.Diagnostics;
  // Diagnostics go into row 1, columns 14 to 16, past the FileCol columns.
  StringGrid->SetCells(14, 1, std::to_string(d.DataStart));
  StringGrid->SetCells(15, 1, std::to_string(d.ChannelFloats));
  StringGrid->SetCells(16, 1, std::to_string(d.RecordBytes));

  // Run settings on the memo page.
  Fill(TestSG, FFTRunSettings(run));

  Fill(NewDataListSG, FFTDataList(run));
  NewDataSG->Clear();
  // A new run always shows the results in normal orientation.
  ShowResults(false);
  const std::string noise = FFTNoiseLine(run);
  NoiseLabel->setText(Q(noise));
  NoiseLabel->setVisible(!noise.empty());
  const ListTable stat = FFTStatTable(run);
  Fill(StatSG, stat);
  statRows_ = static_cast<int>(stat.RowCount());
  // The sizes are stored for SaveStatListAsText, which saves only this many rows and columns as
  // text.
  statColumns_ = static_cast<int>(stat.ColumnCount());

  // Charts: the band and block lists, then both charts.
  const QSignalBlocker b1(FrequencyListBox), b2(BlockListBox);
  FrequencyListBox->clear();
  for (const std::string& l : FFTBandLabels(run)) FrequencyListBox->addItem(Q(l));
  BlockListBox->clear();
  for (const std::string& l : FFTBlockLabels(run)) BlockListBox->addItem(Q(l));
  FrequencyListBox->setCurrentRow(0);
  ShowTimeCourse();
  BlockListBox->setCurrentRow(0);
  ShowPowerDensity();
}

void TFFTForm::ShowResults(bool rotated) {
  if (!run_) return;
  const ListTable t = FFTResultsTable(*run_, rotated);
  Fill(ResultsSG, t);
  // The sizes are stored for SaveResultsAsText.
  resultRows_ = static_cast<int>(t.RowCount());
  resultColumns_ = static_cast<int>(t.ColumnCount());
}

void TFFTForm::ShowSubject(int row) {
  NewDataSG->Clear();
  // The row counts from 1, the same as the data list, and must not exceed the run's file count.
  if (!run_ || row < 1 || row > run_->Summary.FileCount) return;
  const std::string group = NewDataListSG->Cells(2, row), subject = NewDataListSG->Cells(4, row);
  if (group.empty() || subject.empty()) return;
  NewDataHeading->setText(Q(NewDataListSG->Cells(3, row)));
  // Column 2 holds the group number and column 4 the subject number, both counting from 1. They
  // are turned into indexes counting from 0, and ToInt throws on text that is not a number.
  Fill(NewDataSG, FFTSubjectTable(*run_, ToInt(group) - 1, ToInt(subject) - 1));
}

namespace {
void Draw(Chart* chart, ChartSeries* const* series, const std::vector<FFTChartLine>& lines) {
  // Detaches every series, then adds back the persistent series of each group up to kFFTMaxGroups.
  // A run with fewer lines shows fewer groups, and each point pairs X[i] with Y[i].
  chart->RemoveAllSeries();
  for (std::size_t g = 0; g < lines.size() && g < kFFTMaxGroups; ++g) {
    ChartSeries* s = series[g];
    chart->AddSeries(s);
    s->Clear();
    s->SetTitle(Q(lines[g].Title));
    for (std::size_t i = 0; i < lines[g].X.size(); ++i) s->AddXY(lines[g].X[i], lines[g].Y[i]);
  }
  chart->Redraw();
}
}  // namespace

void TFFTForm::ShowTimeCourse() {
  if (!run_) return;
  // State 1 is wake, 2 NREM and 3 REM. With no band row selected (-1), band 0 is used.
  const int state = SRadioButton3->isChecked() ? 3 : SRadioButton2->isChecked() ? 2 : 1;
  const int band = std::max(0, FrequencyListBox->currentRow());
  // The tick step is one block, in hours. For example, 120-minute blocks give a step of 2.
  FFTTimeChart->BottomAxis().SetIncrement(run_->Summary.BlockMinutes / 60.0);
  Draw(FFTTimeChart, TimeCourseSeries, FFTTimeCourse(*run_, state, band));
}

void TFFTForm::ShowPowerDensity() {
  if (!run_) return;
  const int state = REMSRadioButton->isChecked() ? 3 : NREMSRadioButton->isChecked() ? 2 : 1;
  const int block = std::max(0, BlockListBox->currentRow());
  bool ok = false;
  // The band width is read from the label. When the label does not hold a positive number, it
  // falls back to the bin count × 0.5. For example, 8 bins give 4.
  double width = BandWidthStaticText->text().toDouble(&ok);
  if (!ok || !(width > 0)) width = BinsEdit->value() * 0.5;
  PowerDensityChart->BottomAxis().SetIncrement(width);
  Draw(PowerDensityChart, PowerDensitySeries, FFTPowerDensity(*run_, state, block, width));
}

// ---- saving -------------------------------------------------------------------------------

namespace {
bool SaveGrid(morvane::StringGrid* grid, const std::string& title, const std::string& name,
              const std::string& filter, int rows, int columns) {
  // The dialog is shared, so each call sets the title, name, extension, filter and filter index
  // again. Filter index 1 selects the text format.
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Title = title;
  dialog.FileName = name;
  dialog.DefaultExt = "*.txt";
  dialog.Filter = filter + "|Microsoft Excel File (*.xls)|*.xls";
  dialog.FilterIndex = 1;
  if (!dialog.Execute()) return false;
  const QString path = Q(dialog.FileName);
  std::string error;
  bool ok = false;
  // Workbooks are written as .xlsx whatever the name asked for.
  if (path.endsWith(".xls", Qt::CaseInsensitive)) ok = grid->SaveToXLS(dialog.FileName + "x", &error);
  else if (path.endsWith(".xlsx", Qt::CaseInsensitive)) ok = grid->SaveToXLS(dialog.FileName, &error);
  else ok = grid->SaveAsText(dialog.FileName, rows, columns, &error);
  if (!ok) MessageBox(SaveFailureText("Cannot open file", error), kErrorCaption, Buttons::Ok);
  // Returns false on cancel and on a failed write.
  return ok;
}
}  // namespace

bool TFFTForm::SaveResultsAsText() {
  return SaveGrid(ResultsSG, "  Save Summary of FFT Results AS", "FFT Results", "Text file (*.txt)|*.txt",
                  resultRows_, resultColumns_);
}

bool TFFTForm::SaveStatListAsText() {
  return SaveGrid(StatSG, "  Save FFT Stat List AS", "FFT StatList.Txt", "text file (*.txt)|*.txt", statRows_,
                  statColumns_);
}

void TFFTForm::SaveBitBtnClick() {
  // Two save dialogs are shown in turn, results first. A cancel on one does not skip the other.
  const bool results = SaveResultsAsText();
  const bool stat = SaveStatListAsText();
  // Saved only when both files were written.
  if (results && stat) saved_ = true;
}

void TFFTForm::FrameSave() {
  // The stat list is asked for first here, and neither result changes saved_.
  SaveStatListAsText();
  SaveResultsAsText();
}

bool TFFTForm::SaveChart(Chart* chart) {
  // The dialog's title is not set here, so it shows whatever title its last use set. Both charts
  // are offered "PowerDensity.wmf" as the file name.
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Filter = "Windows metafile (*.wmf)|*.wmf|Enhanced metafile (*.emf)|*.emf|Bitmap (*.bmp)|*.bmp";
  dialog.FilterIndex = 1;
  dialog.FileName = "PowerDensity.wmf";
  if (!dialog.Execute()) return false;
  QString why;
  if (SaveChartPicture(chart, Q(dialog.FileName), &why)) return true;
  MessageBox("The chart could not be saved: " + why.toStdString(), kMessageCaption, Buttons::Ok);
  return false;
}

void TFFTForm::PrintChart(Chart* chart) {
  // Printed to a PDF file (landscape), the printer of this platform.
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Title = "Print chart to";
  dialog.Filter = "PDF file (*.pdf)|*.pdf";
  dialog.FilterIndex = 1;
  // The file is named after the chart's title, for example "EEG FFT.pdf".
  dialog.FileName = chart->TitleText().toStdString() + ".pdf";
  if (!dialog.Execute()) return;
  std::string error;
  if (!chart->PrintToPdf(dialog.FileName, QPageLayout::Landscape, &error))
    MessageBox("The chart could not be printed: " + error, kMessageCaption, Buttons::Ok);
}

// ---- closing -------------------------------------------------------------------------------

bool TFFTForm::FormCloseQuery() {
  // A run in progress: asked once, it stops and the window (or the frame
  // that asked) closes once it has ended.
  TPassStop stop;
  // Only runs scoped to this window are considered, and the question asked is the runner's own
  // StopQuestion.
  stop.Scope = this;
  stop.Question = runner_->StopQuestion;
  // Any answer other than NothingRuns refuses the close for now. Per the comment above, the window
  // closes once the stopped run has ended.
  if (StopPassesBeforeClose(stop, window(), {}) != TStopAnswer::NothingRuns) return false;
  if (saved_) return true;
  // Captioned with the window's title: at quitting, the frame's windows ask in turn.
  return MessageBox("FFT Data have not been saved, Quit anyway?", windowTitle().toStdString(), Buttons::OkCancel) ==
         Answer::Ok;
}

void TFFTForm::closeEvent(QCloseEvent* event) {
  // Closing minimises the window; it lives on with its tables and results.
  event->ignore();
  // Starts false, so a query that does not finish leaves the window as it is.
  bool mayClose = false;
  Guarded([&] { mayClose = FormCloseQuery(); });
  if (!mayClose) return;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    MinimiseGivingBackTheWindowBelow(sub);
  else
    showMinimized();
}

void TFFTForm::MinimiseGivingBackTheWindowBelow(QMdiSubWindow* sub) {
  // A maximised window hands its maximised state to the window activated
  // after it; minimising breaks that hand-over, and the window below (the
  // scoring window) would come back at its restored size, its views cut off.
  const bool maximised = sub->isMaximized();
  sub->showMinimized();
  QMdiArea* area = sub->mdiArea();
  if (!maximised || !area) return;
  // The window used last before this one, not minimised itself.
  const QList<QMdiSubWindow*> used = area->subWindowList(QMdiArea::ActivationHistoryOrder);
  // ActivationHistoryOrder lists the most recently activated window last, so the reverse walk
  // starts from the window used most recently.
  for (auto it = used.crbegin(); it != used.crend(); ++it) {
    QMdiSubWindow* next = *it;
    if (next == sub || next->isMinimized() || next->isHidden()) continue;
    area->setActiveSubWindow(next);
    if (!next->isMaximized()) next->showMaximized();
    return;
  }
}

// Creates the window, shows it maximised inside the MDI area when one is given, and registers it
// so that Windows().Find<TFFTForm>() returns this newest window.
TFFTForm* CreateFFTWindow(QMdiArea* area) {
  auto* form = new TFFTForm;
  if (area) {
    QMdiSubWindow* sub = area->addSubWindow(form);
    sub->showMaximized();
  }
  Windows().Set<TFFTForm>(form);
  return form;
}

}  // namespace morvane
