/*
 * A non-modal tool dialog that edits a chart's title, legend, colours, margins, axes and one
 * selected series. Open or OpenForGroupChart binds it to a chart and a list of series entries,
 * fills the series list and loads the chart's current values into the controls. OK and Apply run
 * OKButtonClick: it validates the numeric edits, writes the chart settings and then the selected
 * series' settings by its kind, and redraws. When the bound chart is destroyed, a connection to
 * its destroyed signal drops the entries and series pointers, and later actions return early.
 */
#include "gui/shared/Plotconfigunit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/MessageBox.h"

namespace morvane {

namespace {

// A colour shown by name in the colour boxes, with the colour value stored as the item's data.
struct NamedColour {
  const char* Name;
  TColor Colour;
};
// The index in this table is the item index in every box built by MakeColorBox, so order and item
// data must stay in step.
constexpr NamedColour kColours[] = {
    {"Black", clBlack},   {"Maroon", clMaroon}, {"Green", clGreen}, {"Olive", clOlive},
    {"Navy", clNavy},     {"Purple", clPurple}, {"Teal", clTeal},   {"Gray", clGray},
    {"Silver", clSilver}, {"Red", clRed},       {"Lime", clLime},   {"Yellow", clYellow},
    {"Blue", clBlue},     {"Fuchsia", clFuchsia}, {"Aqua", clAqua}, {"White", clWhite},
};

// LoadGroupSeries and ApplyGroupSeries cast the list index to and from PointerStyle, so the
// position of each name decides which style it selects.
const QStringList kSymbolStyles = {"Square", "Circle",         "Triangle", "Down Triangel", "Cross",
                                   "Diagonal Cross", "Star", "Diamond",  "Small Dot"};

QComboBox* MakeColorBox(QWidget* parent, const char* name, const QString& caption) {
  QStringList names;
  for (const auto& c : kColours) names << QString::fromLatin1(c.Name);
  QComboBox* box = MakeComboBox(parent, name, caption, names, 0);
  // Stores each colour as item data, so SetColorBox and ColorOfBox work by value, not by caption.
  for (int i = 0; i < box->count(); ++i) box->setItemData(i, static_cast<qulonglong>(kColours[i].Colour));
  return box;
}

QFontComboBox* MakeFontBox(QWidget* parent, const char* name, const QString& caption) {
  return Named(new QFontComboBox(parent), name, caption);
}

// Signals are blocked so that loading values fires no change handlers. Only the family is matched;
// the size is shown in a separate spin box.
void SelectFont(QFontComboBox* box, const QFont& f) {
  QSignalBlocker block(box);
  box->setCurrentFont(QFont(f.family()));
}

// QFont::pointSize() is -1 for a font sized in pixels, so such fonts show 8, the same default the
// size spin boxes start with.
int PointSize(const QFont& f) { return f.pointSize() > 0 ? f.pointSize() : 8; }

// 15 significant digits keep the axis values close to the stored doubles when they are edited and
// read back.
QString NumberText(double v) { return QString::number(v, 'g', 15); }

}  // namespace

// Only the low 24 bits are compared. A colour that is not in the list is appended once, captioned
// with its #rrggbb name, and later calls find it by value instead of adding it again.
void TPlotConfigForm::SetColorBox(QComboBox* box, TColor c) {
  c &= 0xFFFFFF;
  for (int i = 0; i < box->count(); ++i) {
    if (box->itemData(i).toULongLong() == c) {
      box->setCurrentIndex(i);
      return;
    }
  }
  box->addItem(ToQColor(c).name(), static_cast<qulonglong>(c));
  box->setCurrentIndex(box->count() - 1);
}

// The value stored on the selected item; with no current item, the invalid QVariant converts to 0.
TColor TPlotConfigForm::ColorOfBox(const QComboBox* box) {
  return static_cast<TColor>(box->currentData().toULongLong());
}

// A tool window that stays on top and is not modal. It is built hidden and appears only when Open
// binds a chart.
TPlotConfigForm::TPlotConfigForm(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setModal(false);
  setObjectName(QStringLiteral("PlotConfigForm"));
  setWindowTitle(QStringLiteral("Plot Configuration"));
  setAccessibleName(QStringLiteral("Plot Configuration"));
  resize(kWidth, kHeight);
  BuildControls();
  hide();
}

void TPlotConfigForm::BuildControls() {
  auto* root = new QVBoxLayout(this);
  PageControl = Named(new QTabWidget(this), "PageControl1", QStringLiteral("Plot Configuration"));
  root->addWidget(PageControl);

  // --- Graph ---
  auto* graph = new QWidget;
  auto* g = new QGridLayout(graph);
  GraphTitleEdit = MakeEdit(graph, "GraphTitleEdit", "Title");
  ShowGraphCheckBox = MakeCheckBox(graph, "ShowGraphCheckBox", "Show Title", true);
  TitleAdjustCheckBox = MakeCheckBox(graph, "TitleAdjustCheckBox", "Adjust Frame", true);
  GraphTitleLMDFontComboBox = MakeFontBox(graph, "GraphTitleLMDFontComboBox", "Title Font");
  TitleFontColorBox = MakeColorBox(graph, "TitleFontColorBox", "Title Color");
  TitleFontSizeUpDown = MakeSpinBox(graph, "TitleFontSizeUpDown", "Title Size", 6, 72, 8);
  LegendLMDFontComboBox = MakeFontBox(graph, "LegendLMDFontComboBox", "Legend Font");
  PanelColorBox = MakeColorBox(graph, "PanelColorBox", "Side Color");
  BackColorBox = MakeColorBox(graph, "BackColorBox", "Back Color");
  TopMarginUpDown = MakeSpinBox(graph, "TopMarginUpDown", "Top Margin (%)", 0, 45, 4);
  BottomMarginUpDown = MakeSpinBox(graph, "BottomMarginUpDown", "Bottom Margin (%)", 0, 45, 4);
  LeftMarginUpDown = MakeSpinBox(graph, "LeftMarginUpDown", "Left Margin (%)", 0, 45, 3);
  RightMarginUpDown = MakeSpinBox(graph, "RightMarginUpDown", "Right Margin (%)", 0, 45, 3);
  ShowLegendCheckBox = MakeCheckBox(graph, "ShowLegendCheckBox", "Show", true);
  LegendAdjustCheckBox = MakeCheckBox(graph, "LegendAdjustCheckBox", "Adjust Frame", true);
  int r = 0;
  g->addWidget(MakeLabel(graph, "GraphTitleLabel", "Title", GraphTitleEdit), r, 0);
  g->addWidget(GraphTitleEdit, r, 1, 1, 3);
  ++r;
  g->addWidget(ShowGraphCheckBox, r, 1);
  g->addWidget(TitleAdjustCheckBox, r, 2);
  ++r;
  g->addWidget(MakeLabel(graph, "TitleFontLabel", "Title Font", GraphTitleLMDFontComboBox), r, 0);
  g->addWidget(GraphTitleLMDFontComboBox, r, 1);
  g->addWidget(TitleFontColorBox, r, 2);
  g->addWidget(TitleFontSizeUpDown, r, 3);
  ++r;
  g->addWidget(MakeLabel(graph, "LegendFontLabel", "Legend Font", LegendLMDFontComboBox), r, 0);
  g->addWidget(LegendLMDFontComboBox, r, 1);
  ++r;
  g->addWidget(MakeLabel(graph, "PanelColorLabel", "Side Color", PanelColorBox), r, 0);
  g->addWidget(PanelColorBox, r, 1);
  g->addWidget(MakeLabel(graph, "BackColorLabel", "Back Color", BackColorBox), r, 2);
  g->addWidget(BackColorBox, r, 3);
  ++r;
  auto* margins = MakeGroupBox(graph, "MarginGroupBox", "Margin (%)");
  auto* mg = new QGridLayout(margins);
  mg->addWidget(MakeLabel(margins, "TopMarginLabel", "Top", TopMarginUpDown), 0, 0);
  mg->addWidget(TopMarginUpDown, 0, 1);
  mg->addWidget(MakeLabel(margins, "BottomMarginLabel", "Bottom", BottomMarginUpDown), 0, 2);
  mg->addWidget(BottomMarginUpDown, 0, 3);
  mg->addWidget(MakeLabel(margins, "LeftMarginLabel", "Left", LeftMarginUpDown), 1, 0);
  mg->addWidget(LeftMarginUpDown, 1, 1);
  mg->addWidget(MakeLabel(margins, "RightMarginLabel", "Right", RightMarginUpDown), 1, 2);
  mg->addWidget(RightMarginUpDown, 1, 3);
  g->addWidget(margins, r, 0, 1, 2);
  auto* legend = MakeGroupBox(graph, "LegendGroupBox", "Legend");
  auto* lg = new QVBoxLayout(legend);
  lg->addWidget(ShowLegendCheckBox);
  lg->addWidget(LegendAdjustCheckBox);
  g->addWidget(legend, r, 2, 1, 2);
  g->setRowStretch(r + 1, 1);
  PageControl->addTab(graph, QStringLiteral("Graph"));

  // --- Axis ---
  auto* axis = new QWidget;
  auto* a = new QGridLayout(axis);
  auto* show = MakeGroupBox(axis, "ShowAxisGroupBox", "Show Axis");
  auto* sg = new QGridLayout(show);
  TopAxisCheckBox = MakeCheckBox(show, "TopAxisCheckBox", "Top");
  BottomAxisCheckBox = MakeCheckBox(show, "BottomAxisCheckBox", "Bottom", true);
  LeftAxisCheckBox = MakeCheckBox(show, "LeftAxisCheckBox", "Left", true);
  RightAxisCheckBox = MakeCheckBox(show, "RightAxisCheckBox", "Right");
  sg->addWidget(TopAxisCheckBox, 0, 0);
  sg->addWidget(BottomAxisCheckBox, 0, 1);
  sg->addWidget(LeftAxisCheckBox, 1, 0);
  sg->addWidget(RightAxisCheckBox, 1, 1);
  auto* sel = MakeGroupBox(axis, "AxisSelectionGroupBox", "Axis Selection");
  auto* selg = new QGridLayout(sel);
  TopAxisRadioButton = MakeRadio(sel, "TopAxisRadioButton", "Top");
  BottomAxisRadioButton = MakeRadio(sel, "BottomAxisRadioButton", "Bottom");
  LeftAxisRadioButton = MakeRadio(sel, "LeftAxisRadioButton", "Left", true);
  RightAxisRadioButton = MakeRadio(sel, "RightAxisRadioButton", "Right");
  selg->addWidget(TopAxisRadioButton, 0, 0);
  selg->addWidget(BottomAxisRadioButton, 0, 1);
  selg->addWidget(LeftAxisRadioButton, 1, 0);
  selg->addWidget(RightAxisRadioButton, 1, 1);
  a->addWidget(show, 0, 0, 1, 2);
  a->addWidget(sel, 0, 2, 1, 2);
  AxisTitleEdit = MakeEdit(axis, "AxisTitleEdit", "Axis Title");
  AxisTitleLMDFontComboBox = MakeFontBox(axis, "AxisTitleLMDFontComboBox", "Axis Title Font");
  AxisTitleColorBox = MakeColorBox(axis, "AxisTitleColorBox", "Axis Title Color");
  AxisTitleFontSizeUpDown = MakeSpinBox(axis, "AxisTitleFontSizeUpDown", "Axis Title Size", 6, 72, 8);
  a->addWidget(MakeLabel(axis, "AxisTitleLabel", "Title", AxisTitleEdit), 1, 0);
  a->addWidget(AxisTitleEdit, 1, 1, 1, 3);
  a->addWidget(AxisTitleLMDFontComboBox, 2, 1);
  a->addWidget(AxisTitleColorBox, 2, 2);
  a->addWidget(AxisTitleFontSizeUpDown, 2, 3);
  auto* scale = MakeGroupBox(axis, "ScaleGroupBox", "Scale");
  auto* scg = new QGridLayout(scale);
  ScaleAutoRadioButton = MakeRadio(scale, "ScaleAutoRadioButton", "Auto", true);
  ScaleManualRadioButton = MakeRadio(scale, "ScaleManualRadioButton", "Manual");
  AxisMinimumEdit = MakeEdit(scale, "AxisMinimumEdit", "Minimum");
  AxisMaximumEdit = MakeEdit(scale, "AxisMaximumEdit", "Maximum");
  TickIntervalEdit = MakeEdit(scale, "TickIntervalEdit", "Increment");
  TickLengthEdit = MakeEdit(scale, "TickLengthEdit", "Tick Length");
  scg->addWidget(ScaleAutoRadioButton, 0, 0);
  scg->addWidget(ScaleManualRadioButton, 0, 1);
  scg->addWidget(MakeLabel(scale, "AxisMinimumLabel", "Minimum", AxisMinimumEdit), 1, 0);
  scg->addWidget(AxisMinimumEdit, 1, 1);
  scg->addWidget(MakeLabel(scale, "AxisMaximumLabel", "Maximum", AxisMaximumEdit), 1, 2);
  scg->addWidget(AxisMaximumEdit, 1, 3);
  scg->addWidget(MakeLabel(scale, "TickIntervalLabel", "Increment", TickIntervalEdit), 2, 0);
  scg->addWidget(TickIntervalEdit, 2, 1);
  scg->addWidget(MakeLabel(scale, "TickLengthLabel", "Tick Length", TickLengthEdit), 2, 2);
  scg->addWidget(TickLengthEdit, 2, 3);
  a->addWidget(scale, 3, 0, 1, 4);
  a->setRowStretch(4, 1);
  PageControl->addTab(axis, QStringLiteral("Axis"));
  // Choosing another axis reloads every field from the chart, not only the axis fields, so
  // unapplied edits in the dialog are lost.
  for (QRadioButton* b : {TopAxisRadioButton, BottomAxisRadioButton, LeftAxisRadioButton, RightAxisRadioButton}) {
    connect(b, &QRadioButton::clicked, this, GuardedSlot([this] { LoadChartSettings(); }));
  }

  // --- Series ---
  auto* series = new QWidget;
  auto* s = new QGridLayout(series);
  SeriesListBox = Named(new QListWidget(series), "SeriesListBox", QStringLiteral("Series List"));
  s->addWidget(MakeLabel(series, "SeriesListLabel", "Series List", SeriesListBox), 0, 0);
  s->addWidget(SeriesListBox, 1, 0, 5, 1);
  SeriesDataTypeStaticText = MakeValueLabel(series, "SeriesDataTypeStaticText", "Data Type");
  SelectedSeriesShowCheckBox = MakeCheckBox(series, "SelectedSeriesShowCheckBox", "Show");
  SeriesColorBox = MakeColorBox(series, "SeriesColorBox", "Color");
  LineThicknessUpDown = MakeSpinBox(series, "LineThicknessUpDown", "Line Thickness", 1, 10, 1);
  auto* selected = MakeGroupBox(series, "SelectedSeriesGroupBox", "Selected Series");
  auto* seg = new QGridLayout(selected);
  seg->addWidget(MakeLabel(selected, "DataTypeLabel", "Data Type", SeriesDataTypeStaticText), 0, 0);
  seg->addWidget(SeriesDataTypeStaticText, 0, 1);
  seg->addWidget(SelectedSeriesShowCheckBox, 0, 2);
  seg->addWidget(MakeLabel(selected, "SeriesColorLabel", "Color", SeriesColorBox), 1, 0);
  seg->addWidget(SeriesColorBox, 1, 1);
  seg->addWidget(MakeLabel(selected, "LineThicknessLabel", "Line Thickness", LineThicknessUpDown), 2, 0);
  seg->addWidget(LineThicknessUpDown, 2, 1);
  s->addWidget(selected, 0, 1, 2, 2);
  auto* sym = MakeGroupBox(series, "SimbolsGroupBox", "Simbols");
  auto* syg = new QGridLayout(sym);
  ShowSymbolCheckBox = MakeCheckBox(sym, "ShowSymbolCheckBox", "Show Symbol");
  SimbolTypeComboBox = MakeComboBox(sym, "SimbolTypeComboBox", "Symbol Type", kSymbolStyles, 0);
  SymbolWidthUpDown = MakeSpinBox(sym, "SymbolWidthUpDown", "Symbol Width", 1, 20, 5);
  SymbolHeightUpDown = MakeSpinBox(sym, "SymbolHeightUpDown", "Symbol Height", 1, 20, 5);
  PointColorBox = MakeColorBox(sym, "PointColorBox", "Symbol Color");
  syg->addWidget(ShowSymbolCheckBox, 0, 0);
  syg->addWidget(SimbolTypeComboBox, 0, 1);
  syg->addWidget(MakeLabel(sym, "SymbolWidthLabel", "Width", SymbolWidthUpDown), 1, 0);
  syg->addWidget(SymbolWidthUpDown, 1, 1);
  syg->addWidget(MakeLabel(sym, "SymbolHeightLabel", "Height", SymbolHeightUpDown), 2, 0);
  syg->addWidget(SymbolHeightUpDown, 2, 1);
  syg->addWidget(MakeLabel(sym, "PointColorLabel", "Color", PointColorBox), 3, 0);
  syg->addWidget(PointColorBox, 3, 1);
  s->addWidget(sym, 2, 1, 2, 2);
  auto* xg = MakeGroupBox(series, "XAxisGroupBox", "X-Axis");
  auto* xl = new QHBoxLayout(xg);
  BottomAssociationRadioButton = MakeRadio(xg, "BottomAssociationRadioButton", "Bottom", true);
  TopAssociationRadioButton = MakeRadio(xg, "TopAssociationRadioButton", "Top");
  xl->addWidget(BottomAssociationRadioButton);
  xl->addWidget(TopAssociationRadioButton);
  auto* yg = MakeGroupBox(series, "YAxisGroupBox", "Y-Axis");
  auto* yl = new QHBoxLayout(yg);
  LeftAssociationRadioButton = MakeRadio(yg, "LeftAssociationRadioButton", "Left", true);
  RightAssociationRadioButton = MakeRadio(yg, "RightAssociationRadioButton", "Right");
  yl->addWidget(LeftAssociationRadioButton);
  yl->addWidget(RightAssociationRadioButton);
  s->addWidget(xg, 4, 1);
  s->addWidget(yg, 4, 2);
  PageControl->addTab(series, QStringLiteral("Series"));
  // Fired when the user picks a row; Open blocks this signal while it fills the list and calls
  // SelectSeries itself.
  connect(SeriesListBox, &QListWidget::currentRowChanged, this, GuardedSlot([this] { SelectSeries(); }));

  OKButton = MakeButton(this, "OKButton", "OK");
  OKButton->setToolTip(QStringLiteral("Apply the settings to the chart and close"));
  ApplyButton = MakeButton(this, "ApplyButton", "Apply");
  ApplyButton->setToolTip(QStringLiteral("Apply the settings to the chart and keep this window open"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(ApplyButton);
  root->addLayout(buttons);
  // OK hides the dialog only when validation passed; on a refused value it stays open with focus
  // on the bad field.
  connect(OKButton, &QPushButton::clicked, this, GuardedSlot([this] {
            if (OKButtonClick()) hide();
          }));
  connect(ApplyButton, &QPushButton::clicked, this, GuardedSlot([this] { OKButtonClick(); }));
}

// Forgets the bound series without touching the chart. The list's signals are blocked so that
// clearing it does not run SelectSeries on a half-reset state.
void TPlotConfigForm::Drop() {
  entries_.clear();
  afterMarkApply_ = {};
  ChannelSeries = GroupSeries = MarkSeries = nullptr;
  SeriesKind = kNoSeries;
  QSignalBlocker block(SeriesListBox);
  SeriesListBox->clear();
  SeriesDataTypeStaticText->setText({});
}

void TPlotConfigForm::Open(morvane::Chart* chart, int callerCode, const std::vector<TPlotSeriesEntry>& entries,
                           std::function<void()> afterMarkApply) {
  // The old chart's destroyed connection is removed first, so that destroying a previously bound
  // chart cannot drop the state set up below.
  QObject::disconnect(chartGone_);
  Drop();
  Chart = chart;
  CallerCode = callerCode;
  FocusChannelCount = 0;
  // With no chart, the state is dropped and the dialog is neither shown nor filled.
  if (!chart) return;
  // If the chart is deleted while the dialog is open, its entries and series pointers are dropped,
  // so no later apply reaches freed series.
  chartGone_ = connect(chart, &QObject::destroyed, this, [this] {
    Drop();
    Chart = nullptr;
  });
  for (const TPlotSeriesEntry& e : entries) {
    // Entries with no series are kept and listed by name; SelectSeries gives them kind kNoSeries.
    if (e.Series && e.Series->Owner() != chart) continue;  // never another chart's series
    entries_.push_back(e);
    // Channel entries are counted only for caller code 2, the same code that lets ApplyPointSeries
    // run afterMarkApply.
    if (callerCode == 2 && e.Kind == kChannelSeries) ++FocusChannelCount;
  }
  afterMarkApply_ = std::move(afterMarkApply);
  show();
  raise();
  {
    QSignalBlocker block(SeriesListBox);
    for (const TPlotSeriesEntry& e : entries_) SeriesListBox->addItem(e.Name);
    // Signals stay blocked during the fill, so SelectSeries runs exactly once, on the next line,
    // for row 0 or for no row.
    if (!entries_.empty()) SeriesListBox->setCurrentRow(0);
  }
  SelectSeries();
  LoadChartSettings();
}

void TPlotConfigForm::OpenForGroupChart(morvane::Chart* chart, int callerCode) {
  std::vector<TPlotSeriesEntry> entries;
  if (chart) {
    // At most 10 series are listed, each as a group series named by its title.
    for (int i = 0; i < chart->SeriesCount() && i < 10; ++i)
      entries.push_back({chart->Series(i)->Title(), chart->Series(i), kGroupSeries});
  }
  Open(chart, callerCode, entries);
}

// Reads from the chart only, and overwrites every chart-level and axis field, including unapplied
// edits.
void TPlotConfigForm::LoadChartSettings() {
  morvane::Chart* c = Chart.data();
  if (!c) return;
  // Title.
  GraphTitleEdit->setText(c->TitleText());
  ShowGraphCheckBox->setChecked(c->TitleVisible());
  TitleAdjustCheckBox->setChecked(c->TitleAdjustFrame());
  SelectFont(GraphTitleLMDFontComboBox, c->TitleFont());
  SetColorBox(TitleFontColorBox, c->TitleColor());
  TitleFontSizeUpDown->setValue(PointSize(c->TitleFont()));
  // Legend, colours, margins.
  SelectFont(LegendLMDFontComboBox, c->LegendFont());
  SetColorBox(PanelColorBox, c->PanelColor());
  SetColorBox(BackColorBox, c->BackColor());
  TopMarginUpDown->setValue(c->MarginTop());
  BottomMarginUpDown->setValue(c->MarginBottom());
  LeftMarginUpDown->setValue(c->MarginLeft());
  RightMarginUpDown->setValue(c->MarginRight());
  ShowLegendCheckBox->setChecked(c->LegendVisible());
  LegendAdjustCheckBox->setChecked(c->LegendResizeChart());
  // Axes.
  TopAxisCheckBox->setChecked(c->TopAxis().Visible());
  BottomAxisCheckBox->setChecked(c->BottomAxis().Visible());
  LeftAxisCheckBox->setChecked(c->LeftAxis().Visible());
  RightAxisCheckBox->setChecked(c->RightAxis().Visible());
  // The axis comes from the selection radios; with none checked it falls back to Left, which is
  // also the initial choice.
  SelectedAxis = TopAxisRadioButton->isChecked()      ? AxisId::Top
                 : BottomAxisRadioButton->isChecked() ? AxisId::Bottom
                 : RightAxisRadioButton->isChecked()  ? AxisId::Right
                                                      : AxisId::Left;
  const ChartAxis& ax = c->Axis(SelectedAxis);
  AxisTitleEdit->setText(ax.Title());
  SelectFont(AxisTitleLMDFontComboBox, ax.TitleFont());
  AxisTitleFontSizeUpDown->setValue(PointSize(ax.TitleFont()));
  SetColorBox(AxisTitleColorBox, ax.TitleColor());
  ScaleAutoRadioButton->setChecked(ax.Automatic());
  ScaleManualRadioButton->setChecked(!ax.Automatic());
  AxisMinimumEdit->setText(NumberText(ax.Minimum()));
  AxisMaximumEdit->setText(NumberText(ax.Maximum()));
  TickIntervalEdit->setText(NumberText(ax.Increment()));
  TickLengthEdit->setText(QString::number(ax.TickLength()));
}

void TPlotConfigForm::LoadSeriesColourAndAxes(const ChartSeries* s) {
  SetColorBox(SeriesColorBox, s->SeriesColor());
  BottomAssociationRadioButton->setChecked(s->HorizAxis() == AxisId::Bottom);
  TopAssociationRadioButton->setChecked(s->HorizAxis() == AxisId::Top);
  LeftAssociationRadioButton->setChecked(s->VertAxis() == AxisId::Left);
  RightAssociationRadioButton->setChecked(s->VertAxis() == AxisId::Right);
}

void TPlotConfigForm::LoadGroupSeries() {
  const ChartSeries* s = GroupSeries;
  LoadSeriesColourAndAxes(s);
  LineThicknessUpDown->setValue(s->LineWidth());
  // kSeriesColor as pointer colour means the pointer follows the series, so the box shows the
  // series colour in that case. Applying writes the concrete colour back.
  const TColor pc = s->PointerColor() == kSeriesColor ? s->SeriesColor() : s->PointerColor();
  SetColorBox(PointColorBox, pc);
  ShowSymbolCheckBox->setChecked(s->PointerVisible());
  SimbolTypeComboBox->setCurrentIndex(static_cast<int>(s->Pointer()));
  SymbolWidthUpDown->setValue(s->PointerWidth());
  SymbolHeightUpDown->setValue(s->PointerHeight());
}

// Shows the entry at the current row and records its series under its kind. Pointers from earlier
// selections are not cleared; SeriesKind alone decides which one OKButtonClick applies. Show is
// always unticked here and is never written back.
void TPlotConfigForm::SelectSeries() {
  SelectedSeriesShowCheckBox->setChecked(false);
  const int r = SeriesListBox->currentRow();
  // No chart, no row (-1) or a stale row beyond the entries leaves nothing selected, so applying
  // changes only the chart.
  if (!Chart || r < 0 || r >= static_cast<int>(entries_.size())) {
    SeriesDataTypeStaticText->setText({});
    SeriesKind = kNoSeries;
    return;
  }
  const TPlotSeriesEntry& e = entries_[static_cast<std::size_t>(r)];
  SeriesDataTypeStaticText->setText(e.Name);
  SeriesKind = e.Series ? e.Kind : kNoSeries;
  if (!e.Series) return;
  switch (e.Kind) {
    case kGroupSeries:
      GroupSeries = e.Series;
      LoadGroupSeries();
      break;
    case kMarkSeries:
      MarkSeries = e.Series;
      LoadSeriesColourAndAxes(MarkSeries);
      break;
    // Every kind other than group or mark is handled as a channel series, and SeriesKind is forced
    // to kChannelSeries.
    default:
      ChannelSeries = e.Series;
      SeriesKind = kChannelSeries;
      LoadSeriesColourAndAxes(ChannelSeries);
      break;
  }
}

// Returns true only after writing. All four numbers are checked before anything is written, so a
// refused value leaves the chart unchanged. Example: Minimum "5" and Maximum "2" both parse, then
// the order check refuses them with focus on Minimum. The range is checked even when Auto is
// chosen.
bool TPlotConfigForm::OKButtonClick() {
  if (!Chart) return false;
  // Every number is checked before anything is written.
  auto number = [](QLineEdit* edit, const char* field, double* out) {
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    // Rejects text that does not parse and any non-finite result, so a NaN or infinity is never
    // written to the axis.
    if (!ok || !std::isfinite(v)) {
      MessageBox(std::string(field) + ": '" + edit->text().toStdString() + "' is not a valid number", "Error");
      edit->setFocus();
      return false;
    }
    *out = v;
    return true;
  };
  double minimum = 0, maximum = 0, increment = 0;
  if (!number(AxisMinimumEdit, "Minimum", &minimum) || !number(AxisMaximumEdit, "Maximum", &maximum) ||
      !number(TickIntervalEdit, "Increment", &increment))
    return false;
  bool ok = false;
  // A whole non-negative number is required; "1.5" or "-2" is refused.
  const int tickLength = TickLengthEdit->text().trimmed().toInt(&ok);
  if (!ok || tickLength < 0) {
    MessageBox("Tick Length: '" + TickLengthEdit->text().toStdString() + "' is not a valid integer", "Error");
    TickLengthEdit->setFocus();
    return false;
  }
  // Equal minimum and maximum pass; only a reversed range is refused.
  if (minimum > maximum) {
    MessageBox("Minimum: " + AxisMinimumEdit->text().toStdString() + " is greater than the maximum " +
                   AxisMaximumEdit->text().toStdString(),
               "Error");
    AxisMinimumEdit->setFocus();
    return false;
  }
  if (increment < 0) {
    MessageBox("Increment: '" + TickIntervalEdit->text().toStdString() + "' must not be negative", "Error");
    TickIntervalEdit->setFocus();
    return false;
  }
  // Chart settings first, then the selected series by kind, then a single redraw.
  ApplyChartSettings(minimum, maximum, increment, tickLength);
  switch (SeriesKind) {
    case kChannelSeries: ApplyLineSeries(); break;
    case kGroupSeries: ApplyGroupSeries(); break;
    case kMarkSeries: ApplyPointSeries(); break;
    default: break;
  }
  Chart->Redraw();
  return true;
}

// Called only after validation, with the parsed numbers. The fonts keep their other attributes
// from the chart: title and axis title change family and size, the legend only its family. The
// minimum, maximum, increment and tick length are written to the selected axis whatever the Auto
// radio says.
void TPlotConfigForm::ApplyChartSettings(double minimum, double maximum, double increment, int tickLength) {
  morvane::Chart* c = Chart.data();
  c->SetTitleText(GraphTitleEdit->text());
  c->SetTitleVisible(ShowGraphCheckBox->isChecked());
  c->SetTitleAdjustFrame(TitleAdjustCheckBox->isChecked());
  QFont tf = c->TitleFont();
  tf.setFamily(GraphTitleLMDFontComboBox->currentFont().family());
  tf.setPointSize(TitleFontSizeUpDown->value());
  c->SetTitleColor(ColorOfBox(TitleFontColorBox));
  c->SetTitleFont(tf);
  QFont lf = c->LegendFont();
  lf.setFamily(LegendLMDFontComboBox->currentFont().family());
  c->SetLegendFont(lf);
  c->SetPanelColor(ColorOfBox(PanelColorBox));
  c->SetBackColor(ColorOfBox(BackColorBox));
  c->SetMargins(LeftMarginUpDown->value(), TopMarginUpDown->value(), RightMarginUpDown->value(),
                BottomMarginUpDown->value());
  c->SetLegendVisible(ShowLegendCheckBox->isChecked());
  c->SetLegendResizeChart(LegendAdjustCheckBox->isChecked());
  c->LeftAxis().SetVisible(LeftAxisCheckBox->isChecked());
  c->RightAxis().SetVisible(RightAxisCheckBox->isChecked());
  c->TopAxis().SetVisible(TopAxisCheckBox->isChecked());
  c->BottomAxis().SetVisible(BottomAxisCheckBox->isChecked());
  // Only the axis chosen in the selection radios gets the title, font and scale fields.
  ChartAxis& ax = c->Axis(SelectedAxis);
  ax.SetTitle(AxisTitleEdit->text());
  QFont af = ax.TitleFont();
  af.setFamily(AxisTitleLMDFontComboBox->currentFont().family());
  af.setPointSize(AxisTitleFontSizeUpDown->value());
  ax.SetTitleFont(af);
  ax.SetTitleColor(ColorOfBox(AxisTitleColorBox));
  const bool automatic = ScaleAutoRadioButton->isChecked();
  ax.SetMinMax(minimum, maximum);
  ax.SetAutomatic(automatic);
  ax.SetIncrement(increment);
  ax.SetTickLength(tickLength);
}

// Writes colour, line width and the symbol settings of the group series chosen in SelectSeries.
void TPlotConfigForm::ApplyGroupSeries() {
  ChartSeries* s = GroupSeries;
  if (!s) return;
  s->SetSeriesColor(ColorOfBox(SeriesColorBox));
  s->SetLineWidth(LineThicknessUpDown->value());
  s->SetPointerVisible(ShowSymbolCheckBox->isChecked());
  // currentIndex() is -1 on an empty box; clamping it to 0 keeps the cast inside the style list.
  s->SetPointer(static_cast<PointerStyle>(std::max(0, SimbolTypeComboBox->currentIndex())));
  s->SetPointerColor(ColorOfBox(PointColorBox));
  s->SetPointerSize(SymbolWidthUpDown->value(), SymbolHeightUpDown->value());
}

// For a channel series only the colour is applied; the other series fields are not written.
void TPlotConfigForm::ApplyLineSeries() {
  if (ChannelSeries) ChannelSeries->SetSeriesColor(ColorOfBox(SeriesColorBox));
}

// For caller code 2, the callback given to Open runs after the colour is set, before OKButtonClick
// redraws.
void TPlotConfigForm::ApplyPointSeries() {
  if (!MarkSeries) return;
  MarkSeries->SetSeriesColor(ColorOfBox(SeriesColorBox));
  if (CallerCode == 2 && afterMarkApply_) afterMarkApply_();
}

}  // namespace morvane
