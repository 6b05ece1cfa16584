// The chart: series kept off and on the chart, points, automatic and manual
// axes, value-to-pixel mapping, the min/max reduction, the after-draw hook,
// the click hit test and the picture, print and render outputs.
#include "platform/Chart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPicture>
#include <QPrinter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "support/PdfPage.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace morvane {
namespace {

fs::path TempDirFor(const char* name) {
  fs::path d = fs::temp_directory_path() / ("morvane_chart_" + std::to_string(getpid()) + "_" + name);
  fs::create_directories(d);
  return d;
}

TEST(Chart, SeriesTakenOffKeepTheirPointsAndComeBack) {
  Chart c;
  ChartSeries* a = c.NewSeries(SeriesType::Line, "A");
  ChartSeries* b = c.NewSeries(SeriesType::Point, "B");
  EXPECT_EQ(a->SeriesColor(), clRed);  // palette order
  EXPECT_EQ(b->SeriesColor(), clGreen);
  EXPECT_FALSE(a->PointerVisible());
  EXPECT_TRUE(b->PointerVisible());
  a->AddXY(1, 2, "one", clBlue);
  a->AddXY(2, 3);
  EXPECT_EQ(c.SeriesCount(), 2);
  EXPECT_EQ(c.plottableCount(), 2);
  c.RemoveAllSeries();
  EXPECT_EQ(c.SeriesCount(), 0);
  EXPECT_EQ(c.plottableCount(), 0);
  EXPECT_EQ(a->ParentChart(), nullptr);
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(a->Label(0), "one");
  EXPECT_EQ(a->Label(1), "");
  EXPECT_EQ(a->PointColor(0), clBlue);
  EXPECT_EQ(a->PointColor(1), clRed);
  EXPECT_EQ(a->PointColor(5), clBlack);
  EXPECT_EQ(a->XValue(-1), 0.0);
  EXPECT_TRUE(c.AddSeries(b));
  EXPECT_TRUE(c.AddSeries(a));
  EXPECT_FALSE(c.AddSeries(a));  // already on it
  EXPECT_EQ(c.Series(0), b);
  EXPECT_EQ(c.Series(1), a);
  EXPECT_EQ(c.Series(2), nullptr);
  EXPECT_EQ(a->ParentChart(), &c);
  Chart other;
  EXPECT_FALSE(other.AddSeries(a));  // foreign
  a->Clear();
  EXPECT_EQ(a->Count(), 0);
  EXPECT_EQ(a->Label(0), "");
  EXPECT_TRUE(c.accessibleDescription().contains("B"));
}

TEST(Chart, AxesManualAutomaticAndPixels) {
  Chart c;
  c.resize(500, 300);
  ChartAxis& x = c.BottomAxis();
  ChartAxis& y = c.LeftAxis();
  EXPECT_TRUE(x.SetMinMax(10, 0));  // any order
  EXPECT_FALSE(x.Automatic());
  EXPECT_EQ(x.Minimum(), 0);
  EXPECT_EQ(x.Maximum(), 10);
  EXPECT_FALSE(x.SetMinimum(11));  // would pass the maximum
  EXPECT_FALSE(x.SetMaximum(std::nan("")));
  EXPECT_EQ(x.Minimum(), 0);
  EXPECT_TRUE(x.SetMaximum(20));
  EXPECT_TRUE(x.SetMinimum(5));
  // The plot area spans the axis: the ends map to its edges, the middle between.
  const QRect pr = c.PlotRect();
  EXPECT_NEAR(x.ValueToPixel(5), pr.left(), 1);
  EXPECT_NEAR(x.ValueToPixel(20), pr.right(), 1);
  EXPECT_NEAR(x.PixelToValue(x.ValueToPixel(12.5)), 12.5, 0.1);
  EXPECT_EQ(x.PixelStart(), pr.left());
  x.SetInverted(true);
  EXPECT_NEAR(x.ValueToPixel(5), pr.right(), 1);
  x.SetInverted(false);

  // Automatic: the range of the series on the axis; a right-axis series does
  // not stretch the left axis.
  ChartSeries* s = c.NewSeries(SeriesType::FastLine, "s");
  s->AddXY(0, -3);
  s->AddXY(1, 7);
  ChartSeries* r = c.NewSeries(SeriesType::Line, "r");
  r->SetAxes(AxisId::Bottom, AxisId::Right);
  r->AddXY(0, 1000);
  EXPECT_FALSE(r->SetAxes(AxisId::Left, AxisId::Right));
  c.UpdateChartLayout();
  EXPECT_EQ(y.Minimum(), -3);
  EXPECT_EQ(y.Maximum(), 7);
  EXPECT_EQ(c.RightAxis().Minimum(), 999);  // one value: v - 1 .. v + 1
  EXPECT_EQ(c.RightAxis().Maximum(), 1001);
  // Top of the plot area is the maximum.
  EXPECT_NEAR(y.ValueToPixel(7), pr.top(), 1);

  x.SetIncrement(2.5);
  x.SetMinorTickCount(4);
  x.SetTickLength(5);
  x.SetTitle("Hours");
  EXPECT_EQ(x.Increment(), 2.5);
  EXPECT_EQ(x.MinorTickCount(), 4);
  EXPECT_EQ(x.TickLength(), 5);
  EXPECT_EQ(x.Title(), "Hours");
  x.SetIncrement(-1);
  EXPECT_EQ(x.Increment(), 0);
}

// Tick steps grow from the desired one to round values (never 40960 from 20),
// and a rounded automatic range starts at 0 for positive values and ends on
// a step with room above the highest value.
TEST(Chart, TickStepsAndRoundedRanges) {
  struct Step {
    double desired, span;
    int maxTicks;
    double step;
  };
  const Step steps[] = {
      {20, 100, 10, 20},         {20, 300000, 10, 40000},  {20, 600000, 10, 100000}, {0.5, 24, 12, 2},
      {0.5, 3, 12, 0.5},         {100, 1500, 4, 400},      {100, 1500, 3, 500},      {20, 1000000, 10, 100000},
      {0, 300000, 10, 40000},    {0, 7, 10, 1},            {0, 0.03, 5, 0.01},
      {20, 0, 10, 0},            {20, 100, 0, 0},          {20, std::nan(""), 10, 0},
  };
  for (const Step& c : steps)
    EXPECT_NEAR(ChartTickStep(c.desired, c.span, c.maxTicks), c.step, 1e-12 * c.step) << c.desired << " " << c.span;

  struct Range {
    double lo, hi, step, min, max;
  };
  const Range ranges[] = {
      {1000, 290000, 50000, 0, 300000},   // positive: from 0
      {1000, 300000, 50000, 0, 350000},   // the peak on a step: one more
      {1000, 298000, 50000, 0, 350000},   // less than 2 % below a step: one more
      {-3, 7, 2, -4, 8},                  // negative values: rounded down
      {-30, -10, 10, -30, 0},
      {5, 10, 0, 5, 10},                  // no step: unchanged
  };
  for (const Range& c : ranges) {
    const TChartRange r = ChartRoundedRange(c.lo, c.hi, c.step);
    EXPECT_DOUBLE_EQ(r.Min, c.min) << c.lo << ".." << c.hi;
    EXPECT_DOUBLE_EQ(r.Max, c.max) << c.lo << ".." << c.hi;
  }

  // On a chart: the highest point lies below the top of a rounded axis.
  Chart chart;
  chart.resize(500, 440);  // 400-odd pixels: about ten labels
  chart.LeftAxis().SetIncrement(20);
  chart.LeftAxis().SetRoundedAutomatic(true);
  ChartSeries* s = chart.NewSeries(SeriesType::Line, "Group 1");
  s->AddXY(0, 5000);
  s->AddXY(1, 281000);
  chart.UpdateChartLayout();
  EXPECT_EQ(chart.LeftAxis().Minimum(), 0);
  EXPECT_GT(chart.LeftAxis().Maximum(), 281000);
  EXPECT_LE(chart.LeftAxis().Maximum(), 400000);
  // Pixels grow downwards: the peak (and its marker) well below the top.
  EXPECT_GE(chart.LeftAxis().ValueToPixel(281000), chart.LeftAxis().ValueToPixel(chart.LeftAxis().Maximum()) + 5);
}

TEST(Chart, MarginsInPercentMoveThePlotArea) {
  Chart c;
  c.resize(400, 200);
  c.SetLegendVisible(false);
  c.SetTitleVisible(false);
  c.SetMargins(0, 0, 0, 0);
  const QRect a = c.PlotRect();
  c.SetMargins(10, 20, 5, 0);
  const QRect b = c.PlotRect();
  EXPECT_EQ(b.left() - a.left(), 40);
  EXPECT_EQ(b.top() - a.top(), 40);
  EXPECT_EQ(a.right() - b.right(), 20);
  EXPECT_EQ(c.MarginTop(), 20);
  c.SetMarginLeft(99);
  EXPECT_EQ(c.MarginLeft(), 45);
}

TEST(Chart, ReductionKeepsColumnExtremesAndFewPoints) {
  // 100000 points over 100 pixel columns: a sine with one spike.
  const int n = 100000;
  std::vector<double> xs(n), ys(n);
  for (int i = 0; i < n; ++i) {
    xs[i] = i;
    ys[i] = std::sin(i * 0.01);
  }
  ys[54321] = 50;
  const double xb = 100.0 / n;  // 1000 points per column
  auto runs = ReducePolyline(xs, ys, 0, n, 0, xb, 0, 1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_LE(runs[0].size(), 4u * 101);
  double maxY = -1e9;
  for (auto p : runs[0]) maxY = std::max(maxY, p.y());
  EXPECT_EQ(maxY, 50);  // the spike survives
  // x never goes back.
  for (std::size_t i = 1; i < runs[0].size(); ++i) EXPECT_GE(runs[0][i].x(), runs[0][i - 1].x());

  // Only the visible range, plus one point each side.
  auto part = ReducePolyline(xs, ys, 1000, 1002, 0, 1, 0, 1);
  ASSERT_EQ(part.size(), 1u);
  ASSERT_EQ(part[0].size(), 5u);
  EXPECT_EQ(part[0].front().x(), 999);
  EXPECT_EQ(part[0].back().x(), 1003);

  // A NaN splits the line; few points pass through unchanged.
  std::vector<double> x2 = {0, 1, 2, 3, 4}, y2 = {0, 1, std::nan(""), 3, 4};
  auto split = ReducePolyline(x2, y2, 0, 4, 0, 10, 0, 10);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].size(), 2u);
  EXPECT_EQ(split[1].size(), 2u);
  EXPECT_EQ(split[1][1], QPointF(40, 40));
  EXPECT_TRUE(ReducePolyline({}, {}, 0, 1, 0, 1, 0, 1).empty());
}

