/*
 * Records QPainter drawing as vector operations in a metafile picture, and saves charts and
 * widgets either as such pictures or as BMP files. MetafilePaintEngine follows the painter's pen,
 * brush, font, transform and clip through updateState. Each drawing call maps its geometry to
 * device pixels, cuts it to the clip rectangle, and appends pen and brush selections followed by
 * the shape to the picture that MetafileDevice owns. MetafileDevice gives Qt the picture's size
 * and resolution and writes the picture in the format FormatForPath chooses for the file name. A
 * QPainter must be finished before Save, which SavePicture ensures by ending the painter's scope
 * first.
 */
#include "platform/Metafile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <qcustomplot.h>

#include <cmath>
#include <optional>

#include "core/common/FileUtil.h"
#include "platform/Chart.h"

namespace morvane {

namespace mf = metafile;

class MetafilePaintEngine : public QPaintEngine {
 public:
  // Declares every paint engine feature except perspective transforms.
  explicit MetafilePaintEngine(MetafileDevice* device)
      : QPaintEngine(PaintEngineFeatures(QPaintEngine::AllFeatures) & ~PaintEngineFeatures(QPaintEngine::PerspectiveTransform)),
        device_(device) {}

  // Resets the tracked state at the start of each painting pass, so nothing from an earlier pass
  // carries over.
  bool begin(QPaintDevice*) override {
    pen_ = QPen(Qt::black);
    brush_ = QBrush();
    font_ = QFont();
    transform_ = QTransform();
    clip_.reset();
    clipEnabled_ = false;
    return true;
  }
  bool end() override { return true; }
  // A custom engine type above QPaintEngine::User.
  Type type() const override { return static_cast<Type>(QPaintEngine::User + 17); }

  void updateState(const QPaintEngineState& state) override {
    const auto flags = state.state();
    if (flags & DirtyPen) pen_ = state.pen();
    if (flags & DirtyBrush) brush_ = state.brush();
    if (flags & DirtyFont) font_ = state.font();
    // The transform is taken before the clip in the same call, so a clip that arrives with a new
    // transform is mapped by the new one. Keeping the clip in device pixels means later transform
    // changes do not move it.
    if (flags & DirtyTransform) transform_ = state.transform();
    // The clip is kept as a device rectangle (a clip of another shape by its
    // bounds) and applied to the geometry, since the picture records none.
    if (flags & DirtyClipPath) SetClip(transform_.map(state.clipPath()).boundingRect(), state.clipOperation());
    if (flags & DirtyClipRegion)
      SetClip(transform_.mapRect(QRectF(state.clipRegion().boundingRect())), state.clipOperation());
    if (flags & DirtyClipEnabled) clipEnabled_ = state.isClipEnabled();
  }

  // Each segment is mapped, cut to the clip and dropped when nothing is left. The pen is selected
  // once, before the first segment that survives, so an entirely clipped call records nothing.
  void drawLines(const QLineF* lines, int count) override {
    if (!PenVisible()) return;
    bool used = false;
    for (int i = 0; i < count; ++i) {
      QPointF a = transform_.map(lines[i].p1()), b = transform_.map(lines[i].p2());
      if (!ClipLine(a, b)) continue;
      if (!used) Use(true, false);
      used = true;
      Ops().push_back(mf::op::Line{Round(a), Round(b)});
    }
  }

  // Points are mapped to device pixels up front, so EmitPolyline and EmitPolygon work only in
  // device space.
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    if (count < 2) return;
    QPolygonF device;
    device.reserve(count);
    for (int i = 0; i < count; ++i) device.push_back(transform_.map(points[i]));
    if (mode == PolylineMode) {
      if (!PenVisible()) return;
      EmitPolyline(device);
      return;
    }
    if (!PenVisible() && !BrushVisible()) return;
    EmitPolygon(device);
  }

