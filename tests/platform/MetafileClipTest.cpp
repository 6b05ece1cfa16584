// The metafile device applies the painter's clip to what it records: lines
// and polylines end at the clip, polygons are cut to it, texts and points
// outside it are left out; a chart's trace ends at its plot area.
#include <gtest/gtest.h>

#include <QPainter>

#include <variant>
#include <vector>

#include "core/metafile/Metafile.h"
#include "platform/Chart.h"
#include "platform/Metafile.h"

namespace morvane {
namespace {

namespace mf = metafile;

template <class Op>
std::vector<Op> OpsOf(const mf::MetaPicture& pic) {
  std::vector<Op> out;
  for (const mf::Operation& o : pic.Operations)
    if (const auto* p = std::get_if<Op>(&o)) out.push_back(*p);
  return out;
}

TEST(MetafileClip, GeometryIsCutToTheClip) {
  MetafileDevice dev(200, 100);
  {
    QPainter p(&dev);
    p.setClipRect(QRect(50, 20, 100, 60));  // x 50..149, y 20..79
    p.drawLine(QPointF(0, 50), QPointF(200, 50));
    p.drawLine(QPointF(0, 5), QPointF(200, 5));  // wholly outside
    const QPointF line[] = {{10, 50}, {100, 50}, {100, 95}, {120, 95}, {120, 50}, {190, 50}};
    p.drawPolyline(line, 6);
    p.setBrush(Qt::red);
    const QPointF tri[] = {{0, 0}, {200, 0}, {100, 100}};
    p.drawPolygon(tri, 3);
    p.drawText(QPointF(5, 50), "outside");
    p.drawText(QPointF(60, 50), "inside");
    p.drawPoint(QPointF(10, 10));
    p.setClipping(false);
    p.drawLine(QPointF(0, 90), QPointF(200, 90));
  }
  const auto lines = OpsOf<mf::op::Line>(dev.Picture());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].From, (mf::Point{50, 50}));
  EXPECT_EQ(lines[0].To, (mf::Point{150, 50}));
  EXPECT_EQ(lines[1].From, (mf::Point{0, 90}));  // drawn after the clip was switched off
  EXPECT_EQ(lines[1].To, (mf::Point{200, 90}));

  // The polyline leaves the clip at x 100 and comes back at x 120: two runs.
  const auto polylines = OpsOf<mf::op::Polyline>(dev.Picture());
  ASSERT_EQ(polylines.size(), 2u);
  EXPECT_EQ(polylines[0].Points.front(), (mf::Point{50, 50}));
  EXPECT_EQ(polylines[0].Points.back(), (mf::Point{100, 80}));
  EXPECT_EQ(polylines[1].Points.front(), (mf::Point{120, 80}));
  EXPECT_EQ(polylines[1].Points.back(), (mf::Point{150, 50}));

  const auto polygons = OpsOf<mf::op::Polygon>(dev.Picture());
  ASSERT_EQ(polygons.size(), 1u);
  for (const mf::Point& q : polygons[0].Points) {
    EXPECT_GE(q.X, 50);
    EXPECT_LE(q.X, 150);
    EXPECT_GE(q.Y, 20);
    EXPECT_LE(q.Y, 80);
  }
  const auto texts = OpsOf<mf::op::Text>(dev.Picture());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Chars, u"inside");
}

TEST(MetafileClip, ChartTraceEndsAtThePlotArea) {
  Chart chart;
  chart.resize(400, 300);
  chart.BottomAxis().SetMinMax(0, 10);
  chart.LeftAxis().SetMinMax(0, 1);
  ChartSeries* s = chart.NewSeries(SeriesType::FastLine, "S", clBlack);
  for (int i = 0; i <= 10; ++i) s->AddXY(i, i % 2 ? 5.0 : -4.0);  // far beyond the axis range
  chart.UpdateChartLayout();
  const QRect plot = chart.PlotRect();
  MetafileDevice dev(400, 300);
  chart.RenderTo(dev);
  bool any = false;
  for (const auto& line : OpsOf<mf::op::Polyline>(dev.Picture())) {
    for (const mf::Point& q : line.Points) {
      // Axis ticks reach a few pixels past the plot area; the trace (values
      // of -4 and 5 on an axis of 0 .. 1) would reach hundreds.
      if (q.Y < plot.top() - 8 || q.Y > plot.bottom() + 8) ADD_FAILURE() << q.X << "," << q.Y << " outside the plot area";
      any = true;
    }
  }
  EXPECT_TRUE(any);
}

}  // namespace
}  // namespace morvane
