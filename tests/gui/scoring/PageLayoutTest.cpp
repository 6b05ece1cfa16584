#include "gui/scoring/PageLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace morvane {
namespace {

TEST(PageLayoutTest, PageSegmentsAndColumnWidthFollowTheScreen) {
  struct Case { int screen, image, segments, width; };
  const Case cases[] = {
      {1024, 1000, 120, 8},  {1152, 1130, 120, 9},   {1280, 1260, 120, 10},
      {1366, 1340, 120, 10}, {1399, 1380, 120, 7},   {1400, 1380, 180, 7},
      {1440, 1420, 180, 7},  {1680, 1660, 180, 8},   {1920, 1900, 180, 10},
      {2048, 2030, 180, 10}, {2560, 2540, 180, 12},
      // Wider than the table: the widest whole column that fits the image.
      {3840, 3820, 180, 21}, {5120, 5100, 180, 28},  {2561, 100, 180, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const TCompressedGeometry g = CompressedLayout(c.screen, c.image, 300);
    EXPECT_EQ(g.PageSegments, c.segments);
    EXPECT_EQ(g.ColumnWidth, static_cast<float>(c.width));
    EXPECT_EQ(g.CompressedWidth, c.segments * c.width);
    if (c.screen > 2560 && c.image >= c.segments) {
      EXPECT_LE(g.CompressedWidth, c.image);
    }
  }
}

TEST(PageLayoutTest, MarginCentresTheColumns) {
  EXPECT_EQ(CompressedLayout(1920, 1900, 300).CompressedMargin, 50.0f);
  EXPECT_EQ(CompressedLayout(1920, 1901, 300).CompressedMargin, 50.0f);  // a = 101
  // An image narrower than the columns: the margin is negative, toward zero.
  EXPECT_EQ(CompressedLayout(1920, 1795, 300).CompressedMargin, -2.0f);
}

TEST(PageLayoutTest, CursorCellLiesBetweenTwoGridLines) {
  const TCompressedGeometry g = CompressedLayout(1920, 1900, 300);
  EXPECT_EQ(g.ColumnLeft(0), 50);
  EXPECT_EQ(g.ColumnLeft(5), 100);
  const TLayoutRect r = g.CursorCell(5);
  EXPECT_EQ(r, (TLayoutRect{101, 1, 110, 299}));
  // Windows rectangle: outline up to x2 - 1 = 109, next grid line at 110.
  EXPECT_EQ(g.ColumnLeft(6), r.x2);
  EXPECT_TRUE(TCompressedGeometry::IsMajorGridLine(0));
  EXPECT_TRUE(TCompressedGeometry::IsMajorGridLine(12));
  EXPECT_FALSE(TCompressedGeometry::IsMajorGridLine(13));
}

TEST(PageLayoutTest, RowsAndAmplitude) {
  EXPECT_EQ(RowHeight(300, 0), 0);
  EXPECT_EQ(RowHeight(301, 3), 100);
  EXPECT_DOUBLE_EQ(RowCentre(100, 2, 0.0), 250.0);
  EXPECT_DOUBLE_EQ(RowCentre(101, 0, 4.0), 46.5);
  EXPECT_DOUBLE_EQ(EffectiveGain(0.1, 0), 0.1);
  EXPECT_DOUBLE_EQ(EffectiveGain(2.0, 7), 0.02);
  EXPECT_DOUBLE_EQ(EffectiveGain(2.0, 9), 0.02);
  EXPECT_EQ(SampleY(50.0, 0.1, 100.0), 40);
  EXPECT_EQ(SampleY(50.0, 0.1, -15.0), 51);  // 51.5 truncated
  // Absurd gains stay far outside the image but inside int.
  EXPECT_LT(SampleY(50.0, 1e30, 32767.0), -1000000);
  EXPECT_GT(SampleY(50.0, 1e30, -32768.0), 1000000);
}

// A trace keeps to one row height around its centre line: at the 1280 x 800
// row heights a large RSP or ECG swing no longer reaches the next row.
TEST(PageLayoutTest, TracesStayInTheirOwnRow) {
  struct Case {
    const char* what;
    int rowHeight;
    double centre;
    TTraceBand band;
  };
  const Case cases[] = {
      {"first row", 60, 30.0, {0, 59}},
      {"third row", 60, RowCentre(60, 2, 0.0), {120, 179}},
      {"odd height", 41, RowCentre(41, 1, 0.0), {41, 81}},
      {"moved by its offset", 60, RowCentre(60, 1, 10.0), {50, 109}},
      {"no height", 0, 5.0, {4, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(TraceBand(c.rowHeight, c.centre), c.band) << c.what;
  // Rows next to each other share no pixel.
  for (int h : {37, 60, 101})
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(TraceBand(h, RowCentre(h, i, 0.0)).Bottom + 1, TraceBand(h, RowCentre(h, i + 1, 0.0)).Top) << h << " " << i;
  const TTraceBand b = TraceBand(60, RowCentre(60, 3, 0.0));  // rows 180 .. 239
  const double centre = RowCentre(60, 3, 0.0);
  EXPECT_EQ(b.Clamp(SampleY(centre, EffectiveGain(2.0, 7), 20000.0)), 180);   // a deep breath: flat at the top
  EXPECT_EQ(b.Clamp(SampleY(centre, EffectiveGain(2.0, 7), -20000.0)), 239);
  EXPECT_EQ(b.Clamp(SampleY(centre, 0.1, 100.0)), 200);                       // inside: unchanged
  EXPECT_EQ(b.Clamp(SampleY(centre, 1e30, 32767.0)), 180);
}

TEST(PageLayoutTest, EnvelopeOfAHundredHertzSegment) {
  // 100 Hz, 10-s segments, 10-pixel columns: 100 samples a pixel.
  std::vector<std::int16_t> x(1000);
  std::iota(x.begin(), x.end(), std::int16_t{0});
  x[250] = -7;  // inside chunk 2
  std::vector<TEnvelopePixel> env;
  ColumnEnvelopeInt16(x.data(), 1000, 10, 10.0, env);
  ASSERT_EQ(env.size(), 10u);
  EXPECT_EQ(env[0].LineTo, 0.0f);
  EXPECT_EQ(env[0].Min, 0.0f);
  EXPECT_EQ(env[0].Max, 99.0f);
  EXPECT_EQ(env[3].LineTo, 303.0f);  // sample C x j + j
  EXPECT_EQ(env[3].Min, 300.0f);
  EXPECT_EQ(env[3].Max, 399.0f);
  EXPECT_EQ(env[3].MoveTo, 399.0f);
  EXPECT_EQ(env[2].Min, -7.0f);
}

TEST(PageLayoutTest, EnvelopeNeverLeavesALowRateSegment) {
  struct Case { std::int64_t n; int pixels; };
  // 4 Hz (C = 4: C x j + j passes the end), 1 Hz over 4 s (C = 0), 1 sample.
  const Case cases[] = {{40, 10}, {4, 10}, {1, 12}, {10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<std::int16_t> x(static_cast<std::size_t>(c.n));
    std::iota(x.begin(), x.end(), std::int16_t{1});
    std::vector<TEnvelopePixel> env;
    ColumnEnvelopeInt16(x.data(), c.n, c.pixels, c.pixels, env);
    ASSERT_EQ(env.size(), static_cast<std::size_t>(c.pixels));
    for (const TEnvelopePixel& p : env) {
      for (float v : {p.LineTo, p.Min, p.Max, p.MoveTo}) {
        EXPECT_GE(v, 1.0f);
        EXPECT_LE(v, static_cast<float>(c.n));
      }
    }
    std::vector<float> f(x.begin(), x.end());
    ColumnEnvelopeFloat(f.data(), c.n, c.pixels, c.pixels, env);
    for (const TEnvelopePixel& p : env) {
      EXPECT_GE(p.Min, 1.0f);
      EXPECT_LE(p.Max, static_cast<float>(c.n));
    }
  }
  std::vector<TEnvelopePixel> env;
  ColumnEnvelopeInt16(nullptr, 0, 10, 10.0, env);
  EXPECT_TRUE(env.empty());
}

TEST(PageLayoutTest, DigitalColumnFoldsSamplesPerPixel) {
  // 20 samples over 10 pixels: two a pixel, values taken as signed bytes.
  std::vector<std::uint8_t> s(20, 0);
  s[2] = 5;
  s[3] = 0xFE;  // -2
  std::vector<TDigitalPixel> px;
  FoldDigitalColumn(s.data(), 20, 10.0, px);
  // k x 10 / 20 + 0.5: samples 2 and 3 land on pixels 1 and 2.
  ASSERT_GE(px.size(), 3u);
  EXPECT_EQ(px[1].Offset, 1);
  EXPECT_EQ(px[1].Max, 5);
  EXPECT_EQ(px[2].Offset, 2);
  EXPECT_EQ(px[2].Min, -2);
  for (const TDigitalPixel& p : px) EXPECT_LE(p.Offset, 10);
}

TEST(PageLayoutTest, ExpandedTraceDecimatesDenseSegments) {
  std::vector<TTracePoint> pts;
  // Sparse: one point per sample at m + A x k.
  std::vector<std::int16_t> few = {0, 10, -10, 0};
  ASSERT_EQ(ExpandedTrace(few.data(), 4, 60.0, 300.0, 100.0, 1.0, pts), 4u);
  EXPECT_EQ(pts[1].x, 135);
  EXPECT_EQ(pts[1].y, 90);
  EXPECT_EQ(pts[2].y, 110);
  // Dense: 1024 Hz x 30 s x 3 = 92160 samples (more than any fixed buffer)
  // over 300 pixels: four points a pixel, covering each pixel's extremes.
  std::vector<std::int16_t> many(92160, 0);
  many[1000] = 50;
  many[1001] = -50;
  const std::size_t used = ExpandedTrace(many.data(), 92160, 60.0, 300.0, 100.0, 1.0, pts);
  EXPECT_EQ(used, 4u * 300u);
  const int xPeak = static_cast<int>(60.0 + 300.0 / 92160.0 * 1000.0);
  bool up = false, down = false;
  for (std::size_t i = 0; i < used; ++i) {
    EXPECT_GE(pts[i].x, 60);
    EXPECT_LT(pts[i].x, 360);
    if (pts[i].x == xPeak && pts[i].y == 50) down = true;
    if (pts[i].x == xPeak && pts[i].y == 150) up = true;
  }
  EXPECT_TRUE(up);
  EXPECT_TRUE(down);
}

TEST(PageLayoutTest, TimeSpanOfAWholeSegmentFramesTheMiddleColumn) {
  TExpandedGeometry g;
  g.Width = 960;
  g.Height = 400;
  EXPECT_EQ(g.SeparatorX(0), 60);
  EXPECT_EQ(g.SeparatorX(1), 360);
  EXPECT_EQ(g.SeparatorX(2), 660);
  const TSpanEdges e = TimeSpanEdges(g, 0.0, 10000.0, 10);
  EXPECT_EQ(e.xa, 360);
  EXPECT_EQ(e.xb, 660);
}

}  // namespace
}  // namespace morvane
