/*
 * Builds the EDF header of an export and converts sample values to EDF's 16-bit scale. Small
 * helpers fill fixed-width, blank-padded text fields. DecodeDate, DecodeTime and ShiftStart turn
 * the recording's day-count date and time-of-day fraction into the start stamp of the first
 * exported record. EDFLabels, EDFDimension and the physical-range helpers supply each signal's
 * texts. BuildEDFHeader checks that every number fits its field before it touches its outputs,
 * then fills a TEDF and one TSignalHeader per channel. EDFHeaderBytes lays those out field by
 * field, and WriteEDFHeader writes the result to a stream.
 */
#include "core/common/TextFormat.h"
#include "core/export/Edfunit.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <set>

namespace morvane {

namespace {

// Zero-fills the field and copies at most width-1 bytes, so the text always ends in a NUL inside
// the field; only the TSignalHeader constructor uses it.
void PutText(char* field, std::size_t width, const char* text) {
  std::memset(field, 0, width);
  std::strncpy(field, text, width - 1);
}

// Left-aligned decimal text of v in a field of `width`, or "" when it does
// not fit.
std::string Number(long long v, std::size_t width) {
  std::string s = std::to_string(v);
  // Text wider than the field, a minus sign included, gives "" so that callers can refuse it: 12
  // in a width of 4 gives "12  ", and 123456789 in 8 gives "".
  if (s.size() > width) return {};
  s.resize(width, ' ');
  return s;
}

// Copies the text without a terminator. Callers pass texts exactly as wide as the field (EDFField,
// Number, TwoDigits), so nothing runs into the next field.
void Put(char* field, const std::string& text) { std::memcpy(field, text.data(), text.size()); }

std::string TwoDigits(int a, int b, int c) {
  char buf[32];
  // Each part is reduced modulo 100, so a year of 2024 prints as 24: (5, 3, 2024) gives
  // "05.03.24".
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", a % 100, b % 100, c % 100);
  // With parts of 0..99 the text is exactly eight characters, the width of the EDF date and time
  // fields.
  return std::string(buf, 8);
}

}  // namespace

TSignalHeader::TSignalHeader() {
  // The whole struct is zeroed first, so every field that gets no default below is all NUL bytes.
  std::memset(this, 0, sizeof *this);
  PutText(PhysicalMinimum, sizeof PhysicalMinimum, "-1000");
  PutText(PhysicalMaximum, sizeof PhysicalMaximum, "1000");
  PutText(DigitalMinimum, sizeof DigitalMinimum, "-32768");
  PutText(DigitalMaximum, sizeof DigitalMaximum, "32767");
  PutText(SamplesPerRecord, sizeof SamplesPerRecord, "128");
}

// Only the text area is blanked; the three integers keep their member initializers.
TEDF::TEDF() { std::memset(Header, ' ', sizeof Header); }

std::string EDFField(std::string_view text, std::size_t width) {
  // Recording fields are fixed char arrays that may end in NUL padding, so the text stops at the
  // first NUL: "EEG\0..." in a width of 8 gives "EEG     ".
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::string out(text.substr(0, std::min(text.size(), width)));
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    // Each byte outside printable ASCII is replaced on its own, so a character encoded in several
    // bytes becomes several '_'.
    if (u < 32 || u > 126) c = '_';
  }
  out.resize(width, ' ');
  return out;
}

TCivilDate DecodeDate(double days) {
  // Day 0 is 30 December 1899; 2958465 is 31 December 9999; -693593 1 January 1.
  if (!std::isfinite(days) || days < -693593.0 || days >= 2958466.0) return {};
  // 25569 is the day count of 1 January 1970 in this numbering. The integer part is taken toward
  // zero.
  const long long z0 = static_cast<long long>(std::trunc(days)) - 25569;  // days since 1970-01-01
  // Civil date from a day count (proleptic Gregorian calendar).
  const long long z = z0 + 719468;
  // Floor division for a negative z, so days before the epoch's era fall into era -1 rather than
  // 0.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // doy counts from 1 March, so a leap day is the last day of its year and needs no special case.
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  TCivilDate d;
  // Worked through for days 25569: z is 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10,
  // giving Day 1, Month 1 and Year 1970.
  d.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March: 0..9 map to March..December, and 10 and 11 map to January and
  // February.
  d.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the following calendar year in that March-based count.
  d.Year = static_cast<int>(yoe + era * 400 + (d.Month <= 2 ? 1 : 0));
  return d;
}

