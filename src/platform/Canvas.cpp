/*
 * Implements the canvas and its display widget on a Format_RGB32 QImage, writing pixels straight
 * into the image's scanlines wherever the result must be exact. One-pixel lines go through
 * RasterPolyline, which sends each segment either to InsideLine or to the clipping RasterLine.
 * Filled spans and one-pixel rectangle outlines go through FillSpan and FillPixels. Wider pens,
 * ellipses and text are handed to QPainter with antialiasing off and the pen mode mapped to a
 * composition mode. TImage paints the canvas image at its top-left corner and turns mouse events
 * into signals.
 */
#include "platform/Canvas.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPen>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cstring>

namespace morvane {

// QColor's alpha stays at its default (opaque), so ToQColor(FromQColor(q)) keeps only the RGB
// channels.
QColor ToQColor(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }

TColor FromQColor(const QColor& c) {
  // toRgb() first, so a colour given in HSV or CMYK still yields its red, green and blue channels.
  const QColor rgb = c.toRgb();
  return RGBToColor(rgb.red(), rgb.green(), rgb.blue());
}

namespace {

using i64 = std::int64_t;
using i128 = __int128;

constexpr int kDotsPerMeter = 3780;  // 96 dpi, so point sizes look as on a desktop screen
// Coordinates handed to QPainter stay within this range (its raster engine
// works in fixed point and misbehaves far outside the device).
constexpr i64 kPainterLimit = i64{1} << 22;

// C++ division truncates toward zero, so a negative quotient with a remainder is one too high.
// Example: -7 / 2 gives -3 with remainder -1, so q becomes -4. Requires b > 0.
i128 FloorDiv(i128 a, i128 b) {  // b > 0
  i128 q = a / b;
  if ((a % b) != 0 && a < 0) --q;
  return q;
}
// Mirror of FloorDiv. Example: 7 / 2 gives 3 with remainder 1, so q becomes 4. For -7 / 2 the
// truncated -3 is already the ceiling.
i128 CeilDiv(i128 a, i128 b) {  // b > 0
  i128 q = a / b;
  if ((a % b) != 0 && a > 0) ++q;
  return q;
}

template <TPenMode M>
inline void Put(std::uint32_t* p, std::uint32_t c) {
  // pmNot ignores c. Every mode except pmCopy ORs 0xFF000000 back in, because inverting or xoring
  // would clear the alpha byte that an RGB32 pixel keeps at 0xFF.
  if constexpr (M == TPenMode::pmCopy) {
    *p = c;
  } else if constexpr (M == TPenMode::pmNot) {
    *p = ~*p | 0xFF000000u;
  } else if constexpr (M == TPenMode::pmXor) {
    *p = (*p ^ c) | 0xFF000000u;
  } else {
    *p = ~(*p ^ c) | 0xFF000000u;
  }
}

// The pixels of a line from (x0, y0) to (x1, y1), its end point excluded:
// along the major axis step i = 0 .. n - 1 (n = the larger of |dx|, |dy|), the
// minor coordinate advances by round-half-up(i * m / n) (m = the smaller).
// Only the steps whose pixel lies inside the W x H image are walked; the range
// is found arithmetically, so far-away end points cost nothing.
template <TPenMode M>
void RasterLine(uchar* bits, i64 bytesPerLine, i64 W, i64 H, i64 x0, i64 y0, i64 x1, i64 y1,
                std::uint32_t pixel) {
  // A zero-length line draws nothing, matching the rule that the end point is excluded.
  const i64 dx = x1 - x0, dy = y1 - y0;
  if (dx == 0 && dy == 0) return;
  const i64 ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  // On an exact diagonal (ax == ay) x counts as the major axis. Either choice gives the same
  // pixels.
  const bool xMajor = ax >= ay;
  const i64 n = xMajor ? ax : ay, m = xMajor ? ay : ax;
  const i64 a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
  const int sa = xMajor ? sx : sy, sb = xMajor ? sy : sx;
  // A and B are the image's extents along the major and minor axes, so the clipping below is
  // written once for both orientations.
  const i64 A = xMajor ? W : H, B = xMajor ? H : W;

  // Steps whose major coordinate a0 + sa * i lies in [0, A).
  i128 lo = 0, hi = n - 1;
  // Solves 0 <= a0 + sa * i < A for i. Example: a0 = -5, A = 10, sa = +1 gives lo = 5 and hi =
  // min(n - 1, 14).
  if (sa > 0) {
    lo = std::max<i128>(lo, -a0);
    hi = std::min<i128>(hi, A - 1 - a0);
  } else {
    lo = std::max<i128>(lo, a0 - (A - 1));
    hi = std::min<i128>(hi, a0);
  }
  // No step of the line lies within the image along the major axis.
  if (lo > hi) return;
  // Minor offsets q with b0 + sb * q in [0, B); q runs from 0 up to m.
  i64 qmin = sb > 0 ? -b0 : b0 - (B - 1);
  const i64 qmax = sb > 0 ? B - 1 - b0 : b0;
  // q never goes negative (m >= 0), so a lower bound below 0 is raised to 0.
  if (qmin < 0) qmin = 0;
  if (qmax < qmin) return;
  // Kept in 128 bits because twoN * qmin can reach about 2^65 when both end points are near the
  // ends of the int range.
  const i128 twoN = 2 * static_cast<i128>(n), twoM = 2 * static_cast<i128>(m);
  // An axis-parallel line has q = 0 at every step, so it is visible only when 0 lies within [qmin,
  // qmax].
  if (m == 0) {
    if (qmin > 0) return;
  } else {
    // q(i) = floor((2 i m + n) / 2n) is non-decreasing in i.
    lo = std::max(lo, CeilDiv(twoN * qmin - n, twoM));
    hi = std::min(hi, FloorDiv(twoN * (static_cast<i128>(qmax) + 1) - n - 1, twoM));
    if (lo > hi) return;
  }
  // Restarts the error term exactly where a walk from i = 0 would be at step lo. q is the minor
  // offset and e is the remainder of (2m * lo + n) / 2n, so far-away start points cost nothing.
  const i128 num = twoM * lo + n;
  const i64 q = static_cast<i64>(num / twoN);
  i64 e = static_cast<i64>(num % twoN);
  // Because hi <= n - 1, the end point itself is never among the count pixels written.
  const i64 first = static_cast<i64>(lo), count = static_cast<i64>(hi - lo) + 1;
  const i64 a = a0 + sa * first, b = b0 + sb * q;
  // The stride is in pixels. An RGB32 row's byte length is a multiple of 4.
  const i64 stride = bytesPerLine / 4;
  const i64 x = xMajor ? a : b, y = xMajor ? b : a;
  // For an x-major line a major step moves one pixel and a minor step one row. For a y-major line
  // it is the other way round.
  const i64 stepMajor = xMajor ? sa : sa * stride;
  const i64 stepMinor = xMajor ? sb * stride : sb;
  const i64 twoNs = static_cast<i64>(twoN), twoMs = static_cast<i64>(twoM);
  auto* base = reinterpret_cast<std::uint32_t*>(bits);
  i64 off = y * stride + x;
  for (i64 k = 0; k < count; ++k) {
    Put<M>(base + off, pixel);
    off += stepMajor;
    // Each step adds 2m. Crossing 2n advances the minor coordinate, which keeps q(i) = floor((2im
    // + n) / 2n), the halves-up rounding described above.
    e += twoMs;
    if (e >= twoNs) {
      e -= twoNs;
      off += stepMinor;
    }
  }
}

// RasterLine for a line whose end points both lie inside the image: the same
// pixels, without the clipping arithmetic.
template <TPenMode M>
inline void InsideLine(std::uint32_t* base, i64 stride, int x0, int y0, int x1, int y1, std::uint32_t pixel) {
  // Both end points are inside the image, so every pixel walked is inside their bounding box and
  // int differences cannot overflow.
  const int dx = x1 - x0, dy = y1 - y0;
  const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  const i64 sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -stride : stride;
  const bool xMajor = ax >= ay;
  const int n = xMajor ? ax : ay;
  const i64 twoN = 2 * static_cast<i64>(n), twoM = 2 * static_cast<i64>(xMajor ? ay : ax);
  const i64 stepMajor = xMajor ? sx : sy, stepMinor = xMajor ? sy : sx;
  i64 off = static_cast<i64>(y0) * stride + x0;
  // Starting e at n is RasterLine's num = 2m * 0 + n, so both paths produce identical pixels. With
  // n = 0 the loop writes nothing.
  i64 e = n;
  for (int k = 0; k < n; ++k) {
    Put<M>(base + off, pixel);
    off += stepMajor;
    e += twoM;
    if (e >= twoN) {
      e -= twoN;
      off += stepMinor;
    }
  }
}

// Requires at least two points, because points[0] is read unchecked (Polyline returns earlier for
// fewer).
template <TPenMode M>
void RasterPolyline(QImage& img, std::span<const QPoint> points, std::uint32_t pixel) {
  uchar* bits = img.bits();
  const i64 bpl = img.bytesPerLine();
  const int W = img.width(), H = img.height();
  auto* base = reinterpret_cast<std::uint32_t*>(bits);
  const i64 stride = bpl / 4;
  // Casting to unsigned turns negative coordinates into huge values, so one comparison checks both
  // bounds.
  auto inside = [W, H](const QPoint& p) {
    return static_cast<unsigned>(p.x()) < static_cast<unsigned>(W) &&
           static_cast<unsigned>(p.y()) < static_cast<unsigned>(H);
  };
  // Each point's inside test is carried over to the next segment, so every point is tested once.
  bool prevInside = inside(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const QPoint& a = points[i - 1];
    const QPoint& b = points[i];
    const bool bInside = inside(b);
    // The fast path is taken only when both ends are inside. Any other segment may cross the edge
    // and needs RasterLine's clipping.
    if (prevInside && bInside)
      InsideLine<M>(base, stride, a.x(), a.y(), b.x(), b.y(), pixel);
    else
      RasterLine<M>(bits, bpl, W, H, a.x(), a.y(), b.x(), b.y(), pixel);
    prevInside = bInside;
  }
}

// Fills the half-open box [x1, x2) x [y1, y2) after clamping it to the image. An empty or inverted
// box does nothing.
template <TPenMode M>
void FillPixels(QImage& img, i64 x1, i64 y1, i64 x2, i64 y2, std::uint32_t pixel) {
  x1 = std::max<i64>(x1, 0);
  y1 = std::max<i64>(y1, 0);
  x2 = std::min<i64>(x2, img.width());
  y2 = std::min<i64>(y2, img.height());
  if (x1 >= x2 || y1 >= y2) return;
  if constexpr (M == TPenMode::pmCopy) {
    // The first row's span by doubling copies, the other rows copied from it:
    // memcpy moves whole vectors, a loop of pixel stores one pixel a cycle.
    const std::size_t n = static_cast<std::size_t>(x2 - x1);
    std::uint32_t* first = reinterpret_cast<std::uint32_t*>(img.scanLine(static_cast<int>(y1))) + x1;
    first[0] = pixel;
    // The filled prefix doubles on each pass without overlapping its source. Example: n = 7 copies
    // 1, then 2, then 3 pixels (done goes 1, 2, 4, 7).
    for (std::size_t done = 1; done < n;) {
      const std::size_t k = std::min(done, n - done);
      std::memcpy(first + done, first, k * sizeof(std::uint32_t));
      done += k;
    }
    // Every further row is one memcpy of the finished first row.
    for (i64 y = y1 + 1; y < y2; ++y)
      std::memcpy(reinterpret_cast<std::uint32_t*>(img.scanLine(static_cast<int>(y))) + x1, first,
                  n * sizeof(std::uint32_t));
  } else {
    // The xor and not modes read each destination pixel, so they go pixel by pixel.
    for (i64 y = y1; y < y2; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(img.scanLine(static_cast<int>(y)));
      for (i64 x = x1; x < x2; ++x) Put<M>(row + x, pixel);
    }
  }
}

// Maps pen modes to QPainter raster operations for the QPainter-drawn shapes.
QPainter::CompositionMode CompositionFor(TPenMode mode) {
  switch (mode) {
    case TPenMode::pmNot: return QPainter::RasterOp_NotDestination;
    case TPenMode::pmXor: return QPainter::RasterOp_SourceXorDestination;
    case TPenMode::pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    case TPenMode::pmCopy: break;
  }
  // pmCopy uses SourceOver, which simply overwrites with the opaque colours ToQColor produces.
  return QPainter::CompositionMode_SourceOver;
}

// Liang-Barsky clip of a segment to [lo, hi]^2 (both coordinates); false when
// nothing of it is inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double lo, double hiX, double hiY) {
  // t0 and t1 bound the surviving part of the segment as fractions of its length from (x0, y0).
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  // One (p, q) pair per edge: left, right, top, bottom. A point is inside an edge when its q at
  // that parameter is >= 0.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - lo, hiX - x0, y0 - lo, hiY - y0};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to an edge is either wholly outside it (q < 0) or unaffected by it.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    // Where p < 0 the segment enters through that edge, so r raises t0; otherwise it leaves, so r
    // lowers t1. Example: x from -10 to 10 with lo = 0 gives r = -10 / -20 = 0.5, so the start
    // moves to x = 0.
    if (p[i] < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  // The new start is computed before x0 and y0 are overwritten, because the new end is still
  // measured from the old start.
  const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
  x1 = x0 + t1 * dx;
  y1 = y0 + t1 * dy;
  x0 = nx0;
  y0 = ny0;
  return true;
}

// Open interval (-2^22, 2^22), the range kept for coordinates passed to QPainter.
bool InPainterRange(i64 v) { return v > -kPainterLimit && v < kPainterLimit; }

}  // namespace

// With a zero or negative size the image stays null and Clear does nothing.
TCanvas::TCanvas(int w, int h, TColor fill) {
  SetSize(w, h);
  Clear(fill);
}

// Negative sizes count as 0.
void TCanvas::SetSize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  // An unchanged size returns without reallocating, so the pixels stay as they are.
  if (w == image_.width() && h == image_.height() && (w == 0 || !image_.isNull())) return;
  QImage next;
  // A zero in either dimension leaves next null, so the canvas ends with a null image.
  if (w > 0 && h > 0) {
    next = QImage(w, h, QImage::Format_RGB32);
    // If the allocation fails, next is null and the canvas ends with a null image; the old pixels
    // are not kept.
    if (!next.isNull()) {
      next.fill(ColorToPixel(clWhite));
      next.setDotsPerMeterX(kDotsPerMeter);
      next.setDotsPerMeterY(kDotsPerMeter);
      // Copies only the overlap of the old and new sizes, 4 bytes per pixel. A null old image has
      // width 0, so nothing is copied.
      const int cw = std::min(w, image_.width()), ch = std::min(h, image_.height());
      for (int y = 0; y < ch; ++y)
        std::memcpy(next.scanLine(y), image_.constScanLine(y), static_cast<std::size_t>(cw) * 4);
    }
  }
  image_ = std::move(next);
}

