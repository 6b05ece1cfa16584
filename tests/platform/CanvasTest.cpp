// Pixel checks of the canvas drawing rules: end points excluded, rectangle
// outline and fill extents, clipping at the image edges, single-pixel colours.
#include "platform/Canvas.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <random>
#include <set>
#include <vector>

namespace morvane {
namespace {

// Distinct background and ink colours let Inked tell drawn pixels from untouched ones.
constexpr TColor kBack = clNavy;
constexpr TColor kInk = clYellow;

// The pixels of the canvas that differ from the background, as (x, y) pairs.
std::set<std::pair<int, int>> Inked(const TCanvas& c, TColor back = kBack) {
  // Collecting into a set makes the result independent of drawing order, so tests compare exact
  // pixel sets.
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x)
      if (c.Pixels(x, y) != back) out.insert({x, y});
  return out;
}

// Every distinct colour on the canvas; a small set proves that no blended edge colours were
// produced.
std::set<TColor> Colours(const TCanvas& c) {
  std::set<TColor> out;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) out.insert(c.Pixels(x, y));
  return out;
}

// A canvas filled with kBack and a pen set to kInk, the starting state of most line tests.
TCanvas Blank(int w, int h) {
  TCanvas c(w, h, kBack);
  c.Pen.Color = kInk;
  return c;
}

// TColor keeps red in the low byte: RGBToColor(0x12, 0x34, 0x56) gives 0x563412. ColorToPixel adds
// alpha 0xFF on top with red in bits 16..23, so clRed becomes 0xFFFF0000.
TEST(CanvasColours, BgrLayoutAndConversions) {
  EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
  EXPECT_EQ(ToQColor(clNavy), QColor(0, 0, 128));
  EXPECT_EQ(ToQColor(clAqua), QColor(0, 255, 255));
  EXPECT_EQ(ToQColor(clCream), QColor(255, 251, 240));
  EXPECT_EQ(ToQColor(clMaroon), QColor(128, 0, 0));
  EXPECT_EQ(ToQColor(clOlive), QColor(128, 128, 0));
  EXPECT_EQ(ToQColor(clTeal), QColor(0, 128, 128));
  EXPECT_EQ(FromQColor(QColor(0, 0, 128)), clNavy);
  EXPECT_EQ(RGBToColor(0x12, 0x34, 0x56), 0x563412u);
  EXPECT_EQ(PixelToColor(ColorToPixel(0x563412)), 0x563412u);
  EXPECT_EQ(ColorToPixel(clRed), 0xFFFF0000u);

  TCanvas c(3, 2, clFuchsia);
  EXPECT_EQ(c.Pixels(2, 1), clFuchsia);
  EXPECT_EQ(c.Image().pixel(2, 1), QColor(255, 0, 255).rgb());
  c.SetPixels(1, 1, clLime);
  EXPECT_EQ(c.Pixels(1, 1), clLime);
  // Reads outside 0..Width-1 and 0..Height-1 return clInvalid, and writes there are dropped, as
  // the final colour set shows.
  EXPECT_EQ(c.Pixels(-1, 0), clInvalid);
  EXPECT_EQ(c.Pixels(3, 0), clInvalid);
  EXPECT_EQ(c.Pixels(0, 2), clInvalid);
  c.SetPixels(3, 0, clRed);  // ignored
  c.SetPixels(0, -1, clRed);
  EXPECT_EQ(Colours(c), (std::set<TColor>{clFuchsia, clLime}));
}

