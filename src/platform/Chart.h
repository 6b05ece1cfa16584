#pragma once
// Chart: the application's chart component (result graphs, traces, markers),
// a QCustomPlot with a small API of its own. Use this API, not QCustomPlot's:
// the chart keeps its own state (series, axis settings, margins) and pushes it
// into the plot on every layout.
//
// Contracts
//  - Thread: GUI thread only.
//  - Ownership: a chart owns every series it created (NewSeries) for its whole
//    life. Taking series off the chart (RemoveSeries, RemoveAllSeries) keeps
//    the series object and its points; AddSeries puts it back (at the end of
//    the drawing order). ChartSeries pointers stay valid until the chart dies,
//    so a holder of a series should also hold the chart by QPointer.
//  - Units: x and y in the caller's units; pixels in widget coordinates
//    (origin top left); margins in percent of the chart's width (left, right)
//    or height (top, bottom), added outside the axis labels.
//  - Colours: TColor (0x00BBGGRR, see Canvas.h). kSeriesColor as a point or
//    pointer colour means "the series' colour"; as a series colour in
//    NewSeries it means "the next palette colour" (red, green, yellow, blue,
//    white, gray, fuchsia, teal, navy, maroon, then again).
//  - Drawing: line and fast-line series whose x values never decrease are
//    drawn with at most four points per pixel column (first, min, max, last of
//    the column), so a million-point trace redraws in a few milliseconds;
//    lines with decreasing x, or with points of their own colours, are drawn
//    point to point. Point labels are kept, never drawn.
//  - Automatic axes take the range of the series on them at every layout
//    (an empty axis keeps its range; a single value v gives v - 1 .. v + 1).
//    A rounded automatic axis (SetRoundedAutomatic) widens that range to
//    whole tick steps with room above the highest value (ChartRoundedRange).
//  - Tick steps: the desired increment, or the smallest of its round
//    multiples that keeps the labels apart (ChartTickStep).
//  - Output: SaveToPng/SaveToBmp/PrintToPdf write through the atomic-save path
//    (a failed write leaves the previous file); RenderTo draws the chart into
//    any QPainter (vector commands are kept), e.g. a metafile paint device.
//  - Messages: none; failures are return values (with a reason in `error`).
//  - Events: SeriesClicked(series, index) on a mouse press near a point or a
//    line of a series on the chart (the topmost one); DoubleClicked on a double
//    click anywhere; OnAfterDraw runs after every drawing of the chart (screen,
//    image, print, RenderTo) with a painter in widget pixel coordinates.
#include "platform/Canvas.h"

#include <qcustomplot.h>

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPointF>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QPrinter;

namespace morvane {

class Chart;
class ChartSeriesPlottable;
class ChartOverlay;
class ChartTicker;

// "Use the series' own colour" / "next palette colour".
inline constexpr TColor kSeriesColor = 0x20000000;

enum class SeriesType { Line, FastLine, Point };
// The index is the style number of the chart-settings dialog's list.
enum class PointerStyle { Square, Circle, Triangle, DownTriangle, Cross, DiagCross, Star, Diamond, SmallDot };
enum class AxisId { Left, Top, Right, Bottom };

class ChartSeries {
 public:
  SeriesType Type() const { return type_; }
  Chart* Owner() const { return owner_; }
  // The chart it is drawn on, nullptr while it is taken off.
  Chart* ParentChart() const;

  const QString& Title() const { return title_; }
  void SetTitle(const QString& title);
  TColor SeriesColor() const { return color_; }
  void SetSeriesColor(TColor c);
  int LineWidth() const { return lineWidth_; }
  void SetLineWidth(int w);  // clamped to 1 .. 100
  // Pointer (symbol at each point): never drawn for fast lines; visible by
  // default on point series only. Sizes are half-sizes in pixels (a size of 4
  // draws a 9 x 9 symbol), clamped to 1 .. 100.
  bool PointerVisible() const { return pointerVisible_; }
  void SetPointerVisible(bool v);
  PointerStyle Pointer() const { return pointerStyle_; }
  void SetPointer(PointerStyle s);
  int PointerWidth() const { return pointerW_; }
  int PointerHeight() const { return pointerH_; }
  void SetPointerSize(int w, int h);
  TColor PointerColor() const { return pointerColor_; }  // kSeriesColor: follows the series
  void SetPointerColor(TColor c);
  // Axes the series is drawn against: Bottom or Top, Left or Right.
  AxisId HorizAxis() const { return hAxis_; }
  AxisId VertAxis() const { return vAxis_; }
  bool SetAxes(AxisId horiz, AxisId vert);  // false (nothing changed) for a wrong pair