void TCanvas::Clear(TColor c) {
  if (!image_.isNull()) image_.fill(ColorToPixel(c));
}

void TCanvas::MoveTo(int x, int y) { penPos_ = QPoint(x, y); }

// Drawing through Polyline excludes the end point. The pen moves even when nothing is drawn (clear
// pen or null image).
void TCanvas::LineTo(int x, int y) {
  const QPoint pts[2] = {penPos_, QPoint(x, y)};
  Polyline(pts, 2);
  penPos_ = QPoint(x, y);
}

void TCanvas::Polyline(std::span<const QPoint> points) {
  // None of these early returns touch the pen position.
  if (image_.isNull() || points.size() < 2 || Pen.Style == TPenStyle::psClear) return;
  // Widths above 1 go through QPainter. A width of 1, 0 or less uses the exact rasteriser.
  if (Pen.Width > 1) {
    PainterLines(points);
    return;
  }
  // Each pen mode gets its own template instance, so Put's mode choice is made at compile time
  // rather than per pixel.
  const std::uint32_t px = ColorToPixel(Pen.Color);
  switch (Pen.Mode) {
    case TPenMode::pmCopy: RasterPolyline<TPenMode::pmCopy>(image_, points, px); break;
    case TPenMode::pmNot: RasterPolyline<TPenMode::pmNot>(image_, points, px); break;
    case TPenMode::pmXor: RasterPolyline<TPenMode::pmXor>(image_, points, px); break;
    case TPenMode::pmNotXor: RasterPolyline<TPenMode::pmNotXor>(image_, points, px); break;
  }
}

