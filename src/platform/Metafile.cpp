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

#include "core/common/FileUtil.h"
#include "platform/Chart.h"

namespace morvane {

namespace mf = metafile;

class MetafilePaintEngine : public QPaintEngine {
 public:
  explicit MetafilePaintEngine(MetafileDevice* device)
      : QPaintEngine(PaintEngineFeatures(QPaintEngine::AllFeatures) & ~PaintEngineFeatures(QPaintEngine::PerspectiveTransform)),
        device_(device) {}

  bool begin(QPaintDevice*) override {
    pen_ = QPen(Qt::black);
    brush_ = QBrush();
    font_ = QFont();
    transform_ = QTransform();
    return true;
  }
  bool end() override { return true; }
  Type type() const override { return static_cast<Type>(QPaintEngine::User + 17); }

  void updateState(const QPaintEngineState& state) override {
    const auto flags = state.state();
    if (flags & DirtyPen) pen_ = state.pen();
    if (flags & DirtyBrush) brush_ = state.brush();
    if (flags & DirtyFont) font_ = state.font();
    if (flags & DirtyTransform) transform_ = state.transform();
  }

  void drawLines(const QLineF* lines, int count) override {
    if (!PenVisible()) return;
    Use(true, false);
    for (int i = 0; i < count; ++i) Ops().push_back(mf::op::Line{Map(lines[i].p1()), Map(lines[i].p2())});
  }

  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    if (count < 2) return;
    std::vector<mf::Point> pts;
    pts.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i) pts.push_back(Map(points[i]));
    if (mode == PolylineMode) {
      if (!PenVisible()) return;
      Use(true, false);
      Ops().push_back(mf::op::Polyline{std::move(pts)});
      return;
    }
    if (!PenVisible() && !BrushVisible()) return;
    Use(true, true);
    Ops().push_back(mf::op::Polygon{std::move(pts)});
  }

  void drawRects(const QRectF* rects, int count) override {
    if (!PenVisible() && !BrushVisible()) return;
    Use(true, true);
    for (int i = 0; i < count; ++i) {
      const QRectF& r = rects[i];
      if (transform_.isRotating()) {
        const QPolygonF poly = transform_.map(QPolygonF(r));
        std::vector<mf::Point> pts;
        for (const QPointF& p : poly) pts.push_back(Round(p));
        Ops().push_back(mf::op::Polygon{std::move(pts)});
        continue;
      }
      const QRectF m = transform_.mapRect(r);
      Ops().push_back(mf::op::Rectangle{Int(m.left()), Int(m.top()), Int(m.right()) + 1, Int(m.bottom()) + 1});
    }
  }

  void drawEllipse(const QRectF& r) override {
    if (!PenVisible() && !BrushVisible()) return;
    if (transform_.isRotating()) {
      QPainterPath path;
      path.addEllipse(r);
      drawPath(path);
      return;
    }
    Use(true, true);
    const QRectF m = transform_.mapRect(r);
    Ops().push_back(mf::op::Ellipse{Int(m.left()), Int(m.top()), Int(m.right()) + 1, Int(m.bottom()) + 1});
  }

  void drawPoints(const QPointF* points, int count) override {
    if (!PenVisible()) return;
    Use(true, false);
    for (int i = 0; i < count; ++i) {
      const mf::Point p = Map(points[i]);
      Ops().push_back(mf::op::Line{p, {p.X + 1, p.Y}});
    }
  }

  void drawPath(const QPainterPath& path) override {
    const bool fill = BrushVisible();
    if (!PenVisible() && !fill) return;
    Use(true, true);
    for (const QPolygonF& poly : path.toSubpathPolygons(transform_)) {
      if (poly.size() < 2) continue;
      std::vector<mf::Point> pts;
      pts.reserve(static_cast<std::size_t>(poly.size()));
      for (const QPointF& p : poly) pts.push_back(Round(p));
      if (fill && poly.isClosed())
        Ops().push_back(mf::op::Polygon{std::move(pts)});
      else if (PenVisible())
        Ops().push_back(mf::op::Polyline{std::move(pts)});
    }
  }

  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    const QString text = item.text();
    if (text.isEmpty()) return;
    const QFont font = item.font();
    const double scale = std::sqrt(std::fabs(transform_.determinant()));
    const double dpi = device_->Picture().Dpi;
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72.0;
    mf::Font f;
    f.Height = std::max(1, static_cast<int>(std::lround(pixels * scale)));
    f.Weight = font.bold() ? 700 : 400;
    f.Italic = font.italic();
    f.Face = font.family().toLatin1().toStdString();
    const double angle = std::atan2(-transform_.m12(), transform_.m11()) * 180.0 / M_PI;
    f.Escapement = static_cast<int>(std::lround(angle * 10.0));
    Ops().push_back(mf::op::SetFont{f});
    Ops().push_back(mf::op::SetTextColor{Colour(pen_.color())});

    mf::op::Text t;
    t.Origin = Map(p);
    const QFontMetricsF metrics(font, device_);
    double used = 0.0, exact = 0.0;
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

  static std::int32_t Int(double v) {
    return static_cast<std::int32_t>(std::lround(std::clamp(v, -1e9, 1e9)));
  }
  static mf::Point Round(const QPointF& p) { return {Int(p.x()), Int(p.y())}; }
  mf::Point Map(const QPointF& p) const { return Round(transform_.map(p)); }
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

  MetafileDevice* device_;
  QPen pen_;
  QBrush brush_;
  QFont font_;
  QTransform transform_;
};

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
  std::string error;
  const std::string file = path.toStdString();
  if (mf::SaveMetafile(file, picture_, mf::FormatForPath(file), &error)) return true;
  if (why) *why = QString::fromStdString(error);
  return false;
}

bool SavePicture(int width, int height, const std::function<void(QPainter&)>& paint, const QString& path,
                 QString* why) {
  MetafileDevice device(width, height);
  {
    QPainter painter(&device);
    paint(painter);
  }
  return device.Save(path, why);
}

namespace {
bool IsBitmap(const QString& path) { return QFileInfo(path).suffix().compare("bmp", Qt::CaseInsensitive) == 0; }

bool SaveBitmap(const QPixmap& pixmap, const QString& path, QString* why) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (pixmap.isNull() || !pixmap.save(&buffer, "BMP")) {
    if (why) *why = "Cannot make the bitmap for " + path;
    return false;
  }
  std::string error;
  if (AtomicWrite(
          path.toStdString(),
          [&](std::FILE* f) { return std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f) ==
                                     static_cast<std::size_t>(bytes.size()); },
          &error, true))
    return true;
  if (why) *why = QString::fromStdString(error);
  return false;
}
}  // namespace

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

bool SaveWidgetPicture(QWidget* widget, const QString& path, QString* why) {
  if (!widget) return false;
  const int w = std::max(1, widget->width()), h = std::max(1, widget->height());
  if (IsBitmap(path)) {
    return SaveBitmap(widget->grab(), path, why);
  }
  return SavePicture(w, h, [widget](QPainter& p) { widget->render(&p); }, path, why);
}

}  // namespace morvane
