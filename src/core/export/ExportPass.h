#pragma once
// What every export of an original data file returns.
//
// Contracts
//  - An export polls the TProgress it is given (core/common/Progress.h) on the
//    thread it runs on: SetTotal once with the records of the range, SetDone
//    as they are written, StopRequested before each batch.
//  - TExportResult: Status Done (Records and Bytes say what was written),
//    Cancelled (a stop was asked; nothing was changed), Refused (the request
//    was checked and turned down before anything was created) or Failed (the
//    output could not be created or written, or the input could not be read;
//    any previous file at the target is as it was). Error holds the message to
//    show for Refused and Failed, text and caption as they stand.
#include <cstdint>
#include <string>
#include <utility>

#include "core/common/Progress.h"
#include "core/common/Result.h"

namespace morvane {

enum class TExportStatus { Done, Cancelled, Refused, Failed };

struct TExportResult {
  TExportStatus Status = TExportStatus::Done;
  TError Error;               // Refused / Failed: the message
  std::int64_t Records = 0;   // data records written
  std::int64_t Bytes = 0;     // size of the file written

  bool Ok() const { return Status == TExportStatus::Done; }
  static TExportResult Refuse(std::string text, std::string caption = kMessageCaption) {
    TExportResult r;
    r.Status = TExportStatus::Refused;
    r.Error = TError(std::move(text), std::move(caption));
    return r;
  }
  static TExportResult Fail(std::string text, std::string caption = kErrorCaption) {
    TExportResult r;
    r.Status = TExportStatus::Failed;
    r.Error = TError(std::move(text), std::move(caption));
    return r;
  }
  static TExportResult Fail(TError error) {
    TExportResult r;
    r.Status = TExportStatus::Failed;
    r.Error = std::move(error);
    return r;
  }
  static TExportResult Cancel() {
    TExportResult r;
    r.Status = TExportStatus::Cancelled;
    return r;
  }
};

}  // namespace morvane
