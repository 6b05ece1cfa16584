// QPainter drawing recorded into Windows metafiles: the records a painter's
// lines, rectangles, text, pens and brushes become, and a chart whose series
// can be found again in the saved file.
#include "platform/Metafile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <qcustomplot.h>

#include "support/TempDir.h"

namespace morvane {
namespace {

namespace mf = metafile;

// Reads the whole file into a byte vector, or returns an empty one when the file cannot be opened,
// so a missing file fails later at parsing.
std::vector<std::uint8_t> Bytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray a = f.readAll();
  return {a.begin(), a.end()};
}

// Collects the records with the given function in file order; the pointers stay valid only while
// `records` is neither changed nor destroyed.
std::vector<const mf::Record*> Find(const std::vector<mf::Record>& records, std::uint32_t function) {
  std::vector<const mf::Record*> out;
  for (const auto& r : records)
    if (r.Function == function) out.push_back(&r);
  return out;
}

TEST(MetafileDevice, RecordsPainterLinesRectanglesTextPensAndBrushes) {
  MetafileDevice device(200, 100);
  {
    QPainter p(&device);
    p.setPen(QPen(QColor(255, 0, 0), 3));
    p.drawLine(QPointF(10, 20), QPointF(50, 60));
    p.setBrush(QColor(0, 0, 255));
    p.drawRect(QRectF(5, 6, 20, 10));
    // From here on every x is shifted by 100, which the polyline and text records below must show.
    p.translate(100, 0);
    const QPointF pts[3] = {{0, 0}, {10, 10}, {20, 0}};
    p.setPen(QPen(Qt::green, 1, Qt::DashLine));
    p.drawPolyline(pts, 3);
    p.setFont(QFont("DejaVu Sans", 12));
    p.drawText(QPointF(5, 50), "Hz");
  }
  const auto& ops = device.Picture().Operations;
  ASSERT_FALSE(ops.empty());
  const auto wmf = mf::WmfBytes(device.Picture());
  const auto w = mf::ParseWmf(wmf).Value();
  const auto pens = Find(w.Records, mf::wmf::kCreatePen);
  ASSERT_GE(pens.size(), 2u);
  EXPECT_EQ(pens[0]->U16(2), 3);                 // width 3
  // The colour is stored with red in the low byte, so pure red reads 0x0000FF and pure blue
  // 0xFF0000.
  EXPECT_EQ(pens[0]->U32(6), 0x0000FFu);         // red
  EXPECT_EQ(pens.back()->U16(0), 1);             // PS_DASH
  const auto moves = Find(w.Records, mf::wmf::kMoveTo);
  ASSERT_EQ(moves.size(), 1u);
  // MoveTo stores y before x: the line from (10, 20) gives 20 first and 10 second.
  EXPECT_EQ(moves[0]->I16(0), 20);
  EXPECT_EQ(moves[0]->I16(2), 10);
  const auto brushes = Find(w.Records, mf::wmf::kCreateBrush);
  ASSERT_FALSE(brushes.empty());
  EXPECT_EQ(brushes.back()->U32(2), 0xFF0000u);  // blue, solid
  const auto rects = Find(w.Records, mf::wmf::kRectangle);
  ASSERT_EQ(rects.size(), 1u);
  // Rectangle parameters run bottom, right, top, left, so left is the fourth 16-bit value.
  EXPECT_EQ(rects[0]->I16(6), 5);                // left
  EXPECT_EQ(rects[0]->I16(4), 6);                // top
  const auto lines = Find(w.Records, mf::wmf::kPolyline);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->U16(0), 3);
  // After the point count come x and y pairs: (0, 0) translated gives x 100 at offset 2, and the
  // second point (10, 10) gives y 10 at offset 8.
  EXPECT_EQ(lines[0]->I16(2), 100);              // translated
  EXPECT_EQ(lines[0]->I16(8), 10);
  const auto texts = Find(w.Records, mf::wmf::kExtTextOut);
  ASSERT_EQ(texts.size(), 1u);
  // Text position is stored as y then x: (5, 50) translated by 100 gives y 50 and x 105; the
  // characters start at byte 8, after the count and options.
  EXPECT_EQ(texts[0]->I16(0), 50);
  EXPECT_EQ(texts[0]->I16(2), 105);
  EXPECT_EQ(texts[0]->Params[8], 'H');
  EXPECT_GT(texts[0]->I16(10), 0) << "character advances are stored";
  const auto fonts = Find(w.Records, mf::wmf::kCreateFont);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0]->I16(0), -16);              // 12 pt at 96 dpi
  // The enhanced form holds the same drawing.
  const auto e = mf::ParseEmf(mf::EmfBytes(device.Picture())).Value();
  EXPECT_EQ(Find(e.Records, mf::emf::kPolyline).size(), 1u);
  EXPECT_EQ(Find(e.Records, mf::emf::kExtTextOutW).size(), 1u);
}

