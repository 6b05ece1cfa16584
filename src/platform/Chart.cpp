/*
 * Wraps QCustomPlot as a chart whose series keep their own data vectors. Each series on the chart
 * gets a ChartSeriesPlottable that draws straight from those vectors, reducing sorted line series
 * to at most four points per pixel column. Each ChartAxis wraps a QCPAxis with a ChartTicker and
 * keeps its own minimum and maximum. Before every layout, Prepare recomputes the automatic ranges,
 * tick budgets and percentage margins, and setters only queue a replot. A ChartOverlay layer runs
 * the OnAfterDraw hook. Exports render through toPainter to images, the clipboard, files written
 * by AtomicWrite, printers and PDF.
 */
#include "platform/Chart.h"

#include "core/common/FileUtil.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace morvane {

namespace {

// NewSeries hands these out in turn to series created without a colour, wrapping after the last.
constexpr TColor kPalette[] = {clRed, clGreen, clYellow, clBlue, clWhite, clGray, clFuchsia, clTeal, clNavy, clMaroon};
constexpr double kMaxPixel = 1e7;  // coordinates are clamped to this before QPainter sees them

QColor Q(TColor c) { return ToQColor(c); }

double ClampPx(double v) { return std::clamp(v, -kMaxPixel, kMaxPixel); }

bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// Linear map value -> pixel of a QCPAxis: pixel = a + b * value.
void AxisTransform(const QCPAxis* axis, double* a, double* b) {
  // Samples the axis at values 0 and 1, so this is exact only for a linear axis. Example: 0 → 50
  // and 1 → 52 give a = 50, b = 2, so value 10 maps to pixel 70.
  const double p0 = axis->coordToPixel(0.0);
  const double p1 = axis->coordToPixel(1.0);
  *a = p0;
  *b = p1 - p0;
}

void DrawPointer(QPainter& p, PointerStyle style, double cx, double cy, int hw, int hh) {
  // hw and hh are half-sizes: the marker fills a 2hw × 2hh box centred on (cx, cy). SmallDot
  // ignores them.
  const QRectF r(cx - hw, cy - hh, 2.0 * hw, 2.0 * hh);
  switch (style) {
    case PointerStyle::Square: p.drawRect(r); break;
    case PointerStyle::Circle: p.drawEllipse(r); break;
    case PointerStyle::Triangle: {
      const QPointF t[3] = {{cx, r.top()}, {r.right(), r.bottom()}, {r.left(), r.bottom()}};
      p.drawPolygon(t, 3);
      break;
    }
    case PointerStyle::DownTriangle: {
      const QPointF t[3] = {{r.left(), r.top()}, {r.right(), r.top()}, {cx, r.bottom()}};
      p.drawPolygon(t, 3);
      break;
    }
    case PointerStyle::Cross:
      p.drawLine(QPointF(r.left(), cy), QPointF(r.right(), cy));
      p.drawLine(QPointF(cx, r.top()), QPointF(cx, r.bottom()));
      break;
    case PointerStyle::DiagCross:
      p.drawLine(r.topLeft(), r.bottomRight());
      p.drawLine(r.bottomLeft(), r.topRight());
      break;
    case PointerStyle::Star:
      p.drawLine(QPointF(r.left(), cy), QPointF(r.right(), cy));
      p.drawLine(QPointF(cx, r.top()), QPointF(cx, r.bottom()));
      p.drawLine(r.topLeft(), r.bottomRight());
      p.drawLine(r.bottomLeft(), r.topRight());
      break;
    case PointerStyle::Diamond: {
      const QPointF d[4] = {{cx, r.top()}, {r.right(), cy}, {cx, r.bottom()}, {r.left(), cy}};
      p.drawPolygon(d, 4);
      break;
    }
    case PointerStyle::SmallDot: p.drawRect(QRectF(cx - 1, cy - 1, 2, 2)); break;
  }
}

double SegmentDistance(QPointF p, QPointF a, QPointF b) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double len2 = dx * dx + dy * dy;
  // t is where p projects onto the line ab, clamped so the nearest point stays on the segment. A
  // zero-length segment gives the distance to a. Example: a = (0, 0), b = (10, 0), p = (15, 3)
  // gives t = 1.5, clamped to 1, so the distance is hypot(5, 3).
  double t = len2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x() - (a.x() + t * dx), p.y() - (a.y() + t * dy));
}

// Index range [first, last) of the points to consider for the x range
// [lo, hi] of a sorted series, one point beyond each side included.
std::pair<std::size_t, std::size_t> SortedWindow(const std::vector<double>& xs, double lo, double hi) {
  auto b = std::lower_bound(xs.begin(), xs.end(), lo);
  auto e = std::upper_bound(b, xs.end(), hi);
  std::size_t first = static_cast<std::size_t>(b - xs.begin());
  std::size_t last = static_cast<std::size_t>(e - xs.begin());
  // The extra neighbour on each side keeps segments that cross into the range from outside.
  // Example: xs = {0, 10, 20, 30} with [12, 18] gives [1, 3), the points 10 and 20.
  if (first > 0) --first;
  if (last < xs.size()) ++last;
  return {first, last};
}

}  // namespace

// ---------------------------------------------------------------------------
// Pure reduction

