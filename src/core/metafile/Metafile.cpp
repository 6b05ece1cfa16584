/*
 * Turns a MetaPicture into placeable WMF or EMF bytes, and parses such bytes back into records.
 * Walk is shared by both writers: it drops pen, brush, font and text-colour settings that repeat
 * the current one, takes object indices from an ObjectTable, and hands every drawing operation to
 * the writer's overloaded Draw. Each writer appends records to its Body and tallies what its
 * header needs (largest record or record count), so WmfBytes and EmfBytes write the setup records,
 * the walk and EOF first and prepend the header last. WmfOf and EmfOf throw Error on any fault;
 * ParseWmf and ParseEmf run them through CatchAtEdge to return a TResult.
 */
#include "core/metafile/Metafile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>

#include "core/common/Errors.h"
#include "core/common/FileUtil.h"

namespace morvane::metafile {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, low byte first; bits above 16 are dropped, e.g. 0x1234 becomes bytes 34 12.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half then high half, so 0x9AC6CDD7 is stored as D7 CD C6 9A.
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutI32(Bytes& b, std::int32_t v) { Put32(b, static_cast<std::uint32_t>(v)); }
// memcpy takes the float's IEEE bit pattern as an integer without reinterpreting through a pointer
// cast.
void PutF32(Bytes& b, float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(b, v);
}
// Overwrites four bytes already present (no growth, no bounds check); EmfBytes uses it to patch
// the total size once the body is appended.
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
// No bounds check: WmfOf and EmfOf test the file length before every read.
std::uint16_t Get16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(Get16(b, at)) | (static_cast<std::uint32_t>(Get16(b, at + 2)) << 16);
}

// Saturates instead of wrapping, e.g. 40000 becomes 32767 and -70000 becomes -32768, so an
// oversized WMF coordinate stays at the edge.
std::int16_t Clamp16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

// The GDI object slots both formats share: a new object takes the lowest free
// index (WMF from 0, EMF from 1, index 0 being the metafile itself).
class ObjectTable {
 public:
  // `first` is the index reported for slot 0: 0 for WMF, 1 for EMF.
  explicit ObjectTable(std::uint32_t first) : first_(first) {}
  // Reuses the lowest freed slot before growing, e.g. with first 1 and slots {used, free} it
  // returns 2.
  std::uint32_t Create() {
    for (std::size_t i = 0; i < used_.size(); ++i)
      if (!used_[i]) {
        used_[i] = true;
        return first_ + static_cast<std::uint32_t>(i);
      }
    used_.push_back(true);
    return first_ + static_cast<std::uint32_t>(used_.size() - 1);
  }
  // `index` must be one Create returned; its slot is marked free for reuse.
  void Delete(std::uint32_t index) { used_[index - first_] = false; }
  // Counts slots ever allocated, not live ones, so it is the most objects that existed at once;
  // both headers take it as their object count.
  std::uint32_t Size() const { return static_cast<std::uint32_t>(used_.size()); }

 private:
  std::uint32_t first_;
  std::vector<bool> used_;
};

// Index into Walk's `selected` array, one entry per object kind.
enum Slot { kPenSlot, kBrushSlot, kFontSlot };

