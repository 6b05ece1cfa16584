#pragma once
// Vector pictures saved as Windows metafiles: a device-independent list of
// drawing operations (MetaPicture) and its two file forms.
//
//  ".wmf": a placeable Windows metafile: the 22-byte Aldus header (key
//          0x9AC6CDD7, bounding box, units per inch, checksum = XOR of its
//          first ten 16-bit words), the 18-byte metafile header, then records
//          of (size in 16-bit words, function, parameters), ending with
//          META_EOF. Coordinates are 16-bit logical units (clamped).
//  ".emf": an enhanced metafile: EMR_HEADER (" EMF" signature, bounds in
//          device units, frame in 0.01 mm), records of (type, size in bytes),
//          EMR_EOF. Coordinates are 32-bit.
//
// Contracts
//  - Thread: any; no shared state. Qt-free: the Qt paint device of
//    src/platform/Metafile.h records QPainter calls into a MetaPicture.
//  - Units: picture coordinates are pixels of a device of `Dpi` dots per inch
//    (96 unless set); colours are 8-bit RGB.
//  - Objects: each pen, brush and font change creates a new GDI object, selects
//    it and deletes the one it replaces, so at most three objects are live.
//  - Files: SaveMetafile writes through AtomicWrite (a failed write keeps the
//    previous file). The parsers take bytes from outside: every size is checked
//    against the bytes present before it is used; a fault is returned as the
//    error naming the record, its offset and the value (nothing is thrown).
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/common/Result.h"

