/*
 * Checks, byte by byte, how a MetaPicture's drawing operations are written as Windows metafiles
 * with a placeable header and as enhanced metafiles. The Tiny picture goes through WmfBytes and
 * EmfBytes, and ParseWmf and ParseEmf return the records to inspect. Fields are read with U16,
 * I16, U32 and I32 at byte offsets into Params, which starts after each record's size and
 * function. Further tests cover the parsers' error text on damaged files, format choice from a
 * path's extension, splitting of a long polyline and failure to save into a missing directory.
 */
#include "core/metafile/Metafile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/common/Errors.h"
#include "support/TempDir.h"

using namespace morvane;
using namespace morvane::metafile;

namespace {

// Reads a little-endian 16-bit word at a byte offset; W32 joins two such words, low word first.
// Nothing checks bounds, so offsets must stay inside the buffer.
std::uint16_t W16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t W32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return W16(b, at) | (static_cast<std::uint32_t>(W16(b, at + 2)) << 16);
}

// A 100 × 50 picture with a pen, two brushes where the second replaces the first, a font, and one
// line, polyline, rectangle and text.
MetaPicture Tiny() {
  MetaPicture p;
  p.Width = 100;
  p.Height = 50;
  p.Operations = {
      op::SetPen{{PenStyle::Solid, 2, {255, 0, 0}}},
      op::SetBrush{{true, {}}},
      op::Line{{10, 20}, {30, 40}},
      op::Polyline{{{1, 2}, {3, 4}, {5, 6}}},
      op::SetBrush{{false, {0, 0, 255}}},
      op::Rectangle{5, 6, 70, 45},
      op::SetFont{{12, 400, false, 0, "Arial"}},
      op::SetTextColor{{0, 128, 0}},
      op::Text{{8, 30}, u"Hi", {7, 5}},
  };
  return p;
}

// Function codes in record order, so a whole record list can be compared at once.
std::vector<std::uint32_t> Functions(const std::vector<Record>& records) {
  std::vector<std::uint32_t> f;
  for (const auto& r : records) f.push_back(r.Function);
  return f;
}

TEST(Wmf, PlaceableHeaderChecksumAndRecordsByteByByte) {
  const auto bytes = WmfBytes(Tiny());
  // Aldus header: key, handle 0, box 0 0 100 50, 96 units per inch, reserved 0.
  const std::vector<std::uint8_t> head = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 100, 0, 50, 0, 96, 0, 0, 0, 0, 0};
  ASSERT_GE(bytes.size(), 40u);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  std::uint16_t x = 0;
  // The checksum is the XOR of the ten 16-bit words in bytes 0..19.
  for (std::size_t i = 0; i < 20; i += 2) x ^= W16(bytes, i);
  EXPECT_EQ(W16(bytes, 20), x);
  EXPECT_EQ(W16(bytes, 20), 0xCDD7 ^ 0x9AC6 ^ 100 ^ 50 ^ 96);
  // Metafile header: memory file, 9 words, version 3, its size in words.
  EXPECT_EQ(W16(bytes, 22), 1);
  EXPECT_EQ(W16(bytes, 24), 9);
  EXPECT_EQ(W16(bytes, 26), 0x0300);
  // The size field counts the 16-bit words of everything after the 22-byte placeable header.
  EXPECT_EQ(W32(bytes, 28) * 2, bytes.size() - 22);
  EXPECT_EQ(W16(bytes, 38), 0);

  const ParsedWmf w = ParseWmf(bytes).Value();
  EXPECT_EQ(w.Right, 100);
  EXPECT_EQ(w.Bottom, 50);
  EXPECT_EQ(w.Objects, 3) << "pen, brush and font; the replaced brush's slot is reused";
  using namespace wmf;
  // Six setup records come before the picture's own operations. The second brush is created and
  // selected before the first is deleted, so it takes slot 2, and the font then reuses the freed
  // slot 1.
  const std::vector<std::uint32_t> expected = {
      kSetMapMode, kSetWindowOrg, kSetWindowExt, kSetBkMode, kSetTextAlign, kSetPolyFillMode,
      kCreatePen, kSelectObject, kCreateBrush, kSelectObject, kMoveTo, kLineTo, kPolyline,
      kCreateBrush, kSelectObject, kDeleteObject, kRectangle, kCreateFont, kSelectObject, kSetTextColor,
      kExtTextOut, kEOF};
  EXPECT_EQ(Functions(w.Records), expected);
  // Reads a record's 32-bit size in words at its file offset. Sizes include the three-word header:
  // MoveTo is 3 + 2, Rectangle 3 + 4, and the polyline 3 + 1 count + 6 coordinates.
  const auto sizeOf = [&](std::size_t i) { return W32(bytes, static_cast<std::size_t>(w.Records[i].Offset)); };
  EXPECT_EQ(sizeOf(6), 8u);    // CreatePenIndirect
  EXPECT_EQ(sizeOf(8), 7u);    // CreateBrushIndirect
  EXPECT_EQ(sizeOf(10), 5u);   // MoveTo
  EXPECT_EQ(sizeOf(12), 10u);  // Polyline of 3 points
  EXPECT_EQ(sizeOf(16), 7u);   // Rectangle
  EXPECT_EQ(sizeOf(21), 3u);   // EOF
  EXPECT_EQ(w.MaxRecord, 15u); // the font: 3 + 9 words of LOGFONT + "Arial\0" (3 words)
  // Pen: solid, width 2, red; brush: BS_SOLID blue; the second brush took slot 2
  // and the first (slot 1) is deleted after it is selected.
  EXPECT_EQ(w.Records[6].U16(0), 0);
  EXPECT_EQ(w.Records[6].U16(2), 2);
  // Colours keep red in the low byte, so red is 0x0000FF and blue 0xFF0000.
  EXPECT_EQ(w.Records[6].U32(6), 0x0000FFu);
  EXPECT_EQ(w.Records[13].U16(0), 0);
  EXPECT_EQ(w.Records[13].U32(2), 0xFF0000u);
  EXPECT_EQ(w.Records[14].U16(0), 2);
  EXPECT_EQ(w.Records[15].U16(0), 1);
  // MoveTo and LineTo store y before x; Rectangle bottom, right, top, left.
  EXPECT_EQ(w.Records[10].I16(0), 20);
  EXPECT_EQ(w.Records[10].I16(2), 10);
  EXPECT_EQ(w.Records[16].I16(0), 45);
  EXPECT_EQ(w.Records[16].I16(6), 5);
  // Polyline: count, then x, y pairs.
  EXPECT_EQ(w.Records[12].U16(0), 3);
  // Offsets 10 and 12 hold the third point, after the 2-byte count and two 4-byte points.
  EXPECT_EQ(w.Records[12].I16(10), 5);
  EXPECT_EQ(w.Records[12].I16(12), 6);
  // ExtTextOut: y, x, length, options, "Hi", advances.
  const Record& t = w.Records[20];
  EXPECT_EQ(t.I16(0), 30);
  EXPECT_EQ(t.I16(2), 8);
  EXPECT_EQ(t.U16(4), 2);
  // "Hi" fills exactly two bytes, so the advances follow at offset 10 with no padding.
  EXPECT_EQ(t.Params[8], 'H');
  EXPECT_EQ(t.Params[9], 'i');
  EXPECT_EQ(t.I16(10), 7);
  EXPECT_EQ(t.I16(12), 5);
}

