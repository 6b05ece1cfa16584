#pragma once
// A QPaintDevice that records QPainter drawing as a Windows metafile picture,
// so that any chart, canvas or widget can be saved as ".wmf" (placeable) or
// ".emf" (enhanced). The byte-level writer is core/metafile/Metafile.h.
//
//   MetafileDevice device(640, 400);
//   { QPainter p(&device); chart->toPainter(&p, 640, 400); }   // or widget->render(&p)
//   device.Save("C:/out/PowerDensity.wmf");                     // format by extension
//
// Or in one call: SaveChartPicture(plot, path) for ".wmf", ".emf" and ".bmp",
// SaveWidgetPicture(widget, path) for any widget.
//
// Contracts
//  - Thread: GUI thread (fonts are measured with Qt).
//  - Recorded: lines, polylines, polygons, rectangles, ellipses, points, paths
//    (as polygons), text (baseline origin, rotation, per-character advances),
//    pens (solid, dash, dot, dash-dot, width), solid brushes, fonts and the
//    painter's transform. Not recorded: pixmaps and images, gradients (their
//    base colour is used), transparency (an invisible pen or brush is left
//    out, a translucent one drawn opaque).
//  - Clipping is applied to the geometry, not recorded: the painter's clip
//    (by its bounding rectangle) cuts lines, polylines, polygons and
//    rectangles; points and texts (by their origin) and ellipses (by their
//    bounds) outside it are left out. So a chart's lines end at its plot area.
//  - Units: device pixels at `dpi` (96 by default); the picture's size is the
//    device's width and height.
//  - Save writes through the core's atomic save; false and `why` on failure,
//    the previous file is then kept.
#include <QPaintDevice>
#include <QString>

#include <functional>
#include <memory>

#include "core/metafile/Metafile.h"

class QCustomPlot;
class QPainter;
class QWidget;

namespace morvane {

class MetafilePaintEngine;

class MetafileDevice : public QPaintDevice {
 public:
  MetafileDevice(int width, int height, int dpi = 96);
  ~MetafileDevice() override;
  MetafileDevice(const MetafileDevice&) = delete;
  MetafileDevice& operator=(const MetafileDevice&) = delete;

  QPaintEngine* paintEngine() const override;
  const metafile::MetaPicture& Picture() const { return picture_; }
  metafile::MetaPicture& Picture() { return picture_; }

  // ".emf" in any letter case writes an enhanced metafile, else a placeable WMF.
  bool Save(const QString& path, QString* why = nullptr) const;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  metafile::MetaPicture picture_;
  std::unique_ptr<MetafilePaintEngine> engine_;
};

// Draws `paint` into a new picture of width x height and saves it to `path`.
bool SavePicture(int width, int height, const std::function<void(QPainter&)>& paint, const QString& path,
                 QString* why = nullptr);
// A chart at its current size: ".wmf" / ".emf" as a metafile, ".bmp" as a
// bitmap (any other extension is saved as a WMF).
bool SaveChartPicture(QCustomPlot* chart, const QString& path, QString* why = nullptr);
// A widget rendered at its current size, same extensions.
bool SaveWidgetPicture(QWidget* widget, const QString& path, QString* why = nullptr);

}  // namespace morvane