TClockTime DecodeTime(double fraction) {
  if (!std::isfinite(fraction)) return {};
  // Only the fraction of a day counts, taken without its sign, so 2.25 and -2.25 both read as
  // 06:00:00.
  const double f = std::fabs(fraction - std::trunc(fraction));
  long long ms = std::llround(f * 86400000.0);
  // A fraction that rounds to a full day would show 24:00:00, so the cap of 86399000 ms holds it
  // at 23:59:59. For example, 0.5 gives 43200000 ms, which is 12:00:00.
  ms = std::clamp<long long>(ms, 0, 86400000 - 1000);
  TClockTime t;
  t.Hour = static_cast<int>(ms / 3600000);
  t.Minute = static_cast<int>(ms / 60000 % 60);
  t.Second = static_cast<int>(ms / 1000 % 60);
  return t;
}

bool EDFScaled(const TADChannelRecord& channel) {
  // Float samples are written in tenths, and so are TMP channels, whatever their sample type.
  return channel.DataType == SampleTypeId::Float32 || channel.ChannelType == ChannelTypeId::TMP;
}

TStartStamp ShiftStart(double date, double time, std::int64_t seconds) {
  constexpr long long kDayMs = 86400000;
  // Beyond about 10^9 days or seconds the millisecond count would not fit.
  if (seconds == 0 || !std::isfinite(date) || !std::isfinite(time) || std::fabs(date) > 1e9 ||
      std::fabs(time) > 1e9 || seconds > 1'000'000'000'000ll || seconds < -1'000'000'000'000ll)
    return {date, time};
  // The time of day as DecodeTime reads it, to the millisecond.
  const long long ms = std::llround(std::fabs(time - std::trunc(time)) * static_cast<double>(kDayMs)) +
                       static_cast<long long>(seconds) * 1000;
  // Floor division of the shifted time. With time 0.25 (21600000 ms) and -43200 s, ms is
  // -21600000, giving days 0 and rest -21600000. The correction below turns that into days -1 and
  // rest 64800000: the day before, at 18:00.
  long long days = ms / kDayMs;
  long long rest = ms % kDayMs;
  if (rest < 0) {
    rest += kDayMs;
    --days;
  }
  // Whole days go onto the date, which keeps its own fraction. The returned time is only the time
  // of day, in 0..1.
  return {date + static_cast<double>(days), static_cast<double>(rest) / static_cast<double>(kDayMs)};
}

namespace {

std::string Trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(' ');
  // Empty or all-blank text gives "". Only blanks are trimmed, not other whitespace.
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

std::string EDFDimension(const TADChannelRecord& channel) {
  // The unit texts recordings use, and the EDF text of each.
  static const struct {
    const char* From;
    const char* To;
  } kUnits[] = {
      {"uv", "uV"},     {"microv", "uV"}, {"micro v", "uV"}, {"\xb5v", "uV"}, {"\xc2\xb5v", "uV"}, {"mv", "mV"},
      {"v", "V"},       {"vol", "V"},     {"volt", "V"},     {"c", "degC"},    {"degc", "degC"},
      {"deg c", "degC"}, {"degree c", "degC"}, {"mmhg", "mmHg"}, {"ml", "mL"}, {"l", "L"},
      {"amp", "A"},      {"a", "A"},         {"ohm", "Ohm"},     {"m", "m"},       {"gm", "g"},     {"g", "g"},
  };
  // The channel type decides before the unit text is looked at.
  switch (channel.ChannelType) {
    case ChannelTypeId::TMP: return "degC";
    case ChannelTypeId::BLP: return "mmHg";
    case ChannelTypeId::RSP: return "mL";
    default: break;
  }
  // The unit text is trimmed of blanks and lowered with AsciiLower, then must equal a table entry
  // exactly: " mV " becomes "mv" and yields "mV".
  const std::string own = AsciiLower(Trimmed(channel.UnitText()));
  for (const auto& u : kUnits)
    if (own == u.From) return u.To;
  // A blank or unknown unit falls back to "uV".
  return "uV";
}

std::string EDFPhysicalMinimum(const TADChannelRecord& channel) {
  // Paired with the digital range -32768..32767, one step is a tenth of a unit for scaled channels
  // and one unit otherwise.
  return EDFScaled(channel) ? "-3276.8" : "-32768.0";
}

std::string EDFPhysicalMaximum(const TADChannelRecord& channel) {
  return EDFScaled(channel) ? "3276.7" : "32767.0";
}

std::vector<std::string> EDFLabels(const std::vector<const TADChannelRecord*>& channels) {
  constexpr std::size_t kWidth = 16;
  std::vector<std::string> base;
  base.reserve(channels.size());
  for (const TADChannelRecord* c : channels) {
    // The text is cut to 16 bytes and cleaned of non-printables before its blanks are trimmed, so
    // a name never exceeds the EDF label field.
    std::string name = Trimmed(EDFField(std::string_view(c->Label, sizeof c->Label), kWidth));
    if (name.empty()) name = Trimmed(EDFField(std::string_view(c->TypeName, sizeof c->TypeName), kWidth));
    if (name.empty()) name = "Channel";
    base.push_back(std::move(name));
  }
  // Names met once are kept; the others are numbered around them.
  std::map<std::string, long long> seen;  // base -> how often, then the next number to try
  // First pass: how often each base name occurs.
  for (const std::string& b : base) ++seen[b];
  std::vector<std::string> out(base.size());
  std::set<std::string> taken;
  for (std::size_t i = 0; i < base.size(); ++i) {
    // Unique names are placed and reserved before any numbering, so a generated name never takes a
    // label that exists as it stands.
    if (seen[base[i]] == 1) {
      out[i] = base[i];
      taken.insert(base[i]);
    }
  }
  // The counts are reused as the next number to try for each base name.
  for (auto& [name, next] : seen) next = 1;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (!out[i].empty()) continue;
    // The counter is a reference into the map, so later channels with the same base continue where
    // earlier ones stopped. For EEG, EEG and EEG1: EEG1 is kept; the first EEG tries 1 (taken) and
    // gets EEG2; the second gets EEG3.
    for (long long& next = seen[base[i]];; ++next) {
      const std::string number = std::to_string(next);
      // The base is cut so that base plus number fits 16 bytes, and blanks exposed by the cut are
      // trimmed. A 16-character base with number 1 keeps its first 15 characters.
      std::string name = Trimmed(base[i].substr(0, kWidth - number.size())) + number;
      // insert returns false when the name is already taken, and the loop then tries the next
      // number. Only finitely many names are taken, so the loop ends.
      if (taken.insert(name).second) {
        out[i] = std::move(name);
        ++next;
        break;
      }
    }
  }
  return out;
}