TEST(Emf, HeaderCountsAndRecordsByteByByte) {
  const auto bytes = EmfBytes(Tiny());
  const ParsedEmf e = ParseEmf(bytes).Value();
  // The 32-bit word after the record type is the header record's size, 108 bytes.
  EXPECT_EQ(W32(bytes, 4), 108u);
  EXPECT_EQ(e.Bytes, bytes.size());
  // Bounds are inclusive pixels, so a 100 × 50 picture ends at 99 and 49.
  EXPECT_EQ(e.Bounds[2], 99);
  EXPECT_EQ(e.Bounds[3], 49);
  // 100 / 96 inch × 2540 is 2645.8 hundredths of a millimetre, truncated to 2645.
  EXPECT_EQ(e.Frame[2], 2645);  // 100 px at 96 dpi in 0.01 mm
  EXPECT_EQ(e.Handles, 4);      // index 0 and three objects
  using namespace emf;
  const std::vector<std::uint32_t> expected = {
      kHeader, kSetBkMode, kSetTextAlign, kSetPolyFillMode, kCreatePen, kSelectObject, kCreateBrush, kSelectObject,
      kMoveTo, kLineTo, kPolyline, kCreateBrush, kSelectObject, kDeleteObject, kRectangle, kCreateFont,
      kSelectObject, kSetTextColor, kExtTextOutW, kEOF};
  EXPECT_EQ(Functions(e.Records), expected);
  // Params excludes the 8-byte type and size, so record sizes are checked as Params size plus 8.
  EXPECT_EQ(e.Records[4].Params.size() + 8, 28u);   // EMR_CREATEPEN
  EXPECT_EQ(e.Records[4].U32(0), 1u);               // first object index
  EXPECT_EQ(e.Records[4].U32(8), 2u);               // width
  EXPECT_EQ(e.Records[4].U32(16), 0x0000FFu);
  EXPECT_EQ(e.Records[10].U32(16), 3u);             // polyline: bounds, then the count
  // Points start at offset 20 and take 8 bytes each, so 20 + 16 is the third point's x.
  EXPECT_EQ(e.Records[10].I32(20 + 16), 5);
  EXPECT_EQ(e.Records[15].Params.size() + 8, 104u); // font with LOGFONTW
  // The string offset of 76 counts from the record start, so in Params it is 68. "Hi" takes four
  // bytes, 76..79, so the advances at 80 need no padding.
  const Record& t = e.Records[18];
  EXPECT_EQ(t.U32(36), 2u);                         // characters
  EXPECT_EQ(t.U32(40), 76u);                        // string offset from the record start
  EXPECT_EQ(t.U16(76 - 8), u'H');
  EXPECT_EQ(t.U32(64), 80u);                        // advances after the padded string
  EXPECT_EQ(t.I32(80 - 8), 7);
  EXPECT_EQ(e.Records.back().Params.size() + 8, 20u);
}