// Walks the operations, creating and replacing objects only on a real change.
template <typename Writer>
void Walk(const MetaPicture& picture, Writer& w, ObjectTable& objects) {
  // -1 means nothing of that kind has been selected yet, so the first change deletes nothing.
  std::int64_t selected[3] = {-1, -1, -1};
  Pen pen;
  Brush brush;
  Font font;
  Color textColor;
  bool havePen = false, haveBrush = false, haveFont = false, haveTextColor = false;
  // The new object is created and selected before the old one is deleted, so the old slot is still
  // taken and the new one gets a different index, e.g. pen 0 and brush 1 live: a new pen takes 2
  // and frees 0, and the next change reuses 0.
  const auto replace = [&](Slot slot, auto create) {
    const std::uint32_t index = objects.Create();
    create(index);
    w.Select(index);
    if (selected[slot] >= 0) {
      w.Delete(static_cast<std::uint32_t>(selected[slot]));
      objects.Delete(static_cast<std::uint32_t>(selected[slot]));
    }
    selected[slot] = index;
  };
  for (const Operation& operation : picture.Operations) {
    if (const auto* p = std::get_if<op::SetPen>(&operation)) {
      // An equal pen writes nothing; the have* flags make the first setting always write, even
      // when it equals the default.
      if (havePen && p->Value == pen) continue;
      pen = p->Value;
      havePen = true;
      replace(kPenSlot, [&](std::uint32_t i) { w.CreatePen(i, pen); });
    } else if (const auto* b = std::get_if<op::SetBrush>(&operation)) {
      if (haveBrush && b->Value == brush) continue;
      brush = b->Value;
      haveBrush = true;
      replace(kBrushSlot, [&](std::uint32_t i) { w.CreateBrush(i, brush); });
    } else if (const auto* f = std::get_if<op::SetFont>(&operation)) {
      if (haveFont && f->Value == font) continue;
      font = f->Value;
      haveFont = true;
      replace(kFontSlot, [&](std::uint32_t i) { w.CreateFont(i, font); });
    } else if (const auto* c = std::get_if<op::SetTextColor>(&operation)) {
      if (haveTextColor && c->Value == textColor) continue;
      textColor = c->Value;
      haveTextColor = true;
      // Text colour is device state, not a GDI object, so it needs no slot.
      w.TextColor(textColor);
    } else {
      // The Set* alternatives were handled above, so only drawing operations get here; those
      // without a Draw overload hit the template that writes nothing.
      std::visit([&](const auto& o) { w.Draw(o); }, operation);
    }
  }
}

// Keeps the first 31 bytes (not characters) so a terminating zero still fits the 32-unit face
// field.
std::string FaceBytes(const std::string& face) { return face.substr(0, 31); }

// ---- WMF ----------------------------------------------------------------------

class WmfWriter {
 public:
  Bytes Body;
  // Largest record in 16-bit words, stored in the WMF header.
  std::uint32_t MaxRecord = 0;

