/*
 * Builds the user-facing text of a refused file: the reader's finding, the path and one advice
 * sentence chosen by the kind of fault, with the file's kind named from its extension. FileKindOf
 * maps the extension, AdviceText picks the sentence, and FileRefusalText joins them without adding
 * advice twice. FileRefusal wraps that text in a TError located at the path and carrying the
 * fault.
 */
#include "core/common/TextFormat.h"
#include "core/common/FileRefusal.h"

#include <utility>

namespace morvane {
namespace {

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

constexpr const char* kCannotOpenAdvice = "Check that the file exists and that you may read it.";
constexpr const char* kCutShortAdvice =
    "The file is cut short: if it is still being copied, wait until the copy has finished and try again.";
constexpr const char* kTooLargeAdvice =
    "It is too large for this machine's memory: open it where more memory is free.";
// A score file cut short may also have been left so by a failed copy: the
// scoring window starts a new one where none is.
constexpr const char* kNewScoreFileAdvice =
    "Move or rename the score file to start a new one, or put back a good copy of it.";

// The faults whose advice FileRefusalText looks for at the end of a finding.
constexpr TFileFault kFaults[] = {TFileFault::Damaged, TFileFault::CannotOpen, TFileFault::CutShort,
                                  TFileFault::TooLarge};

}  // namespace

// The extension is taken only after the last '/' and lowercased, so "REC.ODF" is a recording while
// "dir.x/file" has no extension and gets the generic wording.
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

std::string AdviceText(const std::string& path, TFileFault fault) {
  // Only ".slp" counts here; an ".scr" file cut short gets the plain cut-short advice.
  const bool scoreFile = FileKindOf(path) == "a score file";
  switch (fault) {
    case TFileFault::CannotOpen: return kCannotOpenAdvice;
    case TFileFault::CutShort:
      return scoreFile ? std::string(kCutShortAdvice) + " " + kNewScoreFileAdvice : std::string(kCutShortAdvice);
    case TFileFault::TooLarge: return kTooLargeAdvice;
    case TFileFault::Damaged: break;
  }
  return "It is not " + FileKindOf(path) + " or it is damaged: use another copy of it.";
}

std::string FileRefusalText(const std::string& path, const std::string& finding, TFileFault fault) {
  // The path is not prefixed when it is empty or already appears in the finding.
  const bool named = path.empty() || Holds(finding, path);
  // A finding that already ends in any of the four advice sentences for this path gets no second
  // one, whatever `fault` is.
  for (const TFileFault told : kFaults)
    if (EndsWith(finding, AdviceText(path, told))) return named ? finding : path + ": " + finding;
  // e.g. path "a.odf", finding "bad header" and Damaged give "a.odf: bad header" followed by a new
  // line and "It is not a recording or it is damaged: use another copy of it."
  return (named ? finding : path + ": " + finding) + "\n" + AdviceText(path, fault);
}

TError FileRefusal(const std::string& path, const std::string& finding, TFileFault fault, std::string caption) {
  return TError(FileRefusalText(path, finding, fault), std::move(caption)).At(path).Because(fault);
}

TError FileRefusal(const std::string& path, const TError& finding) {
  return FileRefusal(path, finding.Text, finding.Fault, finding.Caption);
}

}  // namespace morvane
