// The EDF export: the main and signal headers byte by byte, the data records,
// the scaling of temperature and float channels, the start of the range, unit
// texts and distinct labels, and a read-back by EDFlib and by MNE that
// compares physical values and start time with the source samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/common/FileUtil.h"
#include "core/export/Edfunit.h"
#include "core/export/OriginalData.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"

#if MORVANE_HAVE_EDFLIB
extern "C" {
#include <edflib.h>
}
#endif

namespace morvane {
namespace {

using test::AdChannel;
using test::RecordingWriter;

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  File f(path, "rb");
  std::vector<std::uint8_t> b(static_cast<std::size_t>(std::max<std::int64_t>(f.Size(), 0)));
  if (!b.empty()) {
    EXPECT_TRUE(f.ReadExact(b.data(), b.size()));
  }
  return b;
}

std::string Field(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(b.data()) + at, width);
}

std::string Pad(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

std::int16_t Int16At(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::int16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

AdChannel Channel(std::int32_t rate, std::string label, std::int32_t type, std::int32_t dataType) {
  AdChannel c;
  c.sampleRate = rate;
  c.label = label;
  c.typeName = std::move(label);
  c.channelType = type;
  c.dataType = dataType;
  return c;
}

// EEG (int16, 128 Hz) and TMP (float, 1 Hz), version 1.9 with marker bytes,
// 10-s records; temperatures alternate 36.95 and -36.95.
RecordingWriter TwoSignalFile(std::string name) {
  RecordingWriter w;
  w.Version(1.9f).RecordDuration(10).RecordingName(std::move(name)).StartDate(39877).StartTime(0.58822916667);
  w.AddAd(Channel(128, "EEG1", 0, 2)).AddAd(Channel(1, "TMP", 2, 9));
  w.AdSamples([](int ch, std::int64_t k) {
    if (ch == 1) return k % 2 == 0 ? 36.95 : -36.95;
    return static_cast<double>((k * 37) % 4000 - 2000);
  });
  w.MarkerBytesWithoutFlag().Records(3);
  return w;
}

class EdfTest : public ::testing::Test {
 protected:
  std::string Export(const RecordingWriter& w, std::int64_t start, std::int64_t end, std::vector<bool> checked,
                     const std::string& name = "OUT.EDF") {
    const std::string src = dir_.File("REC.ODF");
    w.Write(src);
    const TExportResult opened = data_.Open(src);
    EXPECT_TRUE(opened.Ok()) << opened.Error.Text;
    const std::string out = dir_.File(name);
    TProgress none;
    const TExportResult r = data_.ExportEDF(out, TExportRequest{start, end, std::move(checked)}, none);
    EXPECT_TRUE(r.Ok()) << r.Error.Text;
    return out;
  }
  test::TempDir dir_;
  TOriginalData data_;
};

TEST_F(EdfTest, HeaderFieldsAndRecordsByteByByte) {
  std::string name(100, 'N');
  name[3] = '\t';
  name[4] = static_cast<char>(0xE9);
  const std::string out = Export(TwoSignalFile(name), 10, 30, {true, true});
  const auto b = ReadAll(out);
  ASSERT_EQ(b.size(), 768u + 2 * (2560 + 20));
  EXPECT_EQ(data_.EDF.SignalCount, 2);

  std::string patient(80, 'N');
  patient[3] = patient[4] = '_';
  EXPECT_EQ(Field(b, 0, 8), "0       ");
  EXPECT_EQ(Field(b, 8, 80), patient);
  EXPECT_EQ(Field(b, 88, 80), std::string(80, ' '));
  EXPECT_EQ(Field(b, 168, 8), "05.03.09");
  EXPECT_EQ(Field(b, 176, 8), "14.07.13");  // the range's first record starts 10 s in
  EXPECT_EQ(Field(b, 184, 8), "768     ");
  EXPECT_EQ(Field(b, 192, 44), std::string(44, ' '));
  EXPECT_EQ(Field(b, 236, 8), "2       ");
  EXPECT_EQ(Field(b, 244, 8), "10      ");
  EXPECT_EQ(Field(b, 252, 4), "2   ");
  // Signal headers, field by field.
  std::size_t at = 256;
  const auto next = [&](std::size_t width) {
    std::string s = Field(b, at, width) + "|" + Field(b, at + width, width);
    at += 2 * width;
    return s;
  };
  EXPECT_EQ(next(16), Pad("EEG1", 16) + "|" + Pad("TMP", 16));
  EXPECT_EQ(next(80), Pad("Undefined", 80) + "|" + Pad("Undefined", 80));
  EXPECT_EQ(next(8), "uV      |degC    ");
  // One unit per step as stored, a tenth for the temperature x 10.
  EXPECT_EQ(next(8), "-32768.0|-3276.8 ");
  EXPECT_EQ(next(8), "32767.0 |3276.7  ");
  EXPECT_EQ(next(8), "-32768  |-32768  ");
  EXPECT_EQ(next(8), "32767   |32767   ");
  EXPECT_EQ(next(80), std::string(80, ' ') + "|" + std::string(80, ' '));
  EXPECT_EQ(next(8), "1280    |10      ");
  EXPECT_EQ(next(32), std::string(32, ' ') + "|" + std::string(32, ' '));
  EXPECT_EQ(at, 768u);
  for (std::uint8_t c : std::vector<std::uint8_t>(b.begin(), b.begin() + 768)) ASSERT_TRUE(c >= 32 && c <= 126);

  // Data: records 1 and 2; EEG as stored, temperature x 10, marker skipped.
  for (int r = 0; r < 2; ++r) {
    const std::size_t rec = 768 + r * 2580;
    for (int k = 0; k < 1280; k += 97) {
      const std::int64_t s = (1 + r) * 1280 + k;
      EXPECT_EQ(Int16At(b, rec + 2 * k), static_cast<std::int16_t>((s * 37) % 4000 - 2000)) << r << " " << k;
    }
    for (int k = 0; k < 10; ++k) EXPECT_EQ(Int16At(b, rec + 2560 + 2 * k), k % 2 == 0 ? 369 : -369) << k;
  }
}

TEST_F(EdfTest, ScalingAndSaturation) {
  EXPECT_EQ(EDFFromFloat(36.95f), 369);
  EXPECT_EQ(EDFFromFloat(-36.95f), -369);
  EXPECT_EQ(EDFFromFloat(4000.0f), 32767);
  EXPECT_EQ(EDFFromFloat(-4000.0f), -32768);
  EXPECT_EQ(EDFFromFloat(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(EDFFromFloat(std::numeric_limits<float>::infinity()), 32767);
  EXPECT_EQ(EDFFromScaledInt16(371), 3710);
  EXPECT_EQ(EDFFromScaledInt16(-371), -3710);
  EXPECT_EQ(EDFFromScaledInt16(4000), 32767);
  EXPECT_EQ(EDFFromScaledInt16(-4000), -32768);

  // A float channel of another type is scaled and declares the scaled range;
  // a 16-bit temperature channel is read once and scaled the same way.
  RecordingWriter w;
  w.RecordDuration(1).AddAd(Channel(2, "FLT", 0, 9)).AddAd(Channel(2, "T16", 2, 2)).AddAd(Channel(2, "BP", 6, 2));
  w.AdSamples([](int ch, std::int64_t k) { return ch == 0 ? 1.25 : ch == 1 ? (k == 0 ? 371.0 : 4000.0) : 99.0; });
  w.Records(1);
  const auto b = ReadAll(Export(w, 0, 1, {true, true, true}));
  ASSERT_EQ(b.size(), 256u * 4 + 12);
  EXPECT_EQ(Field(b, 256 + 3 * 96, 24), "uV      degC    mmHg    ");
  EXPECT_EQ(Field(b, 256 + 3 * 104, 24), "-3276.8 -3276.8 -32768.0");
  EXPECT_EQ(Field(b, 256 + 3 * 112, 24), "3276.7  3276.7  32767.0 ");
  EXPECT_EQ(Field(b, 256 + 3 * 120, 24), "-32768  -32768  -32768  ");
  EXPECT_EQ(Field(b, 256 + 3 * 128, 24), "32767   32767   32767   ");
  const std::size_t d = 1024;
  EXPECT_EQ(Int16At(b, d + 0), 12);  // 1.25 x 10 + 0.05 truncated
  EXPECT_EQ(Int16At(b, d + 4), 3710);
  EXPECT_EQ(Int16At(b, d + 6), 32767);
  EXPECT_EQ(Int16At(b, d + 8), 99);
}

TEST_F(EdfTest, DatesTimesAndFieldsCut) {
  struct Case {
    double date, time;
    const char* d;
    const char* t;
  } cases[] = {
      {39877, 0.58822916667, "05.03.09", "14.07.03"},
      {0, 0, "30.12.99", "00.00.00"},
      {36526, 0.5, "01.01.00", "12.00.00"},
      {46000.9, 0.99999999, "09.12.25", "23.59.59"},  // a fraction of the date is ignored; 24:00 is not written
      {std::nan(""), std::nan(""), "30.12.99", "00.00.00"},
      {1e300, -0.25, "30.12.99", "06.00.00"},
  };
  for (const Case& c : cases) {
    const TCivilDate date = DecodeDate(c.date);
    const TClockTime time = DecodeTime(c.time);
    char buf[2][16];
    std::snprintf(buf[0], 16, "%02d.%02d.%02d", date.Day, date.Month, date.Year % 100);
    std::snprintf(buf[1], 16, "%02d.%02d.%02d", time.Hour, time.Minute, time.Second);
    EXPECT_EQ(std::string(buf[0]), c.d) << c.date;
    EXPECT_EQ(std::string(buf[1]), c.t) << c.time;
  }
  EXPECT_EQ(EDFField("ab\x01" "c\0zz", 6), std::string("ab_c  "));
  EXPECT_EQ(EDFField(std::string(20, 'L'), 16), std::string(16, 'L'));

  // A 16-character label without its NUL is cut to its field.
  RecordingWriter w;
  w.RecordDuration(1).AddAd(Channel(1, "ABCDEFGHIJKLMNOP", 0, 2)).Records(1);
  const auto b = ReadAll(Export(w, 0, 1, {true}));
  EXPECT_EQ(Field(b, 256, 16), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(Field(b, 256 + 16, 80), Pad("Undefined", 80));
}

TEST_F(EdfTest, ShortRangeGivesHeaderOnly) {
  const auto b = ReadAll(Export(TwoSignalFile("x"), 0, 5, {true, false}));
  ASSERT_EQ(b.size(), 512u);
  EXPECT_EQ(Field(b, 236, 8), "0       ");
  EXPECT_EQ(Field(b, 252, 4), "1   ");
}

TEST(EdfStart, ShiftStartCarriesIntoTheDate) {
  struct Case {
    double date, time;
    std::int64_t seconds;
    const char* d;
    const char* t;
  } cases[] = {
      {46000, 0.375, 320, "09.12.25", "09.05.20"},           // 9:00:00 + 0:05:20
      {39877, 0.58822916667, 0, "05.03.09", "14.07.03"},     // no shift
      {46022, 86280.0 / 86400, 320, "01.01.26", "00.03.20"}, // 23:58:00 on 31 Dec + 5:20
      {46000, 0.5, 3 * 86400 + 1, "12.12.25", "12.00.01"},   // days on
      {46000, 0.0, -1, "08.12.25", "23.59.59"},
      {46000, 0.99999999, 1, "10.12.25", "00.00.00"},        // 23:59:59.999 (rounded to the ms) + 1 s
  };
  for (const Case& c : cases) {
    const TStartStamp s = ShiftStart(c.date, c.time, c.seconds);
    const TCivilDate date = DecodeDate(s.Date);
    const TClockTime time = DecodeTime(s.Time);
    char buf[2][16];
    std::snprintf(buf[0], 16, "%02d.%02d.%02d", date.Day, date.Month, date.Year % 100);
    std::snprintf(buf[1], 16, "%02d.%02d.%02d", time.Hour, time.Minute, time.Second);
    EXPECT_EQ(std::string(buf[0]), c.d) << c.date << " " << c.seconds;
    EXPECT_EQ(std::string(buf[1]), c.t) << c.time << " " << c.seconds;
  }
  // Bytes that are not numbers stay as they were.
  const TStartStamp bad = ShiftStart(std::nan(""), 1e300, 320);
  EXPECT_TRUE(std::isnan(bad.Date));
  EXPECT_EQ(bad.Time, 1e300);
}

TEST(EdfNames, DimensionsAndDistinctLabels) {
  struct Unit {
    std::int32_t type;
    const char* unit;
    const char* edf;
  } units[] = {
      {0, "uV", "uV"},   {1, "", "uV"},        {5, "mV", "mV"},    {0, "Vol", "V"}, {101, "micro V", "uV"},
      {2, "C", "degC"},  {2, "uV", "degC"},    {6, "", "mmHg"},    {7, "mL", "mL"}, {7, "ml", "mL"},
      {3, "??", "uV"},
  };
  for (const Unit& u : units) {
    TADChannelRecord r;
    r.ChannelType = u.type;
    r.SetUnit(u.unit);
    EXPECT_EQ(EDFDimension(r), u.edf) << u.type << " " << u.unit;
  }

  struct Names {
    std::vector<std::pair<std::string, std::string>> in;  // label, type text
    std::vector<std::string> out;
  } names[] = {
      {{{"EEG", "EEG"}, {"EEG", "EEG"}, {"EMG", "EMG"}}, {"EEG1", "EEG2", "EMG"}},
      {{{"EEG", "EEG"}, {"EEG1", "EEG"}, {"EEG", "EEG"}}, {"EEG2", "EEG1", "EEG3"}},  // a taken name is skipped
      {{{"", "TMP"}, {"  ", "TMP"}, {"", ""}}, {"TMP1", "TMP2", "Channel"}},
      {{{" EEG ", "EEG"}, {"EEG", "EEG"}}, {"EEG1", "EEG2"}},                        // blanks do not tell apart
      {{{"ABCDEFGHIJKLMNOP", "X"}, {"ABCDEFGHIJKLMNOP", "X"}}, {"ABCDEFGHIJKLMNO1", "ABCDEFGHIJKLMNO2"}},
      {{{"A\x01", "X"}, {"A_", "X"}}, {"A_1", "A_2"}},                                // alike once made printable
  };
  for (const Names& n : names) {
    std::vector<TADChannelRecord> records(n.in.size());
    std::vector<const TADChannelRecord*> ptrs;
    for (std::size_t i = 0; i < n.in.size(); ++i) {
      records[i].SetLabel(n.in[i].first);
      records[i].SetTypeName(n.in[i].second);
      ptrs.push_back(&records[i]);
    }
    EXPECT_EQ(EDFLabels(ptrs), n.out) << n.in[0].first;
  }
}

double ReaderSample(int ch, std::int64_t k) {
  switch (ch) {
    case 0: return static_cast<double>(k % 761 - 380);
    case 1: return k % 3 == 0 ? -32768.0 : k % 3 == 1 ? 32767.0 : static_cast<double>(k % 100);
    case 2: return static_cast<double>((k * 7919) % 16001 - 8000);
    case 3: return 36.0 + 0.13 * static_cast<double>(k % 20);
    default: return -380.25 + 7.5 * static_cast<double>(k % 9);
  }
}

// What a reader must give back: a recording started 23:58:00 on 31 December
// 2025 with two channels labelled "EEG" (the second uses the whole 16-bit
// range), an EMG that swings +-8000, a float temperature and a float
// respiration channel, all at 128 Hz (MNE resamples slower channels);
// 10-s records.
RecordingWriter ReaderFile() {
  RecordingWriter w;
  w.RecordDuration(10).RecordingName("Rat 7").StartDate(46022).StartTime(86280.0 / 86400);
  AdChannel tmp = Channel(128, "TMP", 2, 9);
  tmp.unit = "C";
  AdChannel rsp = Channel(128, "RSP", 7, 9);
  rsp.unit = "mL";
  w.AddAd(Channel(128, "EEG", 0, 2)).AddAd(Channel(128, "EEG", 0, 2)).AddAd(Channel(128, "EMG", 1, 2));
  w.AddAd(tmp).AddAd(rsp);
  w.AdSamples(ReaderSample);
  w.Records(36);
  return w;
}

// The physical value a reader should give: 16-bit samples as stored, floats
// to a tenth (trunc(v x 10 + 0.05) / 10).
double Expected(int ch, std::int64_t k) {
  const double v = ReaderSample(ch, k);
  return ch >= 3 ? EDFFromFloat(static_cast<float>(v)) / 10.0 : v;
}

constexpr int kRates[] = {128, 128, 128, 128, 128};

TEST_F(EdfTest, ReadBackByEdflib) {
#if MORVANE_HAVE_EDFLIB
  // From 0:05:20 (record 32) to 0:06:00: four records.
  const std::string out = Export(ReaderFile(), 320, 360, {true, true, true, true, true});
  edf_hdr_struct h{};
  ASSERT_EQ(edfopen_file_readonly(out.c_str(), &h, EDFLIB_DO_NOT_READ_ANNOTATIONS), 0) << "error " << h.filetype;
  EXPECT_EQ(h.filetype, EDFLIB_FILETYPE_EDF);
  ASSERT_EQ(h.edfsignals, 5);
  EXPECT_EQ(h.datarecords_in_file, 4);
  EXPECT_EQ(h.datarecord_duration, 10 * EDFLIB_TIME_DIMENSION);
  EXPECT_EQ(std::string(h.patient), Pad("Rat 7", 80));
  // The first exported sample: 23:58:00 + 0:05:20, the next day.
  EXPECT_EQ(h.startdate_day, 1);
  EXPECT_EQ(h.startdate_month, 1);
  EXPECT_EQ(h.startdate_year, 2026);
  EXPECT_EQ(h.starttime_hour, 0);
  EXPECT_EQ(h.starttime_minute, 3);
  EXPECT_EQ(h.starttime_second, 20);
  const char* labels[] = {"EEG1", "EEG2", "EMG", "TMP", "RSP"};
  const char* dims[] = {"uV", "uV", "uV", "degC", "mL"};
  for (int ch = 0; ch < 5; ++ch) {
    const auto& sp = h.signalparam[ch];
    EXPECT_EQ(std::string(sp.label), Pad(labels[ch], 16)) << ch;
    EXPECT_EQ(std::string(sp.physdimension), Pad(dims[ch], 8)) << ch;
    EXPECT_EQ(sp.smp_in_datarecord, kRates[ch] * 10) << ch;
    const int n = kRates[ch] * 40;
    std::vector<double> got(static_cast<std::size_t>(n));
    ASSERT_EQ(edfread_physical_samples(h.handle, ch, n, got.data()), n) << ch;
    int wrong = 0;
    for (int k = 0; k < n; ++k) {
      const double want = Expected(ch, std::int64_t{kRates[ch]} * 320 + k);
      if (std::fabs(got[static_cast<std::size_t>(k)] - want) > 1e-6) {
        if (++wrong < 4) ADD_FAILURE() << labels[ch] << " sample " << k << ": " << got[static_cast<std::size_t>(k)]
                                       << " instead of " << want;
      }
    }
    EXPECT_EQ(wrong, 0) << labels[ch];
  }
  edfclose_file(h.handle);
#else
  FAIL() << "EDFlib is missing: scripts/deps installs libedf-dev";
#endif
}

// MNE (Debian's python3-mne, for the system's Python; scripts/deps installs
// it) reads the same file: start, names, units and every physical value.
TEST_F(EdfTest, ReadBackByMne) {
  const char* python = "/usr/bin/python3";
  if (std::system((std::string(python) + " -c 'import mne' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << python << " cannot import mne: scripts/deps installs python3-mne";
  // From 0:05:20 to 0:05:40: two records.
  const std::string out = Export(ReaderFile(), 320, 340, {true, true, true, true, true});
  const std::string script = dir_.File("read.py");
  {
    File f(script, "wb");
    // One line of start, names and units, then per channel its values in
    // the channel's own unit (MNE gives volts for uV).
    const std::string py =
        "import sys, mne\n"
        "raw = mne.io.read_raw_edf(sys.argv[1], preload=True, verbose='error')\n"
        "units = [raw._orig_units[n] for n in raw.ch_names]\n"
        "print(raw.info['meas_date'].strftime('%Y-%m-%d %H:%M:%S'), ' '.join(raw.ch_names),\n"
        "      ' '.join(u.replace('\\u00b5', 'u') for u in units))\n"
        "for i, n in enumerate(raw.ch_names):\n"
        "    scale = 1e6 if units[i] in ('uV', '\\u00b5V') else 1.0\n"
        "    data = raw.get_data(picks=[i])[0] * scale\n"
        "    print(' '.join('%.4f' % v for v in data))\n";
    ASSERT_TRUE(f.WriteAll(py.data(), py.size()));
  }
  std::FILE* p = popen((std::string(python) + " " + script + " " + out + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  const int status = pclose(p);
  ASSERT_EQ(status, 0) << text;
  std::istringstream lines(text);
  std::string head;
  std::getline(lines, head);
  // MNE knows volts only: it names the uV channels (as microvolts) and
  // takes the others' values as they are.
  EXPECT_EQ(head, "2026-01-01 00:03:20 EEG1 EEG2 EMG TMP RSP uV uV uV n/a n/a");
  for (int ch = 0; ch < 5; ++ch) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << ch;
    std::istringstream values(line);
    std::vector<double> got;
    for (double v; values >> v;) got.push_back(v);
    ASSERT_EQ(got.size(), 128u * 20) << ch;
    int wrong = 0;
    for (int k = 0; k < 128 * 20; ++k) {
      const double want = Expected(ch, 128 * 320 + k);
      const double v = got[static_cast<std::size_t>(k)];
      if (std::fabs(v - want) > 1e-3 && ++wrong < 4)
        ADD_FAILURE() << ch << " sample " << k << ": " << v << " instead of " << want;
    }
    EXPECT_EQ(wrong, 0) << ch;
  }
}

}  // namespace
}  // namespace morvane