TEST(CanvasLine, CoversStartExcludesEnd) {
  struct Case {
    QPoint a, b;
    std::vector<std::pair<int, int>> pixels;
  };
  // Each case lists every expected pixel, and the end point is never among them. In the shallow
  // case (0,0) to (4,2), y at x = 1 is 0.5, which rounds up to 1; at x = 2 it is 1; at x = 3 it is
  // 1.5, which rounds to 2.
  const std::vector<Case> cases = {
      {{2, 3}, {6, 3}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},   // right
      {{6, 3}, {2, 3}, {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},   // left
      {{4, 1}, {4, 4}, {{4, 1}, {4, 2}, {4, 3}}},           // down
      {{4, 4}, {4, 1}, {{4, 4}, {4, 3}, {4, 2}}},           // up: the upper end stays empty
      {{1, 1}, {4, 4}, {{1, 1}, {2, 2}, {3, 3}}},           // diagonal
      {{0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},   // shallow: half steps round up
      {{3, 3}, {3, 3}, {}},                                 // length 0
      {{0, 5}, {1, 5}, {{0, 5}}},                           // one pixel
  };
  for (const auto& k : cases) {
    TCanvas c = Blank(10, 8);
    c.MoveTo(k.a.x(), k.a.y());
    c.LineTo(k.b.x(), k.b.y());
    // The pen moves to the end point even though that pixel is not drawn.
    EXPECT_EQ(c.PenPos(), k.b);
    EXPECT_EQ(Inked(c), (std::set<std::pair<int, int>>(k.pixels.begin(), k.pixels.end())))
        << "line " << k.a.x() << "," << k.a.y() << " -> " << k.b.x() << "," << k.b.y();
  }
}

TEST(CanvasLine, SuccessiveLineToJoinWithoutGapsOrOverlap) {
  // A closed square drawn with LineTo in xor mode: every corner toggled once.
  TCanvas c(8, 8, clBlack);
  c.Pen.Color = clWhite;
  c.Pen.Mode = TPenMode::pmXor;
  c.MoveTo(1, 1);
  c.LineTo(5, 1);
  c.LineTo(5, 5);
  c.LineTo(1, 5);
  c.LineTo(1, 1);
  const auto inked = Inked(c, clBlack);
  // The outline of the 5 by 5 square has 16 pixels. Under xor, a pixel drawn twice turns black
  // again, so exactly 16 inked pixels means each was drawn once.
  EXPECT_EQ(inked.size(), 16u);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{1, 1}, {5, 1}, {5, 5}, {1, 5}})
    EXPECT_EQ(c.Pixels(x, y), clWhite) << x << "," << y;
}

TEST(CanvasPolyline, VerticesOnceLastPointNotDrawn) {
  TCanvas c(10, 10, clBlack);
  c.Pen.Color = clWhite;
  c.Pen.Mode = TPenMode::pmXor;
  c.MoveTo(9, 9);
  const std::vector<QPoint> pts = {{0, 0}, {5, 0}, {5, 5}, {2, 5}};
  c.Polyline(pts);
  EXPECT_EQ(c.PenPos(), QPoint(9, 9));  // the pen position is left alone
  std::set<std::pair<int, int>> want;
  // The expected 13 pixels are 5 along the top, 5 down the right side including (5,0), and 3 along
  // the bottom from x = 5 to x = 3.
  for (int x = 0; x < 5; ++x) want.insert({x, 0});
  for (int y = 0; y < 5; ++y) want.insert({5, y});
  for (int x = 5; x > 2; --x) want.insert({x, 5});
  EXPECT_EQ(Inked(c, clBlack), want);  // (2, 5) missing, (5, 0) and (5, 5) not toggled back
  c.Polyline(pts.data(), 1);           // a single point draws nothing
  EXPECT_EQ(Inked(c, clBlack), want);
}

TEST(CanvasLine, NoAntialiasingAtAnySlope) {
  TCanvas c = Blank(64, 64);
  // Lines from the centre to every third point along the top and right edges cover many slopes; a
  // two-colour result shows that no intermediate shade was blended in.
  for (int k = 0; k < 64; k += 3) {
    c.MoveTo(32, 32);
    c.LineTo(k, 0);
    c.MoveTo(32, 32);
    c.LineTo(63, k);
  }
  EXPECT_EQ(Colours(c), (std::set<TColor>{kBack, kInk}));
  // A 3-pixel pen must also add only its own colour.
  c.Pen.Width = 3;
  c.Pen.Color = clRed;
  c.MoveTo(0, 63);
  c.LineTo(40, 10);
  EXPECT_EQ(Colours(c), (std::set<TColor>{kBack, kInk, clRed}));
}

