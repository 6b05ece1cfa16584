#include "core/common/TextFormat.h"
#include "core/common/FileRefusal.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace morvane {
namespace {

bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

constexpr const char* kCannotOpenAdvice = "Check that the file exists and that you may read it.";
constexpr const char* kCutShortAdvice =
    "The file is cut short: if it is still being copied, wait until the copy has finished and try again.";

constexpr const char* kTooLargeAdvice =
    "It is too large for this machine's memory: open it where more memory is free.";

}  // namespace

RefusalAdvice AdviceFor(const std::string& finding) {
  const std::string f = AsciiLower(finding);
  for (const char* memoryHint : {"of memory", "not enough memory"})
    if (Holds(f, memoryHint)) return RefusalAdvice::TooLarge;
  for (const char* shortHint : {"cut short", "beyond the file's end", "no complete data record", "too short",
                                "fewer than its", "cannot read"})
    if (Holds(f, shortHint)) return RefusalAdvice::CutShort;
  if (f.rfind("cannot open", 0) == 0) return RefusalAdvice::CannotOpen;
  return RefusalAdvice::Damaged;
}

std::string FileKindOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                              ? std::string()
                              : AsciiLower(path.substr(dot + 1));
  if (ext == "odf") return "a recording";
  if (ext == "slp") return "a score file";
  if (ext == "scr") return "an old score file";
  if (ext == "pdd") return "a spectrum file";
  if (ext == "fft") return "an old spectrum file";
  if (ext == "eve") return "an event file";
  if (ext == "vmk") return "a video mark file";
  return "a file of this kind";
}

std::string AdviceText(const std::string& path, RefusalAdvice advice) {
  switch (advice) {
    case RefusalAdvice::CannotOpen: return kCannotOpenAdvice;
    case RefusalAdvice::CutShort: return kCutShortAdvice;
    case RefusalAdvice::TooLarge: return kTooLargeAdvice;
    case RefusalAdvice::Damaged: break;
  }
  return "It is not " + FileKindOf(path) + " or it is damaged: use another copy of it.";
}

std::string FileRefusalText(const std::string& path, const std::string& finding) {
  const std::string advice = AdviceText(path, AdviceFor(finding));
  const bool advised = finding.size() >= advice.size() &&
                       finding.compare(finding.size() - advice.size(), advice.size(), advice) == 0;
  if (advised && (path.empty() || Holds(finding, path.c_str()))) return finding;
  std::string text = path.empty() || Holds(finding, path.c_str()) ? finding : path + ": " + finding;
  if (advised) return text;
  return text + "\n" + advice;
}

TError FileRefusal(const std::string& path, const std::string& finding, std::string caption) {
  return TError(FileRefusalText(path, finding), std::move(caption)).At(path);
}

}  // namespace morvane