  // Size in words is 3 (4-byte size plus 2-byte function) plus params/2, e.g. two parameter words
  // give 5; callers keep params an even length because the division truncates.
  void Record(std::uint16_t function, const Bytes& params) {
    const std::uint32_t words = 3 + static_cast<std::uint32_t>(params.size() / 2);
    MaxRecord = std::max(MaxRecord, words);
    Put32(Body, words);
    Put16(Body, function);
    Body.insert(Body.end(), params.begin(), params.end());
  }
  // Each value is clamped to 16 bits before it is stored.
  void Simple(std::uint16_t function, std::initializer_list<std::int64_t> words) {
    Bytes p;
    for (std::int64_t v : words) Put16(p, static_cast<std::uint16_t>(Clamp16(v)));
    Record(function, p);
  }
  void Select(std::uint32_t i) { Simple(wmf::kSelectObject, {i}); }
  void Delete(std::uint32_t i) { Simple(wmf::kDeleteObject, {i}); }
  // The index is not written: WMF objects are numbered implicitly by the reader's lowest free
  // slot, which ObjectTable(0) mirrors. Parameters are style, width as the x of a point whose y is
  // 0, then COLORREF.
  void CreatePen(std::uint32_t, const Pen& pen) {
    Bytes p;
    Put16(p, static_cast<std::uint16_t>(pen.Style));
    Put16(p, static_cast<std::uint16_t>(Clamp16(pen.Width)));
    Put16(p, 0);
    Put32(p, pen.Colour.Ref());
    Record(wmf::kCreatePen, p);
  }
  // Style, COLORREF, then hatch 0.
  void CreateBrush(std::uint32_t, const Brush& brush) {
    Bytes p;
    Put16(p, brush.Hollow ? 1 : 0);  // BS_NULL or BS_SOLID
    Put32(p, brush.Colour.Ref());
    Put16(p, 0);
    Record(wmf::kCreateBrush, p);
  }
  // A negative height asks for character height instead of cell height; escapement is written also
  // as orientation, followed by eight flag bytes and the zero-terminated face padded to an even
  // length.
  void CreateFont(std::uint32_t, const Font& font) {
    Bytes p;
    Put16(p, static_cast<std::uint16_t>(Clamp16(-static_cast<std::int64_t>(font.Height))));
    Put16(p, 0);
    Put16(p, static_cast<std::uint16_t>(Clamp16(font.Escapement)));
    Put16(p, static_cast<std::uint16_t>(Clamp16(font.Escapement)));
    Put16(p, static_cast<std::uint16_t>(Clamp16(font.Weight)));
    const std::uint8_t flags[8] = {static_cast<std::uint8_t>(font.Italic ? 1 : 0), 0, 0, 0 /*ANSI_CHARSET*/, 0, 0,
                                   4 /*ANTIALIASED_QUALITY*/, 0};
    p.insert(p.end(), flags, flags + 8);
    const std::string face = FaceBytes(font.Face);
    p.insert(p.end(), face.begin(), face.end());
    p.push_back(0);
    if (p.size() % 2) p.push_back(0);
    Record(wmf::kCreateFont, p);
  }
  void TextColor(Color c) {
    Bytes p;
    Put32(p, c.Ref());
    Record(wmf::kSetTextColor, p);
  }
  // WMF stores MoveTo and LineTo parameters as y before x.
  void Draw(const op::Line& l) {
    Simple(wmf::kMoveTo, {l.From.Y, l.From.X});
    Simple(wmf::kLineTo, {l.To.Y, l.To.X});
  }
  // Each piece but the last holds 32000 points and the next begins with its last point, e.g. 70000
  // points go as 0..31999, 31999..63998 and 63998..69999 (6002 points); an empty list writes
  // nothing.
  void Points(std::uint16_t function, const std::vector<Point>& points) {
    // A record holds at most 32767 points; longer lines go in pieces that
    // share their end points.
    std::size_t start = 0;
    while (start + 1 < points.size() || (start == 0 && points.size() == 1)) {
      const std::size_t count = std::min<std::size_t>(points.size() - start, 32000);
      Bytes p;
      Put16(p, static_cast<std::uint16_t>(count));
      for (std::size_t i = start; i < start + count; ++i) {
        Put16(p, static_cast<std::uint16_t>(Clamp16(points[i].X)));
        Put16(p, static_cast<std::uint16_t>(Clamp16(points[i].Y)));
      }
      Record(function, p);
      if (start + count >= points.size()) break;
      start += count - 1;
    }
  }
  void Draw(const op::Polyline& l) {
    if (l.Points.size() >= 2) Points(wmf::kPolyline, l.Points);
  }
  void Draw(const op::Polygon& l) {
    if (l.Points.size() >= 2) Points(wmf::kPolygon, l.Points);
  }
  void Draw(const op::Rectangle& r) { Simple(wmf::kRectangle, {r.Bottom, r.Right, r.Top, r.Left}); }
  void Draw(const op::Ellipse& r) { Simple(wmf::kEllipse, {r.Bottom, r.Right, r.Top, r.Left}); }
  // Capped at 8000 characters; a UTF-16 unit below 256 is stored as that byte, others as '?'. The
  // byte string is padded to even length, and spacing words follow only when Advances covers every
  // stored character.
  void Draw(const op::Text& t) {
    if (t.Chars.empty()) return;
    const std::size_t n = std::min<std::size_t>(t.Chars.size(), 8000);
    Bytes p;
    Put16(p, static_cast<std::uint16_t>(Clamp16(t.Origin.Y)));
    Put16(p, static_cast<std::uint16_t>(Clamp16(t.Origin.X)));
    Put16(p, static_cast<std::uint16_t>(n));
    Put16(p, 0);  // no clipping or opaque rectangle
    for (std::size_t i = 0; i < n; ++i) {
      const char16_t c = t.Chars[i];
      p.push_back(c < 256 ? static_cast<std::uint8_t>(c) : static_cast<std::uint8_t>('?'));
    }
    if (n % 2) p.push_back(0);
    if (t.Advances.size() >= n)
      for (std::size_t i = 0; i < n; ++i) Put16(p, static_cast<std::uint16_t>(Clamp16(t.Advances[i])));
    Record(wmf::kExtTextOut, p);
  }
  template <typename T>
  void Draw(const T&) {}
};