// Draws the same line on a small canvas and, shifted, inside a canvas large
// enough that nothing is clipped: the small one must show exactly the window.
TEST(CanvasLine, ClippingKeepsThePixelsOfTheWholeLine) {
  // The fixed seed keeps the 400 lines the same on every run, so a failure can be reproduced.
  // Coordinates from -60 to 100 put end points both inside and far outside the 40 by 30 window.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> coord(-60, 100);
  const int w = 40, h = 30, pad = 70;
  for (int trial = 0; trial < 400; ++trial) {
    const QPoint a(coord(rng), coord(rng)), b(coord(rng), coord(rng));
    TCanvas small = Blank(w, h);
    small.MoveTo(a.x(), a.y());
    small.LineTo(b.x(), b.y());
    // The big canvas is 240 by 250. Shifted by pad = 70, coordinates run from 10 to 170, so every
    // line lies wholly inside it and none is clipped.
    TCanvas big = Blank(w + 2 * pad + 60, h + 2 * pad + 80);
    big.MoveTo(a.x() + pad, a.y() + pad);
    big.LineTo(b.x() + pad, b.y() + pad);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(small.Pixels(x, y), big.Pixels(x + pad, y + pad))
            << "pixel " << x << "," << y << " of " << a.x() << "," << a.y() << " -> " << b.x() << ","
            << b.y();
    // The start is drawn when inside; the end never is.
    if (a != b && a.x() >= 0 && a.y() >= 0 && a.x() < w && a.y() < h) {
      EXPECT_EQ(small.Pixels(a.x(), a.y()), kInk);
    }
    if (a != b && b.x() >= 0 && b.y() >= 0 && b.x() < w && b.y() < h) {
      EXPECT_EQ(small.Pixels(b.x(), b.y()), kBack);
    }
  }
}

TEST(CanvasLine, FarAwayEndPoints) {
  TCanvas c = Blank(20, 10);
  // The span of 4000000000 does not fit in an int, yet exactly row 5 is inked and nothing else.
  c.MoveTo(-2000000000, 5);
  c.LineTo(2000000000, 5);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(c.Pixels(x, 5), kInk);
  EXPECT_EQ(Inked(c).size(), 20u);

  TCanvas d = Blank(10, 10);
  d.MoveTo(-1000000000, -1000000000);
  // The huge diagonal passes through (i, i), so after clipping only those 10 pixels may appear.
  d.LineTo(1000000000, 1000000000);
  std::set<std::pair<int, int>> diag;
  for (int i = 0; i < 10; ++i) diag.insert({i, i});
  EXPECT_EQ(Inked(d), diag);

  TCanvas e = Blank(10, 10);  // entirely outside: nothing, and no stray writes
  e.MoveTo(-5, -100);
  e.LineTo(-5, 100);
  // Segments along the INT32_MIN and INT32_MAX rows lie wholly outside the image.
  e.MoveTo(INT32_MIN, INT32_MIN);
  e.LineTo(INT32_MAX, INT32_MIN);
  e.MoveTo(INT32_MAX, INT32_MAX);
  e.LineTo(INT32_MIN, INT32_MAX);
  EXPECT_TRUE(Inked(e).empty());
  // Only the last segment, from the origin almost flat to the right, meets the image.
  const QPoint extreme[] = {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {0, 0}, {INT32_MAX, 3}};
  e.Polyline(extreme, 4);
  std::set<std::pair<int, int>> row0;
  for (int x = 0; x < 10; ++x) row0.insert({x, 0});
  EXPECT_EQ(Inked(e), row0);

  TCanvas wide = Blank(10, 10);  // the painter path clips too
  wide.Pen.Width = 3;
  wide.MoveTo(-2000000000, 5);
  wide.LineTo(2000000000, 5);
  EXPECT_EQ(wide.Pixels(0, 5), kInk);
  EXPECT_EQ(wide.Pixels(9, 5), kInk);
}

TEST(CanvasLine, PenModesAndClearPen) {
  TCanvas c(6, 3, clWhite);
  c.Pen.Color = clRed;
  // pmNot ignores the pen colour and inverts each pixel: white becomes black, and the end (3,1)
  // stays white.
  c.Pen.Mode = TPenMode::pmNot;
  c.MoveTo(0, 1);
  c.LineTo(3, 1);
  EXPECT_EQ(c.Pixels(0, 1), clBlack);
  EXPECT_EQ(c.Pixels(2, 1), clBlack);
  EXPECT_EQ(c.Pixels(3, 1), clWhite);
  c.MoveTo(0, 1);
  c.LineTo(3, 1);  // inverting twice restores
  EXPECT_EQ(c.Pixels(1, 1), clWhite);
  c.Pen.Mode = TPenMode::pmXor;
  c.MoveTo(0, 0);
  c.LineTo(2, 0);
  // White (255,255,255) xor red (255,0,0) gives (0,255,255).
  EXPECT_EQ(c.Pixels(0, 0), RGBToColor(0, 255, 255));
  c.Pen.Mode = TPenMode::pmCopy;
  c.Pen.Style = TPenStyle::psClear;
  c.MoveTo(0, 2);
  c.LineTo(5, 2);
  // With psClear nothing is drawn, yet the pen position still moves to the end.
  EXPECT_EQ(c.Pixels(1, 2), clWhite);
  EXPECT_EQ(c.PenPos(), QPoint(5, 2));
}