TEST(Chart, AfterDrawRunsOnEveryDrawingAndSeesThePixels) {
  Chart c;
  c.resize(300, 200);
  c.BottomAxis().SetMinMax(0, 10);
  c.LeftAxis().SetMinMax(0, 10);
  int calls = 0;
  c.OnAfterDraw = [&](QPainter& p) {
    ++calls;
    const int x = c.BottomAxis().ValueToPixel(5);
    const int y = c.LeftAxis().ValueToPixel(5);
    p.fillRect(QRect(x - 2, y - 2, 5, 5), Qt::magenta);
  };
  QImage img = c.ToImage();
  EXPECT_GE(calls, 1);
  const QPoint mid(c.BottomAxis().ValueToPixel(5), c.LeftAxis().ValueToPixel(5));
  EXPECT_EQ(img.pixelColor(mid), QColor(Qt::magenta));
  calls = 0;
  QPicture pic;
  c.RenderTo(pic);
  EXPECT_GE(calls, 1);
  // An export at another size: the hook sees the export's pixels.
  int right = 0;
  c.OnAfterDraw = [&](QPainter&) { right = c.BottomAxis().ValueToPixel(10); };
  const QImage big = c.ToImage(900, 600);
  EXPECT_GT(right, 600);
  EXPECT_LT(right, 900);
  EXPECT_LT(c.BottomAxis().ValueToPixel(10), 300);  // the widget's own layout is back
  // A throwing overlay does not break drawing.
  c.OnAfterDraw = [](QPainter&) { throw std::runtime_error("x"); };
  EXPECT_NO_THROW(c.ToImage());
}