// ---- EMF ----------------------------------------------------------------------

class EmfWriter {
 public:
  // Records after the header; Count counts them, and the header adds one for itself.
  Bytes Body;
  std::uint32_t Count = 0;

  // Pads parameters to a multiple of 4 and stores the size with the 8-byte type and size fields,
  // e.g. 5 parameter bytes pad to 8 and the record is 16.
  void Record(std::uint32_t type, const Bytes& params) {
    Bytes padded = params;
    while (padded.size() % 4) padded.push_back(0);
    Put32(Body, type);
    Put32(Body, static_cast<std::uint32_t>(8 + padded.size()));
    Body.insert(Body.end(), padded.begin(), padded.end());
    ++Count;
  }
  // Each value is truncated to 32 bits.
  void Words(std::uint32_t type, std::initializer_list<std::int64_t> values) {
    Bytes p;
    for (std::int64_t v : values) PutI32(p, static_cast<std::int32_t>(v));
    Record(type, p);
  }
  void Select(std::uint32_t i) { Words(emf::kSelectObject, {i}); }
  void Delete(std::uint32_t i) { Words(emf::kDeleteObject, {i}); }
  // Object index, style, width as a point whose y is 0, then COLORREF.
  void CreatePen(std::uint32_t i, const Pen& pen) {
    Words(emf::kCreatePen, {i, static_cast<std::int64_t>(pen.Style), pen.Width, 0, pen.Colour.Ref()});
  }
  void CreateBrush(std::uint32_t i, const Brush& brush) {
    Words(emf::kCreateBrush, {i, brush.Hollow ? 1 : 0, brush.Colour.Ref(), 0});
  }
  // The face goes as 32 UTF-16 units, each byte zero-extended and the rest zero-filled.
  void CreateFont(std::uint32_t i, const Font& font) {
    Bytes p;
    Put32(p, i);
    PutI32(p, -font.Height);
    PutI32(p, 0);
    PutI32(p, font.Escapement);
    PutI32(p, font.Escapement);
    PutI32(p, font.Weight);
    const std::uint8_t flags[8] = {static_cast<std::uint8_t>(font.Italic ? 1 : 0), 0, 0, 1 /*DEFAULT_CHARSET*/, 0, 0,
                                   4, 0};
    p.insert(p.end(), flags, flags + 8);
    const std::string face = FaceBytes(font.Face);
    for (std::size_t k = 0; k < 32; ++k)
      Put16(p, k < face.size() ? static_cast<std::uint8_t>(face[k]) : 0);
    Record(emf::kCreateFont, p);
  }
  void TextColor(Color c) { Words(emf::kSetTextColor, {c.Ref()}); }
  void Draw(const op::Line& l) {
    Words(emf::kMoveTo, {l.From.X, l.From.Y});
    Words(emf::kLineTo, {l.To.X, l.To.Y});
  }
  // Needs at least one point (points[0]); both callers pass two or more. The bounding rectangle l,
  // t, r, b precedes the count and the points.
  void Points(std::uint32_t type, const std::vector<Point>& points) {
    Bytes p;
    std::int32_t l = points[0].X, t = points[0].Y, r = l, b = t;
    for (const Point& q : points) {
      l = std::min(l, q.X);
      r = std::max(r, q.X);
      t = std::min(t, q.Y);
      b = std::max(b, q.Y);
    }
    for (std::int32_t v : {l, t, r, b}) PutI32(p, v);
    Put32(p, static_cast<std::uint32_t>(points.size()));
    for (const Point& q : points) {
      PutI32(p, q.X);
      PutI32(p, q.Y);
    }
    Record(type, p);
  }
  void Draw(const op::Polyline& l) {
    if (l.Points.size() >= 2) Points(emf::kPolyline, l.Points);
  }
  void Draw(const op::Polygon& l) {
    if (l.Points.size() >= 2) Points(emf::kPolygon, l.Points);
  }
  void Draw(const op::Rectangle& r) { Words(emf::kRectangle, {r.Left, r.Top, r.Right, r.Bottom}); }
  void Draw(const op::Ellipse& r) { Words(emf::kEllipse, {r.Left, r.Top, r.Right, r.Bottom}); }
  // 76 is the string's offset from the record start: 8 type/size, 16 bounds, 4 mode, 8 scales, 8
  // reference point, 4 count, 4 string offset, 4 options, 16 rectangle, 4 spacing offset.
  // stringBytes rounds 2n up to 4, e.g. n 3 gives 8.
  void Draw(const op::Text& t) {
    if (t.Chars.empty()) return;
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(t.Chars.size(), 1u << 20));
    const std::uint32_t stringOffset = 76;
    const std::uint32_t stringBytes = (2 * n + 3) / 4 * 4;
    const bool advances = t.Advances.size() >= n;
    Bytes p;
    for (int k = 0; k < 4; ++k) PutI32(p, 0);  // bounds: not computed
    Put32(p, 1);                               // GM_COMPATIBLE
    PutF32(p, 0.0f);
    PutF32(p, 0.0f);
    PutI32(p, t.Origin.X);
    PutI32(p, t.Origin.Y);
    Put32(p, n);
    Put32(p, stringOffset);
    Put32(p, 0);                               // options
    for (int k = 0; k < 4; ++k) PutI32(p, 0);  // rectangle
    Put32(p, advances ? stringOffset + stringBytes : 0);
    for (std::uint32_t k = 0; k < n; ++k) Put16(p, t.Chars[k]);
    while ((p.size() + 8) % 4) p.push_back(0);
    if (advances)
      for (std::uint32_t k = 0; k < n; ++k) PutI32(p, t.Advances[k]);
    Record(emf::kExtTextOutW, p);
  }
  template <typename T>
  void Draw(const T&) {}
};

}  // namespace

