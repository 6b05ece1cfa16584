/*
 * Builds and checks the entries of per-channel operation lists, edits those lists, and adds or
 * removes derived channels in a TFileConfig. A keyword table maps each operator text to the code
 * stored in an entry and to the pattern of its description. MakeOperation reads the request's
 * field texts, finds the keyword and applies per-code range checks, returning the entry and its
 * row text without touching the model. InsertOperation, EraseOperation and ClearOperations then
 * edit one channel's list and set OperationCount to the list size. DuplicateChannel appends a
 * derived channel with its channel-list entry, and DeleteDerivedChannel removes one and renumbers
 * later references; both finish with KeepCounts so the totals follow the vector sizes.
 */
#include "core/analysis/ChannelOperations.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/common/Errors.h"
#include "core/lists/ListTable.h"

namespace morvane {

namespace {

// Selects the text pattern that OperationDescription wraps around the two field texts.
enum class Form { Word, Value, Below, Above, Between, By, Dt, Smooth };

// One table row: the exact operator text, the code an entry stores, and its description pattern.
struct Keyword {
  std::string_view Text;
  int Code;
  Form Description;
};

// Codes are not contiguous (there are no entries for 23–25 or 36–39). The final row can never be
// returned, because Find refuses empty text before it scans.
constexpr std::array<Keyword, 39> kKeywords = {{
    {"+", 0, Form::Value},           {"-", 1, Form::Value},
    {"*", 2, Form::Value},           {"/", 3, Form::Value},
    {"abs", 4, Form::Word},          {"flip", 5, Form::Word},
    {"clip above", 6, Form::Value},  {"clip below", 7, Form::Value},
    {"log", 8, Form::Word},          {"ln", 9, Form::Word},
    {"square", 10, Form::Word},      {"square root", 11, Form::Word},
    {"peaks", 12, Form::Word},       {"troughs", 13, Form::Word},
    {"low pass", 14, Form::Below},   {"high pass", 15, Form::Above},
    {"band pass", 16, Form::Between}, {"notch filter", 17, Form::Between},
    {"delay shift", 18, Form::By},   {"advance shift", 19, Form::By},
    {"dX/dt", 20, Form::Dt},         {"integral", 21, Form::By},
    {"moving everage", 22, Form::Smooth},
    {"sum", 26, Form::Word},         {"mean", 27, Form::Word},
    {"median", 28, Form::Word},      {"mode", 29, Form::Word},
    {"variance", 30, Form::Word},    {"covariance", 31, Form::Word},
    {"SD", 32, Form::Word},          {"SE", 33, Form::Word},
    {"maximum", 34, Form::Word},     {"minimum", 35, Form::Word},
    {"down sampling", 40, Form::Value}, {"cubic spline", 41, Form::Word},
    {"interpolate", 42, Form::Value},
    {"Ch Addition", kChannelAdditionCode, Form::Word},
    {"Ch Subtract", kChannelSubtractionCode, Form::Word},
    {"", -1, Form::Word},
}};

// Linear search with an exact comparison, so case and blanks count: "Low pass" and "low pass "
// both give null.
const Keyword* Find(std::string_view text) {
  if (text.empty()) return nullptr;
  for (const Keyword& k : kKeywords)
    if (k.Text == text) return &k;
  return nullptr;
}

// True only for an index inside both Info.ADTotal and the vector whose samples are Int16. An
// operand typed as 0 becomes -1 and fails here.
bool IsSixteenBitChannel(const TFileConfig& fc, int i) {
  return i >= 0 && i < fc.Info.ADTotal && static_cast<std::size_t>(i) < fc.ADChannels.size() &&
         fc.ADChannels[static_cast<std::size_t>(i)].DataType == SampleTypeId::Int16;
}

// Clamps the declared count to [0, vector size], so indexing stays inside the vector even when
// Info.ADTotal is stale. For example, Info.ADTotal 5 with 4 channels gives 4.
int ADTotal(const TFileConfig& fc) {
  return std::min<int>(std::max(fc.Info.ADTotal, 0), static_cast<int>(fc.ADChannels.size()));
}

// The order matters: ADTotal is taken from the vector first, CountChannels then recomputes
// ChannelTotal from it, that total is copied, and the visible count is taken last.
void KeepCounts(TFileConfig& fc) {
  fc.Info.ADTotal = static_cast<std::int32_t>(fc.ADChannels.size());
  fc.Info.CountChannels();
  fc.ChannelTotal = fc.Info.ChannelTotal;
  fc.CountVisibleChannels();
}

}  // namespace

int OperationCode(std::string_view keyword) {
  const Keyword* k = Find(keyword);
  return k ? k->Code : -1;
}

// A word that is no keyword comes back as typed. Examples: ("low pass", "30") gives "low pass
// below 30", and ("band pass", "1", "4") gives "band pass between 1--4Hz".
std::string OperationDescription(std::string_view keyword, std::string_view p1, std::string_view p2) {
  const Keyword* k = Find(keyword);
  const std::string w(keyword), a(p1), b(p2);
  if (!k) return w;
  switch (k->Description) {
    case Form::Word: return w;
    case Form::Value: return w + " " + a;
    case Form::Below: return w + " below " + a;
    case Form::Above: return w + " above " + a;
    case Form::Between: return w + " between " + a + "--" + b + "Hz";
    case Form::By: return w + " by " + a + " samples";
    case Form::Dt: return w + ": dt = " + a + " samples";
    case Form::Smooth: return w + ": X[i] = sum(X[i-" + a + "]--X[i+" + a + "])/(2*" + a + "+1)";
  }
  return w;
}

// The text is parsed as a float, so "5.00" gives 5, while "4.5" is refused because trunc changes
// it. NaN, infinities and values outside int32 are also refused.
TResult<std::int32_t> TextToWholeNumber(const std::string& text) {
  const TResult<double> read = TextToFloat(text);
  const double v = read.ValueOr(0.5);
  // The range is checked before the cast, because converting an out-of-range double to int32 is
  // undefined behaviour.
  if (!read || !std::isfinite(v) || v != std::trunc(v) || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max())
    return TError("'" + text + "' is not a valid integer value");
  return static_cast<std::int32_t>(v);
}

namespace {

// A refused field text, named by the field's label, with what it takes.
std::string FieldRefusal(const char* field, const std::string& text, const std::string& why) {
  // Empty text, or text of only spaces and tabs, reports "is empty" instead of the parse reason,
  // as in "OP1/P1 is empty. Type a whole number (for example 1)."
  const bool blank = text.find_first_not_of(" \t") == std::string::npos;
  return std::string(field) + (blank ? " is empty" : ": " + why) + ". Type a whole number (for example 1).";
}

}  // namespace

// Operands are stored 0-based and shown 1-based: Operand1 0, Operand2 2 with code 100 gives
// "Ch[1]+Ch[3]". A ChannelOperands entry with any other code gets no sign.
std::string OperationRow(const TChOperation& entry) {
  if (entry.ChannelOperands) {
    const char* sign = entry.Code == kChannelAdditionCode ? "+" : entry.Code == kChannelSubtractionCode ? "-" : "";
    return "Ch[" + std::to_string(entry.Operand1 + 1) + "]" + sign + "Ch[" + std::to_string(entry.Operand2 + 1) + "]";
  }
  return entry.LongDescription.empty() ? entry.DescriptionText() : entry.LongDescription;
}

std::string ChannelRowText(const TFileConfig& fc, int i) {
  // An index outside the vector gives an empty row.
  if (i < 0 || static_cast<std::size_t>(i) >= fc.ADChannels.size()) return {};
  return "Ch " + std::to_string(i + 1) + " " + fc.ADChannels[static_cast<std::size_t>(i)].TypeNameText();
}

// The checks run in a fixed order. A target outside ADTotal gives an empty outcome with no
// message. P1 must then read as a number even before the keyword is checked. An unknown keyword is
// silent. Both fields must then be whole numbers, and finally the per-code ranges are checked.
TOperationOutcome MakeOperation(const TFileConfig& fc, const TOperationRequest& r) {
  TOperationOutcome out;
  const int k = r.Channel;
  if (k < 0 || k >= ADTotal(fc)) return out;
  // Field texts first, as typed (a text that is no number stops everything).
  const TResult<double> parameterRead = TextToFloat(r.P1);
  if (!parameterRead) {
    out.Error = FieldRefusal("OP1/P1", r.P1, parameterRead.Error().Text);
    return out;
  }
  if (!Find(r.Keyword)) return out;  // no keyword: nothing, silently
  const TResult<std::int32_t> p1Read = TextToWholeNumber(r.P1);
  // When P1 is not whole, its failure is passed on, so a single check covers both fields and the
  // message names OP1/P1.
  const TResult<std::int32_t> p2Read = p1Read ? TextToWholeNumber(r.P2) : p1Read;
  if (!p2Read) {
    out.Error = p1Read ? FieldRefusal("OP2/P2", r.P2, p2Read.Error().Text)
                       : FieldRefusal("OP1/P1", r.P1, p2Read.Error().Text);
    return out;
  }
  const double parameter = parameterRead.Value();
  const std::int32_t p1 = p1Read.Value(), p2 = p2Read.Value();
  const Keyword& key = *Find(r.Keyword);
  const TADChannelConfig& target = fc.ADChannels[static_cast<std::size_t>(k)];
  // A negative rate is clamped to 0, which makes every rate-based bound zero.
  const std::int64_t rate = std::max(target.SampleRate, 0);
  // P1 is already known to be whole, so n equals p1 but is held in 64 bits for the products below.
  const std::int64_t n = static_cast<std::int64_t>(std::trunc(parameter));
  const std::int64_t L = std::max(r.SegmentLength, 1);
  switch (key.Code) {
    // Divide (3) and dX/dt (20) refuse only zero; negative values pass.
    case 3:
    case 20:
      if (n == 0) {
        out.Error = std::string(key.Code == 3 ? "Cannot divide by 0" : "The derivative needs a step of at least 1 sample");
        return out;
      }
      break;
    case 18:
    case 19:
    case 21: {
      // Example: rate 100, PageSeconds 1800 and L 10 give most = 100 × 1780 = 178000. When most is
      // below 1 the message still reads 1, but every n fails.
      const std::int64_t most = rate * (r.PageSeconds - 2 * L);
      if (n < 1 || n > most) {
        out.Error = "The number of samples must lie between 1 and " + std::to_string(std::max<std::int64_t>(most, 1));
        return out;
      }
      break;
    }
    case 22: {
      // The window 2n+1 must fit in rate × (PageSeconds + 4L). With 100 Hz, 1800 s and L 10, most
      // is 184000, so n may be at most 91999.
      const std::int64_t most = rate * (r.PageSeconds + 4 * L);
      if (n < 0 || 2 * n + 1 > most) {
        out.Error = "The moving average must span at most " + std::to_string(most) + " samples";
        return out;
      }
      break;
    }
    case kChannelAdditionCode:
    case kChannelSubtractionCode: {
      // P1 and P2 are 1-based channel numbers. Each must be a 16-bit channel at the target's rate,
      // and the first one that fails is reported. The target's own type is not checked.
      for (int operand : {p1 - 1, p2 - 1}) {
        if (!IsSixteenBitChannel(fc, operand) ||
            fc.ADChannels[static_cast<std::size_t>(operand)].SampleRate != target.SampleRate) {
          out.Error = "Ch " + std::to_string(operand + 1) + " is not a 16-bit channel of " + std::to_string(rate) +
                      " Hz";
          return out;
        }
      }
      break;
    }
    default: break;
  }
  TChOperation e;
  e.Code = key.Code;
  // Operands are stored 0-based for every code, not only for the two-channel codes.
  e.Operand1 = p1 - 1;
  e.Operand2 = p2 - 1;
  e.Parameter = parameter;
  // The flag comes from the request and not from the code, so "Ch Addition" chosen without it gets
  // the descriptive row.
  e.ChannelOperands = r.ChannelOperands ? 1 : 0;
  e.SetDescription(OperationDescription(r.Keyword, r.P1, r.P2));
  out.Row = OperationRow(e);
  out.Entry = e;
  return out;
}

bool InsertOperation(TFileConfig& fc, int k, const TChOperation& entry, int position) {
  if (k < 0 || k >= ADTotal(fc)) return false;
  TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(k)];
  // The list is first resized to OperationCount (clamped at 0), so list and count agree before the
  // insert. Entries past the count are dropped, and a short list is padded with default entries.
  ch.Operations.resize(static_cast<std::size_t>(std::max(ch.OperationCount, 0)));
  const auto size = static_cast<int>(ch.Operations.size());
  // For a list of 3, position 1 inserts before the second entry, while -1 or 7 appends a fourth.
  const int at = position < 0 || position > size ? size : position;
  ch.Operations.insert(ch.Operations.begin() + at, entry);
  ch.OperationCount = static_cast<std::int32_t>(ch.Operations.size());
  return true;
}