// Draws each segment with round caps and joins through QPainter, with antialiasing off.
void TCanvas::PainterLines(std::span<const QPoint> points) {
  QPainter p(&image_);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setCompositionMode(CompositionFor(Pen.Mode));
  p.setPen(QPen(ToQColor(Pen.Color), Pen.Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Segments are clipped to the image grown by the pen width plus 2, so a clipped end with its
  // round cap stays off the image while coordinates remain near the device.
  const double margin = Pen.Width + 2.0;
  const double hiX = image_.width() + margin, hiY = image_.height() + margin;
  for (std::size_t i = 1; i < points.size(); ++i) {
    double x0 = points[i - 1].x(), y0 = points[i - 1].y(), x1 = points[i].x(), y1 = points[i].y();
    // A zero-length segment draws no dot, as with the one-pixel rule.
    if (x0 == x1 && y0 == y1) continue;
    if (!ClipSegment(x0, y0, x1, y1, -margin, hiX, hiY)) continue;
    p.drawLine(QPointF(x0, y0), QPointF(x1, y1));
  }
}

void TCanvas::FillSpan(i64 x1, i64 y1, i64 x2, i64 y2, TColor c, TPenMode mode) {
  const std::uint32_t px = ColorToPixel(c);
  switch (mode) {
    case TPenMode::pmCopy: FillPixels<TPenMode::pmCopy>(image_, x1, y1, x2, y2, px); break;
    case TPenMode::pmNot: FillPixels<TPenMode::pmNot>(image_, x1, y1, x2, y2, px); break;
    case TPenMode::pmXor: FillPixels<TPenMode::pmXor>(image_, x1, y1, x2, y2, px); break;
    case TPenMode::pmNotXor: FillPixels<TPenMode::pmNotXor>(image_, x1, y1, x2, y2, px); break;
  }
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (image_.isNull()) return;
  // 64-bit corners, so r - 1, b - 1 and the +1 offsets cannot overflow at the ends of the int
  // range.
  i64 l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  const bool fill = Brush.Style == TBrushStyle::bsSolid;
  // With a clear pen the brush fills [l, r - 1) x [t, b - 1). Example: Rectangle(0, 0, 10, 10)
  // fills columns 0..8 and rows 0..8.
  if (Pen.Style == TPenStyle::psClear) {
    if (fill) FillSpan(l, t, r - 1, b - 1, Brush.Color, Pen.Mode);
    return;
  }
  // A zero-width or zero-height rectangle draws nothing when the pen is visible.
  if (r == l || b == t) return;
  if (Pen.Width > 1) {
    // Wide outline: painted centred on the one-pixel outline.
    const i64 w = Pen.Width + 2;
    // Corners far outside are clamped to just beyond the pen's reach, so the int casts and the
    // QPainter coordinates stay small. The visible part does not change.
    const i64 lo = -w, hiX = image_.width() + w, hiY = image_.height() + w;
    l = std::clamp(l, lo, hiX);
    r = std::clamp(r, lo, hiX);
    t = std::clamp(t, lo, hiY);
    b = std::clamp(b, lo, hiY);
    if (fill) FillSpan(l + 1, t + 1, r - 1, b - 1, Brush.Color, Pen.Mode);
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setCompositionMode(CompositionFor(Pen.Mode));
    p.setPen(QPen(ToQColor(Pen.Color), Pen.Width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // A width of r - l - 1 centres the wide pen on columns l and r - 1, the same lines the
    // one-pixel outline would cover.
    p.drawRect(QRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l - 1),
                     static_cast<int>(b - t - 1)));
    return;
  }
  // The brush fills only the inside, [l + 1, r - 1) x [t + 1, b - 1).
  if (fill) FillSpan(l + 1, t + 1, r - 1, b - 1, Brush.Color, Pen.Mode);
  // The outline in four disjoint pieces, so that xor modes touch each pixel once.
  FillSpan(l, t, r, t + 1, Pen.Color, Pen.Mode);
  // Skipped for a one-row rectangle, whose bottom row is the top row already drawn. Example:
  // Rectangle(0, 0, 1, 1) writes pixel (0, 0) exactly once.
  if (b - 1 > t) FillSpan(l, b - 1, r, b, Pen.Color, Pen.Mode);
  // The left and right columns leave out the top and bottom rows, which are already drawn.
  FillSpan(l, t + 1, l + 1, b - 1, Pen.Color, Pen.Mode);
  if (r - 1 > l) FillSpan(r - 1, t + 1, r, b - 1, Pen.Color, Pen.Mode);
}

// Always copy mode, whatever Pen.Mode is. The corners are ordered first.
void TCanvas::FillRect(int x1, int y1, int x2, int y2) {
  if (image_.isNull()) return;
  FillSpan(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), Brush.Color,
           TPenMode::pmCopy);
}

void TCanvas::FrameRect(int x1, int y1, int x2, int y2) {
  if (image_.isNull()) return;
  const i64 l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  if (r == l || b == t) return;
  const TColor c = Brush.Color;
  // The four edges overlap at the corners, which is harmless because copy mode writes the same
  // value twice.
  FillSpan(l, t, r, t + 1, c, TPenMode::pmCopy);
  FillSpan(l, b - 1, r, b, c, TPenMode::pmCopy);
  FillSpan(l, t, l + 1, b, c, TPenMode::pmCopy);
  FillSpan(r - 1, t, r, b, c, TPenMode::pmCopy);
}

// Goes through QPainter, with antialiasing off and the pen mode's composition.
void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  if (image_.isNull()) return;
  const i64 l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  // Needs at least one pixel in each direction.
  if (r - l < 1 || b - t < 1) return;
  if (!InPainterRange(l) || !InPainterRange(r) || !InPainterRange(t) || !InPainterRange(b)) return;
  QPainter p(&image_);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setCompositionMode(CompositionFor(Pen.Mode));
  // A pen width below 1 is drawn as 1.
  if (Pen.Style == TPenStyle::psClear)
    p.setPen(Qt::NoPen);
  else
    p.setPen(QPen(ToQColor(Pen.Color), std::max(Pen.Width, 1)));
  if (Brush.Style == TBrushStyle::bsSolid)
    p.setBrush(ToQColor(Brush.Color));
  else
    p.setBrush(Qt::NoBrush);
  // A QRect of width r - l - 1 spans columns l through r - 1, keeping the ellipse inside the
  // half-open box.
  p.drawEllipse(QRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l - 1),
                      static_cast<int>(b - t - 1)));
}