// Builds the body first because the header needs its length, the object count and the largest
// record.
std::vector<std::uint8_t> WmfBytes(const MetaPicture& picture) {
  WmfWriter w;
  ObjectTable objects(0);
  w.Simple(wmf::kSetMapMode, {8});  // MM_ANISOTROPIC
  w.Simple(wmf::kSetWindowOrg, {0, 0});
  // Window extent is stored y before x like every WMF point; map mode 8 lets the reader stretch
  // the window to the bounding box.
  w.Simple(wmf::kSetWindowExt, {picture.Height, picture.Width});
  w.Simple(wmf::kSetBkMode, {1});        // TRANSPARENT
  w.Simple(wmf::kSetTextAlign, {24});    // TA_BASELINE | TA_LEFT
  w.Simple(wmf::kSetPolyFillMode, {2});  // WINDING
  Walk(picture, w, objects);
  w.Simple(wmf::kEOF, {});

  Bytes out;
  // Placeable header: key, handle 0, bounding box from 0,0 to Width,Height (clamped), units per
  // inch, reserved 0.
  Put32(out, 0x9AC6CDD7u);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint16_t>(Clamp16(picture.Width)));
  Put16(out, static_cast<std::uint16_t>(Clamp16(picture.Height)));
  // Dpi is clamped to 1 .. 32767, keeping a positive units-per-inch in a 16-bit field.
  Put16(out, static_cast<std::uint16_t>(std::clamp(picture.Dpi, 1, 32767)));
  Put32(out, 0);
  std::uint16_t checksum = 0;
  // XOR of the ten words at offsets 0 .. 18 written just above, the value WmfOf recomputes.
  for (std::size_t i = 0; i < 20; i += 2) checksum ^= Get16(out, i);
  Put16(out, checksum);

  // Metafile header of 9 words (18 bytes): type, header size, version, size in words, object
  // count, largest record, 0.
  Put16(out, 1);       // memory metafile
  Put16(out, 9);       // header words
  Put16(out, 0x0300);
  // Counts the 18-byte header plus the body, not the 22-byte placeable header; each record has an
  // even length, so the division is exact.
  Put32(out, static_cast<std::uint32_t>((18 + w.Body.size()) / 2));
  Put16(out, static_cast<std::uint16_t>(objects.Size()));
  Put32(out, w.MaxRecord);
  Put16(out, 0);
  out.insert(out.end(), w.Body.begin(), w.Body.end());
  return out;
}