  // A rotated rectangle becomes a four-corner polygon. Otherwise a rectangle outside the clip
  // (half a pixel of slack) is skipped, one crossing the clip edge is cut as a polygon, and only
  // one lying wholly inside is recorded as a Rectangle.
  void drawRects(const QRectF* rects, int count) override {
    if (!PenVisible() && !BrushVisible()) return;
    for (int i = 0; i < count; ++i) {
      const QRectF& r = rects[i];
      if (transform_.isRotating()) {
        EmitPolygon(transform_.map(QPolygonF(r)));
        continue;
      }
      const QRectF m = transform_.mapRect(r);
      const std::optional<QRectF> c = Clip();
      if (c && !m.intersects(c->adjusted(-0.5, -0.5, 0.5, 0.5))) continue;
      if (c && !c->contains(m)) {
        // Cut to the clip: the part inside it, as a polygon.
        EmitPolygon(QPolygonF(m));
        continue;
      }
      Use(true, true);
      // The right and bottom coordinates are recorded one past the rounded edges.
      Ops().push_back(mf::op::Rectangle{Int(m.left()), Int(m.top()), Int(m.right()) + 1, Int(m.bottom()) + 1});
    }
  }

  // A rotated ellipse goes through drawPath as flattened polygons. An unrotated one is skipped
  // only when it misses the clip entirely; it is recorded whole, not cut.
  void drawEllipse(const QRectF& r) override {
    if (!PenVisible() && !BrushVisible()) return;
    if (transform_.isRotating()) {
      QPainterPath path;
      path.addEllipse(r);
      drawPath(path);
      return;
    }
    const QRectF m = transform_.mapRect(r);
    if (const std::optional<QRectF> c = Clip(); c && !m.intersects(*c)) return;
    Use(true, true);
    Ops().push_back(mf::op::Ellipse{Int(m.left()), Int(m.top()), Int(m.right()) + 1, Int(m.bottom()) + 1});
  }

  // Each visible point becomes a one-pixel line from p to p plus one in x; points outside the clip
  // (with half a pixel of slack) are dropped.
  void drawPoints(const QPointF* points, int count) override {
    if (!PenVisible()) return;
    bool used = false;
    for (int i = 0; i < count; ++i) {
      if (!Inside(transform_.map(points[i]))) continue;
      if (!used) Use(true, false);
      used = true;
      const mf::Point p = Map(points[i]);
      Ops().push_back(mf::op::Line{p, {p.X + 1, p.Y}});
    }
  }

  // toSubpathPolygons applies the transform, so each subpath is already in device pixels. A closed
  // subpath is filled when the brush is visible; any other subpath is stroked when the pen is
  // visible.
  void drawPath(const QPainterPath& path) override {
    const bool fill = BrushVisible();
    if (!PenVisible() && !fill) return;
    for (const QPolygonF& poly : path.toSubpathPolygons(transform_)) {
      if (poly.size() < 2) continue;
      if (fill && poly.isClosed())
        EmitPolygon(poly);
      else if (PenVisible())
        EmitPolyline(poly);
    }
  }

  // Text is recorded only when its origin lies inside the clip, and then whole, not cut. The font
  // height is the pixel size, or the point size times dpi over 72, scaled by the transform: 9 pt
  // at 96 dpi gives 12 pixels.
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    const QString text = item.text();
    if (text.isEmpty() || !Inside(transform_.map(p))) return;
    const QFont font = item.font();
    const double scale = std::sqrt(std::fabs(transform_.determinant()));
    const double dpi = device_->Picture().Dpi;
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72.0;
    mf::Font f;
    f.Height = std::max(1, static_cast<int>(std::lround(pixels * scale)));
    f.Weight = font.bold() ? 700 : 400;
    f.Italic = font.italic();
    f.Face = font.family().toLatin1().toStdString();
    // The escapement is in tenths of a degree: the identity gives 0, and a painter rotated by Qt's
    // +90 degrees gives m11 = 0 and m12 = 1, so -900.
    const double angle = std::atan2(-transform_.m12(), transform_.m11()) * 180.0 / M_PI;
    f.Escapement = static_cast<int>(std::lround(angle * 10.0));
    Ops().push_back(mf::op::SetFont{f});
    Ops().push_back(mf::op::SetTextColor{Colour(pen_.color())});