std::vector<std::vector<QPointF>> ReducePolyline(std::span<const double> xs, std::span<const double> ys,
                                                 double xlo, double xhi, double xa, double xb, double ya,
                                                 double yb) {
  std::vector<std::vector<QPointF>> runs;
  // A longer xs or ys is cut to the shorter length. xs must be ascending, because lower_bound
  // assumes it.
  const std::size_t n = std::min(xs.size(), ys.size());
  if (n == 0) return runs;
  // The range is ordered first, since a reversed key axis can report lower > upper.
  if (xlo > xhi) std::swap(xlo, xhi);
  // The same window as SortedWindow: the points within [xlo, xhi] plus one neighbour on each side.
  auto b = std::lower_bound(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n), xlo);
  auto e = std::upper_bound(b, xs.begin() + static_cast<std::ptrdiff_t>(n), xhi);
  std::size_t i0 = static_cast<std::size_t>(b - xs.begin());
  std::size_t i1 = static_cast<std::size_t>(e - xs.begin());
  if (i0 > 0) --i0;
  if (i1 < n) ++i1;

  std::vector<QPointF> run;
  // The open column.
  bool open = false;
  // col is the floor of the open column's pixel x. firstI, lastI, minI and maxI are indices of the
  // points that fall in it.
  double col = 0;
  std::size_t firstI = 0, lastI = 0, minI = 0, maxI = 0;
  double minY = 0, maxY = 0;
  auto px = [&](std::size_t i) { return QPointF(ClampPx(xa + xb * xs[i]), ClampPx(ya + yb * ys[i])); };
  // Emits the column's first point, its highest and lowest y in index order, and its last point,
  // so its vertical extent and its links to the neighbouring columns survive. Example: indices
  // 5..9 with min at 8 and max at 6 emit 5, 6, 8, 9.
  auto flush = [&]() {
    if (!open) return;
    std::size_t idx[4] = {firstI, std::min(minI, maxI), std::max(minI, maxI), lastI};
    std::size_t prev = static_cast<std::size_t>(-1);
    for (std::size_t k : idx) {
      // Skips repeats, such as when the first point is also the minimum.
      if (k == prev) continue;
      if (k < firstI || k > lastI) continue;
      if (prev != static_cast<std::size_t>(-1) && k < prev) continue;
      run.push_back(px(k));
      prev = k;
    }
    open = false;
  };
  // Closes the current polyline. A non-finite point thus splits the line, and no segment bridges
  // the gap.
  auto endRun = [&]() {
    flush();
    if (!run.empty()) runs.push_back(std::move(run));
    run.clear();
  };
  for (std::size_t i = i0; i < i1; ++i) {
    const double x = xs[i], y = ys[i];
    if (!Finite(x, y)) {
      endRun();
      continue;
    }
    // Points are grouped by integer pixel column. Sorted x keeps each column's points consecutive.
    const double c = std::floor(xa + xb * x);
    const double sy = ya + yb * y;
    // A new column closes the previous one before starting with this point as first, last, minimum
    // and maximum.
    if (!open || c != col) {
      flush();
      open = true;
      col = c;
      firstI = lastI = minI = maxI = i;
      minY = maxY = sy;
    } else {
      // Within a column only the last index and the y extremes are updated.
      lastI = i;
      if (sy < minY) { minY = sy; minI = i; }
      if (sy > maxY) { maxY = sy; maxI = i; }
    }
  }
  endRun();
  return runs;
}

// ---------------------------------------------------------------------------
// Plottable and overlay

class ChartSeriesPlottable : public QCPAbstractPlottable {
 public:
  // Antialiasing is off, and QCustomPlot selection is disabled. Clicks are found by
  // Chart::SeriesAt instead.
  ChartSeriesPlottable(ChartSeries* s, QCPAxis* key, QCPAxis* value) : QCPAbstractPlottable(key, value), s_(s) {
    setName(s->Title());
    setAntialiased(false);
    setSelectable(QCP::stNone);
  }
  // -1 tells QCustomPlot the point never hits this plottable.
  double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }
  // Uses the series' cached range of finite points. found is false when there is none, so the
  // series adds nothing to a rescale.
  QCPRange getKeyRange(bool& found, QCP::SignDomain) const override {
    double lo, hi;
    found = s_->XRange(&lo, &hi);
    return found ? QCPRange(lo, hi) : QCPRange();
  }
  QCPRange getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const override {
    double lo, hi;
    found = s_->YRange(&lo, &hi);
    return found ? QCPRange(lo, hi) : QCPRange();
  }

 protected:
  void draw(QCPPainter* painter) override {
    const ChartSeries& s = *s_;
    const std::size_t n = s.x_.size();
    if (n == 0) return;
    double xa, xb, ya, yb;
    // Values map to pixels as a + b * value, without a per-point call into the axis.
    AxisTransform(keyAxis(), &xa, &xb);
    AxisTransform(valueAxis(), &ya, &yb);
    // The visible key range picks the window of points to draw for sorted series.
    const QCPRange kr = keyAxis()->range();
    painter->setAntialiasing(false);
    const QColor color = Q(s.color_);
    if (s.type_ != SeriesType::Point) {
      QPen pen(color, s.lineWidth_);
      // Flat caps, so segment ends do not spill past their points.
      pen.setCapStyle(Qt::FlatCap);
      painter->setPen(pen);
      painter->setBrush(Qt::NoBrush);
      // With per-point colours each segment is drawn on its own in its end point's colour.
      // Segments touching a non-finite point are skipped.
      if (!s.pointColors_.empty()) {
        for (std::size_t i = 1; i < n; ++i) {
          if (!Finite(s.x_[i - 1], s.y_[i - 1]) || !Finite(s.x_[i], s.y_[i])) continue;
          pen.setColor(Q(s.PointColor(static_cast<int>(i))));
          painter->setPen(pen);
          painter->drawLine(QPointF(ClampPx(xa + xb * s.x_[i - 1]), ClampPx(ya + yb * s.y_[i - 1])),
                            QPointF(ClampPx(xa + xb * s.x_[i]), ClampPx(ya + yb * s.y_[i])));
        }
      } else if (s.sorted_) {
        // Sorted series draw only the visible window, reduced per pixel column. Runs of a single
        // point are not drawn.
        for (const auto& run : ReducePolyline(s.x_, s.y_, kr.lower, kr.upper, xa, xb, ya, yb))
          if (run.size() > 1) painter->drawPolyline(run.data(), static_cast<int>(run.size()));
      } else {
        // Unsorted series draw every point, breaking at non-finite ones. i == n flushes the last
        // run.
        std::vector<QPointF> run;
        for (std::size_t i = 0; i <= n; ++i) {
          if (i == n || !Finite(s.x_[i], s.y_[i])) {
            if (run.size() > 1) painter->drawPolyline(run.data(), static_cast<int>(run.size()));
            run.clear();
            continue;
          }
          run.emplace_back(ClampPx(xa + xb * s.x_[i]), ClampPx(ya + yb * s.y_[i]));
        }
      }
    }
    // Markers are drawn for every type except FastLine, when visible.
    if (s.pointerVisible_ && s.type_ != SeriesType::FastLine) {
      std::size_t first = 0, last = n;
      // Only a sorted series can restrict markers to the visible window.
      if (s.sorted_) std::tie(first, last) = SortedWindow(s.x_, kr.lower, kr.upper);
      // Filled shapes get a black outline and a colour fill. The line-only shapes (both crosses
      // and the star) are drawn in the colour instead.
      const bool outline = s.pointerStyle_ != PointerStyle::Cross && s.pointerStyle_ != PointerStyle::DiagCross &&
                           s.pointerStyle_ != PointerStyle::Star;
      // INT_MIN as x guarantees the first marker never matches.
      QPoint lastPx(std::numeric_limits<int>::min(), 0);
      TColor lastColor = kSeriesColor;
      for (std::size_t i = first; i < last; ++i) {
        if (!Finite(s.x_[i], s.y_[i])) continue;
        const double cx = ClampPx(xa + xb * s.x_[i]), cy = ClampPx(ya + yb * s.y_[i]);
        const QPoint ip(static_cast<int>(cx), static_cast<int>(cy));
        // A point's own colour wins, then the series' pointer colour, then the series colour.
        // kSeriesColor at each level means 'fall through'.
        TColor c = s.pointColors_.empty() ? kSeriesColor : s.pointColors_[i];
        if (c == kSeriesColor) c = s.pointerColor_ == kSeriesColor ? s.color_ : s.pointerColor_;
        // Consecutive markers in the same truncated pixel and colour are drawn once, which keeps
        // dense series cheap.
        if (ip == lastPx && c == lastColor) continue;  // same pixel, same look
        lastPx = ip;
        lastColor = c;
        painter->setPen(outline ? QPen(Qt::black, 1) : QPen(Q(c), 1));
        painter->setBrush(outline ? QBrush(Q(c)) : QBrush(Qt::NoBrush));
        DrawPointer(*painter, s.pointerStyle_, cx, cy, s.pointerW_, s.pointerH_);
      }
    }
  }
  void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override {
    const ChartSeries& s = *s_;
    if (s.type_ != SeriesType::Point) {
      painter->setPen(QPen(Q(s.color_), s.lineWidth_));
      painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
    }
    if (s.pointerVisible_ && s.type_ != SeriesType::FastLine) {
      const TColor c = s.pointerColor_ == kSeriesColor ? s.color_ : s.pointerColor_;
      painter->setPen(QPen(Qt::black, 1));
      painter->setBrush(QBrush(Q(c)));
      // Half-sizes are capped at half the icon's height, so the marker fits the legend row.
      const int hw = std::min(s.pointerW_, static_cast<int>(rect.height() / 2));
      const int hh = std::min(s.pointerH_, static_cast<int>(rect.height() / 2));
      DrawPointer(*painter, s.pointerStyle_, rect.center().x(), rect.center().y(), hw, hh);
    }
  }

 private:
  // The series is not owned here. Chart clears the series' link to this plottable when removing it
  // and in its destructor.
  ChartSeries* s_;
};

