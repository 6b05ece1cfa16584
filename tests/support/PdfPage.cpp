/*
 * Turns the first page of a PDF into pixels and positioned words. It runs pdftoppm and pdftotext
 * through the shell into a temporary folder, then parses the binary PPM and the bounding-box HTML.
 * ReadPdfPage clears the page first and fills it only after every step that can fail has passed.
 * Text and Find search the words. InkBox and InkIn both classify pixels through IsInk, so they
 * agree on what counts as ink.
 */
#include "support/PdfPage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "support/TempDir.h"

namespace morvane::test {

namespace {

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    // A single quote cannot appear inside a single-quoted shell word, so each one closes the
    // quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

bool ToolExists(const char* tool) {
  // command -v exits with 0 only when the shell can find the tool; all output is discarded.
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads one token of a PPM header, skipping comments.
bool HeaderInt(std::istream& in, int* v) {
  in >> std::ws;
  // A '#' line in the header is a comment up to the end of the line and may come before any token.
  while (in.peek() == '#') {
    std::string line;
    std::getline(in, line);
    in >> std::ws;
  }
  return static_cast<bool>(in >> *v);
}

bool IsInk(const std::uint8_t* p) {
  const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
  // A pixel is ink when any channel is below 160 or the channels differ by more than 60.
  // (200,120,200) is ink on both counts; (200,200,200) is not.
  return lo < 160 || hi - lo > 60;
}

}  // namespace

bool ReadPdfPage(const std::string& pdf, int dpi, PdfPage* page, std::string* error) {
  *page = {};
  // The tools are checked before anything runs, so a missing one is named in the error rather than
  // showing up as a failed command.
  for (const char* tool : {"pdftoppm", "pdftotext"}) {
    if (!ToolExists(tool)) {
      if (error) *error = std::string(tool) + " is missing (poppler-utils, see scripts/deps)";
      return false;
    }
  }
  TempDir dir;
  const std::string stem = dir.File("page"), txt = dir.File("page.txt");
  // With -singlefile, pdftoppm writes stem + ".ppm" with no page-number suffix, which the read
  // below depends on.
  const std::string raster = "pdftoppm -f 1 -l 1 -singlefile -r " + std::to_string(dpi) + " " + Quoted(pdf) + " " +
                             Quoted(stem) + " 2>/dev/null";
  if (std::system(raster.c_str()) != 0) {
    if (error) *error = "pdftoppm could not rasterise " + pdf;
    return false;
  }
  std::ifstream in(stem + ".ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  in >> magic;
  // A maximum of 255 means one byte per channel; the size limits keep a corrupt header from sizing
  // an enormous buffer.
  if (magic != "P6" || !HeaderInt(in, &w) || !HeaderInt(in, &h) || !HeaderInt(in, &maxv) || maxv != 255 || w <= 0 ||
      h <= 0 || w > 20000 || h > 20000) {
    if (error) *error = "pdftoppm gave no 8-bit colour picture for " + pdf;
    return false;
  }
  in.get();  // the one white-space byte before the pixels
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  if (!in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()))) {
    if (error) *error = "pdftoppm's picture of " + pdf + " is cut short";
    return false;
  }
  const std::string text = "pdftotext -f 1 -l 1 -bbox " + Quoted(pdf) + " " + Quoted(txt) + " 2>/dev/null";
  if (std::system(text.c_str()) != 0) {
    if (error) *error = "pdftotext could not read " + pdf;
    return false;
  }
  std::ifstream t(txt, std::ios::binary);
  const std::string html((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
  std::smatch m;
  // Without a page tag, widthPt and heightPt stay 0.
  if (std::regex_search(html, m, std::regex(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re"))) {
    page->widthPt = std::stod(m[1]);
    page->heightPt = std::stod(m[2]);
  }
  const std::regex word(
      R"re(<word xMin="([0-9.-]+)" yMin="([0-9.-]+)" xMax="([0-9.-]+)" yMax="([0-9.-]+)">([^<]*)</word>)re");
  // Word text is taken as it stands in the HTML, with no entity decoding.
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
    const std::smatch& w = *it;
    page->words.push_back({w[5], std::stod(w[1]), std::stod(w[2]), std::stod(w[3]), std::stod(w[4])});
  }
  page->width = w;
  page->height = h;
  page->rgb = std::move(rgb);
  return true;
}

std::string PdfPage::Text() const {
  std::string s;
  for (const PdfWord& w : words) s += (s.empty() ? "" : " ") + w.text;
  return s;
}

const PdfWord* PdfPage::Find(const std::string& text) const {
  for (const PdfWord& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

Ink InkBox(const PdfPage& page) {
  Ink ink;
  // The box starts at the far edges so that the first ink pixel sets every bound through min and
  // max.
  ink.left = page.width;
  ink.top = page.height;
  for (int y = 0; y < page.height; ++y) {
    const std::uint8_t* row = page.rgb.data() + static_cast<std::size_t>(y) * page.width * 3;
    for (int x = 0; x < page.width; ++x) {
      if (!IsInk(row + x * 3)) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  // A page without ink gets the default box, whose right < left marks it empty.
  if (ink.count == 0) ink = {};
  return ink;
}

long InkIn(const PdfPage& page, int x0, int y0, int x1, int y1) {
  long n = 0;
  // The rectangle is clipped to the page; when it is empty after clipping, the loops do not run
  // and the result is 0.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, page.width);
  y1 = std::min(y1, page.height);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (IsInk(page.rgb.data() + (static_cast<std::size_t>(y) * page.width + x) * 3)) ++n;
  return n;
}

}  // namespace morvane::test