  // Points.
  void Clear();
  void Reserve(std::size_t n);
  // Appends a point; returns its index. NaN or infinite values are stored and
  // break the line there (not drawn).
  int AddXY(double x, double y, const QString& label = {}, TColor color = kSeriesColor);
  // Appends many points of the series' colour (the shorter length counts).
  void AddXYs(std::span<const double> x, std::span<const double> y);
  int Count() const { return static_cast<int>(x_.size()); }
  double XValue(int i) const;  // 0 out of range
  double YValue(int i) const;
  QString Label(int i) const;
  TColor PointColor(int i) const;  // resolved (never kSeriesColor); clBlack out of range
  bool XSorted() const { return sorted_; }
  const std::vector<double>& XValues() const { return x_; }
  const std::vector<double>& YValues() const { return y_; }
  // Range of the finite values; false when there is none.
  bool XRange(double* lo, double* hi) const;
  bool YRange(double* lo, double* hi) const;

 private:
  friend class Chart;
  friend class ChartSeriesPlottable;
  ChartSeries(Chart* owner, SeriesType type, const QString& title, TColor color);
  void Changed();

  Chart* owner_;
  SeriesType type_;
  QString title_;
  TColor color_;
  int lineWidth_ = 1;
  bool pointerVisible_;
  PointerStyle pointerStyle_ = PointerStyle::Square;
  int pointerW_ = 4, pointerH_ = 4;
  TColor pointerColor_ = kSeriesColor;
  AxisId hAxis_ = AxisId::Bottom, vAxis_ = AxisId::Left;
  std::vector<double> x_, y_;
  std::vector<QString> labels_;       // empty until a point has a label
  std::vector<TColor> pointColors_;   // empty until a point has a colour of its own
  bool sorted_ = true;
  double xMin_ = 0, xMax_ = 0, yMin_ = 0, yMax_ = 0;
  bool hasRange_ = false;
  ChartSeriesPlottable* plottable_ = nullptr;  // set while on the chart
};

class ChartAxis {
 public:
  bool Visible() const;
  void SetVisible(bool v);
  // Automatic: the range follows the series on the axis (see Contracts).
  bool Automatic() const { return automatic_; }
  void SetAutomatic(bool a);
  // The current range (the automatic one after the last layout).
  double Minimum() const;
  double Maximum() const;
  // Refused (false, nothing changed) when it would put the minimum above the
  // maximum or the value is not finite. Neither changes the automatic flag.
  bool SetMinimum(double v);
  bool SetMaximum(double v);
  // Both at once in any order (swapped when needed); turns automatic off.
  bool SetMinMax(double a, double b);
  // The automatic range rounded out to whole tick steps, from 0 for values
  // that are all >= 0, and with the highest value drawn whole below the top.
  bool RoundedAutomatic() const { return roundedAutomatic_; }
  void SetRoundedAutomatic(bool on);
  // Desired distance of the labelled ticks; 0 lets the chart choose. When the
  // labels would crowd (more than about one per 40 pixels) a multiple is used.
  double Increment() const { return increment_; }
  void SetIncrement(double inc);  // negative or non-finite counts as 0
  int MinorTickCount() const { return minorCount_; }  // between two labelled ticks
  void SetMinorTickCount(int n);                       // clamped to 0 .. 100
  int TickLength() const { return tickLength_; }       // outside the axis line, pixels
  void SetTickLength(int px);
  int MinorTickLength() const { return minorTickLength_; }
  void SetMinorTickLength(int px);
  TColor TickColor() const { return tickColor_; }
  void SetTickColor(TColor c);
  TColor MinorTickColor() const { return minorTickColor_; }
  void SetMinorTickColor(TColor c);
  QString Title() const;
  void SetTitle(const QString& t);
  QFont TitleFont() const;
  void SetTitleFont(const QFont& f);
  TColor TitleColor() const { return titleColor_; }
  void SetTitleColor(TColor c);
  QFont LabelsFont() const;
  void SetLabelsFont(const QFont& f);
  bool LabelsVisible() const;
  void SetLabelsVisible(bool v);
  bool GridVisible() const;
  void SetGridVisible(bool v);
  bool Inverted() const;
  void SetInverted(bool v);
  bool Horizontal() const { return id_ == AxisId::Top || id_ == AxisId::Bottom; }
  AxisId Id() const { return id_; }

  // Pixel of a value along the axis (x for horizontal axes, y for vertical
  // ones), truncated toward zero, and back. The layout is brought up to date
  // first, so they work before the chart was ever shown.
  int ValueToPixel(double value) const;
  double PixelToValue(double pixel) const;
  // First and last pixel of the axis line (left/top end first).
  int PixelStart() const;
  int PixelEnd() const;

