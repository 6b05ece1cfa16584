#include "platform/Workbook.h"

#include "core/common/FileUtil.h"

#include <xlsxwriter.h>

// The staging below defines the library's lxw_tmpfile(char*), through which
// 1.1.4 to 1.1.7 make every part (src/platform/CMakeLists.txt checks it too).
#if !defined(LXW_VERSION_ID) || LXW_VERSION_ID < 114 || LXW_VERSION_ID >= 118
#error "libxlsxwriter 1.1.4 to 1.1.7 is needed: other versions make parts past lxw_tmpfile"
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#if defined(__linux__) && defined(__GLIBC__)
#define MORVANE_MEMORY_STAGING 1
#include <sys/mman.h>
#include <unistd.h>
#else
#define MORVANE_MEMORY_STAGING 0
#endif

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

// ---------------------------------------------------------------------------
// Staging
//
// The library writes each part of the workbook (the sheet, the shared
// strings, the styles, ...) into a temporary stream of its own and then
// copies it into the zip. Its streams come from lxw_tmpfile, defined here
// below for the whole program: they are streams in memory, so no part of a
// save goes to the system's temporary folder, a part cannot be cut short by
// a full disk, and every part's length and checksum are known. The zip
// itself is written into an anonymous file in memory; once checked, it goes
// to disk through the atomic save like any other file.