class ChartOverlay : public QCPLayerable {
 public:
  // Drawn on the layer named "overlay", above the chart's content.
  explicit ChartOverlay(Chart* chart) : QCPLayerable(chart, QStringLiteral("overlay")), chart_(chart) {}

 protected:
  QRect clipRect() const override { return chart_->viewport(); }
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(false); }
  void draw(QCPPainter* painter) override {
    // save and restore keep whatever the hook does to the painter from reaching later drawing.
    painter->save();
    // Clipping is off, so the hook can draw over the margins, axes and title as well as the plot
    // area.
    painter->setClipping(false);
    chart_->RunAfterDraw(*painter);
    painter->restore();
  }

 private:
  Chart* chart_;
};

class ChartTicker : public QCPAxisTicker {
 public:
  double step = 0;
  int minor = 3;
  int maxTicks = 20;

 protected:
  // With step 0 QCustomPlot picks the step. Otherwise the wanted step is widened until at most
  // maxTicks labels fit.
  double getTickStep(const QCPRange& range) override {
    if (step <= 0) return QCPAxisTicker::getTickStep(range);
    const double s = ChartTickStep(step, range.size(), maxTicks);
    // ChartTickStep returns 0 for an empty or invalid span, and then the wanted step is used
    // unchanged.
    return s > 0 ? s : step;
  }
  // A fixed number of minor ticks between major ones, set through SetMinorTickCount.
  int getSubTickCount(double) override { return minor; }
};

// ---------------------------------------------------------------------------
// ChartSeries

ChartSeries::ChartSeries(Chart* owner, SeriesType type, const QString& title, TColor color)
    : owner_(owner), type_(type), title_(title), color_(color), pointerVisible_(type == SeriesType::Point) {}

// Null while the series is off the chart (it has no plottable), even though owner_ still holds the
// chart.
Chart* ChartSeries::ParentChart() const { return plottable_ ? owner_ : nullptr; }

// Off the chart, changes only update the stored state.
void ChartSeries::Changed() {
  if (plottable_) owner_->ScheduleRedraw();
}

void ChartSeries::SetTitle(const QString& title) {
  title_ = title;
  if (plottable_) plottable_->setName(title);
  // The chart's accessible description lists the series titles.
  owner_->RefreshAccessibleDescription();
  Changed();
}
void ChartSeries::SetSeriesColor(TColor c) {
  // kSeriesColor means 'use the series colour' elsewhere, so it cannot be the series colour itself
  // and becomes red.
  color_ = c == kSeriesColor ? clRed : c;
  Changed();
}
void ChartSeries::SetLineWidth(int w) {
  lineWidth_ = std::clamp(w, 1, 100);
  Changed();
}
void ChartSeries::SetPointerVisible(bool v) {
  pointerVisible_ = v;
  Changed();
}
void ChartSeries::SetPointer(PointerStyle s) {
  pointerStyle_ = s;
  Changed();
}
void ChartSeries::SetPointerSize(int w, int h) {
  pointerW_ = std::clamp(w, 1, 100);
  pointerH_ = std::clamp(h, 1, 100);
  Changed();
}
void ChartSeries::SetPointerColor(TColor c) {
  pointerColor_ = c;
  Changed();
}
// The key axis must be horizontal and the value axis vertical. Otherwise nothing changes and false
// is returned.
bool ChartSeries::SetAxes(AxisId horiz, AxisId vert) {
  if ((horiz != AxisId::Bottom && horiz != AxisId::Top) || (vert != AxisId::Left && vert != AxisId::Right))
    return false;
  hAxis_ = horiz;
  vAxis_ = vert;
  if (plottable_) {
    plottable_->setKeyAxis(owner_->Axis(horiz).Native());
    plottable_->setValueAxis(owner_->Axis(vert).Native());
  }
  Changed();
  return true;
}

void ChartSeries::Clear() {
  x_.clear();
  y_.clear();
  labels_.clear();
  pointColors_.clear();
  // An empty series counts as sorted, and it has no range until a finite point arrives.
  sorted_ = true;
  hasRange_ = false;
  Changed();
}

void ChartSeries::Reserve(std::size_t n) {
  x_.reserve(n);
  y_.reserve(n);
}

int ChartSeries::AddXY(double x, double y, const QString& label, TColor color) {
  const std::size_t i = x_.size();
  // NaN breaks the ordering lower_bound relies on, and so does any x below the previous one. Equal
  // x values keep the series sorted.
  if (std::isnan(x)) sorted_ = false;
  else if (sorted_ && i > 0 && x < x_.back()) sorted_ = false;
  x_.push_back(x);
  y_.push_back(y);
  // Labels are stored only once one is non-empty. The vector is then padded with empty strings to
  // index i, so indices line up.
  if (!label.isEmpty() || !labels_.empty()) {
    labels_.resize(i);
    labels_.push_back(label);
  }
  // Per-point colours are likewise stored lazily, padded with kSeriesColor.
  if (color != kSeriesColor || !pointColors_.empty()) {
    pointColors_.resize(i, kSeriesColor);
    pointColors_.push_back(color);
  }
  // The cached range counts only points with both coordinates finite.
  if (std::isfinite(x) && std::isfinite(y)) {
    if (!hasRange_) {
      xMin_ = xMax_ = x;
      yMin_ = yMax_ = y;
      hasRange_ = true;
    } else {
      xMin_ = std::min(xMin_, x);
      xMax_ = std::max(xMax_, x);
      yMin_ = std::min(yMin_, y);
      yMax_ = std::max(yMax_, y);
    }
  }
  Changed();
  // The new point's index. This equals Count() - 1.
  return static_cast<int>(i);
}