TEST(Chart, SeriesAreDrawnInTheirColours) {
  Chart c;
  c.resize(300, 200);
  c.SetLegendVisible(false);
  c.BottomAxis().SetMinMax(0, 10);
  c.LeftAxis().SetMinMax(0, 10);
  c.LeftAxis().SetGridVisible(false);
  c.BottomAxis().SetGridVisible(false);
  ChartSeries* s = c.NewSeries(SeriesType::FastLine, "h", clBlue);
  s->AddXY(0, 5);
  s->AddXY(10, 5);
  ChartSeries* p = c.NewSeries(SeriesType::Point, "p", clLime);
  p->AddXY(2, 8);
  const QImage img = c.ToImage();
  const int y = c.LeftAxis().ValueToPixel(5);
  // A 1-pixel line lands on the pixel row of its value (within rounding).
  const int x3 = c.BottomAxis().ValueToPixel(3);
  int hits = 0;
  for (int dy = -1; dy <= 1; ++dy) hits += img.pixelColor(x3, y + dy) == QColor(Qt::blue);
  EXPECT_EQ(hits, 1);
  EXPECT_NE(img.pixelColor(x3, y - 3), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(c.BottomAxis().ValueToPixel(2), c.LeftAxis().ValueToPixel(8)), QColor(Qt::green));
}