std::uint32_t Crc32(const std::string& bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// One save's record of the parts the library made, on the saving thread.
struct TStaging {
  std::vector<TStagedPart> Parts;  // in the order they were closed
  int Opened = 0;                  // streams handed out
  int Error = 0;                   // the first failed write's errno
};
thread_local TStaging* t_staging = nullptr;

// The test fault (TWorkbookPartFault).
std::mutex g_partFaultMutex;
int g_partFaultIndex = -2;  // -2: none
std::size_t g_partFaultKeep = 0;
int g_partFaultError = 0;

#if MORVANE_MEMORY_STAGING
struct TMemoryPart {
  std::string Bytes;
  std::size_t At = 0;
  std::uint64_t Offered = 0;  // bytes the library wrote, kept or not
  int Error = 0;
  TStaging* Staging = nullptr;
  // The fault of a test: bytes past Keep are lost (with FaultError when not 0).
  bool Faulty = false;
  std::size_t Keep = 0;
  int FaultError = 0;
};

ssize_t PartWrite(void* cookie, const char* data, std::size_t n) {
  auto* part = static_cast<TMemoryPart*>(cookie);
  part->Offered += n;
  std::size_t take = n;
  if (part->Faulty && part->At + take > part->Keep) {
    take = part->Keep > part->At ? part->Keep - part->At : 0;
    if (part->FaultError != 0) {
      if (part->Error == 0) part->Error = part->FaultError;
      errno = part->FaultError;
      return -1;
    }
  }
  try {
    if (part->At + take > part->Bytes.size()) part->Bytes.resize(part->At + take);
  } catch (const std::bad_alloc&) {
    if (part->Error == 0) part->Error = ENOMEM;
    errno = ENOMEM;
    return -1;
  }
  if (take > 0) std::memcpy(&part->Bytes[part->At], data, take);
  part->At += take;
  return static_cast<ssize_t>(n);  // a lost remainder is not told (the fault of a lying disk)
}

ssize_t PartRead(void* cookie, char* data, std::size_t n) {
  auto* part = static_cast<TMemoryPart*>(cookie);
  if (part->At >= part->Bytes.size()) return 0;
  const std::size_t take = std::min(n, part->Bytes.size() - part->At);
  std::memcpy(data, &part->Bytes[part->At], take);
  part->At += take;
  return static_cast<ssize_t>(take);
}

int PartSeek(void* cookie, off64_t* offset, int whence) {
  auto* part = static_cast<TMemoryPart*>(cookie);
  const off64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<off64_t>(part->At)
                                            : static_cast<off64_t>(part->Bytes.size());
  const off64_t to = base + *offset;
  if (to < 0) {
    errno = EINVAL;
    return -1;
  }
  part->At = static_cast<std::size_t>(to);
  *offset = to;
  return 0;
}

int PartClose(void* cookie) {
  std::unique_ptr<TMemoryPart> part(static_cast<TMemoryPart*>(cookie));
  if (TStaging* staging = part->Staging) {
    if (staging->Error == 0) staging->Error = part->Error;
    try {
      staging->Parts.push_back({part->Offered, part->Bytes.size(), Crc32(part->Bytes)});
    } catch (const std::bad_alloc&) {
      if (staging->Error == 0) staging->Error = ENOMEM;
    }
  }
  return 0;
}

std::FILE* OpenMemoryPart() {
  TMemoryPart* part = new (std::nothrow) TMemoryPart;
  if (!part) {
    errno = ENOMEM;
    return nullptr;
  }
  part->Staging = t_staging;
  if (t_staging) {
    const int index = t_staging->Opened++;
    std::lock_guard<std::mutex> lock(g_partFaultMutex);
    if (g_partFaultIndex == -1 || g_partFaultIndex == index) {
      part->Faulty = true;
      part->Keep = g_partFaultKeep;
      part->FaultError = g_partFaultError;
    }
  }
  const cookie_io_functions_t io{PartRead, PartWrite, PartSeek, PartClose};
  std::FILE* f = ::fopencookie(part, "w+", io);
  if (!f) delete part;
  return f;
}
#endif

// ---------------------------------------------------------------------------
// The check of a staged workbook: its zip's central directory read here.

std::uint32_t U32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint32_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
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
  // Streams the library makes for itself, if any do not come from
  // lxw_tmpfile below, go beside the target too, never to the system's folder.
  std::string folder = FolderPart(path);
  lxw_workbook_options options{};
  options.tmpdir = folder.data();
  lxw_workbook* wb = workbook_new_opt(staging.c_str(), &options);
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

std::string CheckStagedWorkbook(const std::string& zip, const std::vector<TStagedPart>& parts) {
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i].Kept != parts[i].Offered)
      return "the workbook came out incomplete (a part of " + std::to_string(parts[i].Offered) + " bytes kept " +
             std::to_string(parts[i].Kept) + ")";
  const auto broken = [](const std::string& what) { return "the workbook came out incomplete (" + what + ")"; };
  // The end of central directory record: 22 bytes and a comment of at most 64 KiB.
  if (zip.size() < 22) return broken("its zip directory is missing");
  std::size_t end = std::string::npos;
  const std::size_t lowest = zip.size() > 22 + 0xFFFF ? zip.size() - 22 - 0xFFFF : 0;
  for (std::size_t at = zip.size() - 22 + 1; at-- > lowest;)
    if (U32(zip, at) == 0x06054B50u) {
      end = at;
      break;
    }
  if (end == std::string::npos) return broken("its zip directory is missing");
  const std::size_t entries = U16(zip, end + 10);
  const std::size_t dirSize = U32(zip, end + 12);
  const std::size_t dirAt = U32(zip, end + 16);
  if (dirAt > end || dirSize > end - dirAt) return broken("its zip directory lies outside the file");
  const std::size_t dirEnd = dirAt + dirSize;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> found;  // (length, checksum) of each entry
  std::size_t p = dirAt;
  for (std::size_t i = 0; i < entries; ++i) {
    if (dirEnd - p < 46 || U32(zip, p) != 0x02014B50u) return broken("its zip directory is cut short");
    const std::uint32_t crc = U32(zip, p + 16);
    const std::size_t packed = U32(zip, p + 20);
    const std::size_t length = U32(zip, p + 24);
    const std::size_t nameLength = U16(zip, p + 28);
    const std::size_t skip = nameLength + U16(zip, p + 30) + U16(zip, p + 32);
    const std::size_t local = U32(zip, p + 42);
    if (dirEnd - p - 46 < skip) return broken("its zip directory is cut short");
    const std::string name = zip.substr(p + 46, nameLength);
    // The entry's own header and its data lie whole before the directory.
    if (local > dirAt || dirAt - local < 30 || U32(zip, local) != 0x04034B50u)
      return broken("part " + name + " is missing");
    const std::size_t data = local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
    if (data > dirAt || dirAt - data < packed) return broken("part " + name + " is cut short");
    found.emplace_back(length, crc);
    p += 46 + skip;
  }
  if (p != dirEnd) return broken("its zip directory does not add up");
  // A workbook always has parts: none seen means the library made them past
  // the staging, so nothing of them was checked.
  if (parts.empty()) return broken("none of its parts was seen being written");
  // Every part the library wrote is in the zip, whole: its length and checksum.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> written;
  for (const TStagedPart& part : parts) written.emplace_back(part.Kept, part.Crc);
  std::sort(found.begin(), found.end());
  std::sort(written.begin(), written.end());
  if (found != written)
    return broken(std::to_string(written.size()) + " parts written, " + std::to_string(found.size()) +
                  " in the zip, not all of them whole");
  return {};
}

TWorkbookPartFault::TWorkbookPartFault(int part, std::size_t keepBytes, int error) {
  std::lock_guard<std::mutex> lock(g_partFaultMutex);
  g_partFaultIndex = part < 0 ? -1 : part;
  g_partFaultKeep = keepBytes;
  g_partFaultError = error;
}