void ChartSeries::AddXYs(std::span<const double> x, std::span<const double> y) {
  const std::size_t n = std::min(x.size(), y.size());
  Reserve(x_.size() + n);
  // Decided once before the loop. Without labels or colours, points are appended inline and only
  // one redraw is queued. The longer span's extra values are ignored.
  const bool plain = labels_.empty() && pointColors_.empty();
  for (std::size_t i = 0; i < n; ++i) {
    if (plain) {
      const double xi = x[i], yi = y[i];
      if (std::isnan(xi)) sorted_ = false;
      else if (sorted_ && !x_.empty() && xi < x_.back()) sorted_ = false;
      x_.push_back(xi);
      y_.push_back(yi);
      if (std::isfinite(xi) && std::isfinite(yi)) {
        if (!hasRange_) {
          xMin_ = xMax_ = xi;
          yMin_ = yMax_ = yi;
          hasRange_ = true;
        } else {
          xMin_ = std::min(xMin_, xi);
          xMax_ = std::max(xMax_, xi);
          yMin_ = std::min(yMin_, yi);
          yMax_ = std::max(yMax_, yi);
        }
      }
    } else {
      // Otherwise each point goes through AddXY, keeping the label and colour vectors padded.
      AddXY(x[i], y[i]);
    }
  }
  // Queued replots coalesce, so this single request covers the whole batch.
  Changed();
}

// An index out of range returns 0.0 rather than failing.
double ChartSeries::XValue(int i) const { return i >= 0 && i < Count() ? x_[static_cast<std::size_t>(i)] : 0.0; }
double ChartSeries::YValue(int i) const { return i >= 0 && i < Count() ? y_[static_cast<std::size_t>(i)] : 0.0; }
// Indices past the stored labels, including all of them while none were set, give an empty string.
QString ChartSeries::Label(int i) const {
  return i >= 0 && static_cast<std::size_t>(i) < labels_.size() ? labels_[static_cast<std::size_t>(i)] : QString();
}
// Black for an index out of range. A stored per-point colour other than kSeriesColor wins over the
// series colour.
TColor ChartSeries::PointColor(int i) const {
  if (i < 0 || i >= Count()) return clBlack;
  const std::size_t k = static_cast<std::size_t>(i);
  if (k < pointColors_.size() && pointColors_[k] != kSeriesColor) return pointColors_[k];
  return color_;
}
bool ChartSeries::XRange(double* lo, double* hi) const {
  if (!hasRange_) return false;
  *lo = xMin_;
  *hi = xMax_;
  return true;
}
bool ChartSeries::YRange(double* lo, double* hi) const {
  if (!hasRange_) return false;
  *lo = yMin_;
  *hi = yMax_;
  return true;
}

// ---------------------------------------------------------------------------
// ChartAxis

ChartAxis::ChartAxis(Chart* chart, QCPAxis* axis, AxisId id) : chart_(chart), axis_(axis), id_(id) {
  // The axis holds the shared pointer that keeps the ticker alive. ticker_ is a plain pointer to
  // it, used by SetIncrement, SetMinorTickCount and Prepare.
  auto ticker = QSharedPointer<ChartTicker>::create();
  ticker_ = ticker.data();
  axis_->setTicker(ticker);
  // Inner length 0, so ticks point outward only.
  axis_->setTickLength(0, tickLength_);
  axis_->setSubTickLength(0, minorTickLength_);
  axis_->setRange(min_, max_);
  axis_->setLabelColor(Q(titleColor_));
}

bool ChartAxis::Visible() const { return axis_->visible(); }
void ChartAxis::SetVisible(bool v) {
  axis_->setVisible(v);
  chart_->ScheduleRedraw();
}
void ChartAxis::SetAutomatic(bool a) {
  automatic_ = a;
  chart_->ScheduleRedraw();
}
double ChartAxis::Minimum() const { return min_; }
double ChartAxis::Maximum() const { return max_; }
// The range reaches QCustomPlot only when max > min. An equal pair stays in min_ and max_, and the
// axis keeps its previous range.
void ChartAxis::ApplyRange() {
  if (max_ > min_) axis_->setRange(min_, max_);
  chart_->ScheduleRedraw();
}
// Rejects non-finite values and a minimum above the current maximum. Unlike SetMinMax this leaves
// automatic_ alone, so Prepare may overwrite the value.
bool ChartAxis::SetMinimum(double v) {
  if (!std::isfinite(v) || v > max_) return false;
  min_ = v;
  ApplyRange();
  return true;
}
bool ChartAxis::SetMaximum(double v) {
  if (!std::isfinite(v) || v < min_) return false;
  max_ = v;
  ApplyRange();
  return true;
}
// Either order is accepted, and the axis becomes manual.
bool ChartAxis::SetMinMax(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  min_ = std::min(a, b);
  max_ = std::max(a, b);
  automatic_ = false;
  ApplyRange();
  return true;
}
void ChartAxis::SetRoundedAutomatic(bool on) {
  roundedAutomatic_ = on;
  chart_->ScheduleRedraw();
}
void ChartAxis::SetIncrement(double inc) {
  // Zero, negative or non-finite increments become 0, which leaves the step to QCustomPlot.
  increment_ = std::isfinite(inc) && inc > 0 ? inc : 0.0;
  ticker_->step = increment_;
  chart_->ScheduleRedraw();
}
void ChartAxis::SetMinorTickCount(int n) {
  minorCount_ = std::clamp(n, 0, 100);
  ticker_->minor = minorCount_;
  // A count of 0 also hides the sub ticks.
  axis_->setSubTicks(minorCount_ > 0);
  chart_->ScheduleRedraw();
}
void ChartAxis::SetTickLength(int px) {
  tickLength_ = std::clamp(px, 0, 1000);
  axis_->setTickLength(0, tickLength_);
  chart_->ScheduleRedraw();
}
void ChartAxis::SetMinorTickLength(int px) {
  minorTickLength_ = std::clamp(px, 0, 1000);
  axis_->setSubTickLength(0, minorTickLength_);
  chart_->ScheduleRedraw();
}
void ChartAxis::SetTickColor(TColor c) {
  tickColor_ = c;
  axis_->setTickPen(QPen(Q(c)));
  chart_->ScheduleRedraw();
}
void ChartAxis::SetMinorTickColor(TColor c) {
  minorTickColor_ = c;
  axis_->setSubTickPen(QPen(Q(c)));
  chart_->ScheduleRedraw();
}
QString ChartAxis::Title() const { return axis_->label(); }
void ChartAxis::SetTitle(const QString& t) {
  axis_->setLabel(t);
  chart_->ScheduleRedraw();
}
QFont ChartAxis::TitleFont() const { return axis_->labelFont(); }
void ChartAxis::SetTitleFont(const QFont& f) {
  axis_->setLabelFont(f);
  chart_->ScheduleRedraw();
}
void ChartAxis::SetTitleColor(TColor c) {
  titleColor_ = c;
  axis_->setLabelColor(Q(c));
  chart_->ScheduleRedraw();
}
QFont ChartAxis::LabelsFont() const { return axis_->tickLabelFont(); }
void ChartAxis::SetLabelsFont(const QFont& f) {
  axis_->setTickLabelFont(f);
  chart_->ScheduleRedraw();
}
bool ChartAxis::LabelsVisible() const { return axis_->tickLabels(); }
void ChartAxis::SetLabelsVisible(bool v) {
  axis_->setTickLabels(v);
  chart_->ScheduleRedraw();
}
bool ChartAxis::GridVisible() const { return axis_->grid()->visible(); }
void ChartAxis::SetGridVisible(bool v) {
  axis_->grid()->setVisible(v);
  chart_->ScheduleRedraw();
}
bool ChartAxis::Inverted() const { return axis_->rangeReversed(); }
void ChartAxis::SetInverted(bool v) {
  axis_->setRangeReversed(v);
  chart_->ScheduleRedraw();
}
// Lays out first, so the pixel matches the current widget size. Clamping to ±1e7 keeps the int
// cast from overflowing.
int ChartAxis::ValueToPixel(double value) const {
  chart_->UpdateChartLayout();
  return static_cast<int>(ClampPx(axis_->coordToPixel(value)));
}
double ChartAxis::PixelToValue(double pixel) const {
  chart_->UpdateChartLayout();
  return axis_->pixelToCoord(pixel);
}
int ChartAxis::PixelStart() const {
  chart_->UpdateChartLayout();
  // The edge pixels of the axis rectangle. QRect's right() and bottom() are the last pixel inside
  // it.
  const QRect r = axis_->axisRect()->rect();
  return Horizontal() ? r.left() : r.top();
}
int ChartAxis::PixelEnd() const {
  chart_->UpdateChartLayout();
  const QRect r = axis_->axisRect()->rect();
  return Horizontal() ? r.right() : r.bottom();
}

