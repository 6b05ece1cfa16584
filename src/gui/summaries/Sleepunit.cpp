/*
 * The sleep summary window builds a file page and the result pages. The file page holds a
 * directory tree, a score-file list, the file table, the group table, the analysis and block
 * lengths, and the episode and cluster options. The result pages are a data list with subject
 * detail, a group summary, a stat list and three charts. "Start" accepts the group count through
 * Update, turns the tables into a TSleepSummaryInput with BuildSleepInput, and runs TSummary::Run
 * on the pass runner. RunFinished then moves the model into Summary and fills every grid and chart
 * from the core's table builders. Saves set SummarySaved or StatListSaved, which FormCloseQuery
 * checks before it asks about unsaved data; a close during a run goes through
 * StopPassesBeforeClose.
 */
#include "gui/summaries/Sleepunit.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "core/common/FileUtil.h"
#include "gui/shared/Windows.h"
#include "gui/shared/Plotconfigunit.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "platform/Metafile.h"
#include "platform/PassRunner.h"
#include "platform/PassStops.h"

namespace morvane {

using namespace sleep;

// What the worker hands back: the model it filled and the run's result. Result stays empty until
// Model.Run has returned, and RunFinished treats a null outcome or an empty Result as nothing to
// show.
struct TSleepRunOutcome {
  TSummary Model;
  std::optional<TResult<TSleepRunReport>> Result;
};

namespace {

// Column indexes of FileSG, matching the ten headers InitFileTable writes. The delete and clear
// loops touch only columns 1 to 9, so the row numbers in kRowNo survive them.
enum FileCol { kRowNo = 0, kFileName, kIndex, kTreatment, kSubject, kBytes, kDirectory, kDelayD, kDelayH, kDelayM };

// Indexed by chart, 0 to 2. ShowGraphs passes chart c to Summary.Block as state c + 1.
const char* const kChartTitles[3] = {"Wakefulness", "NREM Sleep", "REM Sleep"};
const char* const kPercentTitles[3] = {"% of Time in Wakefulness", "% of Time in NREM Sleep", "% of Time in REM Sleep"};
// One colour per series slot. InitSeries makes ten series per chart, so ShowGraphs can plot at
// most ten groups.
constexpr TColor kSeriesColours[10] = {clRed, clGreen, clYellow, clBlue, clWhite, clGray, clFuchsia, clTeal, clNavy, clMaroon};

// Reads only the leading base-10 digits, and yields 0 for an empty or non-numeric cell. For
// example, "3a" gives 3 and "x" gives 0, so a bad index falls outside 1..count and is neither
// counted nor copied.
long Atol(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }


// The suffix test ignores case, so "A.SLP" and "a.slp" are both listed.
bool IsScoreFileName(const QString& name) { return name.toLower().endsWith(QStringLiteral(".slp")); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TSleepForm::TSleepForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SleepForm"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setAccessibleName(QString::fromLatin1(kCaption));
  // The runner is parented to the form. It is configured further down, once the controls it needs
  // exist.
  runner_ = std::make_unique<TPassRunner>(this);
  // Must come before the Init calls, which write into the grids, spin boxes and charts built here.
  // InitFileTable reaches InitGroupTable, which reads GroupNumUpDown.
  BuildControls();
  // Both flags start at 1, so a window closed before any completed run is not asked about unsaved
  // data.
  SummarySaved = 1;
  StatListSaved = 1;
  InitFileTable();
  InitSleepOptions();
  ClearSummaryGrid();
  InitDataList();
  InitSeries();
  InitGraphs();
  runner_->Bar = ProgressBar;
  runner_->UseDialog = true;
  runner_->DialogCaption = QString::fromLatin1(kCaption);
  // Its own close during a run asks, stops the run and closes only this window.
  runner_->StopQuestion = PassStopQuestion("Start", kCaption);
  // These controls are disabled while a pass runs.
  runner_->Disable = {StartButton, SaveBitBtn, CopyBitBtn, DataOrganizer, FileSG};
  // The file list starts on the process's current directory.
  SetSourceDirectory(QDir::currentPath());
}

TSleepForm::~TSleepForm() = default;

void TSleepForm::BuildControls() {
  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  SaveBitBtn = MakePictureButton(this, "SaveBitBtn", QString(), "Save To File", QStyle::SP_DialogSaveButton);
  CopyBitBtn = MakePictureButton(this, "CopyBitBtn", QString(), "Copy To Clipboard", QStyle::SP_FileDialogContentsView);
  StartButton = MakeButton(this, "StartButton", "Start");
  StartButton->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
  ProgressBar = MakeProgressBar(this, "ProgressBar", "Progress");
  ProgressBar->setMaximumWidth(240);
  top->addWidget(SaveBitBtn);
  top->addWidget(CopyBitBtn);
  top->addWidget(StartButton);
  top->addWidget(ProgressBar);
  top->addStretch(1);
  root->addLayout(top);

  PageControl = Named(new QTabWidget(this), "PageControl", QStringLiteral("Pages"));
  root->addWidget(PageControl, 1);
  // The File tab is added first, and BuildResultsPage then appends Results, Summary, StatList and
  // Graph itself. That makes the tab indexes 0 to 4, and RunFinished relies on index 2 being
  // "Summary".
  PageControl->addTab(BuildFilePage(), QStringLiteral("File"));
  BuildResultsPage();

  SavePopupMenu = new QMenu(this);
  SavePopupMenu->setObjectName(QStringLiteral("SavePopupMenu"));
  // Each action's slot runs through GuardedSlot. The menu is the connection's context, so the
  // connection ends with the menu.
  auto add = [](QMenu* m, const char* text, const char* name, auto slot) {
    QAction* a = m->addAction(QString::fromLatin1(text));
    a->setObjectName(QString::fromLatin1(name));
    QObject::connect(a, &QAction::triggered, m, GuardedSlot(slot));
    return a;
  };
  add(SavePopupMenu, "Save Summary as XLS File", "SaveSummaryasXLSFile", [this] { SaveSummaryAsXLS(); });
  add(SavePopupMenu, "Save Summary as Text File", "SaveSummaryasTextFile1", [this] { SaveSummaryAsText(); });
  add(SavePopupMenu, "Save Stat List as XLS File", "SaveStatListasXLSFile1", [this] { SaveStatListAsXLS(); });
  add(SavePopupMenu, "Save Stat List as Text File", "SaveStatListasTextFile1", [this] { SaveStatListAsText(); });
  add(SavePopupMenu, "Save Graph as Bitmap File", "SaveGraphasBitmapFile1", [this] { SaveGraphAsBitmap(); });
  add(SavePopupMenu, "Save Graph as Windows Metafile", "SaveGraphasWindowsMetafile1", [this] { SaveGraphAsWmf(); });
  add(SavePopupMenu, "Save Graph as Enhanced Metafile", "SaveGraphasEnhancedMetafile1", [this] { SaveGraphAsEmf(); });
  CopyPopupMenu = new QMenu(this);
  CopyPopupMenu->setObjectName(QStringLiteral("CopyPopupMenu"));
  add(CopyPopupMenu, "Copy Summary to Clipboard", "CopySummarytoClipboard1", [this] { CopySummaryToClipboard(); });
  add(CopyPopupMenu, "Copy Stat List to Clipboard", "CopyStatListtoClipboard1", [this] { CopyStatListToClipboard(); });
  add(CopyPopupMenu, "Copy Wake Chart to Clipboard", "CopyChart1ToClipboard", [this] { CopyChartToClipboard(0); });
  add(CopyPopupMenu, "Copy NREMS Chart To Clipboard", "CopyChart2ToClipBoard", [this] { CopyChartToClipboard(1); });
  add(CopyPopupMenu, "Copy REMS Chart To ClipBoard", "CopyChart3ToClipBoard", [this] { CopyChartToClipboard(2); });
  AttachMenu(SaveBitBtn, SavePopupMenu);
  AttachMenu(CopyBitBtn, CopyPopupMenu);
  // A right click anywhere on the pages opens the save menu at the cursor.
  PageControl->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(PageControl, &QWidget::customContextMenuRequested, this,
          GuardedSlot([this](const QPoint& p) { SavePopupMenu->popup(PageControl->mapToGlobal(p)); }));
  // Both buttons pop their menu just below the button's bottom-left corner.
  connect(SaveBitBtn, &QPushButton::clicked, this,
          GuardedSlot([this] { SavePopupMenu->popup(SaveBitBtn->mapToGlobal(QPoint(0, SaveBitBtn->height()))); }));
  connect(CopyBitBtn, &QPushButton::clicked, this,
          GuardedSlot([this] { CopyPopupMenu->popup(CopyBitBtn->mapToGlobal(QPoint(0, CopyBitBtn->height()))); }));
  // StartButtonClick's false (nothing started) is ignored here, because every refusal has already
  // shown its message.
  connect(StartButton, &QPushButton::clicked, this, GuardedSlot([this] { StartButtonClick(); }));
}

QWidget* TSleepForm::BuildFilePage() {
  auto* page = new QWidget;
  auto* split = new QSplitter(Qt::Horizontal, page);
  auto* pl = new QHBoxLayout(page);
  pl->addWidget(split);

  // Left: the data organizer.
  auto* left = MakeGroupBox(split, "DataOrganizerGroupBox", "Data Organizer");
  auto* ll = new QVBoxLayout(left);
  DataOrganizer = Named(new QTabWidget(left), "DataOrganizer", QStringLiteral("Data Organizer"));
  ll->addWidget(DataOrganizer);

  auto* selector = new QWidget;
  auto* sl = new QVBoxLayout(selector);
  // Lists directories only, without "." and "..". The empty root path starts the model at the top
  // of the file system.
  dirModel_ = new QFileSystemModel(this);
  dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  dirModel_->setRootPath(QString());
  SourceDir = Named(new QTreeView(selector), "SourceDir", QStringLiteral("Directory"));
  SourceDir->setModel(dirModel_);
  // Only the name column stays visible in the tree.
  for (int c = 1; c < dirModel_->columnCount(); ++c) SourceDir->hideColumn(c);
  SourceDir->header()->hide();
  SourceFiles = Named(new QListWidget(selector), "SourceFiles", QStringLiteral("Score Files"));
  // Several files can be selected at once, and AddBtnClick adds every selected one.
  SourceFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  sl->addWidget(MakeLabel(selector, "SourceDirLabel", "Directory", SourceDir));
  sl->addWidget(SourceDir, 3);
  sl->addWidget(MakeLabel(selector, "SourceFilesLabel", "Score Files (*.SLP)", SourceFiles));
  sl->addWidget(SourceFiles, 2);
  auto* buttons = new QHBoxLayout;
  AddBtn = MakeButton(selector, "AddBtn", "Add");
  DeleteBtn = MakeButton(selector, "DeleteBtn", "Delete");
  ClearBtn = MakeButton(selector, "ClearBtn", "Clear");
  RowNumBtn = MakeButton(selector, "RowNumBtn", "RowNum");
  for (QPushButton* b : {AddBtn, DeleteBtn, ClearBtn, RowNumBtn}) buttons->addWidget(b);
  sl->addLayout(buttons);
  DataOrganizer->addTab(selector, QStringLiteral("File Selector"));
  // Choosing a directory in the tree relists the files. SetSourceDirectory blocks this selection
  // model when it moves the tree itself, so the two never call each other in a loop.
  connect(SourceDir->selectionModel(), &QItemSelectionModel::currentChanged, this,
          GuardedSlot([this](const QModelIndex& idx, const QModelIndex&) { SetSourceDirectory(dirModel_->filePath(idx)); }));
  connect(AddBtn, &QPushButton::clicked, this, GuardedSlot([this] { AddBtnClick(); }));
  connect(DeleteBtn, &QPushButton::clicked, this, GuardedSlot([this] { DeleteBtnClick(); }));
  connect(ClearBtn, &QPushButton::clicked, this, GuardedSlot([this] { ClearBtnClick(); }));
  connect(RowNumBtn, &QPushButton::clicked, this, GuardedSlot([this] { RowNumBtnClick(); }));

  auto* options = new QWidget;
  auto* ol = new QGridLayout(options);
  int r = 0;
  // The count lives twice: as text in GroupNumEdit, which UpdateGroupTable parses, and in
  // GroupNumUpDown, limited to 1..8 and starting at 4.
  GroupNumEdit = MakeEdit(options, "GroupNumEdit", "Total number of treatment", QStringLiteral("4"));
  GroupNumUpDown = MakeSpinBox(options, "GroupNumUpDown", "Total number of treatment", 1, 8, 4);
  UpdateButton = MakeButton(options, "UpdateButton", "Update");
  ol->addWidget(MakeLabel(options, "GroupNumLabel", "Total number of treatment", GroupNumEdit), r, 0, 1, 2);
  ol->addWidget(GroupNumEdit, r, 2);
  ol->addWidget(GroupNumUpDown, r, 3);
  ol->addWidget(UpdateButton, r, 4);
  ++r;
  // Six columns and nine rows: the header plus up to eight groups.
  GroupSG = Named(new StringGrid(6, 9, options), "GroupSG", QStringLiteral("Treatment Groups"));
  GroupSG->SetAutoFit(true);
  GroupSG->SetEditable(true);
  GroupSG->setMinimumHeight(112);  // the header and the four groups of a new summary
  ol->addWidget(GroupSG, r, 0, 1, 5);
  ++r;
  // AnalysisMinutes sums the three parts. For example, 1 day, 0 h and 0 min gives 1440 minutes.
  TotalDayUpDown = MakeSpinBox(options, "TotalDayUpDown", "Analysis Length Days", 0, 30, 1);
  TotalHourUpDown = MakeSpinBox(options, "TotalHourUpDown", "Analysis Length Hours", 0, 23, 0);
  TotalMinUpDown = MakeSpinBox(options, "TotalMinUpDown", "Analysis Length Minutes", 0, 59, 0);
  ol->addWidget(MakeLabel(options, "AnalysisLengthLabel", "Analysis Length (dd:hh:mm)", TotalDayUpDown), r, 0, 1, 2);
  ol->addWidget(TotalDayUpDown, r, 2);
  ol->addWidget(TotalHourUpDown, r, 3);
  ol->addWidget(TotalMinUpDown, r, 4);
  ++r;
  // The default block is 0 days, 1 hour and 0 minutes, so BlockMinutes gives 60. The minute part
  // steps by 10.
  BlockSizeDayUpDown = MakeSpinBox(options, "BlockSizeDayUpDown", "Block Size Days", 0, 5, 0);
  BlockSizeHourUpDown = MakeSpinBox(options, "BlockSizeHourUpDown", "Block Size Hours", 0, 23, 1);
  BlockSizeMinUpDown = MakeSpinBox(options, "BlockSizeMinUpDown", "Block Size Minutes", 0, 59, 0);
  BlockSizeMinUpDown->setSingleStep(10);
  ol->addWidget(MakeLabel(options, "BlockSizeLabel", "Block Size (minutes)", BlockSizeDayUpDown), r, 0, 1, 2);
  ol->addWidget(BlockSizeDayUpDown, r, 2);
  ol->addWidget(BlockSizeHourUpDown, r, 3);
  ol->addWidget(BlockSizeMinUpDown, r, 4);
  ++r;
  SegLengthComboBox = MakeComboBox(options, "SegLengthComboBox", "Segment Length (Seconds)",
                                   {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}, 1);
  ol->addWidget(MakeLabel(options, "SegLengthLabel", "Segment Length (Seconds)", SegLengthComboBox), r, 0, 1, 2);
  ol->addWidget(SegLengthComboBox, r, 2);
  ++r;
  // No fixed rows: column 0 holds the labels and column 1 the values, on twelve rows.
  SleepOptionSG = Named(new StringGrid(2, 12, options), "SleepOptionSG", QStringLiteral("Episode and Cluster"));
  SleepOptionSG->SetAutoFit(true);
  SleepOptionSG->SetFixedRows(0);
  SleepOptionSG->SetEditable(true);
  SleepOptionSG->setMinimumHeight(180);
  ol->addWidget(MakeLabel(options, "SleepOptionLabel", "Episode and Cluster", SleepOptionSG), r, 0, 1, 5);
  ++r;
  ol->addWidget(SleepOptionSG, r, 0, 1, 5);
  ++r;
  auto* format = MakeGroupBox(options, "SummaryFormatGroupBox", "Summary Format");
  auto* fl = new QHBoxLayout(format);
  PercentRadioButton = MakeRadio(format, "PercentRadioButton", "% of time");
  // Minute is the default format. ShowGraphs reads this button to choose between time and percent
  // values.
  MinuteRadioButton = MakeRadio(format, "MinuteRadioButton", "Minute", true);
  fl->addWidget(PercentRadioButton);
  fl->addWidget(MinuteRadioButton);
  ol->addWidget(format, r, 0, 1, 5);
  ol->setRowStretch(r + 1, 1);
  DataOrganizer->addTab(options, QStringLiteral("Summary Options"));
  connect(GroupNumUpDown, qOverload<int>(&QSpinBox::valueChanged), this,
          GuardedSlot([this](int v) {
            GroupNumEdit->setText(QString::number(v));
            UpdateGroupTable();
          }));
  connect(UpdateButton, &QPushButton::clicked, this, GuardedSlot([this] { Update(); }));

  // Right: the file table.
  auto* right = new QWidget(split);
  auto* rl = new QVBoxLayout(right);
  auto* heading = MakePanel(right, "SelectedFileHeadingPanel", "Selected Files");
  auto* hl = new QHBoxLayout(heading);
  SelectedFileHeading = MakeValueLabel(heading, "SelectedFileHeading", "Selected Files", QStringLiteral("Selected Files (n=0)"), false);
  EnableIndividualizedDelayCheckBox = MakeCheckBox(heading, "EnableIndividualizedDelayCheckBox", "Individualized Delay");
  hl->addWidget(SelectedFileHeading, 1);
  hl->addWidget(EnableIndividualizedDelayCheckBox);
  rl->addWidget(heading);
  // Ten columns by 100 rows. Row 0 holds the headers, so rows 1 to 99 hold files.
  FileSG = Named(new StringGrid(10, 100, right), "StringGrid", QStringLiteral("Selected Files"));
  FileSG->SetAutoFit(true);
  FileSG->SetEditable(true);
  FileSG->verticalHeader()->setSectionsMovable(true);
  rl->addWidget(FileSG, 1);
  // Every edit of the file table runs Update. It can show the group-count message and rewrites the
  // treatment and delay cells of every indexed row.
  connect(FileSG, &StringGrid::EditText, this, GuardedSlot([this] { Update(); }));
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);
  return page;
}

// Adds all four result tabs to PageControl and returns the Results page.
QWidget* TSleepForm::BuildResultsPage() {
  // "Results": data list and subject detail.
  auto* results = new QWidget;
  auto* rl = new QHBoxLayout(results);
  auto* listBox = MakeGroupBox(results, "DataListPanel", "Data List");
  auto* lbl = new QVBoxLayout(listBox);
  NewDataListSG = Named(new StringGrid(10, 100, listBox), "NewDataListSG", QStringLiteral("Data List"));
  NewDataListSG->SetAutoFit(true);
  lbl->addWidget(NewDataListSG);
  auto* detail = new QWidget(results);
  auto* dl = new QVBoxLayout(detail);
  NewDataHeading = MakeMessageLine(detail, "NewDataHeading", "Subject", QString());
  NewDataSG = Named(new StringGrid(20, 50, detail), "NewDataSG", QStringLiteral("Subject Data"));
  NewDataSG->SetAutoFit(true);
  dl->addWidget(NewDataHeading);
  dl->addWidget(NewDataSG, 1);
  rl->addWidget(listBox, 2);
  rl->addWidget(detail, 3);
  PageControl->addTab(results, QStringLiteral("Results"));
  // Clicking a data-list row shows that subject's detail in NewDataSG.
  connect(NewDataListSG, &StringGrid::SelectCell, this, GuardedSlot([this](int c, int r) { NewDataListSGSelectCell(c, r); }));

  // A bold, centred caption above a grid that takes all the remaining height.
  auto titled = [](const char* name, const char* title, StringGrid* grid, QWidget* page) {
    auto* l = new QVBoxLayout(page);
    auto* t = MakeLabel(page, name, title, grid);
    t->setAlignment(Qt::AlignCenter);
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    l->addWidget(t);
    l->addWidget(grid, 1);
  };
  auto* summary = new QWidget;
  ResultsSG = Named(new StringGrid(100, 200, summary), "ResultsSG", QStringLiteral("Group Summary"));
  ResultsSG->SetAutoFit(true);
  titled("SummaryTitle", "Group Summary", ResultsSG, summary);
  PageControl->addTab(summary, QStringLiteral("Summary"));

  auto* stat = new QWidget;
  // Fifty columns by 2000 rows at the start; Fill grows it when a table needs more.
  StatSG = Named(new StringGrid(50, 2000, stat), "StatSG", QStringLiteral("Statistics Work Sheet"));
  StatSG->SetAutoFit(true);
  titled("StatTitle", "Statistics Work Sheet", StatSG, stat);
  PageControl->addTab(stat, QStringLiteral("StatList"));

  auto* graph = new QWidget;
  auto* gl = new QHBoxLayout(graph);
  auto* dataBox = MakeGroupBox(graph, "DataSummaryPanel", "Data Summary");
  auto* dbl = new QVBoxLayout(dataBox);
  GraphSG = Named(new StringGrid(10, 100, dataBox), "GraphSG", QStringLiteral("Data Summary"));
  GraphSG->SetAutoFit(true);
  dbl->addWidget(GraphSG);
  ChartScrollBox = Named(new QScrollArea(graph), "ChartScrollBox", QStringLiteral("Summary Graph"));
  ChartScrollBox->setWidgetResizable(true);
  auto* inner = new QWidget;
  auto* cl = new QVBoxLayout(inner);
  auto* title = MakeLabel(inner, "SummaryGraphTitle", "Summary Graph");
  title->setAlignment(Qt::AlignCenter);
  cl->addWidget(title);
  // One chart per state. Double-clicking chart c opens the plot configuration for it.
  for (int c = 0; c < 3; ++c) {
    Charts[static_cast<std::size_t>(c)] = new Chart(inner);
    Chart* ch = Charts[static_cast<std::size_t>(c)];
    ch->setObjectName(QStringLiteral("Chart%1").arg(c + 1));
    cl->addWidget(ch, 1);
    connect(ch, &Chart::DoubleClicked, this, GuardedSlot([this, c] { ChartDblClick(c); }));
  }
  ChartScrollBox->setWidget(inner);
  gl->addWidget(dataBox, 2);
  gl->addWidget(ChartScrollBox, 3);
  PageControl->addTab(graph, QStringLiteral("Graph"));
  return results;
}

void TSleepForm::InitFileTable() {
  // The cursor starts in the first file-name cell, below the header.
  FileSG->SetCurrentCell(kFileName, 1);
  FileCount = 0;
  SelectedFileHeading->setText(QStringLiteral("Selected Files (n=0)"));
  const char* head[] = {"Row No.", "File Name", "Index", "Treatment", "Subject", "Bytes", "Directory",
                        "Delay (d)", "Delay (h)", "Delay (m)"};
  for (int c = 0; c < 10; ++c) FileSG->SetCells(c, 0, head[c]);
  RowNumBtnClick();
  InitGroupTable();
  FileSG->SetColWidth(kFileName, 160);
  FileSG->SetColWidth(kDirectory, 220);
}

// Only grows the table to count + 1 rows, never shrinks it. Each group row gets its index and
// delays of "0", while treatment names and the n column are left as they are.
void TSleepForm::InitGroupTable() {
  const char* head[] = {"Index", "Treatment", "  n", "Delay (d)", "Delay (h)", "Delay (m)"};
  for (int c = 0; c < 6; ++c) GroupSG->SetCells(c, 0, head[c]);
  const int n = GroupNumUpDown->value();
  if (GroupSG->RowCount() < n + 1) GroupSG->SetRowCount(n + 1);
  for (int r = 1; r <= n; ++r) {
    GroupSG->SetCells(0, r, std::to_string(r));
    for (int c = 3; c <= 5; ++c) GroupSG->SetCells(c, r, "0");
  }
}

// Three sections of four rows each. The heading rows (r % 4 == 0) get no value; the cluster rows 9
// to 11 default to "18" and every other value row to "3". For example, r = 5 gives "3" and r = 10
// gives "18".
void TSleepForm::InitSleepOptions() {
  const char* labels[12] = {"Episode length", "    Wake", "    NREMS", "    REMS", "Episode interval", "    Wake",
                            "    NREMS", "    REMS", "Cluster interval", "    Wake", "    NREMS", "    REMS"};
  for (int r = 0; r < 12; ++r) {
    SleepOptionSG->SetCells(0, r, labels[r]);
    if (r % 4 != 0) SleepOptionSG->SetCells(1, r, r > 8 ? "18" : "3");
  }
  SleepOptionSG->SetColWidth(0, 130);
  FitSleepOptionRows();
}

void TSleepForm::FitSleepOptionRows() {
  // Every row in view without scrolling: the last three, the cluster
  // intervals, are the only ones that change results.
  int height = 2 * SleepOptionSG->frameWidth() + SleepOptionSG->verticalHeader()->length();
  if (!SleepOptionSG->horizontalHeader()->isHidden()) height += SleepOptionSG->horizontalHeader()->sizeHint().height();
  SleepOptionSG->setMinimumHeight(std::max(180, height));
}

// Clears the non-fixed cells, then numbers column 0 down every row.
void TSleepForm::ClearSummaryGrid() {
  ResultsSG->ClearNormalCells();
  for (int r = 1; r < ResultsSG->RowCount(); ++r) ResultsSG->SetCells(0, r, std::to_string(r));
}

void TSleepForm::InitDataList() {
  const char* head[] = {"Count", "Group", "Treatment", "No.", "Name", "Source"};
  for (int c = 0; c < 6; ++c) NewDataListSG->SetCells(c, 0, head[c]);
  for (int r = 1; r < NewDataListSG->RowCount(); ++r) NewDataListSG->SetCells(0, r, std::to_string(r));
  for (int r = 1; r < NewDataSG->RowCount(); ++r) NewDataSG->SetCells(0, r, std::to_string(r));
}

// Makes the 30 series once. Chart c's series for group g sits at ChartSeries[c * 10 + g], and
// ShowGraphs takes series from exactly that slot.
void TSleepForm::InitSeries() {
  ChartSeries.clear();
  for (int c = 0; c < 3; ++c) {
    Chart* ch = Charts[static_cast<std::size_t>(c)];
    for (int i = 0; i < 10; ++i) {
      morvane::ChartSeries* s = ch->NewSeries(SeriesType::Line, QStringLiteral("Series%1").arg(i, 2, 10, QLatin1Char('0')), kSeriesColours[i]);
      s->SetPointerVisible(true);
      s->SetPointer(PointerStyle::Square);
      s->SetPointerSize(3, 3);
      ChartSeries.push_back(s);
    }
  }
}

// These are the axes shown before any run: hours 1 to 25 in steps of 2, and 0 to 100 for wake and
// NREMS or 0 to 40 for REMS. ShowGraphs replaces them.
void TSleepForm::InitGraphs() {
  for (int c = 0; c < 3; ++c) {
    Chart* ch = Charts[static_cast<std::size_t>(c)];
    ch->SetBackColor(clWhite);
    ch->SetTitleText(QString::fromLatin1(kChartTitles[c]));
    ch->BottomAxis().SetMinMax(1, 25);
    ch->BottomAxis().SetIncrement(2);
    ch->BottomAxis().SetTitle(QStringLiteral("Hours"));
    ch->LeftAxis().SetMinMax(0, c == 0 ? 100 : c == 1 ? 100 : 40);
    ch->LeftAxis().SetTitle(QString::fromLatin1(kPercentTitles[c]));
    ch->setMinimumHeight(220);
  }
}

// ---------------------------------------------------------------------------
// File table

void TSleepForm::SetSourceDirectory(const QString& dir) {
  // Lists the score files of dir, hidden ones included, sorted by name without regard to case.
  // When the tree holds dir, the tree then moves to it and expands the parents. The selection
  // model's signals are blocked meanwhile so that currentChanged does not come back here.
  sourceDir_ = dir;
  SourceFiles->clear();
  QDir d(dir);
  const QStringList names = d.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
  for (const QString& n : names)
    if (IsScoreFileName(n)) SourceFiles->addItem(n);
  if (dirModel_ && SourceDir) {
    const QModelIndex idx = dirModel_->index(dir);
    if (idx.isValid() && SourceDir->currentIndex() != idx) {
      QSignalBlocker block(SourceDir->selectionModel());
      for (QModelIndex p = idx.parent(); p.isValid(); p = p.parent()) SourceDir->expand(p);
      SourceDir->setCurrentIndex(idx);
      SourceDir->scrollTo(idx);
    }
  }
}

void TSleepForm::AddBtnClick() {
  // used counts the filled rows running on from row 1. For example, with rows 1 to 3 filled and
  // row 4 empty, used is 3 and the first new file goes to row 4.
  int used = 0;
  while (used + 1 < FileSG->RowCount() && !FileSG->Cells(kFileName, used + 1).empty()) ++used;
  int row = used + 1;
  for (int i = 0; i < SourceFiles->count(); ++i) {
    // Checked before every list item, selected or not. The table grows by ten rows once fewer than
    // two spare rows remain, and the row numbers are rewritten. For example, with 100 rows and
    // used = 98, it grows to 110.
    if (used + 2 >= FileSG->RowCount()) {
      FileSG->SetRowCount(FileSG->RowCount() + 10);
      RowNumBtnClick();
    }
    QListWidgetItem* item = SourceFiles->item(i);
    if (!item->isSelected()) continue;
    const std::string name = item->text().toStdString();
    const std::string dir = sourceDir_.toStdString();
    FileSG->SetCells(kFileName, row, name);
    FileSG->SetCells(kDirectory, row, dir);
    const std::string path = (std::filesystem::path(dir) / name).string();
    std::error_code ec;
    // A path that is not a regular file, or a filesystem error, gives a size of 0.
    const auto size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    // The file is opened only to prove it can be read. On failure a message appears, but the name
    // and directory stay in the row with the Bytes cell left empty.
    File f(path, "r");
    if (f && !ec) FileSG->SetCells(kBytes, row, std::to_string(size));
    else MessageBox(kCannotOpen, kErrorCaption, Buttons::Ok);
    ++row;
    ++used;
  }
  ShowSelectedCount();
  FileSG->setFocus();
}

void TSleepForm::DeleteBtnClick() {
  // Deletes the current row, or row 1 when the header is current. Every later row's columns 1 to 9
  // move up by one, the last row is blanked, and the row numbers are rewritten.
  const int from = std::max(1, FileSG->Row());
  for (int r = from; r < FileSG->RowCount() - 1; ++r)
    for (int c = 1; c <= 9; ++c) FileSG->SetCells(c, r, FileSG->CellText(c, r + 1));
  for (int c = 1; c <= 9; ++c) FileSG->SetCells(c, FileSG->RowCount() - 1, "");
  RowNumBtnClick();
  ShowSelectedCount();
}

void TSleepForm::ClearBtnClick() {
  // Clears the file cells but keeps the row count and the row numbers.
  for (int r = 1; r < FileSG->RowCount(); ++r)
    for (int c = 1; c <= 9; ++c) FileSG->SetCells(c, r, "");
  ShowSelectedCount();
}

void TSleepForm::RowNumBtnClick() {
  for (int r = 1; r < FileSG->RowCount(); ++r) FileSG->SetCells(kRowNo, r, std::to_string(r));
}

void TSleepForm::ShowSelectedCount() {
  // Counts every row with a file name, wherever it is, even past an empty row.
  FileCount = 0;
  for (int r = 1; r < FileSG->RowCount(); ++r)
    if (!FileSG->Cells(kFileName, r).empty()) ++FileCount;
  SelectedFileHeading->setText(QStringLiteral("Selected Files: (n=%1)").arg(FileCount));
}

// The last row holding a file name (empty rows between are skipped later).
static int LastFileRow(const StringGrid* g) {
  // Gives 0 when no row holds a file name, so the callers' loops then do not run.
  int last = 0;
  for (int r = 1; r < g->RowCount(); ++r)
    if (!g->Cells(kFileName, r).empty()) last = r;
  return last;
}

// The group table must be accepted before values are copied into the file table. A false return
// comes after a message has been shown.
bool TSleepForm::Update() {
  if (!UpdateGroupTable()) return false;
  CopyGroupValues();
  return true;
}

bool TSleepForm::UpdateGroupTable() {
  const std::string text = GroupNumEdit->text().toStdString();
  long long count = 0;
  // Text that is not an integer is refused with a message, and nothing changes.
  if (!ParseInteger(text, &count)) {
    MessageBox("Total number of treatment: '" + text + "' is not a valid integer value", kMessageCaption, Buttons::Ok);
    return false;
  }
  // Counts above kMaxGroups are refused with a message that gives the range as 1 to 8.
  if (count > kMaxGroups) {
    MessageBox("Total number of treatment should be from 1 to 8 (it is " + std::to_string(count) + ")",
               kMessageCaption, Buttons::Ok);
    return false;
  }
  // A count of zero or less is not refused with a message. The last accepted count is restored
  // instead: for example, "0" typed after 4 puts "4" back in the edit.
  if (count < 1) {
    // Not accepted: the last accepted count comes back.
    GroupNumEdit->setText(QString::number(LastGroupCount));
    count = LastGroupCount;
  } else {
    LastGroupCount = static_cast<int>(count);
  }
  {
    // Blocked so that the spin box's valueChanged handler does not run UpdateGroupTable a second
    // time.
    QSignalBlocker block(GroupNumUpDown);
    GroupNumUpDown->setValue(static_cast<int>(count));
  }
  const int oldRows = GroupSG->RowCount();
  // Sets the row count exactly, so lowering the count drops the group rows beyond it.
  GroupSG->SetRowCount(static_cast<int>(count) + 1);
  for (int r = 1; r <= count; ++r) {
    GroupSG->SetCells(0, r, std::to_string(r));
    // Only rows that did not exist before get delays of "0"; existing rows keep theirs. For
    // example, going from 4 to 6 groups (oldRows 5) fills rows 5 and 6.
    if (r >= oldRows)
      for (int c = 3; c <= 5; ++c) GroupSG->SetCells(c, r, "0");
  }
  // Counts files per group index, ignoring indexes outside 1..count, and writes the counts to the
  // "  n" column.
  std::vector<int> n(static_cast<std::size_t>(count) + 1, 0);
  const int last = LastFileRow(FileSG);
  for (int r = 1; r <= last; ++r) {
    const long g = Atol(FileSG->Cells(kIndex, r));
    if (g >= 1 && g <= count) ++n[static_cast<std::size_t>(g)];
  }
  for (int g = 1; g <= count; ++g) GroupSG->SetCells(2, g, std::to_string(n[static_cast<std::size_t>(g)]));
  return true;
}

void TSleepForm::CopyGroupValues() {
  // Each named row with a valid group index gets its group's treatment name. The group's delays
  // are copied too unless Individualized Delay is checked; in that case each file keeps its own
  // delays.
  const int last = LastFileRow(FileSG);
  const bool individual = EnableIndividualizedDelayCheckBox->isChecked();
  for (int r = 1; r <= last; ++r) {
    if (FileSG->Cells(kFileName, r).empty()) continue;
    const long g = Atol(FileSG->Cells(kIndex, r));
    // Bounds the index by the group table's rows, so GroupSG is never read past its last row.
    if (g < 1 || g >= GroupSG->RowCount()) continue;
    const int gr = static_cast<int>(g);
    FileSG->SetCells(kTreatment, r, GroupSG->CellText(1, gr));
    if (!individual) {
      FileSG->SetCells(kDelayD, r, GroupSG->CellText(3, gr));
      FileSG->SetCells(kDelayH, r, GroupSG->CellText(4, gr));
      FileSG->SetCells(kDelayM, r, GroupSG->CellText(5, gr));
    }
  }
}

// For example, 1 day, 2 h and 30 min gives 1440 + 120 + 30 = 1590 minutes.
int TSleepForm::AnalysisMinutes() const {
  return TotalDayUpDown->value() * 1440 + TotalHourUpDown->value() * 60 + TotalMinUpDown->value();
}

int TSleepForm::BlockMinutes() const {
  return BlockSizeDayUpDown->value() * 1440 + BlockSizeHourUpDown->value() * 60 + BlockSizeMinUpDown->value();
}

bool TSleepForm::BuildSummary(TSleepSummaryInput* input) {
  // Both lengths are checked here, each refused with its own message, before any table is read.
  const int analysis = AnalysisMinutes(), block = BlockMinutes();
  if (block <= 0) {
    MessageBox("Block length should be greater than 0 minutes", kMessageCaption, Buttons::Ok);
    return false;
  }
  if (analysis <= 0) {
    MessageBox("Analysis length should be greater than 0 minutes", kMessageCaption, Buttons::Ok);
    return false;
  }
  TSleepInputRequest req;
  req.GroupCountText = GroupNumEdit->text().toStdString();
  for (int r = 1; r < GroupSG->RowCount(); ++r) req.GroupNames.push_back(GroupSG->Cells(1, r));
  const int last = LastFileRow(FileSG);
  // Every row up to the last named one is passed on, including empty rows between, and
  // BuildSleepInput decides what to do with them.
  for (int r = 1; r <= last; ++r) {
    TSleepFileRow row;
    row.Row = r;
    row.FileName = FileSG->Cells(kFileName, r);
    row.Index = FileSG->Cells(kIndex, r);
    row.Treatment = FileSG->Cells(kTreatment, r);
    row.Subject = FileSG->Cells(kSubject, r);
    row.Directory = FileSG->Cells(kDirectory, r);
    row.DelayDays = FileSG->Cells(kDelayD, r);
    row.DelayHours = FileSG->Cells(kDelayH, r);
    row.DelayMinutes = FileSG->Cells(kDelayM, r);
    req.Files.push_back(std::move(row));
  }
  req.AnalysisMinutes = analysis;
  req.BlockMinutes = block;
  // Only the cluster interval rows 9, 10 and 11 (wake, NREMS, REMS) are sent; the episode rows are
  // not read here.
  for (int s = 0; s < 3; ++s) req.ClusterText[s] = SleepOptionSG->Cells(1, 9 + s);
  auto built = BuildSleepInput(req);
  // A refused input shows the core's own text under the core's own caption.
  if (!built.Ok()) {
    MessageBox(built.Error().Text, built.Error().Caption, Buttons::Ok);
    return false;
  }
  *input = built.Value();
  // The group table's "  n" shows the files of each group.
  for (std::size_t g = 0; g < input->Groups.size(); ++g)
    GroupSG->SetCells(2, static_cast<int>(g) + 1, std::to_string(input->Groups[g].Subjects.size()));
  return true;
}

// ---------------------------------------------------------------------------
// The run

bool TSleepForm::StartButtonClick() {
  // A second Start while a pass runs does nothing and returns false.
  if (runner_->Running()) return false;
  // Runs Update first, so treatment names and delays are copied before the rows are read.
  if (!Update()) return false;
  TSleepSummaryInput input;
  if (!BuildSummary(&input)) return false;
  runShown_ = false;
  // The input is captured by value, so edits made after Start cannot reach the run. The worker
  // fills a fresh outcome, and the runner's return value says whether a pass started.
  return runner_->Start<std::shared_ptr<TSleepRunOutcome>>(
      [input](TProgress& p) {
        auto out = std::make_shared<TSleepRunOutcome>();
        out->Result = out->Model.Run(input, &p);
        return out;
      },
      [this](std::shared_ptr<TSleepRunOutcome> out) { RunFinished(std::move(out)); });
}

bool TSleepForm::Running() const { return runner_->Running(); }

void TSleepForm::CancelRun() { runner_->Cancel(); }

void TSleepForm::RunFinished(std::shared_ptr<TSleepRunOutcome> out) {
  // Set even when nothing gets shown, for example after a cancel.
  runShown_ = true;
  // A null outcome or an empty result leaves the previous Summary and every grid as they were.
  if (!out || !out->Result) return;
  if (!out->Result->Ok()) {
    if (StoppedForClose(runner_.get())) return;  // stopped for a close: nobody asked to hear why
    MessageBox(out->Result->Error().Text, out->Result->Error().Caption, Buttons::Ok);
    return;
  }
  // The warnings are copied out before the model is moved away from the outcome.
  const std::vector<TError> warnings = out->Result->Value().Warnings;
  Summary = std::move(out->Model);
  // Both flags are cleared, so closing now asks about unsaved data until both saves succeed.
  SummarySaved = 0;
  StatListSaved = 0;
  PageControl->setCurrentIndex(2);  // "Summary"
  ShowResults();
  // Left-out files are listed one per line, after the new results are already on screen.
  if (!warnings.empty()) {
    std::string text = "These score files were left out:";
    for (const TError& w : warnings) text += "\n" + w.Text;
    MessageBox(text, kErrorCaption, Buttons::Ok);
  }
}

// ---------------------------------------------------------------------------
// Result views

void TSleepForm::Fill(StringGrid* grid, const TSleepTable& table) {
  // Grows the grid but never shrinks it, and clears it before writing, so nothing of an earlier,
  // larger table remains. Empty cells are skipped, and repainting is off during the fill. For
  // example, a 3-row table whose widest row has 5 cells leaves a 10-by-100 grid at that size.
  const int rows = static_cast<int>(table.Cells.size());
  int cols = 0;
  for (const auto& r : table.Cells) cols = std::max(cols, static_cast<int>(r.size()));
  grid->setUpdatesEnabled(false);
  if (grid->RowCount() < rows) grid->SetRowCount(rows);
  if (grid->ColCount() < cols) grid->SetColCount(cols);
  grid->Clear();
  for (int r = 0; r < rows; ++r) {
    const auto& row = table.Cells[static_cast<std::size_t>(r)];
    for (int c = 0; c < static_cast<int>(row.size()); ++c)
      if (!row[static_cast<std::size_t>(c)].empty()) grid->SetCells(c, r, row[static_cast<std::size_t>(c)]);
  }
  grid->setUpdatesEnabled(true);
}

void TSleepForm::ShowResults() {
  // Every result view is rebuilt from the same Summary.
  ShowDataList();
  ShowSummary();
  ShowStatList();
  ShowGraphs();
}

void TSleepForm::ShowDataList() {
  Fill(NewDataListSG, DataListTable(Summary));
  // The detail is cleared because its subject belonged to the previous run.
  NewDataSG->ClearNormalCells();
  NewDataHeading->setText(QString());
}

void TSleepForm::ShowSummary() {
  const TSleepTable t = SummaryTable(Summary);
  Fill(ResultsSG, t);
  // The text save later uses these to limit its extent.
  SummaryLastRow = t.LastRow;
  SummaryLastCol = t.LastCol;
  Fill(GraphSG, GraphTable(Summary));
}

void TSleepForm::ShowStatList() {
  const TSleepTable t = StatListTable(Summary);
  Fill(StatSG, t);
  StatLastRow = t.LastRow;
  StatLastCol = t.LastCol;
}

void TSleepForm::ShowGraphs() {
  // h is hours per block, and block k is plotted at x = k * h + 1. For example, 60-minute blocks
  // give h = 1 and 24 blocks give points 1 to 24 on an axis of 0 to 25; 30-minute blocks put the
  // points at 1, 1.5, 2 and so on.
  const double h = Summary.BlockMinutes / 60.0;
  const int b = Summary.BlockCount;
  const bool minutes = MinuteRadioButton->isChecked();
  for (int c = 0; c < 3; ++c) {
    Chart* ch = Charts[static_cast<std::size_t>(c)];
    ch->SetBackColor(clWhite);
    ch->SetTitleText(QString::fromLatin1(kChartTitles[c]));
    // Series are removed and then re-added from the pool InitSeries made, one per group.
    ch->RemoveAllSeries();
    ch->BottomAxis().SetMinMax(0, b * h + 1);
    ch->BottomAxis().SetIncrement(h);
    ch->BottomAxis().SetTitle(QStringLiteral("Time (hours)"));
    if (minutes) {
      // In minutes, REMS tops out at a fifth of a block and the other states at a whole block. For
      // example, 60-minute blocks give 12 and 60.
      ch->LeftAxis().SetMinMax(0, c == 2 ? 0.2 * Summary.BlockMinutes : Summary.BlockMinutes);
      ch->LeftAxis().SetTitle(QStringLiteral("Minutes in ") + QString::fromLatin1(kChartTitles[c]));
    } else {
      ch->LeftAxis().SetMinMax(0, c == 2 ? 40 : 100);
      ch->LeftAxis().SetTitle(QString::fromLatin1(kPercentTitles[c]));
    }
    // Only the first ten groups are drawn, one per series slot.
    for (int g = 0; g < Summary.GroupCount && g < 10; ++g) {
      morvane::ChartSeries* s = ChartSeries[static_cast<std::size_t>(c * 10 + g)];
      ch->AddSeries(s);
      s->Clear();
      s->SetTitle(Q(Summary.Groups[static_cast<std::size_t>(g)].Treatment));
      s->SetPointerColor(s->SeriesColor());
      for (int k = 0; k < b; ++k) {
        const TBlock& blk = Summary.Block(g, c + 1, k);
        s->AddXY(k * h + 1, blk.Mean.Values[minutes ? kTime : kPercent], QString(), s->SeriesColor());
      }
    }
    ch->Redraw();
  }
}

// Only the row matters; the detail table for that row replaces the grid's contents and sets the
// heading.
void TSleepForm::NewDataListSGSelectCell(int /*col*/, int row) {
  const TSleepTable t = SubjectDetailTable(Summary, row);
  NewDataSG->ClearNormalCells();
  Fill(NewDataSG, t);
  NewDataHeading->setText(Q(t.Title));
}

// ---------------------------------------------------------------------------
// Saving and copying

bool TSleepForm::NothingYet(const char* what) {
  // Before there are results, shows a message naming the action and returns true so the caller
  // stops.
  if (HasResults()) return false;
  MessageBox(std::string("There is nothing to ") + what + " yet: \"Start\" computes the summary first.",
             kMessageCaption, Buttons::Ok);
  return true;
}

bool TSleepForm::NothingToSave() { return NothingYet("save"); }

void TSleepForm::FrameSave() {
  if (NothingToSave()) return;
  // The first save runs modal dialogs. If the window is deleted meanwhile, self becomes null and
  // the second save is skipped.
  const QPointer<TSleepForm> self(this);
  SaveSummaryAsText();
  if (self) SaveStatListAsText();
}

bool TSleepForm::SaveText(StringGrid* grid, int lastRow, int lastCol, const char* title, const char* fileName, int* flag) {
  if (NothingToSave()) return false;
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Title = title;
  dialog.FileName = fileName;
  dialog.DefaultExt = "*.txt";
  dialog.Filter = "text file (*.txt)|*.txt";
  dialog.FilterIndex = 1;
  if (!dialog.Execute()) return false;
  std::string error;
  // lastCol > 0 means the table has content, so rows 0..lastRow and columns 0..lastCol are
  // written. For example, LastRow 12 and LastCol 5 give 13 rows and 6 columns; otherwise 0 and 0
  // are passed.
  const bool any = lastCol > 0;
  if (!grid->SaveAsText(dialog.FileName, any ? lastRow + 1 : 0, any ? lastCol + 1 : 0, &error)) {
    MessageBox(SaveFailureText(kCannotOpen, error), kErrorCaption, Buttons::Ok);
    return false;
  }
  *flag = 1;
  return true;
}

bool TSleepForm::SaveSummaryAsText() {
  return SaveText(ResultsSG, SummaryLastRow, SummaryLastCol, "  Save Score Results AS", "Results", &SummarySaved);
}

bool TSleepForm::SaveStatListAsText() {
  return SaveText(StatSG, StatLastRow, StatLastCol, "  Save Summary of Stat List AS", "StatList", &StatListSaved);
}

// The workbook save writes the whole grid, with no extent passed.
bool TSleepForm::SaveWorkbook(StringGrid* grid, const char* fileName, int* flag) {
  if (NothingToSave()) return false;
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.FileName = fileName;
  dialog.DefaultExt = "*.xls";
  dialog.Filter = "Microsoft Excel File (*.xls)|*.xls";
  dialog.FilterIndex = 1;
  if (!dialog.Execute()) return false;
  std::string error;
  if (!grid->SaveToXLS(dialog.FileName, &error)) {
    MessageBox(SaveFailureText(kCannotOpen, error), kErrorCaption, Buttons::Ok);
    return false;
  }
  *flag = 1;
  return true;
}

bool TSleepForm::SaveSummaryAsXLS() { return SaveWorkbook(ResultsSG, "Summary", &SummarySaved); }
bool TSleepForm::SaveStatListAsXLS() { return SaveWorkbook(StatSG, "StatList", &StatListSaved); }

bool TSleepForm::SaveGraphAsBitmap() { return SaveGraphAs("*.bmp", "bitmap file (*.bmp)|*.bmp"); }
bool TSleepForm::SaveGraphAsWmf() { return SaveGraphAs("*.wmf", "Windows metafile (*.wmf)|*.wmf"); }
bool TSleepForm::SaveGraphAsEmf() { return SaveGraphAs("*.emf", "Enhanced metafile (*.emf)|*.emf"); }

void TSleepForm::LayOutGraphPage() {
  // A page behind another one keeps the size it had when last shown, or none
  // at all: it is brought to the front for a moment (laid out, not painted)
  // and the user's page put back.
  QWidget* graph = ChartScrollBox->parentWidget();
  // Nothing to do when the form is hidden, when the graph page already shows, or when that page is
  // not among the tabs.
  if (!isVisible() || !graph || graph->isVisible() || PageControl->indexOf(graph) < 0) return;
  QWidget* current = PageControl->currentWidget();
  {
    // Blocked so that handlers of the tab widget's signals never see the brief switch.
    const QSignalBlocker block(PageControl);
    PageControl->setCurrentWidget(graph);
    // Processes the pending layout requests, so the charts get their sizes before the page is
    // switched back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    PageControl->setCurrentWidget(current);
  }
}

bool TSleepForm::SaveGraphAs(const char* defaultExt, const char* filter) {
  if (NothingToSave()) return false;
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.FileName = "Summary Graph";
  dialog.DefaultExt = defaultExt;
  dialog.Filter = filter;
  dialog.FilterIndex = 1;
  if (!dialog.Execute()) return false;
  // The layout happens after the dialog, so the picture is sized from the charts as they are at
  // that moment.
  LayOutGraphPage();
  // The three charts one above the other in one picture.
  const int w = std::max(400, Charts[0]->width());
  const int h = std::max(200, Charts[0]->height());
  auto paint = [&](QPainter& p) {
    for (int c = 0; c < 3; ++c)
      Charts[static_cast<std::size_t>(c)]->RenderTo(p, QRectF(0, c * h, w, h), QSize(w, h));
  };
  const QString path = QString::fromStdString(dialog.FileName);
  bool ok = false;
  std::string error;
  // The format follows the extension of the chosen name, not the filter.
  if (path.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive)) {
    QImage all(w, 3 * h, QImage::Format_RGB32);
    all.fill(Qt::white);
    {
      QPainter p(&all);
      paint(p);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // The bitmap is encoded in memory and written through AtomicWrite, which succeeds only when
    // every byte is written. If encoding fails, ok stays false with an empty error text.
    if (all.save(&buf, "BMP")) {
      const TStatus saved = AtomicWrite(dialog.FileName, [&](std::FILE* f) {
        return std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f) ==
               static_cast<std::size_t>(bytes.size());
      });
      ok = saved.Ok();
      if (!saved) error = saved.Error().Text;
    }
  } else {
    QString why;
    // Metafile names go to SavePicture with the same painter and the same size.
    ok = SavePicture(w, 3 * h, paint, path, &why);
    error = why.toStdString();
  }
  if (!ok) MessageBox(SaveFailureText(kCannotOpen, error), kErrorCaption, Buttons::Ok);
  return ok;
}