bool EraseOperation(TFileConfig& fc, int k, int row) {
  if (k < 0 || k >= ADTotal(fc)) return false;
  TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(k)];
  // The row is bounded by the vector size, and the count is reset from the size afterwards.
  if (row < 0 || row >= static_cast<int>(ch.Operations.size())) return false;
  ch.Operations.erase(ch.Operations.begin() + row);
  ch.OperationCount = static_cast<std::int32_t>(ch.Operations.size());
  return true;
}

bool ClearOperations(TFileConfig& fc, int k) {
  if (k < 0 || k >= ADTotal(fc)) return false;
  TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(k)];
  ch.Operations.clear();
  ch.OperationCount = 0;
  return true;
}

TChannelChange DuplicateChannel(TFileConfig& fc, int k, std::int32_t pageSeconds) {
  TChannelChange out;
  const int total = ADTotal(fc);
  if (k < 0 || k >= total) return out;
  const TADChannelConfig& source = fc.ADChannels[static_cast<std::size_t>(k)];
  if (source.DataType != SampleTypeId::Int16) {
    out.Error = "Only channels of 16-bit samples can be duplicated";
    return out;
  }
  // Every channel kind counts. With kMaxChannels 32, totals of 28 analog, 2 DA, 1 DI and 1 DO (32)
  // are refused, while 31 still allows one more channel.
  if (total + fc.Info.DACount + fc.Info.DICount + fc.Info.DOCount >= kMaxChannels || total >= kMaxChannels) {
    out.Error = "A recording can show at most " + std::to_string(kMaxChannels) + " channels";
    return out;
  }
  // Three pages of samples, computed in 64 bits: 100 Hz × 1800 s × 3 = 540000 zeroed samples.
  const std::int64_t samples = std::int64_t{std::max(source.SampleRate, 0)} * std::max(pageSeconds, 0) * 3;
  TADChannelConfig copy;
  // The label, unit and ranges are the defaults of the source's type (its
  // own label is not copied); the type name and rate are the source's.
  copy.SetDefaults(source.ChannelType);
  // The copy holds 16-bit samples whatever its type's default (a TMP type
  // defaults to float samples, which would leave its buffer unread).
  copy.DataType = SampleTypeId::Int16;
  copy.SampleRate = source.SampleRate;
  copy.SetTypeName(source.TypeNameText() + "-D");
  copy.Derived = 1;
  copy.Visible = 1;
  copy.SourceChannel = k;
  copy.OperationCount = 0;
  copy.Operations.clear();
  copy.Samples.assign(static_cast<std::size_t>(samples), 0);
  // Trims entries beyond the clamped total so the copy lands at index `total`, which is the index
  // returned.
  fc.ADChannels.resize(static_cast<std::size_t>(total));
  fc.ADChannels.push_back(std::move(copy));
  // Its row of the channel list (and label button) follows the others.
  fc.ChanConfigs.resize(static_cast<std::size_t>(std::max(fc.Info.ChannelTotal, 0)));
  TChanConfig row;
  row.Kind = ChannelKind::AnalogIn;
  row.Index = total;
  row.Visible = 1;
  fc.ChanConfigs.push_back(row);
  KeepCounts(fc);
  out.Channel = total;
  return out;
}