// ---------------------------------------------------------------------------
// Chart

Chart::Chart(QWidget* parent) : QCustomPlot(parent) {
  // New plottables get their legend entry automatically.
  setAutoAddPlottableToLegend(true);
  // No interactions, so the user cannot drag, zoom or select.
  setInteractions(QCP::Interactions());
  setNotAntialiasedElements(QCP::aeAll);
  setPlottingHint(QCP::phCacheLabels, true);
  // Wraps QCustomPlot's four default axes. Top and right start hidden.
  axes_[static_cast<int>(AxisId::Left)].reset(new ChartAxis(this, yAxis, AxisId::Left));
  axes_[static_cast<int>(AxisId::Top)].reset(new ChartAxis(this, xAxis2, AxisId::Top));
  axes_[static_cast<int>(AxisId::Right)].reset(new ChartAxis(this, yAxis2, AxisId::Right));
  axes_[static_cast<int>(AxisId::Bottom)].reset(new ChartAxis(this, xAxis, AxisId::Bottom));
  xAxis2->setVisible(false);
  yAxis2->setVisible(false);
  title_ = new QCPTextElement(this, QString(), QFont(font().family(), 10));
  title_->setTextColor(Q(titleColor_));
  // body_ holds the plot area and, when the legend resizes the chart, the legend beside it.
  body_ = new QCPLayoutGrid;
  body_->setAutoMargins(QCP::msNone);
  body_->setMargins(QMargins());
  body_->setColumnSpacing(4);
  // Automatic margins are off, because Prepare sets the margins as percentages of the viewport.
  plotLayout()->setAutoMargins(QCP::msNone);
  legend->setBrush(QBrush(Qt::white));
  overlay_ = new ChartOverlay(this);
  setBackground(QBrush(Q(panelColor_)));
  axisRect()->setBackground(QBrush(Q(backColor_)));
  RebuildLayout();
  // The default accessible name. SetTitleText replaces it only while it is still this default.
  setAccessibleName(QStringLiteral("Chart"));
  setMinimumSize(40, 40);
  resize(400, 250);
}

Chart::~Chart() {
  // Plottables go with the plot; the series only lose their pointer to them.
  for (auto& s : owned_) s->plottable_ = nullptr;
}

ChartSeries* Chart::NewSeries(SeriesType type, const QString& title, TColor color) {
  // A series created without a colour takes the next palette colour, cycling after ten.
  if (color == kSeriesColor) color = kPalette[paletteNext_++ % std::size(kPalette)];
  owned_.emplace_back(new ChartSeries(this, type, title, color));
  ChartSeries* s = owned_.back().get();
  AddSeries(s);
  return s;
}

// Indexes the series currently on the chart, in the order they were added, not every owned series.
ChartSeries* Chart::Series(int i) const {
  return i >= 0 && i < SeriesCount() ? onChart_[static_cast<std::size_t>(i)] : nullptr;
}

bool Chart::HasSeries(const ChartSeries* s) const {
  return std::find(onChart_.begin(), onChart_.end(), s) != onChart_.end();
}

bool Chart::AddSeries(ChartSeries* s) {
  // Rejects null, a series of another chart, and one already on this chart. A removed series can
  // be added again.
  if (!s || s->owner_ != this || HasSeries(s)) return false;
  // A new plottable is created on each add, on the series' current axes.
  s->plottable_ = new ChartSeriesPlottable(s, Axis(s->hAxis_).Native(), Axis(s->vAxis_).Native());
  onChart_.push_back(s);
  RefreshAccessibleDescription();
  ScheduleRedraw();
  return true;
}

bool Chart::RemoveSeries(ChartSeries* s) {
  auto it = std::find(onChart_.begin(), onChart_.end(), s);
  if (it == onChart_.end()) return false;
  onChart_.erase(it);
  // removePlottable deletes the plottable. The series stays in owned_, so pointers to it remain
  // valid.
  if (s->plottable_) removePlottable(s->plottable_);
  s->plottable_ = nullptr;
  RefreshAccessibleDescription();
  ScheduleRedraw();
  return true;
}

// Removes from the back, so each find succeeds on its first look from the front's end.
void Chart::RemoveAllSeries() {
  while (!onChart_.empty()) RemoveSeries(onChart_.back());
}

// Every series this chart created, whether on the chart or not.
std::vector<ChartSeries*> Chart::OwnedSeries() const {
  std::vector<ChartSeries*> v;
  v.reserve(owned_.size());
  for (const auto& s : owned_) v.push_back(s.get());
  return v;
}