    mf::op::Text t;
    t.Origin = Map(p);
    const QFontMetricsF metrics(font, device_);
    double used = 0.0, exact = 0.0;
    // Advances are rounded from the running exact total, so rounding errors never add up. With 5.4
    // pixels per character the totals 5.4, 10.8 and 16.2 give advances 5, 6 and 5, which sum to
    // 16.
    for (const QChar c : text) {
      t.Chars.push_back(static_cast<char16_t>(c.unicode()));
      exact += metrics.horizontalAdvance(c) * scale;
      const auto advance = static_cast<std::int32_t>(std::lround(exact - used));
      used += advance;
      t.Advances.push_back(advance);
    }
    Ops().push_back(std::move(t));
  }

  // Pixmaps and images are not recorded: the metafile holds vector drawing only.
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}

 private:
  std::vector<mf::Operation>& Ops() { return device_->Picture().Operations; }

  // Clamped to plus or minus 1e9 so lround of a far-off coordinate still fits in 32 bits.
  static std::int32_t Int(double v) {
    return static_cast<std::int32_t>(std::lround(std::clamp(v, -1e9, 1e9)));
  }
  static mf::Point Round(const QPointF& p) { return {Int(p.x()), Int(p.y())}; }
  mf::Point Map(const QPointF& p) const { return Round(transform_.map(p)); }
  // Alpha is dropped: the picture's colours are RGB only.
  static mf::Color Colour(const QColor& c) {
    const QColor rgb = c.toRgb();
    return {static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
            static_cast<std::uint8_t>(rgb.blue())};
  }
  bool PenVisible() const { return pen_.style() != Qt::NoPen && pen_.color().alpha() > 0; }
  bool BrushVisible() const { return brush_.style() != Qt::NoBrush && brush_.color().alpha() > 0; }

  // Brings the picture's pen and brush up to the painter's.
  void Use(bool pen, bool brush) {
    if (pen) {
      mf::Pen p;
      switch (pen_.style()) {
        case Qt::NoPen: p.Style = mf::PenStyle::Null; break;
        case Qt::DashLine: p.Style = mf::PenStyle::Dash; break;
        case Qt::DotLine: p.Style = mf::PenStyle::Dot; break;
        case Qt::DashDotLine: p.Style = mf::PenStyle::DashDot; break;
        case Qt::DashDotDotLine: p.Style = mf::PenStyle::DashDotDot; break;
        default: p.Style = mf::PenStyle::Solid; break;
      }
      if (pen_.color().alpha() == 0) p.Style = mf::PenStyle::Null;
      const double scale = pen_.isCosmetic() ? 1.0 : std::sqrt(std::fabs(transform_.determinant()));
      p.Width = std::max(1, static_cast<int>(std::lround(pen_.widthF() * scale)));
      p.Colour = Colour(pen_.color());
      Ops().push_back(mf::op::SetPen{p});
    }
    if (brush) {
      mf::Brush b;
      b.Hollow = !BrushVisible();
      b.Colour = Colour(brush_.color());
      Ops().push_back(mf::op::SetBrush{b});
    }
  }

  // ---- clipping ----------------------------------------------------------
  void SetClip(const QRectF& rect, Qt::ClipOperation op) {
    switch (op) {
      case Qt::NoClip: clip_.reset(); break;
      case Qt::ReplaceClip: clip_ = rect; break;
      // Intersecting with no earlier clip takes the new rectangle as it is.
      case Qt::IntersectClip: clip_ = clip_ ? clip_->intersected(rect) : rect; break;
    }
  }
  // The clip in force (device pixels), if any.
  std::optional<QRectF> Clip() const { return clipEnabled_ ? clip_ : std::nullopt; }
  bool Inside(const QPointF& p) const {
    const std::optional<QRectF> c = Clip();
    return !c || c->adjusted(-0.5, -0.5, 0.5, 0.5).contains(p);
  }
  // Cuts the segment a-b to the clip (Liang-Barsky); false when nothing is left.
  bool ClipLine(QPointF& a, QPointF& b) const {
    const std::optional<QRectF> c = Clip();
    if (!c) return true;
    const QRectF r = *c;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0.0) {
        if (q[i] < 0.0) return false;
        continue;
      }
      const double t = q[i] / p[i];
      if (p[i] < 0.0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
      if (t0 > t1) return false;
    }
    const QPointF from = a;
    if (t1 < 1.0) b = from + QPointF(dx, dy) * t1;
    if (t0 > 0.0) a = from + QPointF(dx, dy) * t0;
    return true;
  }
  // A polyline in device pixels, cut into the runs that lie inside the clip.
  void EmitPolyline(const QPolygonF& points) {
    std::vector<std::vector<mf::Point>> runs;
    std::vector<mf::Point> run;
    const auto flush = [&] {
      if (run.size() >= 2) runs.push_back(std::move(run));
      run.clear();
    };
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
      QPointF a = points[i], b = points[i + 1];
      if (!ClipLine(a, b)) {
        flush();
        continue;
      }
      const mf::Point pa = Round(a), pb = Round(b);
      if (run.empty() || !(run.back() == pa)) {
        flush();
        run.push_back(pa);
      }
      run.push_back(pb);
      if (b != points[i + 1]) flush();  // leaves the clip here
    }
    flush();
    if (runs.empty()) return;
    Use(true, false);
    for (auto& r : runs) Ops().push_back(mf::op::Polyline{std::move(r)});
  }
  // A polygon in device pixels cut to the clip (Sutherland-Hodgman).
  void EmitPolygon(QPolygonF poly) {
    if (const std::optional<QRectF> c = Clip()) {
      const QRectF r = *c;
      for (int edge = 0; edge < 4 && !poly.isEmpty(); ++edge) {
        const auto inside = [&](const QPointF& p) {
          return edge == 0 ? p.x() >= r.left() : edge == 1 ? p.x() <= r.right() : edge == 2 ? p.y() >= r.top()
                                                                                               : p.y() <= r.bottom();
        };
        const auto cross = [&](const QPointF& a, const QPointF& b) {
          const double t = edge == 0 ? (r.left() - a.x()) / (b.x() - a.x())
                         : edge == 1 ? (r.right() - a.x()) / (b.x() - a.x())
                         : edge == 2 ? (r.top() - a.y()) / (b.y() - a.y())
                                     : (r.bottom() - a.y()) / (b.y() - a.y());
          return a + (b - a) * t;
        };
        QPolygonF out;
        for (qsizetype i = 0; i < poly.size(); ++i) {
          const QPointF& cur = poly[i];
          const QPointF& prev = poly[(i + poly.size() - 1) % poly.size()];
          if (inside(cur)) {
            if (!inside(prev)) out.push_back(cross(prev, cur));
            out.push_back(cur);
          } else if (inside(prev)) {
            out.push_back(cross(prev, cur));
          }
        }
        poly = out;
      }
    }
    if (poly.size() < 3) return;
    std::vector<mf::Point> pts;
    pts.reserve(static_cast<std::size_t>(poly.size()));
    for (const QPointF& p : poly) pts.push_back(Round(p));
    Use(true, true);
    Ops().push_back(mf::op::Polygon{std::move(pts)});
  }

  MetafileDevice* device_;
  std::optional<QRectF> clip_;
  bool clipEnabled_ = false;
  QPen pen_;
  QBrush brush_;
  QFont font_;
  QTransform transform_;
};