// Refuses a channel that is not marked derived, or that lies below ADCount. It also refuses a
// channel that another derived channel copies from, or that an addition or subtraction entry
// names. Otherwise it erases the channel and its list entries and shifts every later reference
// down by one.
TChannelChange DeleteDerivedChannel(TFileConfig& fc, int k) {
  TChannelChange out;
  const int total = ADTotal(fc);
  if (k < 0 || k >= total) return out;
  if (fc.ADChannels[static_cast<std::size_t>(k)].Derived != 1 || k < fc.Info.ADCount) {
    out.Error = "Cannot Deltete Original Channel";
    return out;
  }
  for (int i = 0; i < total; ++i) {
    if (i == k) continue;
    const TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(i)];
    const bool source = ch.Derived && ch.SourceChannel == k;
    bool operand = false;
    // Only the first OperationCount entries that also exist are scanned.
    for (int e = 0; e < ch.OperationCount && e < static_cast<int>(ch.Operations.size()); ++e) {
      const TChOperation& op = ch.Operations[static_cast<std::size_t>(e)];
      if ((op.Code == kChannelAdditionCode || op.Code == kChannelSubtractionCode) && (op.Operand1 == k || op.Operand2 == k))
        operand = true;
    }
    if (source || operand) {
      out.Error = "Ch " + std::to_string(k + 1) + " is used by Ch " + std::to_string(i + 1) + " and cannot be deleted";
      return out;
    }
  }
  fc.ADChannels.erase(fc.ADChannels.begin() + k);
  // Erase-remove drops every AnalogIn entry that points at k.
  fc.ChanConfigs.erase(std::remove_if(fc.ChanConfigs.begin(), fc.ChanConfigs.end(),
                                      [k](const TChanConfig& e) { return e.Kind == ChannelKind::AnalogIn && e.Index == k; }),
                       fc.ChanConfigs.end());
  // Later indices shift down: after deleting channel 5, an entry pointing at 7 points at 6.
  for (TChanConfig& e : fc.ChanConfigs)
    if (e.Kind == ChannelKind::AnalogIn && e.Index > k) --e.Index;
  for (TADChannelConfig& ch : fc.ADChannels) {
    if (ch.Derived && ch.SourceChannel > k) --ch.SourceChannel;
    // Every stored entry is renumbered, including any past OperationCount.
    for (TChOperation& op : ch.Operations) {
      if (op.Code != kChannelAdditionCode && op.Code != kChannelSubtractionCode) continue;
      if (op.Operand1 > k) --op.Operand1;
      if (op.Operand2 > k) --op.Operand2;
    }
  }
  KeepCounts(fc);
  // Returns the deleted index.
  out.Channel = k;
  return out;
}

}  // namespace morvane
