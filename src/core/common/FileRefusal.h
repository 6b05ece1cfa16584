#pragma once
// The one text of a file the program refuses to use: the file, what its
// reader found (the field, offset and value where it has them) and a few
// words on what the user can do.
//
// Contracts
//  - FileRefusalText names `path` exactly once: a finding that already holds
//    the path is kept as it stands, any other is put after "<path>: ".
//  - The advice follows the finding: a file that could not be opened is to
//    be checked (does it exist, may it be read); one cut short (or shorter
//    than its header, or than one record) may still be being copied; one
//    too large for the memory is to be opened where more is free; any
//    other finding makes it "not <kind> or damaged", the kind named from the
//    file's extension (".ODF" a recording, ".slp" a score file, ...).
//  - A finding that already ends in advice (FileRefusalText of it) is
//    returned as it stands, so a refusal passed on is not told twice.
//  - FileRefusal is the same text as a TError located at `path`.
#include <string>

#include "core/common/Result.h"

namespace morvane {

// What a reader refusing a file can advise.
enum class RefusalAdvice { CannotOpen, CutShort, TooLarge, Damaged };

// The advice a finding calls for (see the contracts).
RefusalAdvice AdviceFor(const std::string& finding);
// "a recording", "a score file", ... from the extension of `path`.
std::string FileKindOf(const std::string& path);
// The advice's sentence for `path`.
std::string AdviceText(const std::string& path, RefusalAdvice advice);

std::string FileRefusalText(const std::string& path, const std::string& finding);
TError FileRefusal(const std::string& path, const std::string& finding, std::string caption = kErrorCaption);

}  // namespace morvane