namespace morvane::metafile {

struct Color {
  std::uint8_t R = 0, G = 0, B = 0;
  std::uint32_t Ref() const { return R | (G << 8) | (static_cast<std::uint32_t>(B) << 16); }  // COLORREF
  bool operator==(const Color&) const = default;
};

struct Point {
  std::int32_t X = 0, Y = 0;
  bool operator==(const Point&) const = default;
};

// GDI pen styles: PS_SOLID 0, PS_DASH 1, PS_DOT 2, PS_DASHDOT 3, PS_DASHDOTDOT 4, PS_NULL 5.
enum class PenStyle : std::uint16_t { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Null = 5 };

struct Pen {
  PenStyle Style = PenStyle::Solid;
  std::int32_t Width = 1;  // pixels; 0 draws one pixel wide
  Color Colour;
  bool operator==(const Pen&) const = default;
};

struct Brush {
  bool Hollow = true;  // BS_NULL; else BS_SOLID in Colour
  Color Colour;
  bool operator==(const Brush&) const = default;
};

struct Font {
  std::int32_t Height = 12;    // character height in pixels
  std::int32_t Weight = 400;   // 400 normal, 700 bold
  bool Italic = false;
  std::int32_t Escapement = 0; // tenths of a degree, counter-clockwise
  std::string Face = "Arial";  // at most 31 characters are stored
  bool operator==(const Font&) const = default;
};

namespace op {
struct SetPen { Pen Value; };
struct SetBrush { Brush Value; };
struct SetFont { Font Value; };
struct SetTextColor { Color Value; };
struct Line { Point From, To; };
struct Polyline { std::vector<Point> Points; };
struct Polygon { std::vector<Point> Points; };   // outlined with the pen, filled with the brush
struct Rectangle { std::int32_t Left, Top, Right, Bottom; };
struct Ellipse { std::int32_t Left, Top, Right, Bottom; };
// Text with its baseline starting at Origin. Advances (pixels, one per UTF-16
// unit) place the characters; empty lets the reader space them.
struct Text { Point Origin; std::u16string Chars; std::vector<std::int32_t> Advances; };
}  // namespace op

using Operation = std::variant<op::SetPen, op::SetBrush, op::SetFont, op::SetTextColor, op::Line, op::Polyline,
                               op::Polygon, op::Rectangle, op::Ellipse, op::Text>;

struct MetaPicture {
  std::int32_t Width = 0;   // pixels
  std::int32_t Height = 0;
  std::int32_t Dpi = 96;
  std::vector<Operation> Operations;
};

enum class Format { Wmf, Emf };

std::vector<std::uint8_t> WmfBytes(const MetaPicture& picture);
std::vector<std::uint8_t> EmfBytes(const MetaPicture& picture);

// Writes the picture in `format` to `path` through AtomicWrite; the save's
// error when the file could not be written, the previous file is then kept.
TStatus SaveMetafile(const std::string& path, const MetaPicture& picture, Format format);
// ".emf" in any letter case gives Emf, anything else Wmf.
Format FormatForPath(const std::string& path);

// ---- reading back (tests and checks) ------------------------------------------

// One record as stored: its function (WMF) or type (EMF), its offset in the
// file and its parameter bytes (after the size and function/type fields).
struct Record {
  std::uint32_t Function = 0;
  std::int64_t Offset = 0;
  std::vector<std::uint8_t> Params;
  std::int16_t I16(std::size_t at) const;   // little-endian parameter words; 0 beyond the end
  std::uint16_t U16(std::size_t at) const;
  std::int32_t I32(std::size_t at) const;
  std::uint32_t U32(std::size_t at) const;
};

struct ParsedWmf {
  std::int16_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // placeable bounding box
  std::uint16_t Inch = 0;
  std::uint16_t Objects = 0;     // NumberOfObjects of the header
  std::uint32_t MaxRecord = 0;   // largest record in words
  std::vector<Record> Records;   // META_EOF included
};

struct ParsedEmf {
  std::int32_t Bounds[4] = {};   // left, top, right, bottom (inclusive device units)
  std::int32_t Frame[4] = {};    // 0.01 mm
  std::uint32_t Bytes = 0;
  std::uint32_t RecordCount = 0;
  std::uint16_t Handles = 0;
  std::vector<Record> Records;   // EMR_HEADER and EMR_EOF included
};

// Checks the placeable key and checksum, the header's sizes (file size in
// words, largest record) against the records and that META_EOF ends it.
TResult<ParsedWmf> ParseWmf(const std::vector<std::uint8_t>& bytes);
// Checks the signature, the stored byte and record counts, that every record
// size is a multiple of 4 and that EMR_EOF ends it.
TResult<ParsedEmf> ParseEmf(const std::vector<std::uint8_t>& bytes);

// Record numbers used by the writer.
namespace wmf {
inline constexpr std::uint16_t kEOF = 0x0000, kSetBkMode = 0x0102, kSetMapMode = 0x0103, kSetPolyFillMode = 0x0106,
                               kSetTextColor = 0x0209, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C,
                               kSelectObject = 0x012D, kSetTextAlign = 0x012E, kDeleteObject = 0x01F0,
                               kLineTo = 0x0213, kMoveTo = 0x0214, kCreatePen = 0x02FA, kCreateFont = 0x02FB,
                               kCreateBrush = 0x02FC, kPolygon = 0x0324, kPolyline = 0x0325, kEllipse = 0x0418,
                               kRectangle = 0x041B, kTextOut = 0x0521, kExtTextOut = 0x0A32;
}
namespace emf {
inline constexpr std::uint32_t kHeader = 1, kPolygon = 3, kPolyline = 4, kSetWindowExt = 9, kSetWindowOrg = 10,
                               kEOF = 14, kSetMapMode = 17, kSetBkMode = 18, kSetPolyFillMode = 19,
                               kSetTextAlign = 22, kSetTextColor = 24, kMoveTo = 27, kSelectObject = 37,
                               kCreatePen = 38, kCreateBrush = 39, kDeleteObject = 40, kEllipse = 42, kRectangle = 43,
                               kLineTo = 54, kCreateFont = 82, kExtTextOutW = 84, kPolyline16 = 87, kPolygon16 = 86;
}

}  // namespace morvane::metafile
