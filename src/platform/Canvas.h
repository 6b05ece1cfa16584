#pragma once
// Pixel-exact drawing into a QImage with the drawing rules the scoring views
// rely on, and a small widget that shows such an image.
//
// Rules (1-pixel pen; no antialiasing anywhere):
//  - MoveTo/LineTo: a line covers its start point and excludes its end point;
//    the pen position moves to the end point. A line of length 0 draws nothing.
//  - Polyline(p0..pn): each segment excludes its end point, so every vertex is
//    drawn once and the last point is not drawn. The pen position is unchanged.
//  - Rectangle(x1, y1, x2, y2): the outline covers columns x1 and x2 - 1 and
//    rows y1 and y2 - 1; the inside [x1 + 1, x2 - 2] x [y1 + 1, y2 - 2] is
//    filled with the brush (unless the brush is clear). With a clear pen the
//    brush fills [x1, x2 - 1) x [y1, y2 - 1). Corners are ordered first.
//  - FillRect(x1, y1, x2, y2): fills [x1, x2) x [y1, y2) with the brush colour.
//  - Everything is clipped to the image; coordinates anywhere in the int
//    range are accepted (pixels outside are simply not touched).
// 1-pixel lines are rasterised straight into the image bits (Bresenham: along
// the major axis the minor coordinate is the rounded exact value, halves
// rounding away from the start; only the visible part of a line is walked).
// Wider pens, ellipses and text go through QPainter with antialiasing off;
// ellipses and text with a coordinate beyond +-4194304 are not drawn.
// Pen.Mode applies to lines and to Rectangle (outline and fill); FillRect,
// FrameRect and text always copy.
//
// Colours are TColor values in the 0x00BBGGRR layout: red in the low
// byte, blue in the third (clRed == 0x0000FF, clNavy == 0x800000). The top
// byte is ignored when drawing. ToQColor/FromQColor convert.
//
// Contracts
//  - No drawing call ever writes outside the image, for any int coordinates;
//    Pixels() outside returns clInvalid, SetPixels() outside does nothing.
//  - Once sized the image is Format_RGB32 (a default canvas holds a null
//    image); SetSize() keeps what fits and fills the rest with white.
//  - A canvas owns its image and is used by one thread at a time; TImage is
//    GUI-thread only. While it has the keyboard focus TImage draws the
//    style's focus frame over the picture on screen (the canvas is untouched).
//  - Results are pixel-exact and independent of the platform's antialiasing
//    settings (it is always off).
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace morvane {

using TColor = std::uint32_t;

// The standard colours, 0x00BBGGRR.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clLtGray = 0xC0C0C0;
inline constexpr TColor clDkGray = 0x808080;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
// Returned by TCanvas::Pixels for a point outside the image.
inline constexpr TColor clInvalid = 0xFFFFFFFF;

constexpr TColor RGBToColor(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int ColorRed(TColor c) { return static_cast<int>(c & 0xFF); }
constexpr int ColorGreen(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int ColorBlue(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }
// Opaque 0xFFRRGGBB pixel value of a colour (the image format's layout).
constexpr std::uint32_t ColorToPixel(TColor c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(ColorRed(c)) << 16) |
         (static_cast<std::uint32_t>(ColorGreen(c)) << 8) | static_cast<std::uint32_t>(ColorBlue(c));
}
constexpr TColor PixelToColor(std::uint32_t p) {
  return RGBToColor(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                    static_cast<int>(p & 0xFF));
}
QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

// How pen (and Rectangle's brush) pixels combine with the image.
enum class TPenMode { pmCopy, pmNot, pmXor, pmNotXor };
enum class TPenStyle { psSolid, psClear };
enum class TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;
  int Width = 1;  // pixels; 1 (or less) takes the exact rasteriser
  TPenStyle Style = TPenStyle::psSolid;
  TPenMode Mode = TPenMode::pmCopy;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

struct TFont {
  std::string Name = "Sans Serif";
  int Size = 8;  // points, at 96 dots per inch
  TColor Color = clBlack;
  bool Bold = false;
};

// Drawing surface owning its image (QImage::Format_RGB32, 96 dpi). Pen, Brush
// and Font are plain members, set them before drawing. Not thread-safe; one
// canvas per view, GUI thread (or any single thread) only.
class TCanvas {
 public:
  TCanvas() = default;
  // A w x h image filled with `fill`. Negative sizes count as 0.
  TCanvas(int w, int h, TColor fill = clWhite);

  TPen Pen;
  TBrush Brush;
  TFont Font;

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  // Resizes the image keeping the pixels that still fit; new pixels are white.
  void SetSize(int w, int h);
  void Clear(TColor c);  // every pixel := c

  // The image drawn so far (show it with QPainter::drawImage or TImage).
  const QImage& Image() const { return image_; }
  QImage& Image() { return image_; }

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  QPoint PenPos() const { return penPos_; }

  void Polyline(std::span<const QPoint> points);
  void Polyline(const QPoint* points, std::size_t count) { Polyline({points, count}); }

  void Rectangle(int x1, int y1, int x2, int y2);
  void FillRect(int x1, int y1, int x2, int y2);
  // One-pixel frame of [x1, x2) x [y1, y2) in the brush colour.
  void FrameRect(int x1, int y1, int x2, int y2);
  // Ellipse inside the bounding box [x1, x2) x [y1, y2): pen outline, brush fill.
  void Ellipse(int x1, int y1, int x2, int y2);

  // Text with its cell's top-left corner at (x, y), in the font's colour; the
  // cell is first filled with the brush colour unless the brush is clear.
  void TextOut(int x, int y, const QString& text);
  void TextOut(int x, int y, const std::string& utf8) { TextOut(x, y, QString::fromStdString(utf8)); }
  void TextOut(int x, int y, const char* utf8) { TextOut(x, y, QString::fromUtf8(utf8)); }
  int TextWidth(const QString& text) const;
  int TextHeight(const QString& text) const;

  // Colour of one pixel; clInvalid outside the image. Setting outside is ignored.
  TColor Pixels(int x, int y) const;
  void SetPixels(int x, int y, TColor c);

 private:
  void PainterLines(std::span<const QPoint> points);
  void FillSpan(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, TColor c,
                TPenMode mode);
  QFont MakeFont() const;

  QImage image_;
  QPoint penPos_{0, 0};
};

// A widget that shows a canvas at its top-left corner (the area beyond the
// image keeps the window colour). The owner draws into Canvas() and calls
// update(); mouse events are passed on as signals in image coordinates.
class TImage : public QWidget {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent = nullptr);
  TCanvas& Canvas() { return canvas_; }
  const TCanvas& Canvas() const { return canvas_; }
  // Resizes the canvas (keeping what fits) and the widget's size hint.
  void SetImageSize(int w, int h);
  QSize sizeHint() const override;

 signals:
  void Clicked();
  void DoubleClicked();
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void MouseMove(Qt::KeyboardModifiers modifiers, int x, int y);
  void Resized(int w, int h);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TCanvas canvas_;
  bool pressed_ = false;
};

}  // namespace morvane
