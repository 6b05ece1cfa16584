#include "platform/Workbook.h"

#include "core/common/FileUtil.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <system_error>

namespace morvane {

namespace {

constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxCols = 16384;
constexpr std::size_t kMaxCellChars = 32767;
constexpr int kMaxDecimalsShown = 15;
constexpr int kMaxSignificantDigits = 15;  // beyond this a double would change the number

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the shape of a plain decimal number and counts its decimals (-1 when
// it has an exponent). False for anything else.
bool DecimalShape(std::string_view s, int* decimals) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  const std::size_t intStart = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  const std::size_t intDigits = i - intStart;
  if (intDigits > 1 && s[intStart] == '0') return false;  // "007": an identifier, not a number
  std::size_t fracDigits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t fracStart = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    fracDigits = i - fracStart;
  }
  if (intDigits + fracDigits == 0) return false;
  // Significant digits: those after the leading zeros of the mantissa.
  std::size_t significant = 0;
  bool leading = true;
  for (std::size_t k = intStart; k < i; ++k) {
    if (!IsDigit(s[k])) continue;
    if (leading && s[k] == '0') continue;
    leading = false;
    ++significant;
  }
  if (significant > static_cast<std::size_t>(kMaxSignificantDigits)) return false;
  *decimals = static_cast<int>(fracDigits);
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t expStart = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == expStart) return false;
    *decimals = -1;
  }
  return i == s.size();
}

bool ParseNumber(std::string_view text, double* value, int* decimals) {
  const std::string_view s = Trim(text);
  if (s.empty()) return false;
  int d = 0;
  if (!DecimalShape(s, &d)) return false;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  if (value) *value = v;
  if (decimals) *decimals = d;
  return true;
}