  QCPAxis* Native() const { return axis_; }

 private:
  friend class Chart;
  ChartAxis(Chart* chart, QCPAxis* axis, AxisId id);
  void ApplyRange();

  Chart* chart_;
  QCPAxis* axis_;
  AxisId id_;
  ChartTicker* ticker_ = nullptr;  // owned by the axis through a shared pointer
  bool automatic_ = true;
  bool roundedAutomatic_ = false;
  double min_ = 0, max_ = 10;
  double increment_ = 0;
  int minorCount_ = 3;
  int tickLength_ = 4, minorTickLength_ = 2;
  TColor tickColor_ = clBlack, minorTickColor_ = clBlack, titleColor_ = clBlack;
};

class Chart : public QCustomPlot {
  Q_OBJECT
 public:
  explicit Chart(QWidget* parent = nullptr);
  ~Chart() override;

  // --- Series -------------------------------------------------------------
  // A new series owned by this chart and put on it (at the end).
  ChartSeries* NewSeries(SeriesType type, const QString& title = {}, TColor color = kSeriesColor);
  // Series on the chart, in drawing order (later ones drawn on top).
  int SeriesCount() const { return static_cast<int>(onChart_.size()); }
  ChartSeries* Series(int i) const;  // nullptr out of range
  bool HasSeries(const ChartSeries* s) const;
  // Puts an owned series back on the chart; false for a foreign series or one
  // that is already on it.
  bool AddSeries(ChartSeries* s);
  bool RemoveSeries(ChartSeries* s);  // takes it off; points kept
  void RemoveAllSeries();
  // Every series this chart owns, in creation order, on the chart or not.
  std::vector<ChartSeries*> OwnedSeries() const;

  // --- Axes ---------------------------------------------------------------
  ChartAxis& Axis(AxisId id);
  const ChartAxis& Axis(AxisId id) const;
  ChartAxis& LeftAxis() { return Axis(AxisId::Left); }
  ChartAxis& RightAxis() { return Axis(AxisId::Right); }
  ChartAxis& TopAxis() { return Axis(AxisId::Top); }
  ChartAxis& BottomAxis() { return Axis(AxisId::Bottom); }

  // --- Title, legend, colours, margins ---------------------------------------
  QString TitleText() const { return titleText_; }
  void SetTitleText(const QString& t);  // also the accessible name unless one was set
  bool TitleVisible() const { return titleVisible_; }
  void SetTitleVisible(bool v);
  // Kept for the settings dialog; the title always takes its own row.
  bool TitleAdjustFrame() const { return titleAdjustFrame_; }
  void SetTitleAdjustFrame(bool v) { titleAdjustFrame_ = v; }
  QFont TitleFont() const;
  void SetTitleFont(const QFont& f);
  TColor TitleColor() const { return titleColor_; }
  void SetTitleColor(TColor c);

  bool LegendVisible() const { return legendVisible_; }
  void SetLegendVisible(bool v);
  // true: the legend takes a column right of the plot area; false: it is drawn
  // over the plot area's top right corner.
  bool LegendResizeChart() const { return legendResize_; }
  void SetLegendResizeChart(bool v);
  QFont LegendFont() const;
  void SetLegendFont(const QFont& f);

  TColor PanelColor() const { return panelColor_; }  // around the plot area
  void SetPanelColor(TColor c);
  TColor BackColor() const { return backColor_; }    // the plot area ("back wall")
  void SetBackColor(TColor c);

  int MarginLeft() const { return margins_[0]; }
  int MarginTop() const { return margins_[1]; }
  int MarginRight() const { return margins_[2]; }
  int MarginBottom() const { return margins_[3]; }
  void SetMargins(int left, int top, int right, int bottom);  // each clamped to 0 .. 45
  void SetMarginLeft(int v);
  void SetMarginTop(int v);
  void SetMarginRight(int v);
  void SetMarginBottom(int v);

  // The plot area (inside the axes) in widget pixels, layout brought up to date.
  QRect PlotRect();

  // --- Drawing and output -------------------------------------------------
  // Redraws now (a change of series or settings redraws at the next event loop
  // turn by itself).
  void Redraw();
  // Brings the layout (automatic ranges, margins, axis rectangle) up to date
  // for the widget's current size without painting.
  void UpdateChartLayout();
  std::function<void(QPainter&)> OnAfterDraw;