TWorkbookPartFault::~TWorkbookPartFault() {
  std::lock_guard<std::mutex> lock(g_partFaultMutex);
  g_partFaultIndex = -2;
}

bool WriteWorkbook(const std::string& path, const CellTable& rows, std::string* error) {
  int rowCount = 0, colCount = 0;
  FilledExtent(rows, &rowCount, &colCount);
  if (static_cast<std::size_t>(rowCount) > kMaxRows)
    return Fail(error, "Cannot write " + path + ": more than 1048576 rows");
  if (static_cast<std::size_t>(colCount) > kMaxCols)
    return Fail(error, "Cannot write " + path + ": more than 16384 columns");
  if (const std::string folder = DirectoryInTheWay(path); !folder.empty())
    return Fail(error, "Cannot write " + path + ": it is a folder, not a file");

  // The parts this thread's library calls make are recorded here.
  TStaging staging;
  struct TStagingScope {
    explicit TStagingScope(TStaging* s) : before(std::exchange(t_staging, s)) {}
    ~TStagingScope() { t_staging = before; }
    TStaging* before;
  } scope(&staging);
  // What the finished zip must hold; "" when it is whole.
  const auto check = [&](const std::string& zip) -> std::string {
    if (staging.Error != 0) return SystemReason(staging.Error);
    return CheckStagedWorkbook(zip, staging.Parts);
  };

#if MORVANE_MEMORY_STAGING
  // The zip in an anonymous file in memory, which the library opens by the
  // name of this process's descriptor: no other process can put anything
  // under that name.
  if (const int fd = ::memfd_create("morvane-workbook", MFD_CLOEXEC); fd >= 0) {
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    if (::access(name.c_str(), W_OK) == 0) {
      std::string built;
      const bool made = BuildWorkbook(name, path, rows, &built);
      std::string zip;
      bool read = false;
      if (made) {
        const std::int64_t size = ::lseek(fd, 0, SEEK_END);
        try {
          if (size >= 0) {
            zip.resize(static_cast<std::size_t>(size));
            read = ReadAt(fd, 0, zip.data(), zip.size()) == zip.size();
          }
        } catch (const std::bad_alloc&) {
          built = "Cannot write " + path + ": " + SystemReason(ENOMEM);
        }
      }
      ::close(fd);
      // A part that failed says why the library did (or did not notice).
      if (staging.Error != 0) return Fail(error, "Cannot write " + path + ": " + SystemReason(staging.Error));
      if (!made) return Fail(error, built);
      if (!read)
        return Fail(error, built.empty() ? "Cannot write " + path + ": the workbook cannot be read back" : built);
      if (const std::string why = check(zip); !why.empty()) return Fail(error, "Cannot write " + path + ": " + why);
      const TStatus saved = AtomicWrite(path, [&](std::FILE* f) {
        return std::fwrite(zip.data(), 1, zip.size(), f) == zip.size();
      });
      if (!saved) return Fail(error, saved.Error().Text);
      return true;
    }
    ::close(fd);
  }
#endif

  // Where no file in memory can be named: built straight into the atomic
  // save's temporary beside `path` (made by this process, a temporary left by
  // a killed save goes with the next save of that file) and checked there
  // before it replaces anything.
  std::string built;
  const TStatus saved = AtomicWriteNamed(path, [&](const std::string& temporary) {
    const bool made = BuildWorkbook(temporary, path, rows, &built);
    if (staging.Error != 0) {
      built = "Cannot write " + path + ": " + SystemReason(staging.Error);
      return false;
    }
    if (!made) return false;
    std::string zip;
    File f(temporary, "rb");
    const std::int64_t size = f ? f.Size() : -1;
    if (size < 0) {
      built = "Cannot write " + path + ": the workbook cannot be read back";
      return false;
    }
    zip.resize(static_cast<std::size_t>(size));
    if (!zip.empty() && !f.ReadExact(zip.data(), zip.size())) {
      built = "Cannot write " + path + ": the workbook cannot be read back";
      return false;
    }
    if (const std::string why = check(zip); !why.empty()) {
      built = "Cannot write " + path + ": " + why;
      return false;
    }
    return true;
  });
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

#if MORVANE_MEMORY_STAGING
// The library's temporary streams, for the whole program: in memory (see
// "Staging" above). The folder it asks for is not used.
extern "C" FILE* lxw_tmpfile(char* /*tmpdir*/) { return morvane::OpenMemoryPart(); }
#endif