TEST(CanvasRectangle, OutlineAndFillExtents) {
  struct Case {
    int x1, y1, x2, y2;
    bool clearBrush, clearPen;
    // expected pen (outline) and brush (inside) boxes, inclusive; empty when x2 < x1
    int ox1, oy1, ox2, oy2;
    int fx1, fy1, fx2, fy2;
  };
  // Rectangle (2,1,8,6) puts its outline on x 2..7 and y 1..5 and the brush on 3..6 by 2..4. With
  // a clear pen the brush covers 2..6 by 1..4, stopping one pixel short at the right and bottom.
  const std::vector<Case> cases = {
      {2, 1, 8, 6, false, false, 2, 1, 7, 5, 3, 2, 6, 4},
      {8, 6, 2, 1, false, false, 2, 1, 7, 5, 3, 2, 6, 4},  // corners in any order
      {2, 1, 8, 6, true, false, 2, 1, 7, 5, 0, 0, -1, -1},
      {2, 1, 8, 6, false, true, 0, 0, -1, -1, 2, 1, 6, 4},  // clear pen: brush one pixel short
      {3, 2, 5, 4, false, false, 3, 2, 4, 3, 0, 0, -1, -1}, // 2 x 2: nothing inside
      {3, 2, 4, 7, false, false, 3, 2, 3, 6, 0, 0, -1, -1}, // 1 wide
      {3, 2, 3, 7, false, false, 0, 0, -1, -1, 0, 0, -1, -1},  // empty
  };
  for (const auto& k : cases) {
    TCanvas c(12, 9, clBlack);
    c.Pen.Color = clWhite;
    c.Brush.Color = clRed;
    if (k.clearBrush) c.Brush.Style = TBrushStyle::bsClear;
    if (k.clearPen) c.Pen.Style = TPenStyle::psClear;
    c.Rectangle(k.x1, k.y1, k.x2, k.y2);
    for (int y = 0; y < c.Height(); ++y) {
      for (int x = 0; x < c.Width(); ++x) {
        // The outline takes precedence over the fill, so edge pixels are checked first.
        const bool inOuter = x >= k.ox1 && x <= k.ox2 && y >= k.oy1 && y <= k.oy2;
        const bool onEdge = inOuter && (x == k.ox1 || x == k.ox2 || y == k.oy1 || y == k.oy2);
        const bool inFill = x >= k.fx1 && x <= k.fx2 && y >= k.fy1 && y <= k.fy2;
        const TColor want = onEdge ? clWhite : inFill ? clRed : clBlack;
        ASSERT_EQ(c.Pixels(x, y), want) << "pixel " << x << "," << y << " of rectangle " << k.x1 << ","
                                        << k.y1 << "," << k.x2 << "," << k.y2;
      }
    }
  }
}

TEST(CanvasRectangle, ClippedAtEdgesAndWholeImageFrame) {
  TCanvas c(10, 6, clBlack);
  c.Pen.Color = clWhite;
  c.Brush.Color = clNavy;
  c.Rectangle(0, 0, 10, 6);  // the frame of the whole image, as views clear themselves
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(c.Pixels(x, 0), clWhite);
    EXPECT_EQ(c.Pixels(x, 5), clWhite);
  }
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(c.Pixels(0, y), clWhite);
    EXPECT_EQ(c.Pixels(9, y), clWhite);
  }
  EXPECT_EQ(c.Pixels(1, 1), clNavy);
  EXPECT_EQ(c.Pixels(8, 4), clNavy);

  TCanvas d(10, 6, clBlack);
  d.Pen.Color = clWhite;
  d.Brush.Color = clRed;
  d.Rectangle(-5, -5, 4, 3);
  EXPECT_EQ(d.Pixels(3, 0), clWhite);  // right edge x = 3
  EXPECT_EQ(d.Pixels(0, 2), clWhite);  // bottom edge y = 2
  EXPECT_EQ(d.Pixels(0, 0), clRed);
  EXPECT_EQ(d.Pixels(4, 0), clBlack);
  EXPECT_EQ(d.Pixels(0, 3), clBlack);
  d.Rectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);  // inside everywhere
  EXPECT_EQ(Colours(d), (std::set<TColor>{clRed}));
}