  // The chart as a picture of the given size (0: the widget's size).
  QImage ToImage(int width = 0, int height = 0);
  bool CopyToClipboard();
  bool SaveToPng(const std::string& path, std::string* error = nullptr, int width = 0, int height = 0);
  bool SaveToBmp(const std::string& path, std::string* error = nullptr, int width = 0, int height = 0);
  // Prints on one page: the chart as laid out at its on-screen size, scaled
  // to fit inside the page's margins with its aspect kept (centred across the
  // page, at its top), fonts and pens in the same proportion as on the
  // screen. The printer's orientation and resolution (the screen's for the
  // print) are set for the print and restored afterwards.
  bool Print(QPrinter& printer, QPageLayout::Orientation orientation);
  bool PrintToPdf(const std::string& path, QPageLayout::Orientation orientation, std::string* error = nullptr);
  // Draws the chart (as laid out at the widget's size, or at `logicalSize`
  // when given) scaled into `target` of any painter.
  void RenderTo(QPainter& painter, const QRectF& target, QSize logicalSize = {});
  // The whole paint device.
  void RenderTo(QPaintDevice& device);

  // Hit test used by SeriesClicked: the topmost series on the chart with a
  // point (pointer) or a line within a few pixels of `pos`; index = the
  // nearest point. nullptr when none.
  ChartSeries* SeriesAt(QPointF pos, int* index = nullptr);

 signals:
  void SeriesClicked(morvane::ChartSeries* series, int index);
  void DoubleClicked();

 protected:
  void updateLayout() override;
  void draw(QCPPainter* painter) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  friend class ChartSeries;
  friend class ChartAxis;
  friend class ChartOverlay;
  void Prepare();  // automatic ranges and margins for the current viewport
  void RebuildLayout();
  void ScheduleRedraw();
  void RunAfterDraw(QPainter& painter);
  void RefreshAccessibleDescription();
  bool SaveImage(const std::string& path, const char* format, std::string* error, int w, int h);

  std::vector<std::unique_ptr<ChartSeries>> owned_;
  std::vector<ChartSeries*> onChart_;
  std::unique_ptr<ChartAxis> axes_[4];
  QCPTextElement* title_ = nullptr;
  QCPLayoutGrid* body_ = nullptr;
  ChartOverlay* overlay_ = nullptr;
  QString titleText_;
  bool titleVisible_ = true, titleAdjustFrame_ = true;
  TColor titleColor_ = clBlue;
  bool legendVisible_ = true, legendResize_ = true;
  TColor panelColor_ = clBtnFaceColor(), backColor_ = clWhite;
  int margins_[4] = {3, 4, 3, 4};
  int paletteNext_ = 0;
  bool explicitName_ = false;
  bool inAfterDraw_ = false;

  static constexpr TColor clBtnFaceColor() { return 0xF0F0F0; }
};

// The labelled-tick step of an axis spanning `span` with room for `maxTicks`
// labels: `desired` when it gives no more labels than that, else the
// smallest step that does among desired x 2, 5, 10, 20, 50, 100, ... and
// the doublings desired x 2, 4, 8, ... whose leading digits are 1, 2, 2.5, 4
// or 5 (from 100: 200, 400, 500, 1000; from 20 never 40960). With no desired
// step (0) the same from the power of ten below span / maxTicks. 0 for a
// span or count that is not positive and finite.
double ChartTickStep(double desired, double span, int maxTicks);

// An automatic range [lo, hi] rounded out to whole multiples of `step`: the
// bottom at 0 when lo >= 0, else lo rounded down; the top the first multiple
// at least 2 % of the range above hi, so that the highest point and its
// marker are drawn whole. Unchanged when step is not positive and finite.
struct TChartRange {
  double Min = 0, Max = 0;
};
TChartRange ChartRoundedRange(double lo, double hi, double step);

// The largest rectangle of `size`'s aspect inside `page`, centred across it
// and at its top; empty when either is empty.
QRectF FitRect(const QSizeF& size, const QRectF& page);

// Min/max reduction of a polyline whose x values never decrease, in pixels.
// px(x) = xa + xb * x, py(y) = ya + yb * y. Points with x outside
// [xlo, xhi] (values) are left out except one on each side, so lines leave
// the plot area correctly. Where more than two points fall into one pixel
// column the column gives at most four points: its first, its lowest and
// highest (in the order they occur) and its last. Non-finite points split the
// line: each run is returned as its own polyline.
std::vector<std::vector<QPointF>> ReducePolyline(std::span<const double> xs, std::span<const double> ys,
                                                 double xlo, double xhi, double xa, double xb, double ya,
                                                 double yb);

}  // namespace morvane