std::int16_t EDFFromFloat(float v) {
  if (std::isnan(v)) return 0;
  // The value is turned into tenths, with 0.05 added before truncation toward zero: 12.34 gives
  // 123.45, stored as 123, and -1.25 gives -12.45, stored as -12.
  const double x = std::trunc(static_cast<double>(v) * 10.0 + 0.05);
  // Saturates at the 16-bit limits; infinities land here too.
  if (x >= 32767.0) return 32767;
  if (x <= -32768.0) return -32768;
  return static_cast<std::int16_t>(x);
}

std::int16_t EDFFromScaledInt16(std::int16_t v) {
  // The multiplication is done in int so it cannot wrap: 4000 gives 40000, which is clamped to
  // 32767.
  return static_cast<std::int16_t>(std::clamp(static_cast<int>(v) * 10, -32768, 32767));
}

std::string BuildEDFHeader(TEDF& edf, std::vector<TSignalHeader>& signalHeaders, const TFileInfor& info,
                           const std::vector<const TADChannelConfig*>& channels, std::int64_t recordCount,
                           std::int64_t recordDuration, std::int64_t firstSecond,
                           const std::vector<std::string>& labels) {
  const auto ns = static_cast<long long>(channels.size());
  // 256 bytes of main header plus 256 per signal; for example, 3 signals give 1024.
  const long long headerBytes = 256 + 256 * ns;
  const std::string nsText = Number(ns, 4);
  const std::string headerText = Number(headerBytes, 8);
  // A negative record count is written as 0.
  const std::string countText = Number(std::max<std::int64_t>(recordCount, 0), 8);
  const std::string durationText = Number(recordDuration, 8);
  // Four characters allow at most 9999 signals, whose header size of 2560000 still fits in eight.
  if (nsText.empty() || headerText.empty()) return "An EDF file holds at most 9999 signalHeaders";
  if (countText.empty()) return "An EDF file holds at most 99999999 data records";
  if (durationText.empty() || recordDuration <= 0) return "The record length does not fit an EDF header";
  // An empty label list means the names are derived below.
  if (!labels.empty() && labels.size() != channels.size()) return "The EDF labels do not match the channels";
  std::vector<std::string> perRecord;
  for (const TADChannelConfig* c : channels) {
    // Samples per record is the rate times the record duration; 256 Hz over 2 s gives 512. The
    // value must fit in eight characters and be positive.
    const long long n = static_cast<long long>(c->SampleRate) * recordDuration;
    std::string t = Number(n, 8);
    if (t.empty() || n <= 0 || !c->HasSamples())
      return "Channel " + c->LabelText() + " cannot be written to EDF (" + std::to_string(n) +
             " samples per record)";
    perRecord.push_back(std::move(t));
  }

  std::vector<std::string> names = labels;
  if (names.empty()) {
    // The channel configurations are turned into record pointers for EDFLabels.
    std::vector<const TADChannelRecord*> records(channels.begin(), channels.end());
    names = EDFLabels(records);
  }

  // Every check that can refuse lies above, and nothing below fails. edf and signalHeaders are
  // assigned only at the end, so a refusal leaves them as they were.
  TEDF e;
  // The header's start is that of the first exported record, firstSecond after the recording's
  // start.
  const TStartStamp start = ShiftStart(info.StartDate, info.StartTime, firstSecond);
  const TCivilDate date = DecodeDate(start.Date);
  const TClockTime time = DecodeTime(start.Time);
  Put(e.Header + EDFOffset::Version, EDFField("0", 8));
  // The recording name goes into the patient field.
  Put(e.Header + EDFOffset::Patient, EDFField(std::string_view(info.RecordingName, sizeof info.RecordingName), 80));
  Put(e.Header + EDFOffset::Recording, EDFField("", 80));
  Put(e.Header + EDFOffset::StartDate, TwoDigits(date.Day, date.Month, date.Year));
  Put(e.Header + EDFOffset::StartTime, TwoDigits(time.Hour, time.Minute, time.Second));
  Put(e.Header + EDFOffset::HeaderBytes, headerText);
  Put(e.Header + EDFOffset::Reserved, EDFField("", 44));
  Put(e.Header + EDFOffset::RecordCount, countText);
  Put(e.Header + EDFOffset::RecordDuration, durationText);
  Put(e.Header + EDFOffset::SignalCount, nsText);
  // These integers repeat what the text fields hold.
  e.HeaderBytes = static_cast<std::int32_t>(headerBytes);
  e.RecordDuration = static_cast<std::int32_t>(recordDuration);
  e.SignalCount = static_cast<std::int32_t>(ns);

  std::vector<TSignalHeader> out(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const TADChannelConfig& c = *channels[i];
    TSignalHeader& s = out[i];
    // Labels passed in by the caller are also cut to 16 bytes and cleaned here.
    Put(s.Label, EDFField(names[i], 16));
    Put(s.TransducerType, EDFField("Undefined", 80));
    Put(s.PhysicalDimension, EDFField(EDFDimension(c), 8));
    Put(s.PhysicalMinimum, EDFField(EDFPhysicalMinimum(c), 8));
    Put(s.PhysicalMaximum, EDFField(EDFPhysicalMaximum(c), 8));
    // Every signal declares the full 16-bit digital range.
    Put(s.DigitalMinimum, EDFField(std::to_string(EDFDigitalMinimum), 8));
    Put(s.DigitalMaximum, EDFField(std::to_string(EDFDigitalMaximum), 8));
    Put(s.Prefiltering, EDFField("", 80));
    Put(s.SamplesPerRecord, perRecord[i]);
    Put(s.Reserved, EDFField("", 32));
  }
  edf = e;
  signalHeaders = std::move(out);
  return {};
}

