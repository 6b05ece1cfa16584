#pragma once
// What every export of an original data file is given and returns.
//
// Contracts
//  - TPassControl is polled by a pass between batches of records, on the
//    thread the pass runs on: SetTotal once with the records of the range,
//    SetDone as they are written, StopRequested before each batch. The
//    default members do nothing and never stop.
//  - TExportResult: Status Done (Records and Bytes say what was written),
//    Cancelled (a stop was asked; nothing was changed), Refused (the request
//    was checked and turned down before anything was created) or Failed (the
//    output could not be created or written, or the input could not be read;
//    any previous file at the target is as it was). Text and Caption are the
//    message to show for Refused and Failed, as they stand.
#include <cstdint>
#include <string>
#include <utility>

namespace morvane {

class TPassControl {
 public:
  virtual ~TPassControl() = default;
  virtual void SetTotal(std::int64_t /*units*/) {}
  virtual void SetDone(std::int64_t /*units*/) {}
  virtual bool StopRequested() const { return false; }
};

enum class TExportStatus { Done, Cancelled, Refused, Failed };

inline constexpr const char* kExportMessageCaption = "Message";
inline constexpr const char* kExportErrorCaption = "Error message";

struct TExportResult {
  TExportStatus Status = TExportStatus::Done;
  std::string Text;                            // Refused / Failed: the message
  std::string Caption = kExportErrorCaption;   // its caption
  std::int64_t Records = 0;                    // data records written
  std::int64_t Bytes = 0;                      // size of the file written

  bool Ok() const { return Status == TExportStatus::Done; }
  static TExportResult Refuse(std::string text, std::string caption = kExportMessageCaption) {
    TExportResult r;
    r.Status = TExportStatus::Refused;
    r.Text = std::move(text);
    r.Caption = std::move(caption);
    return r;
  }
  static TExportResult Fail(std::string text, std::string caption = kExportErrorCaption) {
    TExportResult r;
    r.Status = TExportStatus::Failed;
    r.Text = std::move(text);
    r.Caption = std::move(caption);
    return r;
  }
  static TExportResult Cancel() {
    TExportResult r;
    r.Status = TExportStatus::Cancelled;
    return r;
  }
};

}  // namespace morvane