TEST(MetafileDevice, ChartSeriesAreFoundInTheSavedFiles) {
  test::TempDir dir;
  QCustomPlot plot;
  plot.resize(400, 300);
  auto* graph = plot.addGraph();
  graph->setPen(QPen(QColor(255, 0, 0), 2));
  graph->setData({0, 1, 2, 3, 4}, {10, 40, 20, 30, 5});
  plot.xAxis->setRange(-0.5, 4.5);
  plot.yAxis->setRange(0, 50);
  plot.xAxis->setLabel("Hours");
  plot.replot();
  // The three names cover a lower-case WMF extension, an upper-case EMF one and a bitmap.
  for (const char* name : {"chart.wmf", "chart.EMF", "chart.bmp"}) {
    const QString path = QString::fromStdString(dir.File(name));
    QString why;
    ASSERT_TRUE(SaveChartPicture(&plot, path, &why)) << why.toStdString();
    const auto bytes = Bytes(path);
    // The extension check keeps this branch to the EMF file even when FormatForPath treats other
    // names as EMF.
    if (mf::FormatForPath(name) == mf::Format::Emf && QString(name).endsWith("EMF")) {
      const auto e = mf::ParseEmf(bytes).Value();
      bool red = false;
      // In an EMF pen record the colour follows the handle, style and width, at byte 16.
      for (const auto* pen : Find(e.Records, mf::emf::kCreatePen)) red |= pen->U32(16) == 0x0000FFu;
      EXPECT_TRUE(red) << "the series pen";
      bool series = false;
      // In an EMF polyline the point count follows the 16-byte bounds rectangle.
      for (const auto* line : Find(e.Records, mf::emf::kPolyline)) series |= line->U32(16) == 5;
      EXPECT_TRUE(series) << "a polyline of the five points";
    } else if (QString(name).endsWith("wmf")) {
      const auto w = mf::ParseWmf(bytes).Value();
      // The header's extent equals the 400 by 300 widget.
      EXPECT_EQ(w.Right, 400);
      EXPECT_EQ(w.Bottom, 300);
      bool series = false;
      for (const auto* line : Find(w.Records, mf::wmf::kPolyline)) series |= line->U16(0) == 5;
      EXPECT_TRUE(series) << "a polyline of the five points";
      bool label = false;
      for (const auto* t : Find(w.Records, mf::wmf::kExtTextOut))
        label |= std::string(t->Params.begin() + 8, t->Params.begin() + 8 + t->U16(4)) == "Hours";
      EXPECT_TRUE(label) << "the axis label";
    } else {
      // A bitmap is checked only by its "BM" signature.
      ASSERT_GT(bytes.size(), 2u);
      EXPECT_EQ(bytes[0], 'B');
      EXPECT_EQ(bytes[1], 'M');
    }
  }
}

}  // namespace
}  // namespace morvane