ChartAxis& Chart::Axis(AxisId id) { return *axes_[static_cast<int>(id)]; }
const ChartAxis& Chart::Axis(AxisId id) const { return *axes_[static_cast<int>(id)]; }

void Chart::SetTitleText(const QString& t) {
  // The accessible name follows the title only while it still equals the automatic one (the old
  // title, or "Chart" when it was empty). A name set elsewhere is kept. Example: with no title the
  // name is "Chart", and setting "Sales" makes it "Sales".
  const QString oldAuto = titleText_.isEmpty() ? QStringLiteral("Chart") : titleText_;
  titleText_ = t;
  title_->setText(t);
  if (accessibleName() == oldAuto) setAccessibleName(t.isEmpty() ? QStringLiteral("Chart") : t);
  ScheduleRedraw();
}
void Chart::SetTitleVisible(bool v) {
  titleVisible_ = v;
  RebuildLayout();
}
QFont Chart::TitleFont() const { return title_->font(); }
void Chart::SetTitleFont(const QFont& f) {
  title_->setFont(f);
  ScheduleRedraw();
}
void Chart::SetTitleColor(TColor c) {
  titleColor_ = c;
  title_->setTextColor(Q(c));
  ScheduleRedraw();
}
void Chart::SetLegendVisible(bool v) {
  legendVisible_ = v;
  RebuildLayout();
}
void Chart::SetLegendResizeChart(bool v) {
  legendResize_ = v;
  RebuildLayout();
}
QFont Chart::LegendFont() const { return legend->font(); }
void Chart::SetLegendFont(const QFont& f) {
  legend->setFont(f);
  ScheduleRedraw();
}
void Chart::SetPanelColor(TColor c) {
  panelColor_ = c;
  setBackground(QBrush(Q(c)));
  ScheduleRedraw();
}
void Chart::SetBackColor(TColor c) {
  backColor_ = c;
  axisRect()->setBackground(QBrush(Q(c)));
  ScheduleRedraw();
}
void Chart::SetMargins(int left, int top, int right, int bottom) {
  // Percentages of the viewport from 0 to 45, applied in Prepare. Example: 10 on a 400-pixel-wide
  // chart leaves 40 pixels on the left.
  margins_[0] = std::clamp(left, 0, 45);
  margins_[1] = std::clamp(top, 0, 45);
  margins_[2] = std::clamp(right, 0, 45);
  margins_[3] = std::clamp(bottom, 0, 45);
  ScheduleRedraw();
}
void Chart::SetMarginLeft(int v) { SetMargins(v, margins_[1], margins_[2], margins_[3]); }
void Chart::SetMarginTop(int v) { SetMargins(margins_[0], v, margins_[2], margins_[3]); }
void Chart::SetMarginRight(int v) { SetMargins(margins_[0], margins_[1], v, margins_[3]); }
void Chart::SetMarginBottom(int v) { SetMargins(margins_[0], margins_[1], margins_[2], v); }

QRect Chart::PlotRect() {
  UpdateChartLayout();
  return axisRect()->rect();
}

void Chart::RebuildLayout() {
  QCPAxisRect* rect = axisRect();
  // Each element is detached from whatever layout holds it before being placed again, so toggling
  // never leaves one element in two cells.
  if (title_->layout()) title_->layout()->take(title_);
  if (legend->layout()) legend->layout()->take(legend);
  if (rect->layout()) rect->layout()->take(rect);
  if (body_->layout()) body_->layout()->take(body_);
  // simplify drops the rows and columns emptied by the takes.
  plotLayout()->simplify();
  body_->simplify();
  int row = 0;
  title_->setVisible(titleVisible_);
  if (titleVisible_) plotLayout()->addElement(row++, 0, title_);
  plotLayout()->addElement(row, 0, body_);
  body_->addElement(0, 0, rect);
  legend->setVisible(legendVisible_);
  if (legendVisible_) {
    if (legendResize_) {
      body_->addElement(0, 1, legend);
      // The tiny stretch gives the legend column only its minimum width, and the plot takes the
      // rest.
      body_->setColumnStretchFactor(1, 0.001);
    } else {
      // An inset legend floats over the plot area's top-right corner without shrinking it.
      rect->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignRight);
    }
  }
  ScheduleRedraw();
}

void Chart::Prepare() {
  const QRect vp = viewport();
  for (auto& axp : axes_) {
    ChartAxis& ax = *axp;
    const int len = ax.Horizontal() ? vp.width() : vp.height();
    // One tick per 40 pixels of axis, at least two. Example: 400 pixels gives 10.
    ax.ticker_->maxTicks = std::max(2, len / 40);
    if (!ax.automatic_) continue;
    bool found = false;
    double lo = 0, hi = 0;
    for (ChartSeries* s : onChart_) {
      // Only series drawn against this axis count toward its automatic range.
      if (s->hAxis_ != ax.id_ && s->vAxis_ != ax.id_) continue;
      double a, b;
      if (!(ax.Horizontal() ? s->XRange(&a, &b) : s->YRange(&a, &b))) continue;
      if (!found) {
        lo = a;
        hi = b;
        found = true;
      } else {
        lo = std::min(lo, a);
        hi = std::max(hi, b);
      }
    }
    if (!found) continue;
    // A single value or an all-equal series gets a span of 2. Example: all y = 5 gives 4..6.
    if (!(hi > lo)) {
      lo -= 1;
      hi += 1;
    }
    if (ax.roundedAutomatic_) {
      // The step depends on the span it labels: the rounded span once more.
      TChartRange r{lo, hi};
      // The first pass sizes the step on the span from zero, since ChartRoundedRange bottoms
      // non-negative data at 0. The second pass resizes it on the rounded span.
      for (int pass = 0; pass < 2; ++pass) {
        const double step = ChartTickStep(ax.increment_, (pass == 0 ? std::max(hi, 0.0) - std::min(lo, 0.0) : r.Max - r.Min),
                                          ax.ticker_->maxTicks);
        r = ChartRoundedRange(lo, hi, step);
      }
      lo = r.Min;
      hi = r.Max;
    }
    ax.min_ = lo;
    ax.max_ = hi;
    ax.axis_->setRange(lo, hi);
  }
  // Integer percentages of the viewport in pixels, in the order left, top, right, bottom.
  plotLayout()->setMargins(QMargins(vp.width() * margins_[0] / 100, vp.height() * margins_[1] / 100,
                                    vp.width() * margins_[2] / 100, vp.height() * margins_[3] / 100));
}

// Every layout pass, including QCustomPlot's own, recomputes ranges and margins first.
void Chart::updateLayout() {
  Prepare();
  QCustomPlot::updateLayout();
}

void Chart::draw(QCPPainter* painter) {
  // Exports draw at a viewport of their own: lay out for it first.
  Prepare();
  QCustomPlot::updateLayout();
  QCustomPlot::draw(painter);
}