// ObjectTable starts at 1 because EMF index 0 is the metafile itself, and the header adds 1 to its
// handle count for it.
std::vector<std::uint8_t> EmfBytes(const MetaPicture& picture) {
  EmfWriter w;
  ObjectTable objects(1);
  w.Words(emf::kSetBkMode, {1});
  w.Words(emf::kSetTextAlign, {24});
  w.Words(emf::kSetPolyFillMode, {2});
  Walk(picture, w, objects);
  // No palette entries, palette offset 16, and 20 as the record's own size (8 + 12).
  w.Words(emf::kEOF, {0, 16, 20});

  const std::int32_t dpi = std::max(1, picture.Dpi);
  // A reference device of 1920 x 1080 pixels at the picture's resolution.
  const std::int32_t deviceX = 1920, deviceY = 1080;
  // Millimetres of the reference device, e.g. 1920 px at 96 dpi gives 1920 x 254 / 960 = 508.
  const std::int32_t mmX = static_cast<std::int32_t>(deviceX * 254LL / (10LL * dpi));
  const std::int32_t mmY = static_cast<std::int32_t>(deviceY * 254LL / (10LL * dpi));
  Bytes out;
  Put32(out, emf::kHeader);
  // 108 bytes: every field written below through the micrometre size, whose total comes to 108.
  Put32(out, 108);
  // Bounds are inclusive device pixels, so a width of 640 gives right 639; frame is 0.01 mm, e.g.
  // 960 px at 96 dpi gives 25400.
  for (std::int32_t v : {0, 0, std::max(0, picture.Width - 1), std::max(0, picture.Height - 1)}) PutI32(out, v);
  for (std::int64_t v : {0LL, 0LL, picture.Width * 2540LL / dpi, picture.Height * 2540LL / dpi})
    PutI32(out, static_cast<std::int32_t>(v));
  Put32(out, 0x464D4520);  // " EMF"
  Put32(out, 0x00010000);
  Put32(out, 0);           // bytes, set below
  // Count plus one for this header record.
  Put32(out, w.Count + 1);
  Put16(out, static_cast<std::uint16_t>(objects.Size() + 1));
  Put16(out, 0);
  Put32(out, 0);  // no description
  Put32(out, 0);
  Put32(out, 0);  // no palette
  PutI32(out, deviceX);
  PutI32(out, deviceY);
  PutI32(out, mmX);
  PutI32(out, mmY);
  Put32(out, 0);  // no pixel format
  Put32(out, 0);
  Put32(out, 0);  // not OpenGL
  // Reference device size in micrometres, from the millimetre value times 1000.
  PutI32(out, mmX * 1000);
  PutI32(out, mmY * 1000);
  out.insert(out.end(), w.Body.begin(), w.Body.end());
  // The total is known only after the body is appended, so offset 48 is patched last.
  Set32(out, 48, static_cast<std::uint32_t>(out.size()));
  return out;
}

// A dot before the last separator belongs to a directory, e.g. "a.b/c" gives Wmf; the extension is
// lowercased before the compare.
Format FormatForPath(const std::string& path) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Format::Wmf;
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".emf" ? Format::Emf : Format::Wmf;
}

// The whole byte image is built before AtomicWrite runs; its callback reports success only when
// every byte was written.
TStatus SaveMetafile(const std::string& path, const MetaPicture& picture, Format format) {
  const Bytes bytes = format == Format::Emf ? EmfBytes(picture) : WmfBytes(picture);
  return AtomicWrite(path, [&](std::FILE* f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); });
}