TEST(CanvasFill, FillRectHalfOpenAndFrameRect) {
  TCanvas c(8, 8, clBlack);
  c.Brush.Color = clAqua;
  c.Pen.Mode = TPenMode::pmXor;  // FillRect ignores the pen
  // Corners given in reverse order still fill x 2..5 and y 1..4: the right and bottom coordinates
  // are excluded.
  c.FillRect(6, 5, 2, 1);
  std::set<std::pair<int, int>> want;
  for (int y = 1; y < 5; ++y)
    for (int x = 2; x < 6; ++x) want.insert({x, y});
  EXPECT_EQ(Inked(c, clBlack), want);
  EXPECT_EQ(c.Pixels(2, 1), clAqua);

  TCanvas f(8, 8, clBlack);
  f.Brush.Color = clLime;
  // FrameRect(1,1,5,4) outlines x 1..4 and y 1..3. That is a 4 by 3 box whose border has 4 + 4 + 1
  // + 1 = 10 pixels, with (4,3) as its corner.
  f.FrameRect(1, 1, 5, 4);
  EXPECT_EQ(Inked(f, clBlack).size(), 10u);
  EXPECT_EQ(f.Pixels(4, 3), clLime);
  EXPECT_EQ(f.Pixels(2, 2), clBlack);
  // A fill reaching far beyond every edge is clipped and covers the whole canvas.
  f.FillRect(-100, -100, 100, 100);
  EXPECT_EQ(Colours(f), (std::set<TColor>{clLime}));
}

TEST(CanvasText, OnePixelColoursAndBackground) {
  TCanvas c(120, 30, clBlack);
  c.Font.Color = clAqua;
  c.Font.Size = 10;
  c.Brush.Color = clNavy;
  c.TextOut(2, 2, std::string("Segment 123"));
  const auto colours = Colours(c);
  EXPECT_TRUE(colours.count(clAqua));
  EXPECT_TRUE(colours.count(clNavy));
  EXPECT_EQ(colours.size(), 3u);  // black, the cell and the glyphs: no blended edges
  EXPECT_GT(c.TextWidth("Segment 123"), 20);
  EXPECT_GT(c.TextHeight("S"), 5);
  // With bsClear the text cell is left unpainted, so only the cleared black and the glyph colour
  // remain.
  c.Brush.Style = TBrushStyle::bsClear;
  c.Clear(clBlack);
  c.TextOut(2, 2, "x");
  EXPECT_EQ(Colours(c), (std::set<TColor>{clBlack, clAqua}));
  c.TextOut(INT32_MAX, 5, "far away");  // ignored
}

TEST(CanvasSize, ResizeKeepsPixelsAndEmptyCanvasIsInert) {
  TCanvas c(4, 4, clRed);
  c.SetPixels(3, 3, clLime);
  // Resizing keeps the overlapping pixels and fills new area with white. The lime pixel at (3,3)
  // is dropped at height 2 and comes back white when the canvas grows again.
  c.SetSize(6, 2);
  EXPECT_EQ(c.Width(), 6);
  EXPECT_EQ(c.Height(), 2);
  EXPECT_EQ(c.Pixels(0, 0), clRed);
  EXPECT_EQ(c.Pixels(5, 1), clWhite);
  c.SetSize(4, 4);
  EXPECT_EQ(c.Pixels(3, 3), clWhite);  // the dropped row came back white

  TCanvas e;  // nothing to draw on
  // A negative size leaves width 0. Every drawing call on the empty canvas then does nothing, and
  // reads return clInvalid.
  e.SetSize(-3, 5);
  EXPECT_EQ(e.Width(), 0);
  e.MoveTo(0, 0);
  e.LineTo(10, 10);
  e.Rectangle(0, 0, 5, 5);
  e.FillRect(0, 0, 5, 5);
  e.TextOut(0, 0, "x");
  e.Ellipse(0, 0, 4, 4);
  EXPECT_EQ(e.Pixels(0, 0), clInvalid);
}

TEST(CanvasImageWidget, ShowsTheCanvas) {
  TImage view;
  view.SetImageSize(30, 20);
  view.Canvas().Clear(clNavy);
  view.Canvas().Pen.Color = clYellow;
  view.Canvas().MoveTo(0, 10);
  view.Canvas().LineTo(30, 10);
  view.resize(30, 20);
  // The widget is resized to the image size and grabbed, so row 10 of the shot shows the yellow
  // line.
  const QImage shot = view.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(5, 10)), QColor(255, 255, 0));
  EXPECT_EQ(QColor(shot.pixel(5, 2)), QColor(0, 0, 128));
  EXPECT_EQ(view.sizeHint(), QSize(30, 20));
}

}  // namespace
}  // namespace morvane
