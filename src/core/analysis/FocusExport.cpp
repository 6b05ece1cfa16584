/*
 * Turns channel samples and grid cells into comma-separated text and writes a text to a file.
 * FocusOriginalDataText lays the channels side by side, one line per sample index, CommaRowsText
 * flattens any grid of cells, and WriteTextFile passes the finished string to AtomicWrite.
 */
#include "core/analysis/FocusExport.h"

#include <algorithm>
#include <cstdio>

#include "core/common/FileUtil.h"

namespace morvane {

std::string FocusOriginalDataText(const std::vector<TFocusTextChannel>& channels) {
  std::string out = "Num, ";
  std::int64_t lines = 0;
  for (const TFocusTextChannel& c : channels) {
    out += c.TypeName;
    out += ",  ";
    // The line count is the largest SamplesPerSegment, so shorter channels are padded with " ," on
    // later lines.
    lines = std::max(lines, c.SamplesPerSegment);
  }
  out += '\n';
  char b[64];
  for (std::int64_t l = 0; l < lines; ++l) {
    // Line numbers start at 1; 64 bytes hold any of these formatted fields.
    std::snprintf(b, sizeof b, "%4lld,", static_cast<long long>(l + 1));
    out += b;
    for (const TFocusTextChannel& c : channels) {
      const auto k = static_cast<std::size_t>(l);
      // A channel that has 16-bit samples is written from them even when it also has floats; each
      // index is checked against both the segment length and the span.
      if (l < c.SamplesPerSegment && k < c.Int16.size()) {
        std::snprintf(b, sizeof b, "%5d,", static_cast<int>(c.Int16[k]));
      } else if (l < c.SamplesPerSegment && k < c.Float.size()) {
        std::snprintf(b, sizeof b, "%9.3f,", static_cast<double>(c.Float[k]));
      } else {
        std::snprintf(b, sizeof b, " ,");
      }
      out += b;
    }
    out += '\n';
  }
  return out;
}

std::string CommaRowsText(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (const std::string& cell : row) {
      out += cell;
      out += ',';
    }
    out += '\n';
  }
  return out;
}

TStatus WriteTextFile(const std::string& path, const std::string& text) {
  return AtomicWrite(path,
                     [&text](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); });
}

}  // namespace morvane