// ---- reading back --------------------------------------------------------------

std::uint16_t Record::U16(std::size_t at) const {
  // Reading past the parameters gives 0 instead of failing.
  return at + 2 <= Params.size() ? static_cast<std::uint16_t>(Params[at] | (Params[at + 1] << 8)) : 0;
}
std::int16_t Record::I16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
// Gives 0 unless all four bytes are present, even when the first two are.
std::uint32_t Record::U32(std::size_t at) const {
  return at + 4 <= Params.size() ? static_cast<std::uint32_t>(U16(at)) | (static_cast<std::uint32_t>(U16(at + 2)) << 16)
                                 : 0;
}
std::int32_t Record::I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }

namespace {

// The parsers proper: a fault throws Error, which the public edge returns.
ParsedWmf WmfOf(const std::vector<std::uint8_t>& bytes) {
  // 40 bytes are the 22-byte placeable header plus the 18-byte metafile header, which are read
  // before any record.
  ParsedWmf w;
  if (bytes.size() < 40)
    throw Error("Windows metafile of " + IntToText(static_cast<long long>(bytes.size())) + " bytes is too short for its headers", TFileFault::CutShort);
  if (Get32(bytes, 0) != 0x9AC6CDD7u) throw Error("Windows metafile: placeable key at offset 0 is " + IntToText(Get32(bytes, 0)));
  std::uint16_t checksum = 0;
  for (std::size_t i = 0; i < 20; i += 2) checksum ^= Get16(bytes, i);
  if (Get16(bytes, 20) != checksum)
    throw Error("Windows metafile: checksum at offset 20 is " + IntToText(Get16(bytes, 20)) + ", expected " +
                IntToText(checksum));
  w.Left = static_cast<std::int16_t>(Get16(bytes, 6));
  w.Top = static_cast<std::int16_t>(Get16(bytes, 8));
  w.Right = static_cast<std::int16_t>(Get16(bytes, 10));
  w.Bottom = static_cast<std::int16_t>(Get16(bytes, 12));
  w.Inch = Get16(bytes, 14);
  if (Get16(bytes, 22) != 1 || Get16(bytes, 24) != 9)
    throw Error("Windows metafile: header type/size at offset 22 is " + IntToText(Get16(bytes, 22)) + "/" +
                IntToText(Get16(bytes, 24)));
  const std::uint64_t words = Get32(bytes, 28);
  // The header counts only words after the placeable header; the size is at least 40 here, so size
  // - 22 cannot wrap, and an odd file size never matches.
  if (words * 2 != bytes.size() - 22)
    throw Error("Windows metafile: size at offset 28 is " + IntToText(static_cast<long long>(words)) + " words, the file holds " +
                IntToText(static_cast<long long>((bytes.size() - 22) / 2)));
  w.Objects = Get16(bytes, 32);
  w.MaxRecord = Get32(bytes, 34);
  std::size_t at = 40;
  std::uint32_t largest = 0;
  while (true) {
    if (at + 6 > bytes.size()) throw Error("Windows metafile ends at offset " + IntToText(static_cast<long long>(at)) + " without META_EOF", TFileFault::CutShort);
    // Held in 64 bits so at + size * 2 cannot overflow for any stored 32-bit size.
    const std::uint64_t size = Get32(bytes, at);
    if (size < 3 || at + size * 2 > bytes.size())
      throw Error("Windows metafile: record at offset " + IntToText(static_cast<long long>(at)) + " has size " +
                  IntToText(static_cast<long long>(size)) + " words");
    Record r;
    r.Function = Get16(bytes, at + 4);
    r.Offset = static_cast<std::int64_t>(at);
    r.Params.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 6), bytes.begin() + static_cast<std::ptrdiff_t>(at + size * 2));
    largest = std::max(largest, static_cast<std::uint32_t>(size));
    at += static_cast<std::size_t>(size * 2);
    const bool eof = r.Function == wmf::kEOF;
    w.Records.push_back(std::move(r));
    if (eof) break;
  }
  // The first META_EOF ends the walk, and any bytes after it refuse the file.
  if (at != bytes.size())
    throw Error("Windows metafile: " + IntToText(static_cast<long long>(bytes.size() - at)) + " bytes follow META_EOF");
  // The header may state a larger maximum than any record but not a smaller one.
  if (largest > w.MaxRecord)
    throw Error("Windows metafile: largest record at offset 34 is " + IntToText(w.MaxRecord) + " words, one holds " +
                IntToText(largest));
  return w;
}

