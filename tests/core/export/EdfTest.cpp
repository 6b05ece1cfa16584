// The EDF export: the main and signal headers byte by byte, the data records,
// the scaling of temperature and float channels, and a read-back by EDFlib
// (and by MNE where it is installed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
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
  EXPECT_EQ(Field(b, 176, 8), "14.07.03");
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
  EXPECT_EQ(next(8), "micro V |degree C");
  EXPECT_EQ(next(8), "-2000.0 |-2000.0 ");
  EXPECT_EQ(next(8), "2000.0  |2000.0  ");
  EXPECT_EQ(next(8), "-2000   |-20000  ");
  EXPECT_EQ(next(8), "2000    |20000   ");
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
  EXPECT_EQ(Field(b, 256 + 3 * 96, 24), "micro V degree CmmHg    ");
  EXPECT_EQ(Field(b, 256 + 3 * 120, 24), "-20000  -20000  -2000   ");
  EXPECT_EQ(Field(b, 256 + 3 * 128, 24), "20000   20000   2000    ");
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

TEST_F(EdfTest, ReadBackByEdflib) {
#if MORVANE_HAVE_EDFLIB
  const std::string out = Export(TwoSignalFile("Rat 7"), 0, 30, {true, true});
  edf_hdr_struct h{};
  ASSERT_EQ(edfopen_file_readonly(out.c_str(), &h, EDFLIB_DO_NOT_READ_ANNOTATIONS), 0) << "error " << h.filetype;
  EXPECT_EQ(h.filetype, EDFLIB_FILETYPE_EDF);
  EXPECT_EQ(h.edfsignals, 2);
  EXPECT_EQ(h.datarecords_in_file, 3);
  EXPECT_EQ(h.datarecord_duration, 10 * EDFLIB_TIME_DIMENSION);
  EXPECT_EQ(std::string(h.patient), Pad("Rat 7", 80));
  EXPECT_EQ(h.startdate_day, 5);
  EXPECT_EQ(h.startdate_month, 3);
  EXPECT_EQ(h.startdate_year, 2009);
  EXPECT_EQ(h.starttime_hour, 14);
  EXPECT_EQ(h.starttime_minute, 7);
  EXPECT_EQ(h.starttime_second, 3);
  EXPECT_EQ(std::string(h.signalparam[0].label).substr(0, 5), "EEG1 ");
  EXPECT_EQ(std::string(h.signalparam[1].label).substr(0, 4), "TMP ");
  EXPECT_EQ(h.signalparam[0].smp_in_datarecord, 1280);
  EXPECT_EQ(h.signalparam[1].smp_in_datarecord, 10);
  EXPECT_EQ(std::string(h.signalparam[1].physdimension), "degree C");
  EXPECT_EQ(h.signalparam[1].dig_min, -20000);
  EXPECT_EQ(h.signalparam[1].dig_max, 20000);
  EXPECT_DOUBLE_EQ(h.signalparam[1].phys_min, -2000.0);
  EXPECT_DOUBLE_EQ(h.signalparam[1].phys_max, 2000.0);

  std::vector<double> eeg(3 * 1280), tmp(30);
  ASSERT_EQ(edfread_physical_samples(h.handle, 0, static_cast<int>(eeg.size()), eeg.data()), 3 * 1280);
  ASSERT_EQ(edfread_physical_samples(h.handle, 1, static_cast<int>(tmp.size()), tmp.data()), 30);
  for (int k = 0; k < 3 * 1280; ++k) ASSERT_NEAR(eeg[k], static_cast<double>((k * 37) % 4000 - 2000), 1e-9) << k;
  for (int k = 0; k < 30; ++k) ASSERT_NEAR(tmp[k], k % 2 == 0 ? 36.9 : -36.9, 1e-9) << k;
  edfclose_file(h.handle);
#else
  FAIL() << "EDFlib is missing: scripts/deps installs libedf-dev";
#endif
}

TEST_F(EdfTest, ReadBackByMne) {
  if (std::system("python3 -c 'import mne' >/dev/null 2>&1") != 0) GTEST_SKIP() << "MNE is not installed";
  const std::string out = Export(TwoSignalFile("Rat 7"), 0, 30, {true, true});
  const std::string script = dir_.File("read.py");
  {
    File f(script, "wb");
    const std::string py =
        "import sys, mne\n"
        "raw = mne.io.read_raw_edf(sys.argv[1], preload=True, verbose='error')\n"
        "d = raw.get_data()\n"
        "print(raw.ch_names[0], raw.ch_names[1], d.shape[1], round(raw.info['sfreq']),\n"
        "      raw.info['meas_date'].strftime('%Y-%m-%d %H:%M:%S'))\n";
    ASSERT_TRUE(f.WriteAll(py.data(), py.size()));
  }
  std::FILE* p = popen(("python3 " + script + " " + out).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(line), "EEG1 TMP 3840 128 2009-03-05 14:07:03\n");
}

}  // namespace
}  // namespace morvane