// Width, height and dpi are raised to at least 1, which also keeps the millimetre sizes from
// dividing by zero.
MetafileDevice::MetafileDevice(int width, int height, int dpi) : engine_(std::make_unique<MetafilePaintEngine>(this)) {
  picture_.Width = std::max(1, width);
  picture_.Height = std::max(1, height);
  picture_.Dpi = std::max(1, dpi);
}

MetafileDevice::~MetafileDevice() = default;

QPaintEngine* MetafileDevice::paintEngine() const { return engine_.get(); }

int MetafileDevice::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth: return picture_.Width;
    case PdmHeight: return picture_.Height;
    // Pixels over dpi give inches, and times 25.4 gives millimetres, all in integers: 960 pixels
    // at 96 dpi gives 960 times 254 over 960, so 254 mm.
    case PdmWidthMM: return static_cast<int>(picture_.Width * 254LL / (10LL * picture_.Dpi));
    case PdmHeightMM: return static_cast<int>(picture_.Height * 254LL / (10LL * picture_.Dpi));
    case PdmNumColors: return 0x7FFFFFFF;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return picture_.Dpi;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
  }
}

bool MetafileDevice::Save(const QString& path, QString* why) const {
  const std::string file = path.toStdString();
  // The file format is chosen from the path by FormatForPath; on failure the status's error text
  // goes to *why when why is given.
  const TStatus saved = mf::SaveMetafile(file, picture_, mf::FormatForPath(file));
  if (saved) return true;
  if (why) *why = QString::fromStdString(saved.Error().Text);
  return false;
}