void Chart::UpdateChartLayout() {
  // While drawing (an after-draw hook asking for pixels) the layout is current,
  // and an export's own viewport must stay.
  if (inAfterDraw_) return;
  // Restores the widget's own viewport if an export left a different one.
  if (viewport().size() != size()) setViewport(rect());
  updateLayout();
}

// A queued replot runs once for any number of setter calls made before the event loop resumes.
void Chart::ScheduleRedraw() { replot(rpQueuedReplot); }

void Chart::Redraw() { replot(rpImmediateRefresh); }

void Chart::RunAfterDraw(QPainter& painter) {
  if (!OnAfterDraw || inAfterDraw_) return;
  // The flag blocks reentry and also makes UpdateChartLayout a no-op while the hook runs.
  inAfterDraw_ = true;
  try {
    OnAfterDraw(painter);
  } catch (...) {
    // A failing overlay never stops the chart from drawing.
  }
  inAfterDraw_ = false;
}

void Chart::RefreshAccessibleDescription() {
  QStringList names;
  for (ChartSeries* s : onChart_) names << s->Title();
  setAccessibleDescription(names.isEmpty() ? QString() : QStringLiteral("Series: ") + names.join(QStringLiteral(", ")));
}

QImage Chart::ToImage(int width, int height) {
  // A size of 0 or less takes the widget's own size. The image is at least 1 × 1.
  const int w = width > 0 ? width : this->width();
  const int h = height > 0 ? height : this->height();
  QImage img(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
  // Filled with the panel colour first, so areas the chart leaves unpainted are not transparent.
  img.fill(Q(panelColor_));
  QCPPainter p(&img);
  toPainter(&p, img.width(), img.height());
  p.end();
  return img;
}

bool Chart::CopyToClipboard() {
  QClipboard* cb = QGuiApplication::clipboard();
  // Returns false when there is no clipboard.
  if (!cb) return false;
  cb->setImage(ToImage());
  return true;
}

bool Chart::SaveImage(const std::string& path, const char* format, std::string* error, int w, int h) {
  // Converted to RGB32, so the file carries no alpha.
  const QImage img = ToImage(w, h).convertToFormat(QImage::Format_RGB32);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  // Encoded into memory first, so a format that cannot be written fails before the file is
  // touched.
  if (!img.save(&buf, format)) {
    if (error) *error = std::string("cannot encode the picture as ") + format;
    return false;
  }
  // The writer reports success only when every byte was written.
  const TStatus saved = AtomicWrite(path, [&](std::FILE* f) {
    return std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f) ==
           static_cast<std::size_t>(bytes.size());
  });
  if (!saved && error) *error = saved.Error().Text;
  return saved.Ok();
}

bool Chart::SaveToPng(const std::string& path, std::string* error, int width, int height) {
  return SaveImage(path, "PNG", error, width, height);
}
bool Chart::SaveToBmp(const std::string& path, std::string* error, int width, int height) {
  return SaveImage(path, "BMP", error, width, height);
}

void Chart::RenderTo(QPainter& painter, const QRectF& target, QSize logicalSize) {
  const int w = logicalSize.width() > 0 ? logicalSize.width() : std::max(1, width());
  const int h = logicalSize.height() > 0 ? logicalSize.height() : std::max(1, height());
  // The chart is recorded at its logical size and then scaled onto the target, so fonts and pens
  // keep their proportion to the plot. Example: 400 × 250 drawn into an 800 × 500 target scales by
  // 2.
  QPicture pic;
  {
    QCPPainter p(&pic);
    toPainter(&p, w, h);
    p.end();
  }
  painter.save();
  painter.translate(target.topLeft());
  painter.scale(target.width() / w, target.height() / h);
  painter.drawPicture(0, 0, pic);
  painter.restore();
}

void Chart::RenderTo(QPaintDevice& device) {
  QPainter p(&device);
  // Nothing is drawn when the device cannot be painted on.
  if (!p.isActive()) return;
  RenderTo(p, QRectF(0, 0, device.width(), device.height()));
}

double ChartTickStep(double desired, double span, int maxTicks) {
  // Returns 0 for a non-positive or non-finite span, or for maxTicks <= 0.
  if (!(span > 0) || !std::isfinite(span) || maxTicks <= 0) return 0;
  const double least = span / maxTicks;  // the smallest step that keeps the labels apart
  double base = desired;
  // Without a wanted step, the start is the power of ten at or below least. Example: least = 12.5
  // gives 10.
  if (!(base > 0) || !std::isfinite(base)) base = std::pow(10.0, std::floor(std::log10(least)));
  // A wanted step that is already coarse enough is kept as it is.
  if (base >= least) return base;
  // A step reads well when its leading digits are 1, 2, 2.5, 4 or 5.
  const auto round = [](double s) {
    const double m = s / std::pow(10.0, std::floor(std::log10(s)));
    for (const double n : {1.0, 2.0, 2.5, 4.0, 5.0, 10.0})
      if (std::abs(m - n) < 1e-9 * n) return true;
    return false;
  };
  // best is the first of base × {2, 5, 10} × 10^k that reaches least. Example: base 2.5, least 8
  // gives 5 (too small), then 12.5.
  double best = HUGE_VAL;
  static constexpr double kFactors[] = {2, 5, 10};
  // Stops before decade overflows. If nothing is found, best stays HUGE_VAL and least is returned.
  for (double decade = 1; decade < 1e300 && best == HUGE_VAL; decade *= 10) {
    for (const double f : kFactors) {
      const double s = base * decade * f;
      if (s >= least) {
        best = s;
        break;
      }
    }
  }
  // Doublings of the desired step, where one that reads well comes first.
  for (double s = base * 2; s < best; s *= 2)
    if (s >= least && round(s)) return s;
  // Continuing that example, the doublings 5 and 10 come before 12.5, and 10 reaches 8 and reads
  // well, so 10 is returned.
  return std::isfinite(best) ? best : least;
}

TChartRange ChartRoundedRange(double lo, double hi, double step) {
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(lo) || !std::isfinite(hi)) return {lo, hi};
  // Non-negative data starts at 0. Negative data starts at the multiple of step just below lo.
  const double bottom = lo >= 0 ? 0.0 : std::floor(lo / step) * step;
  const double room = 0.02 * (hi - bottom);
  // The top leaves 2% headroom above hi and lands on a multiple of step. Example: lo = 3, hi = 97,
  // step = 20 gives bottom 0, room 1.94, top 100.
  double top = std::ceil((hi + room) / step) * step;
  // The top always ends strictly above hi.
  if (top <= hi) top += step;
  return {bottom, top};
}