TEST(Chart, ClickFindsTheTopmostSeriesNearThePointer) {
  Chart c;
  c.resize(400, 300);
  c.BottomAxis().SetMinMax(0, 100);
  c.LeftAxis().SetMinMax(0, 100);
  ChartSeries* line = c.NewSeries(SeriesType::Line, "line");
  for (int i = 0; i <= 100; ++i) line->AddXY(i, 50);
  ChartSeries* marks = c.NewSeries(SeriesType::Point, "marks");
  marks->AddXY(30, 80);
  marks->AddXY(60, 20);
  c.UpdateChartLayout();
  auto at = [&](double x, double y) {
    return QPointF(c.BottomAxis().ValueToPixel(x), c.LeftAxis().ValueToPixel(y));
  };
  int idx = -1;
  EXPECT_EQ(c.SeriesAt(at(60, 20), &idx), marks);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(c.SeriesAt(at(40.2, 50), &idx), line);
  EXPECT_EQ(idx, 40);
  EXPECT_EQ(c.SeriesAt(at(40, 70), &idx), nullptr);
  EXPECT_EQ(idx, -1);

  c.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
  QSignalSpy clicked(&c, &Chart::SeriesClicked);
  QSignalSpy dbl(&c, &Chart::DoubleClicked);
  QTest::mousePress(&c, Qt::LeftButton, {}, at(30, 80).toPoint());
  QTest::mouseRelease(&c, Qt::LeftButton, {}, at(30, 80).toPoint());
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked[0][0].value<ChartSeries*>(), marks);
  EXPECT_EQ(clicked[0][1].toInt(), 0);
  QTest::mouseDClick(&c, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(dbl.count(), 1);
}

TEST(Chart, SavesPicturesAtomicallyAndPrintsToPdf) {
  const fs::path dir = TempDirFor("save");
  Chart c;
  c.resize(320, 200);
  c.SetTitleText("Wakefulness");
  EXPECT_EQ(c.accessibleName(), "Wakefulness");
  ChartSeries* s = c.NewSeries(SeriesType::Line, "Ctl");
  s->AddXY(1, 10);
  s->AddXY(2, 30);
  std::string err;
  const std::string png = (dir / "c.png").string(), bmp = (dir / "c.bmp").string();
  ASSERT_TRUE(c.SaveToPng(png, &err)) << err;
  ASSERT_TRUE(c.SaveToBmp(bmp, &err)) << err;
  QImage a(QString::fromStdString(png)), b(QString::fromStdString(bmp));
  EXPECT_EQ(a.size(), QSize(320, 200));
  EXPECT_EQ(b.size(), QSize(320, 200));
  std::ifstream head(bmp, std::ios::binary);
  char bm[2] = {};
  head.read(bm, 2);
  EXPECT_EQ(std::string(bm, 2), "BM");

  // A failed save leaves the previous file and says why.
  const auto before = fs::file_size(png);
  EXPECT_FALSE(c.SaveToPng((dir / "missing" / "c.png").string(), &err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(fs::file_size(png), before);

  const std::string pdf = (dir / "c.pdf").string();
  ASSERT_TRUE(c.PrintToPdf(pdf, QPageLayout::Landscape, &err)) << err;
  std::ifstream f(pdf, std::ios::binary);
  char magic[5] = {};
  f.read(magic, 5);
  EXPECT_EQ(std::string(magic, 5), "%PDF-");

  ASSERT_TRUE(c.CopyToClipboard());
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(320, 200));
  fs::remove_all(dir);
}

TEST(Chart, RenderToScalesIntoAnyPainter) {
  Chart c;
  c.resize(200, 100);
  c.SetPanelColor(clYellow);
  QImage img(400, 200, QImage::Format_ARGB32);
  img.fill(Qt::black);
  {
    QPainter p(&img);
    c.RenderTo(p, QRectF(0, 0, 400, 200));
  }
  EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::yellow));
  EXPECT_EQ(img.pixelColor(398, 198), QColor(Qt::yellow));
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// A chart as a window shows it: titles, a trace across the plot, axis texts.
void FillPrintedChart(Chart& c) {
  c.resize(700, 320);
  c.SetTitleText("Printed Segment");
  c.LeftAxis().SetTitle("Amplitude (uV)");
  c.BottomAxis().SetTitle("Seconds");
  c.LeftAxis().SetMinMax(-500, 1000);
  c.BottomAxis().SetMinMax(0, 10);
  ChartSeries* s = c.NewSeries(SeriesType::FastLine, "Trace", clRed);
  for (int i = 0; i <= 2000; ++i) s->AddXY(i / 200.0, 250 + 600 * std::sin(i / 15.0));
}

