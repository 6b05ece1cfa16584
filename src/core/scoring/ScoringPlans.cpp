/*
 * Works out the scoring window's arithmetic from its arguments alone: how many segments a page
 * holds for a screen width, what a three-page load reads and clears, how FFT windows tile one
 * segment, and the fixed-point, elapsed-time and date-time texts. The date text turns a day-count
 * date-time into 64-bit integer milliseconds once, then splits that integer into a civil date and
 * a time of day.
 */
#include "core/common/TextFormat.h"
#include "core/scoring/ScoringPlans.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace morvane {

std::int32_t PageSegmentsForScreen(int widthPx) { return widthPx >= 1400 ? 180 : 120; }

// Worked case: P 120, L 10 (S 1200), c 250 gives g 240. Reading starts at second 1200 (segment
// 120, the page before). With W 300, W - g is 60, which is below P, so buffer seconds from 10 x
// (60 + 120) = 1800 onward are cleared. That is segment 300 counted from the buffer's start at
// segment 120. Zero fill is only planned when c >= P.
TPagePlan PlanPageLoad(std::int64_t c, std::int64_t P, std::int64_t L, std::int64_t W) {
  TPagePlan plan;
  if (P <= 0 || L <= 0 || c < 0) return plan;
  plan.Valid = true;
  const std::int64_t S = P * L;
  plan.BufferSeconds = 3 * S;
  const std::int64_t g = c - c % P;  // first segment of the current page
  if (c < P) {
    plan.FirstPage = true;
    plan.ReadStartSecond = 0;
    plan.ReadSeconds = 2 * S;
    plan.BufferSecond = S;
  } else {
    plan.ReadStartSecond = L * g - S;
    plan.ReadSeconds = 3 * S;
    plan.BufferSecond = 0;
  }
  if (c >= P && W - g < P) {
    plan.ZeroFill = true;
    // The window's end as a buffer second, never before the buffer's start.
    plan.ZeroFillSecond = std::max<std::int64_t>(0, L * (W - g + P));
  }
  // The current page lies at buffer seconds [S, 2S). Two segments on each side give 1180 to 2420
  // for S 1200 and L 10.
  plan.ProcessFromSecond = S - 2 * L;
  plan.ProcessToSecond = 2 * S + 2 * L;
  return plan;
}

bool IsValidFFTWindowSize(std::int64_t w) {
  // w & (w - 1) clears the lowest set bit, so it is zero only when w has exactly one bit set.
  return w >= 2 && w <= 65536 && (w & (w - 1)) == 0;
}

std::optional<TFFTWindowPlan> PlanFFTWindows(std::int64_t rate, std::int64_t seconds,
                                             std::int64_t W) {
  if (rate <= 0 || seconds <= 0 || !IsValidFFTWindowSize(W)) return std::nullopt;
  const std::int64_t N = rate * seconds;
  // N must hold at least one window. The cap of 2^30 samples keeps the count, step and overlap
  // within the int32 fields they are cast to.
  if (N < W || N > (std::int64_t{1} << 30)) return std::nullopt;
  std::int64_t n = 0, step = 0, overlap = 0;
  // Example: rate 100 and 10 s give N 1000; W 256 gives n 4, since 744 % 3 == 0. Step is then 248
  // and overlap 8, so the last window ends exactly at sample 1000.
  if (N % W != 0) {
    // The fewest windows, at least N / W + 1, whose starts divide N - W evenly.
    n = N / W + 1;
    while ((N - W) % (n - 1) != 0 && n < N) ++n;
    step = (N - W) / (n - 1);
    overlap = W - step;
  } else {
    // Example: N 1024, W 256 gives 7 windows at half overlap. They start at 0, 128, ..., 768, and
    // the last one ends at 1024.
    n = 2 * N / W - 1;
    overlap = W / 2;
    step = W - overlap;
  }
  TFFTWindowPlan plan;
  plan.Count = static_cast<std::int32_t>(n);
  plan.Step = static_cast<std::int32_t>(step);
  plan.Overlap = static_cast<std::int32_t>(overlap);
  plan.BinWidth = static_cast<double>(rate) / static_cast<double>(W);
  return plan;
}

std::string FormatFixed72(double value) {
  return FormatText("%7.2f", value);
}

std::string ElapsedSecondsText(std::int64_t s) {
  // Negative counts print as zero. 90061 gives "1 Day 1 Hour 1 Min 1 Sec".
  if (s < 0) s = 0;
  return FormatText("%lld Day %lld Hour %lld Min %lld Sec", static_cast<long long>(s / 86400),
                    static_cast<long long>((s / 3600) % 24), static_cast<long long>((s / 60) % 60),
                    static_cast<long long>(s % 60));
}

namespace {

// Civil date of a count of days since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Floors the division for negative z, so doe always falls in 0..146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // mp counts months from March, so January and February belong to the following civil year.
  if (m <= 2) ++y;
}

}  // namespace

std::string DateTimeText(double dateTime, std::int64_t offsetSeconds) {
  // Date-time values: whole days since 1899-12-30; the fraction's magnitude is
  // the time of day, also for dates before that day.
  constexpr double kMinDays = -693593.0;  // 0001-01-01
  constexpr double kMaxDays = 2958466.0;  // 10000-01-01
  // Out-of-range and non-finite values are refused before the casts, so the int64 conversions
  // below stay in range.
  if (!std::isfinite(dateTime) || dateTime <= kMinDays - 1 || dateTime >= kMaxDays) return {};
  const double whole = std::trunc(dateTime);
  const std::int64_t dayMs = 86400000;
  // Example: -1.25 gives whole -1 and timeMs of 6 hours. ms is -64800000, and the floor step below
  // turns that into day -1 at 06:00, which is 1899-12-29 06:00.
  std::int64_t timeMs = std::llround(std::fabs(dateTime - whole) * 86400000.0);
  std::int64_t ms = static_cast<std::int64_t>(whole) * dayMs + timeMs;
  // Bounding the offset to ±2^40 seconds keeps the x 1000 product and the sum far inside int64.
  if (offsetSeconds > (std::int64_t{1} << 40) || offsetSeconds < -(std::int64_t{1} << 40)) return {};
  ms += offsetSeconds * 1000;
  std::int64_t days = ms / dayMs;
  std::int64_t rem = ms % dayMs;
  // Division truncates toward zero, so a negative remainder is moved into the day before.
  if (rem < 0) {
    rem += dayMs;
    --days;
  }
  // Checked again because the offset can push a valid date out of years 1-9999.
  if (days < static_cast<std::int64_t>(kMinDays) || days >= static_cast<std::int64_t>(kMaxDays)) return {};
  std::int64_t y;
  unsigned m, d;
  CivilFromDays(days - 25569, y, m, d);  // 1899-12-30 is 25569 days before 1970-01-01
  // Milliseconds are dropped here, not rounded.
  const std::int64_t secs = rem / 1000;
  return FormatText("%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                    static_cast<long long>(secs / 3600), static_cast<long long>((secs / 60) % 60),
                    static_cast<long long>(secs % 60));
}

}  // namespace morvane
