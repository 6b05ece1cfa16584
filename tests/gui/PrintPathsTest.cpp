// The windows' chart prints, sent to PDF files and read back as a reader sees
// them: the chart's ink spread over most of the page's width, inside its
// margins, and its axis texts on the page. (The focus view's prints are
// checked with its other outputs.)
#include <gtest/gtest.h>

#include <QPushButton>

#include <functional>
#include <string>

#include "gui/analysis/Hrvunit.h"
#include "gui/summaries/Fftunit.h"
#include "platform/Dialogs.h"
#include "support/PdfPage.h"
#include "support/TempDir.h"

using namespace morvane;

namespace {

void ExpectReadablePage(const std::string& pdf, std::initializer_list<const char*> words) {
  test::PdfPage page;
  std::string why;
  ASSERT_TRUE(test::ReadPdfPage(pdf, 40, &page, &why)) << why;
  const test::Ink ink = test::InkBox(page);
  EXPECT_GT(ink.Width(), page.width * 0.75) << ink.left << ".." << ink.right << " of " << page.width;
  EXPECT_GT(ink.left, 0);
  EXPECT_LT(ink.right, page.width - 1);
  EXPECT_LT(ink.bottom, page.height - 1);
  for (const char* word : words) EXPECT_NE(page.Find(word), nullptr) << word << " missing from: " << page.Text();
}

TEST(PrintPaths, EcgHrvPrintChart) {
  test::TempDir dir;
  THRVForm hrv(nullptr);
  hrv.show();
  ScriptedFileDialogs dialogs;
  dialogs.QueueFile(dir.File("hrv.pdf"));
  hrv.PrintBitBtn->click();
  ExpectReadablePage(dir.File("hrv.pdf"), {"ECG", "Segment", "(uV)", "Seconds", "800", "-400", "10"});
}

TEST(PrintPaths, FftSummaryGraphPrints) {
  test::TempDir dir;
  TFFTForm fft;
  fft.show();
  ScriptedFileDialogs dialogs;
  dialogs.QueueFile(dir.File("power.pdf"));
  fft.FrequenctPrintButton->click();
  dialogs.QueueFile(dir.File("time.pdf"));
  fft.TimeCoursePrintButton->click();
  ExpectReadablePage(dir.File("power.pdf"), {});
  ExpectReadablePage(dir.File("time.pdf"), {});
}

}  // namespace