// Valid UTF-8 of `s`: every ill-formed sequence becomes U+FFFD.
std::string ValidUtf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    std::size_t len = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    }
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (ok) {
      if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
          (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        ok = false;
    }
    if (ok) {
      out.append(s, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::size_t Utf8Length(const std::string& s) {
  std::size_t count = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string CellName(std::size_t row, std::size_t col) {
  std::string letters;
  std::size_t c = col + 1;
  while (c > 0) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    c = (c - 1) / 26;
  }
  return letters + std::to_string(row + 1);
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

std::string LxwText(lxw_error e) { return lxw_strerror(e); }

// Builds the workbook at `staging`. Every libxlsxwriter object is released by
// workbook_close, which also writes the file.
bool BuildWorkbook(const std::string& staging, const std::string& path, const CellTable& rows,
                   std::string* error) {
  lxw_workbook* wb = workbook_new(staging.c_str());
  if (!wb) return Fail(error, "Cannot write " + path + ": out of memory");
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
  if (!ws) {
    workbook_close(wb);
    return Fail(error, "Cannot write " + path + ": no worksheet");
  }
  std::map<int, lxw_format*> formats;  // by decimals shown
  auto formatFor = [&](int decimals) -> lxw_format* {
    if (decimals <= 0 || decimals > kMaxDecimalsShown) return nullptr;
    auto it = formats.find(decimals);
    if (it != formats.end()) return it->second;
    lxw_format* f = workbook_add_format(wb);
    if (f) format_set_num_format(f, ("0." + std::string(static_cast<std::size_t>(decimals), '0')).c_str());
    formats[decimals] = f;
    return f;
  };
  std::string failure;
  for (std::size_t r = 0; r < rows.size() && failure.empty(); ++r) {
    const auto& row = rows[r];
    for (std::size_t c = 0; c < row.size() && failure.empty(); ++c) {
      const std::string& text = row[c];
      if (text.empty()) continue;
      double value = 0;
      int decimals = 0;
      lxw_error e = LXW_NO_ERROR;
      const auto xr = static_cast<lxw_row_t>(r);
      const auto xc = static_cast<lxw_col_t>(c);
      if (ParseNumber(text, &value, &decimals)) {
        e = worksheet_write_number(ws, xr, xc, value, formatFor(decimals));
      } else {
        const std::string clean = ValidUtf8(text);
        if (Utf8Length(clean) > kMaxCellChars) {
          failure = "cell " + CellName(r, c) + " holds more than 32767 characters";
          break;
        }
        e = worksheet_write_string(ws, xr, xc, clean.c_str(), nullptr);
      }
      if (e != LXW_NO_ERROR) failure = "cell " + CellName(r, c) + ": " + LxwText(e);
    }
  }
  const lxw_error closed = workbook_close(wb);
  if (!failure.empty()) return Fail(error, "Cannot write " + path + ": " + failure);
  if (closed != LXW_NO_ERROR) return Fail(error, "Cannot write " + path + ": " + LxwText(closed));
  return true;
}

}  // namespace

bool ReadsAsNumber(std::string_view text, double* value) { return ParseNumber(text, value, nullptr); }

bool WriteWorkbook(const std::string& path, const CellTable& rows, std::string* error) {
  int rowCount = 0, colCount = 0;
  FilledExtent(rows, &rowCount, &colCount);
  if (static_cast<std::size_t>(rowCount) > kMaxRows)
    return Fail(error, "Cannot write " + path + ": more than 1048576 rows");
  if (static_cast<std::size_t>(colCount) > kMaxCols)
    return Fail(error, "Cannot write " + path + ": more than 16384 columns");
  // Built straight into the atomic save's temporary beside `path`: nothing is
  // staged elsewhere, and a temporary left by a killed save goes with the
  // next save of that file.
  std::string built;
  const TStatus saved = AtomicWriteNamed(
      path, [&](const std::string& temporary) { return BuildWorkbook(temporary, path, rows, &built); });
  if (saved) return true;
  // A refusal of the builder (a cell too long) says more than the save's
  // "Cannot write <path>"; a failed system call is told by the save itself.
  if (error) *error = !built.empty() && saved.Error().Text == "Cannot write " + path ? built : saved.Error().Text;
  return false;
}

void FilledExtent(const CellTable& rows, int* rowCount, int* colCount) {
  std::size_t lastRow = 0, lastCol = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    for (std::size_t c = row.size(); c > 0; --c) {
      if (!row[c - 1].empty()) {
        lastRow = r + 1;
        lastCol = std::max(lastCol, c);
        break;
      }
    }
  }
  constexpr std::size_t kIntMax = 0x7FFFFFFF;
  if (rowCount) *rowCount = static_cast<int>(std::min(lastRow, kIntMax));
  if (colCount) *colCount = static_cast<int>(std::min(lastCol, kIntMax));
}

std::string TabSeparatedText(const CellTable& rows, int colCount) {
  std::size_t cols = 0;
  if (colCount >= 0) {
    cols = static_cast<std::size_t>(colCount);
  } else {
    for (const auto& row : rows) cols = std::max(cols, row.size());
  }
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < cols; ++c) {
      if (c > 0) out.push_back('\t');
      if (c < row.size()) {
        for (char ch : row[c]) out.push_back(ch == '\t' || ch == '\n' || ch == '\r' ? ' ' : ch);
      }
    }
    out.push_back('\n');
  }
  return out;
}

std::string CommaTerminatedText(const CellTable& rows, int rowCount, int colCount) {
  int filledRows = 0, filledCols = 0;
  if (rowCount < 0 || colCount < 0) FilledExtent(rows, &filledRows, &filledCols);
  const std::size_t nr = static_cast<std::size_t>(rowCount < 0 ? filledRows : rowCount);
  const std::size_t nc = static_cast<std::size_t>(colCount < 0 ? filledCols : colCount);
  std::string out;
  for (std::size_t r = 0; r < nr; ++r) {
    for (std::size_t c = 1; c < nc; ++c) {
      if (r < rows.size() && c < rows[r].size()) out += rows[r][c];
      out.push_back(',');
    }
    out.push_back('\n');
  }
  return out;
}

bool WriteCommaTerminatedText(const std::string& path, const CellTable& rows, int rowCount, int colCount,
                              std::string* error) {
  const std::string text = CommaTerminatedText(rows, rowCount, colCount);
  const TStatus saved = AtomicWrite(
      path, [&](std::FILE* f) { return text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size(); },
      /*binary=*/false);
  if (!saved && error) *error = saved.Error().Text;
  return saved.Ok();
}

}  // namespace morvane