TEST(Metafile, ParsersRefuseDamagedFiles) {
  const auto wmf = WmfBytes(Tiny());
  const auto emf = EmfBytes(Tiny());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool isEmf;
    std::string text;  // how the returned error's text begins
  };
  std::vector<Case> cases;
  // Each case damages one field and checks only the start of the error text, which names the field
  // and its offset.
  auto badSum = wmf;
  badSum[20] ^= 1;
  cases.push_back({"checksum", badSum, false, "Windows metafile: checksum at offset 20 is "});
  cases.push_back({"cut WMF", std::vector<std::uint8_t>(wmf.begin(), wmf.end() - 6), false,
                   "Windows metafile: size at offset 28 is "});
  // The first record starts at 40, after 22 bytes of placeable header and 18 of metafile header.
  // Three 0xFF bytes make its size 0xFFFFFF words, far past the end.
  auto hugeRecord = wmf;
  hugeRecord[40] = 0xFF;
  hugeRecord[41] = 0xFF;
  hugeRecord[42] = 0xFF;
  cases.push_back({"WMF record beyond the end", hugeRecord, false,
                   "Windows metafile: record at offset 40 has size 16777215 words"});
  cases.push_back({"short WMF", std::vector<std::uint8_t>(wmf.begin(), wmf.begin() + 30), false,
                   "Windows metafile of 30 bytes is too short for its headers"});
  cases.push_back({"cut EMF", std::vector<std::uint8_t>(emf.begin(), emf.end() - 4), true,
                   "Enhanced metafile: size at offset 48 is "});
  // Offset 108 is the first record after the header, and its size field starts 4 bytes into it.
  auto oddRecord = emf;
  oddRecord[108 + 4] = 13;
  cases.push_back({"EMF record size not a multiple of 4", oddRecord, true,
                   "Enhanced metafile: record at offset 108 has size 13"});
  auto count = emf;
  count[52] ^= 1;
  cases.push_back({"EMF record count", count, true, "Enhanced metafile: record count at offset 52 is "});
  for (const Case& c : cases) {
    const TError error = c.isEmf ? ParseEmf(c.bytes).Error() : ParseWmf(c.bytes).Error();
    EXPECT_EQ(error.Text.substr(0, c.text.size()), c.text) << c.what << ": " << error.Text;
  }
}

// The WMF writer splits the 40000-point polyline into two records that overlap by one point; the
// EMF only gains one record, 20 + 1 = 21. Extension matching ignores case, and a directory named
// with .emf does not make the path EMF.
TEST(Metafile, SavedByExtensionAndLongLinesSplit) {
  test::TempDir dir;
  MetaPicture p = Tiny();
  op::Polyline longLine;
  for (int i = 0; i < 40000; ++i) longLine.Points.push_back({i % 100, i % 50});
  p.Operations.push_back(longLine);
  EXPECT_EQ(FormatForPath(dir.File("x.EMF")), Format::Emf);
  EXPECT_EQ(FormatForPath(dir.File("x.wmf")), Format::Wmf);
  EXPECT_EQ(FormatForPath("a.emf/x"), Format::Wmf);
  for (const char* name : {"chart.wmf", "chart.emf"}) {
    const std::string path = dir.File(name);
    ASSERT_TRUE(SaveMetafile(path, p, FormatForPath(path)));
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (FormatForPath(path) == Format::Emf) {
      EXPECT_EQ(ParseEmf(bytes).Value().Records.size(), 21u);
    } else {
      const auto w = ParseWmf(bytes).Value();
      // The 40000 points go in two records that share a point.
      std::size_t points = 0, pieces = 0;
      for (const auto& r : w.Records)
        if (r.Function == wmf::kPolyline && r.U16(0) > 3) {
          points += r.U16(0);
          ++pieces;
        }
      EXPECT_EQ(pieces, 2u);
      EXPECT_EQ(points, 40001u);
    }
  }
  // Saving into a directory that does not exist returns false.
  EXPECT_FALSE(SaveMetafile(dir.File("no/such/dir/x.wmf"), p, Format::Wmf));
}

}  // namespace