std::string EDFHeaderBytes(const TEDF& edf, const std::vector<TSignalHeader>& signalHeaders) {
  std::string out(edf.Header, sizeof edf.Header);
  out.reserve(256 + 256 * signalHeaders.size());
  // Appends one field of every signal in turn, giving EDF's field-major order: with two signals,
  // both labels come first, then both transducer types, and so on, 256 + 512 bytes in all.
  const auto field = [&](auto member) {
    for (const TSignalHeader& s : signalHeaders) out.append(s.*member, sizeof(s.*member));
  };
  field(&TSignalHeader::Label);
  field(&TSignalHeader::TransducerType);
  field(&TSignalHeader::PhysicalDimension);
  field(&TSignalHeader::PhysicalMinimum);
  field(&TSignalHeader::PhysicalMaximum);
  field(&TSignalHeader::DigitalMinimum);
  field(&TSignalHeader::DigitalMaximum);
  field(&TSignalHeader::Prefiltering);
  field(&TSignalHeader::SamplesPerRecord);
  field(&TSignalHeader::Reserved);
  return out;
}

bool WriteEDFHeader(std::FILE* out, const TEDF& edf, const std::vector<TSignalHeader>& signalHeaders) {
  const std::string bytes = EDFHeaderBytes(edf, signalHeaders);
  // A null stream or a short write gives false.
  return out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

}  // namespace morvane