bool SavePicture(int width, int height, const std::function<void(QPainter&)>& paint, const QString& path,
                 QString* why) {
  MetafileDevice device(width, height);
  {
    // The painter's scope ends before Save, so all painting is finished before the picture is
    // written.
    QPainter painter(&device);
    paint(painter);
  }
  return device.Save(path, why);
}

namespace {
bool IsBitmap(const QString& path) { return QFileInfo(path).suffix().compare("bmp", Qt::CaseInsensitive) == 0; }

// The bitmap is encoded in memory first. The write through AtomicWrite succeeds only when fwrite
// writes every byte, and a null pixmap or a failed encoding fails before any file is touched.
bool SaveBitmap(const QPixmap& pixmap, const QString& path, QString* why) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (pixmap.isNull() || !pixmap.save(&buffer, "BMP")) {
    if (why) *why = "Cannot make the bitmap for " + path;
    return false;
  }
  const TStatus saved = AtomicWrite(path.toStdString(), [&](std::FILE* f) {
    return std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f) ==
           static_cast<std::size_t>(bytes.size());
  });
  if (saved) return true;
  if (why) *why = QString::fromStdString(saved.Error().Text);
  return false;
}
}  // namespace

// A null chart returns false and leaves *why unset. BMP paths are rendered to pixels and every
// other path to the metafile device, both at the chart's current size with a minimum of 1 by 1.
bool SaveChartPicture(QCustomPlot* chart, const QString& path, QString* why) {
  if (!chart) return false;
  const int w = std::max(1, chart->width()), h = std::max(1, chart->height());
  auto* own = qobject_cast<Chart*>(chart);  // draws its after-draw additions too
  if (IsBitmap(path))
    return SaveBitmap(own ? QPixmap::fromImage(own->ToImage(w, h)) : chart->toPixmap(w, h), path, why);
  MetafileDevice device(w, h);
  if (own) {
    own->RenderTo(device);
  } else {
    QCPPainter painter(&device);
    chart->toPainter(&painter, w, h);
  }
  return device.Save(path, why);
}

// A null widget returns false and leaves *why unset; other paths are recorded through SavePicture
// at the widget's size.
bool SaveWidgetPicture(QWidget* widget, const QString& path, QString* why) {
  if (!widget) return false;
  const int w = std::max(1, widget->width()), h = std::max(1, widget->height());
  if (IsBitmap(path)) {
    return SaveBitmap(widget->grab(), path, why);
  }
  return SavePicture(w, h, [widget](QPainter& p) { widget->render(&p); }, path, why);
}

}  // namespace morvane
