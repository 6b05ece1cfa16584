#pragma once
// The first page of a PDF as the reader sees it: rasterised by poppler's
// pdftoppm and its text pulled out by pdftotext (Debian poppler-utils, see
// scripts/deps), for tests of printed output.
//
//   morvane::test::PdfPage page;
//   ASSERT_TRUE(morvane::test::ReadPdfPage(pdf, 50, &page, &why)) << why;
//   const auto ink = morvane::test::InkBox(page);  // where dark ink lies
//
// Contracts
//  - Std only (no Qt); runs the two tools through the shell with the paths
//    quoted, into a temporary folder removed afterwards.
//  - Pixels are RGB, row by row from the top left; a failure leaves `page`
//    empty and says why (a missing tool is named).
#include <cstdint>
#include <string>
#include <vector>

namespace morvane::test {

// A word of the page's text and its box, in points from the page's top left.
struct PdfWord {
  std::string text;
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct PdfPage {
  int width = 0, height = 0;  // pixels at the asked resolution
  std::vector<std::uint8_t> rgb;
  double widthPt = 0, heightPt = 0;  // the page in points
  std::vector<PdfWord> words;        // in reading order
  std::string Text() const;          // the words joined by spaces
  const PdfWord* Find(const std::string& word) const;  // first such word, nullptr when none
};

bool ReadPdfPage(const std::string& pdf, int dpi, PdfPage* page, std::string* error);

// Bounding box and count of the "ink": pixels clearly darker than the page or
// a light panel (some channel below 160) or strongly coloured.
struct Ink {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < left: none
  long count = 0;
  int Width() const { return right >= left ? right - left + 1 : 0; }
  int Height() const { return bottom >= top ? bottom - top + 1 : 0; }
};
Ink InkBox(const PdfPage& page);
// Ink within the rectangle [x0, x1) x [y0, y1) of the page.
long InkIn(const PdfPage& page, int x0, int y0, int x1, int y1);

}  // namespace morvane::test
