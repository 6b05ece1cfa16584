#pragma once
// The one text of a file the program refuses to use: the file, what its
// reader found (the field, offset and value where it has them) and a few
// words on what the user can do.
//
// Contracts
//  - FileRefusalText names `path` exactly once: a finding that already holds
//    the path is kept as it stands, any other is put after "<path>: ".
//  - The advice follows the kind of failure the reader says it met
//    (TFileFault), never the words of the finding or of the path: a file
//    that could not be opened is to be checked (does it exist, may it be
//    read); one cut short (shorter than its header, or than one record) may
//    still be being copied; one too large for the memory is to be opened
//    where more is free; a damaged one is "not <kind> or damaged", the kind
//    named from the file's extension (".ODF" a recording, ".slp" a score
//    file, ...). A score file cut short is also to be moved aside (a new one
//    is then started) or replaced by a good copy.
//  - A finding that already ends in one of the advice sentences of `path`
//    (FileRefusalText of it) is returned as it stands, so a refusal passed
//    on is not told twice.
//  - FileRefusal is the same text as a TError located at `path` and carrying
//    the fault.
#include <string>

#include "core/common/Result.h"

namespace morvane {

// "a recording", "a score file", ... from the extension of `path`.
std::string FileKindOf(const std::string& path);
// The advice's sentence for `path` refused for `fault`.
std::string AdviceText(const std::string& path, TFileFault fault);

std::string FileRefusalText(const std::string& path, const std::string& finding, TFileFault fault);
TError FileRefusal(const std::string& path, const std::string& finding, TFileFault fault,
                   std::string caption = kErrorCaption);
// A reader's error as the refusal of `path`: its text, fault and caption.
TError FileRefusal(const std::string& path, const TError& finding);

}  // namespace morvane