// 88 bytes cover every header field read here, up to the handle count at 56.
ParsedEmf EmfOf(const std::vector<std::uint8_t>& bytes) {
  ParsedEmf e;
  if (bytes.size() < 88) throw Error("Enhanced metafile of " + IntToText(static_cast<long long>(bytes.size())) + " bytes is too short", TFileFault::CutShort);
  if (Get32(bytes, 0) != emf::kHeader || Get32(bytes, 40) != 0x464D4520u)
    throw Error("Enhanced metafile: header type at offset 0 is " + IntToText(Get32(bytes, 0)) + ", signature at 40 is " +
                IntToText(Get32(bytes, 40)));
  for (int k = 0; k < 4; ++k) {
    e.Bounds[k] = static_cast<std::int32_t>(Get32(bytes, 8 + 4 * static_cast<std::size_t>(k)));
    e.Frame[k] = static_cast<std::int32_t>(Get32(bytes, 24 + 4 * static_cast<std::size_t>(k)));
  }
  e.Bytes = Get32(bytes, 48);
  e.RecordCount = Get32(bytes, 52);
  e.Handles = Get16(bytes, 56);
  if (e.Bytes != bytes.size())
    throw Error("Enhanced metafile: size at offset 48 is " + IntToText(e.Bytes) + ", the file holds " +
                IntToText(static_cast<long long>(bytes.size())));
  // The walk starts at 0, so EMR_HEADER is read as the first record and its size field skips past
  // it.
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (at + 8 > bytes.size()) throw Error("Enhanced metafile: record at offset " + IntToText(static_cast<long long>(at)) + " is cut short", TFileFault::CutShort);
    const std::uint64_t size = Get32(bytes, at + 4);
    // Every size must be at least 8, a multiple of 4 and inside the file, so the walk always
    // advances and lands on the exact end.
    if (size < 8 || size % 4 || at + size > bytes.size())
      throw Error("Enhanced metafile: record at offset " + IntToText(static_cast<long long>(at)) + " has size " +
                  IntToText(static_cast<long long>(size)));
    Record r;
    r.Function = Get32(bytes, at);
    r.Offset = static_cast<std::int64_t>(at);
    r.Params.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += static_cast<std::size_t>(size);
    e.Records.push_back(std::move(r));
  }
  if (e.Records.size() != e.RecordCount)
    throw Error("Enhanced metafile: record count at offset 52 is " + IntToText(e.RecordCount) + ", the file holds " +
                IntToText(static_cast<long long>(e.Records.size())));
  // At least one record was read because the file has 88 bytes or more, so back() always has an
  // element.
  if (e.Records.back().Function != emf::kEOF) throw Error("Enhanced metafile does not end with EMR_EOF");
  return e;
}

}  // namespace

// Catches WmfOf's thrown Error through CatchAtEdge, with the text to report when memory runs out.
TResult<ParsedWmf> ParseWmf(const std::vector<std::uint8_t>& bytes) {
  return CatchAtEdge([&] { return WmfOf(bytes); }, "Not enough memory to read the Windows metafile of " +
                                                          IntToText(static_cast<long long>(bytes.size())) + " bytes");
}

TResult<ParsedEmf> ParseEmf(const std::vector<std::uint8_t>& bytes) {
  return CatchAtEdge([&] { return EmfOf(bytes); }, "Not enough memory to read the enhanced metafile of " +
                                                          IntToText(static_cast<long long>(bytes.size())) + " bytes");
}

}  // namespace morvane::metafile