// Sizes below 1 point count as 1. Text antialiasing is turned off at the font too.
QFont TCanvas::MakeFont() const {
  QFont f(QString::fromStdString(Font.Name));
  // Font.Size is in points, so the pixel size follows the dpi of the device that measures or draws
  // it.
  f.setPointSize(std::max(Font.Size, 1));
  f.setBold(Font.Bold);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

int TCanvas::TextWidth(const QString& text) const {
  const QFont f = MakeFont();
  // Without an image the metrics use the default device. With one they use the image's own dpi, so
  // measurements match TextOut.
  if (image_.isNull()) return QFontMetrics(f).horizontalAdvance(text);
  return QFontMetrics(f, &image_).horizontalAdvance(text);
}

// The argument is ignored: the result is the font's line height.
int TCanvas::TextHeight(const QString& /*text*/) const {
  const QFont f = MakeFont();
  if (image_.isNull()) return QFontMetrics(f).height();
  return QFontMetrics(f, &image_).height();
}

void TCanvas::TextOut(int x, int y, const QString& text) {
  // Beyond the QPainter coordinate range, or with empty text, nothing is drawn.
  if (image_.isNull() || text.isEmpty() || !InPainterRange(x) || !InPainterRange(y)) return;
  const QFont f = MakeFont();
  QPainter p(&image_);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setFont(f);
  // Metrics are taken from the painter, so the cell fill and the baseline match what is drawn.
  const QFontMetrics fm = p.fontMetrics();
  // The cell is advance × height. It and the text are painted in the default composition whatever
  // Pen.Mode is.
  if (Brush.Style == TBrushStyle::bsSolid)
    p.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), ToQColor(Brush.Color));
  p.setPen(ToQColor(Font.Color));
  // drawText takes a baseline, so adding the ascent puts the cell's top at y.
  p.drawText(QPoint(x, y + fm.ascent()), text);
}

