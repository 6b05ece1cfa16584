#pragma once
// What the channel-operation window does to the open recording's channel
// model, without the window: the operator keywords and the entries they make,
// the checks that keep an entry runnable, duplicating a channel into a derived
// one and deleting a derived channel.
//
// Contracts
//  - Qt-free, GUI thread (the channel model is the scoring window's).
//  - Each routine validates everything first and changes nothing when it
//    refuses; the refusal is returned as the message text to show (captioned
//    "Error Message" by the window). An empty text with nothing changed means
//    "nothing to do, say nothing" (a word that is no keyword).
//  - The channel model keeps: ADTotal = ADCount + derived channels (derived
//    channels follow the recording's own), ChannelTotal = ADTotal + DA + DI +
//    DO with one channel-list entry (ChanConfigs) per channel, a derived
//    channel's entry after the recording's own, OperationCount = the number of
//    entries of every list, and every SourceChannel and two-channel operand
//    naming an existing channel. Deleting a derived channel never drops a
//    channel of the recording from the counts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/common/Result.h"
#include "core/recording/ChOperation.h"
#include "core/recording/FileConfig.h"

namespace morvane {

inline constexpr int kMaxChannels = 32;  // the scoring window's channel label buttons
inline constexpr int kChannelAdditionCode = 100;
inline constexpr int kChannelSubtractionCode = 101;

// The code of an operator keyword (compared exactly, case and blanks
// included), or -1 for a word that is no keyword.
int OperationCode(std::string_view keyword);

// The description an entry stores for `keyword` with the field texts p1, p2.
std::string OperationDescription(std::string_view keyword, std::string_view p1, std::string_view p2);

// A whole number typed into a field ("5", " 5 ", "5.00"); otherwise the error
// "'<text>' is not a valid integer value".
TResult<std::int32_t> TextToWholeNumber(const std::string& text);

struct TOperationRequest {
  int Channel = -1;             // the target, a row of the channel list
  std::string Keyword;          // the operator field
  std::string P1, P2;           // the two numeric fields as typed
  bool ChannelOperands = false; // the operator was set by "C+C" / "C-C"
  std::int32_t PageSeconds = 1800;
  std::int32_t SegmentLength = 10;
};

struct TOperationOutcome {
  std::optional<TChOperation> Entry;  // the entry to add; none: nothing added
  std::string Row;                    // the action list's row for it
  // Message to show when refused ("" with no entry: silent). A field text that
  // is no whole number is named by the field's label: "OP1/P1 is empty. Type a
  // whole number (for example 1)." or "OP2/P2: '4.5' is not a valid integer
  // value. Type a whole number (for example 1)."
  std::string Error;
};

// Builds and checks the entry "Add" (or "Insert") makes; changes nothing.
TOperationOutcome MakeOperation(const TFileConfig& fc, const TOperationRequest& request);

// Inserts `entry` into channel k's list at `position` (clamped; -1: the end)
// and keeps OperationCount in step. False for a channel that does not exist.
bool InsertOperation(TFileConfig& fc, int k, const TChOperation& entry, int position = -1);
// Erases entry `row` of channel k's list; false when there is none.
bool EraseOperation(TFileConfig& fc, int k, int row);
// Empties channel k's list.
bool ClearOperations(TFileConfig& fc, int k);

// The row the action list shows for an entry: "Ch[a]+Ch[b]" / "Ch[a]-Ch[b]"
// for two-channel entries (1-based), else the whole description.
std::string OperationRow(const TChOperation& entry);

// "Ch n TypeName" for channel i (0-based).
std::string ChannelRowText(const TFileConfig& fc, int i);

// Duplicate: a new derived 16-bit channel after the last one, with the
// defaults of the source's type (label, unit, ranges: the type's, not the
// source's), the source's rate, TypeName + "-D" (cut to 15
// characters), SourceChannel k, visible, an empty operation list and a
// three-page buffer. Refuses a float or sample-less source and a channel
// beyond kMaxChannels. Returns the new channel's index or the refusal.
struct TChannelChange {
  int Channel = -1;
  std::string Error;
};
TChannelChange DuplicateChannel(TFileConfig& fc, int k, std::int32_t pageSeconds);

// Delete: only derived channels; refuses ("Cannot Deltete Original Channel")
// a recording channel, and a channel that another derived channel or a
// two-channel operation still uses; later references are renumbered.
TChannelChange DeleteDerivedChannel(TFileConfig& fc, int k);

}  // namespace morvane