QRectF FitRect(const QSizeF& size, const QRectF& page) {
  if (!(size.width() > 0) || !(size.height() > 0) || !(page.width() > 0) || !(page.height() > 0)) return {};
  // The larger scale at which both sides still fit. Example: a 400 × 250 chart on an 800 × 1000
  // page scales by 2, to 800 × 500 at the top.
  const double s = std::min(page.width() / size.width(), page.height() / size.height());
  const QSizeF fitted(size.width() * s, size.height() * s);
  // Centred across the page, at its top.
  return QRectF(QPointF(page.left() + (page.width() - fitted.width()) / 2, page.top()), fitted);
}

bool Chart::Print(QPrinter& printer, QPageLayout::Orientation orientation) {
  // Orientation and resolution are restored at the end whether or not painting succeeded.
  const QPageLayout::Orientation oldOrientation = printer.pageLayout().orientation();
  const int oldResolution = printer.resolution();
  printer.setPageOrientation(orientation);
  // The page is laid out in pixels of the screen's resolution: the chart is
  // drawn at its on-screen size in those pixels, so its fonts (sized in
  // points) and pens keep their proportion to the axes, and then scaled up to
  // the page. A printer of its own resolution would size the fonts for its
  // dots while the chart's geometry stays in screen pixels.
  const int dpi = std::max(1, logicalDpiY());
  printer.setResolution(dpi);
  const int w = std::max(1, width()), h = std::max(1, height());
  QCPPainter painter;
  bool ok = painter.begin(&printer);
  if (ok) {
    // Vectorized mode keeps QCPPainter from pixel-aligning for a screen.
    painter.setMode(QCPPainter::pmVectorized);
    const QRectF target = FitRect(QSizeF(w, h), QRectF(QPointF(0, 0), QSizeF(painter.viewport().size())));
    if (!target.isEmpty()) {
      painter.save();
      painter.translate(target.topLeft());
      painter.scale(target.width() / w, target.height() / h);
      // Clips to the chart's own area in chart pixels, before scaling.
      painter.setClipRect(QRect(0, 0, w, h));
      toPainter(&painter, w, h);
      painter.restore();
    }
    // The result of end() is returned, so a failure to finish the page is reported.
    ok = painter.end();
  }
  // Restored in the reverse order of setting.
  printer.setResolution(oldResolution);
  printer.setPageOrientation(oldOrientation);
  return ok;
}

bool Chart::PrintToPdf(const std::string& path, QPageLayout::Orientation orientation, std::string* error) {
  // The temporary folder and the PDF inside it are removed when dir goes out of scope.
  QTemporaryDir dir;
  if (!dir.isValid()) {
    if (error) *error = "cannot create a temporary folder";
    return false;
  }
  const QString tmp = dir.filePath(QStringLiteral("chart.pdf"));
  {
    // The printer lives in its own block, so it is gone before the file is read back.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(tmp);
    if (!Print(printer, orientation)) {
      if (error) *error = "cannot print the chart";
      return false;
    }
  }
  // The PDF is copied through AtomicWrite, so a failed print never leaves a partial file at path.
  QFile f(tmp);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = "cannot read the printed chart";
    return false;
  }
  const QByteArray bytes = f.readAll();
  const TStatus saved = AtomicWrite(path, [&](std::FILE* out) {
    return std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out) ==
           static_cast<std::size_t>(bytes.size());
  });
  if (!saved && error) *error = saved.Error().Text;
  return saved.Ok();
}

ChartSeries* Chart::SeriesAt(QPointF pos, int* index) {
  UpdateChartLayout();
  // The last-added series is checked first. The first series with any hit wins, even if a later
  // one lies nearer.
  for (auto it = onChart_.rbegin(); it != onChart_.rend(); ++it) {
    ChartSeries* s = *it;
    const std::size_t n = s->x_.size();
    if (n == 0) continue;
    QCPAxis* kx = Axis(s->hAxis_).Native();
    QCPAxis* vy = Axis(s->vAxis_).Native();
    double xa, xb, ya, yb;
    AxisTransform(kx, &xa, &xb);
    AxisTransform(vy, &ya, &yb);
    const bool pointers = s->pointerVisible_ && s->type_ != SeriesType::FastLine;
    // pointerW_ and pointerH_ are half-sizes, so the larger one plus 2 pixels covers the marker.
    const double ptol = pointers ? std::max(s->pointerW_, s->pointerH_) + 2.0 : 0.0;
    // Lines accept clicks within 3 pixels plus half the pen. Example: lineWidth 2 gives 4.
    const double ltol = s->type_ == SeriesType::Point ? 0.0 : 3.0 + s->lineWidth_ / 2.0;
    const double tol = std::max(ptol, ltol);
    std::size_t first = 0, last = n;
    // A flat key transform (xb == 0) would divide by zero, so it searches every point.
    if (s->sorted_ && xb != 0) {
      double a = (pos.x() - tol - xa) / xb, b = (pos.x() + tol - xa) / xb;
      // A reversed axis has xb < 0 and so gives the bounds in reverse.
      if (a > b) std::swap(a, b);
      std::tie(first, last) = SortedWindow(s->x_, a, b);
    }
    double best = std::numeric_limits<double>::max();
    int bestI = -1;
    auto pt = [&](std::size_t i) { return QPointF(xa + xb * s->x_[i], ya + yb * s->y_[i]); };
    for (std::size_t i = first; i < last; ++i) {
      if (!Finite(s->x_[i], s->y_[i])) continue;
      const QPointF p = pt(i);
      const double d = std::hypot(p.x() - pos.x(), p.y() - pos.y());
      // A marker hit counts when the click is within the marker tolerance.
      if (pointers && d <= ptol && d < best) {
        best = d;
        bestI = static_cast<int>(i);
      }
      // The segment to the next point is tested too, unless either end is non-finite.
      if (ltol > 0 && i + 1 < n && Finite(s->x_[i + 1], s->y_[i + 1])) {
        const QPointF q = pt(i + 1);
        const double ds = SegmentDistance(pos, p, q);
        if (ds <= ltol && ds < best) {
          best = ds;
          const double dq = std::hypot(q.x() - pos.x(), q.y() - pos.y());
          // A segment hit reports whichever of its two end points is nearer to the click.
          bestI = static_cast<int>(dq < d ? i + 1 : i);
        }
      }
    }
    // Only a series with a hit stops the search. Otherwise the next series is tried.
    if (bestI >= 0) {
      if (index) *index = bestI;
      return s;
    }
  }
  // With no hit the index is set to -1 and null is returned.
  if (index) *index = -1;
  return nullptr;
}

void Chart::mousePressEvent(QMouseEvent* event) {
  // The base class handles the press first, then a left click is hit-tested and reported through
  // SeriesClicked.
  QCustomPlot::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  int index = -1;
  if (ChartSeries* s = SeriesAt(event->position(), &index)) emit SeriesClicked(s, index);
}

void Chart::mouseDoubleClickEvent(QMouseEvent* event) {
  QCustomPlot::mouseDoubleClickEvent(event);
  // Emitted for any button, whether or not a series was hit.
  emit DoubleClicked();
}

}  // namespace morvane