TColor TCanvas::Pixels(int x, int y) const {
  // A null image has size 0, so every point counts as outside.
  if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return clInvalid;
  // The pixel's alpha byte is dropped.
  return PixelToColor(reinterpret_cast<const std::uint32_t*>(image_.constScanLine(y))[x]);
}

void TCanvas::SetPixels(int x, int y, TColor c) {
  if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
  // Writes an opaque pixel regardless of Pen.Mode.
  reinterpret_cast<std::uint32_t*>(image_.scanLine(y))[x] = ColorToPixel(c);
}

// ---------------------------------------------------------------------------

TImage::TImage(QWidget* parent) : QWidget(parent) {
  // The widget does not promise to paint every pixel of itself, so Qt may clear the background
  // before paintEvent.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// updateGeometry makes layouts ask for the new sizeHint. update() repaints.
void TImage::SetImageSize(int w, int h) {
  canvas_.SetSize(w, h);
  updateGeometry();
  update();
}

// The image size when it is not empty; otherwise QWidget's own hint.
QSize TImage::sizeHint() const {
  if (canvas_.Width() > 0 && canvas_.Height() > 0) return {canvas_.Width(), canvas_.Height()};
  return QWidget::sizeHint();
}

void TImage::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  const QImage& img = canvas_.Image();
  if (!img.isNull()) p.drawImage(QPoint(0, 0), img);
  // The strip to the right of the image runs the full widget height.
  if (img.width() < width()) p.fillRect(img.width(), 0, width() - img.width(), height(), palette().window());
  if (img.height() < height())
    p.fillRect(0, img.height(), std::min(width(), img.width()), height() - img.height(), palette().window());
  if (hasFocus()) {
    // Reached by the keyboard: the usual focus frame round the picture.
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // The frame is inset by one pixel from the widget's edges.
    option.rect = rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
  }
}

void TImage::mousePressEvent(QMouseEvent* event) {
  // Only a left press can later become a Clicked. The signals carry widget coordinates, which
  // equal image coordinates because the image is drawn at (0, 0).
  pressed_ = event->button() == Qt::LeftButton;
  const QPoint pos = event->position().toPoint();
  emit MouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  emit MouseUp(event->button(), event->modifiers(), pos.x(), pos.y());
  // Clicked needs the left button pressed on this widget and released inside its rectangle.
  if (pressed_ && event->button() == Qt::LeftButton && rect().contains(pos)) {
    pressed_ = false;
    emit Clicked();
  }
  // Any release ends the press, whichever button.
  pressed_ = false;
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  emit MouseMove(event->modifiers(), pos.x(), pos.y());
}

void TImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit Resized(width(), height());
}

}  // namespace morvane