void TSleepForm::CopySummaryToClipboard() {
  if (!NothingYet("copy")) ResultsSG->CopyToClipboard();
}
void TSleepForm::CopyStatListToClipboard() {
  if (!NothingYet("copy")) StatSG->CopyToClipboard();
}
void TSleepForm::CopyChartToClipboard(int chart) {
  if (NothingYet("copy")) return;
  // An index outside 0 to 2 is ignored without a message.
  if (chart >= 0 && chart < 3) Charts[static_cast<std::size_t>(chart)]->CopyToClipboard();
}

void TSleepForm::ChartDblClick(int chart) {
  // Nothing happens unless a plot configuration window exists. It receives the chart together with
  // 7, 8 or 9 for charts 0 to 2.
  if (!Windows().Find<TPlotConfigForm>() || chart < 0 || chart > 2) return;
  Windows().Find<TPlotConfigForm>()->OpenForGroupChart(Charts[static_cast<std::size_t>(chart)], 7 + chart);
}

// ---------------------------------------------------------------------------
// Closing

bool TSleepForm::FormCloseQuery() {
  // A run in progress: asked once, it stops and the window (or the frame
  // that asked) closes once it has ended.
  TPassStop stop;
  stop.Scope = this;
  stop.Question = runner_->StopQuestion;
  // Any answer other than NothingRuns refuses this close; a stopped run lets the close happen once
  // it has ended.
  if (StopPassesBeforeClose(stop, window(), {}) != TStopAnswer::NothingRuns) return false;
  // The agreement is kept, so the subwindow close posted by closeEvent does not ask a second time.
  if (closeAgreed_) return true;
  // With both tables saved, closing needs no question.
  if (SummarySaved == 1 && StatListSaved == 1) return closeAgreed_ = true;
  // Captioned with the window's title: at quitting, the frame's windows ask in turn.
  closeAgreed_ = MessageBox(kNotSavedQuestion, windowTitle().toStdString(), Buttons::OkCancel) == Answer::Ok;
  return closeAgreed_;
}

void TSleepForm::closeEvent(QCloseEvent* event) {
  bool mayClose = false;
  // If the query throws, Guarded handles it, mayClose stays false and the close is refused.
  Guarded([this, &mayClose] { mayClose = FormCloseQuery(); });
  if (!mayClose) {
    event->ignore();
    return;
  }
  event->accept();
  // The MDI subwindow is closed on the next turn of the event loop. FormCloseQuery then returns
  // true at once through closeAgreed_.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) QTimer::singleShot(0, sub, [sub] { sub->close(); });
}

TSleepForm* CreateSleepWindow(QMdiArea* area) {
  auto* form = new TSleepForm;
  if (area) {
    QMdiSubWindow* sub = area->addSubWindow(form);
    // The subwindow is deleted when it closes, and the form is deleted with it; without an area
    // the form itself gets that attribute.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
  } else {
    form->setAttribute(Qt::WA_DeleteOnClose);
  }
  // Registers the new form with Windows() as the TSleepForm.
  Windows().Set<TSleepForm>(form);
  return form;
}

}  // namespace morvane