TEST(Chart, PrintPutsTheWholeChartOnThePageInProportion) {
  for (const auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
    SCOPED_TRACE(orientation == QPageLayout::Portrait ? "portrait" : "landscape");
    test::TempDir dir;
    Chart c;
    FillPrintedChart(c);
    const std::string pdf = dir.File("chart.pdf");
    std::string err;
    ASSERT_TRUE(c.PrintToPdf(pdf, orientation, &err)) << err;
    test::PdfPage page;
    ASSERT_TRUE(test::ReadPdfPage(pdf, 40, &page, &err)) << err;
    ASSERT_GT(page.width, 0);
    EXPECT_EQ(page.width > page.height, orientation == QPageLayout::Landscape);

    // The chart spans the page's width inside its margins (the chart is wider
    // than the page's proportions in both orientations) and keeps its aspect.
    const test::Ink ink = test::InkBox(page);
    EXPECT_GT(ink.Width(), page.width * 0.75) << ink.left << ".." << ink.right << " of " << page.width;
    EXPECT_GT(ink.left, 0);
    EXPECT_LT(ink.right, page.width - 1);
    EXPECT_GT(ink.top, 0);
    EXPECT_LT(ink.bottom, page.height - 1);
    EXPECT_NEAR(static_cast<double>(ink.Width()) / ink.Height(), 700.0 / 320.0, 0.35);

    // Titles and tick labels are there as text, each about as large on the
    // page as on the screen relative to the chart (a label of a 700-px chart
    // is some 12 px high: under 1/20 of the chart's width).
    for (const char* word : {"Printed", "Seconds", "Amplitude", "1000", "-500", "10"}) {
      const test::PdfWord* w = page.Find(word);
      ASSERT_NE(w, nullptr) << word << " missing from: " << page.Text();
      const double chartWidthPt = ink.Width() * 72.0 / 40;
      EXPECT_LT(std::max(w->right - w->left, w->bottom - w->top), chartWidthPt / 8) << word;
      EXPECT_GT(w->bottom - w->top, chartWidthPt / 200) << word;
    }
    // Ink in the axis regions: left of the plot (tick labels) and below it.
    EXPECT_GT(test::InkIn(page, ink.left, ink.top, ink.left + ink.Width() / 10, ink.bottom), 20);
    EXPECT_GT(test::InkIn(page, ink.left, ink.bottom - ink.Height() / 8, ink.right, ink.bottom + 1), 20);
  }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST(Chart, FitRectKeepsTheAspectInsideThePage) {
  struct Case {
    QSizeF size;
    QRectF page, fitted;
  };
  const Case cases[] = {
      {{700, 320}, {0, 0, 1400, 1000}, {0, 0, 1400, 640}},      // wide: spans the width
      {{300, 600}, {10, 20, 1000, 800}, {310, 20, 400, 800}},   // tall: spans the height, centred across
      {{100, 50}, {0, 0, 50, 25}, {0, 0, 50, 25}},              // shrinks too
      {{0, 50}, {0, 0, 50, 25}, {}},                            // nothing to fit
      {{100, 50}, {0, 0, 0, 25}, {}},                           // no page
  };
  for (const Case& c : cases) EXPECT_EQ(FitRect(c.size, c.page), c.fitted) << c.size.width() << "x" << c.size.height();
}

TEST(Chart, PrintLeavesThePrintersSettingsAsTheyWere) {
  test::TempDir dir;
  Chart c;
  FillPrintedChart(c);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(dir.File("p.pdf")));
  const int resolution = printer.resolution();
  ASSERT_TRUE(c.Print(printer, QPageLayout::Landscape));
  EXPECT_EQ(printer.resolution(), resolution);
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
}

}  // namespace
}  // namespace morvane
