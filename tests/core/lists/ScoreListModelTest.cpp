/*
 * Drives ScoreListModel as a user would: open a score or spectrum file, correct, save the list,
 * then extract or append a range. The tests check table cells, model fields and the files written.
 * Each call returns its messages instead of showing them; the tests pass that result to
 * ShowOutcome with a RecordingSink and read the recorded boxes. The model keeps its state between
 * calls, so later checks rely on what an earlier open listed, and a refused open must clear that
 * state.
 */
#include "core/lists/ScoreListModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "ListsTestHelpers.h"

using namespace morvane;
using namespace morvane::liststest;
namespace lf = morvane::listfiles;

namespace {

class ScoreListModelTest : public ListsTest {
 protected:
  ScoreListModel model;
  ScoreListModel::Options options;
  RecordingSink sink;

  // Collects the recorded box texts, failing the test if any box has a caption other than "Error
  // message".
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& b : sink.Boxes) {
      EXPECT_EQ(b.Caption, "Error message");
      t.push_back(b.Text);
    }
    return t;
  }
  // Splits a written file into lines without their line endings, so saved lists can be compared
  // row by row.
  static std::vector<std::string> Lines(const std::string& path) {
    const auto bytes = lf::ReadBytes(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// One day of 10 s segments (8640 × 10 = 86400 s), with bytes cycling through 1, 2, 3, 4 by segment
// index.
lf::Bytes DayOfScores() {
  lf::Bytes s(8640);
  for (std::size_t k = 0; k < s.size(); ++k) s[k] = static_cast<std::uint8_t>(k % 4 + 1);
  return s;
}

TEST_F(ScoreListModelTest, MissingFilesGiveTheOpenMessages) {
  EXPECT_FALSE(ShowOutcome(model.OpenScoreFile(P("none.slp"), options), sink));
  EXPECT_FALSE(ShowOutcome(model.OpenSEFFile(P("none.PDD"), options), sink));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Cannot open score file", "Cannot open FFT file"}));
  // Even a failed open records the chosen name, and it leaves extraction disabled.
  EXPECT_EQ(model.ScoreFileName, P("none.slp"));
  EXPECT_EQ(model.SpectrumFileName, P("none.PDD"));
  EXPECT_FALSE(model.ExtractEnabled);
}

TEST_F(ScoreListModelTest, ScoreFileListsWhateverTheCaseAndFolderNames) {
  std::filesystem::create_directory(P("x.Sdata"));
  const std::string path = Put("x.Sdata/rat1.Slp", lf::ScoreFile(10, DayOfScores()));
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(path, options), sink));
  EXPECT_TRUE(sink.Boxes.empty());
  EXPECT_EQ(model.Listed, ScoreListModel::Listing::Score);
  EXPECT_TRUE(model.ExtractEnabled);
  EXPECT_EQ(model.ScoreFileName, path);
  EXPECT_EQ(model.ScoreListCaption(), "Score List [" + path + "]");
  // The list file name is built from the folder, the file's stem in capitals and "-score
  // list.txt", so rat1.Slp gives RAT1-score list.txt.
  EXPECT_EQ(model.ListFileName, P("x.Sdata/RAT1-score list.txt"));
  // Row 0 holds the column titles, so row 8640 is segment 8639, whose byte is 8639 mod 4 + 1 = 4.
  EXPECT_EQ(model.Table.Cell(8640, 3), "4");
  // 8640 segments of 10 s make exactly one day and nothing more.
  const DayTime length = model.Length();
  EXPECT_EQ(length.Days, 1);
  EXPECT_EQ(length.Hours + length.Minutes + length.Seconds, 0);
}

TEST_F(ScoreListModelTest, OldScoreFilesWithFewRecordsStillList) {
  std::vector<lf::OldScore> records(10, {0x20, 36.6f});
  const std::string path = Put("rat.scr", lf::OldScoreFile(records));  // 60 bytes
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(path, options), sink));
  EXPECT_EQ(model.Listed, ScoreListModel::Listing::OldScore);
  // Row 10 is the last of the ten records. State 2 comes from bits 4–7 of 0x20, and the
  // temperature is right-aligned in seven characters with one decimal. Row 11 is blank.
  EXPECT_EQ(model.Table.Cell(10, 0), "10");
  EXPECT_EQ(model.Table.Cell(10, 3), "2");
  EXPECT_EQ(model.Table.Cell(10, 4), "   36.6");
  EXPECT_EQ(model.Table.Cell(11, 0), "");
  // Ten records give 100 s in all.
  EXPECT_EQ(model.TotalSeconds, 100);
  EXPECT_FALSE(model.ExtractEnabled);  // only a ".slp" can be extracted
}

TEST_F(ScoreListModelTest, RefusedFilesSayWhyAndLeaveAnEmptyList) {
  // A good list is opened first, so each refusal below must be seen to clear it.
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(Put("good.slp", lf::ScoreFile(10, DayOfScores())), options), sink));
  struct Case { const char* name; lf::Bytes bytes; const char* expected; };
  const Case cases[] = {
      {"short.slp", lf::Bytes(100, 0), "too short: 100 bytes"},
      {"length.slp", lf::ScoreFile(0, {1, 2}), "SegmentLength at offset 472 is 0"},
      {"notes.txt", lf::Bytes(600, 0), "neither a score file (.slp) nor an old score file (.SCR)"},
  };
  // The third case has enough bytes but an extension that is neither .slp nor .SCR, so its name
  // alone refuses it.
  for (const Case& c : cases) {
    sink.Boxes.clear();
    EXPECT_FALSE(ShowOutcome(model.OpenScoreFile(Put(c.name, c.bytes), options), sink)) << c.name;
    ASSERT_EQ(sink.Boxes.size(), 1u) << c.name;
    EXPECT_NE(sink.Boxes[0].Text.find(c.expected), std::string::npos) << sink.Boxes[0].Text;
    EXPECT_EQ(model.Table.Cell(1, 3), "") << c.name;
    EXPECT_EQ(model.Listed, ScoreListModel::Listing::None);
    // Nothing of the previous list is left to extract or to name.
    EXPECT_FALSE(model.ExtractEnabled) << c.name;
    EXPECT_EQ(model.ListedScoreFile, "") << c.name;
    EXPECT_EQ(model.ScoreListCaption(), "Score List") << c.name;
    EXPECT_EQ(model.RangeRefusal(0, 3600), "No score file (.slp) is listed: \"Open\" lists one first") << c.name;
  }
}

// What "Extract" and "Append" refuse before any dialog, and the names an
// extract refuses before it asks whether to replace a file.
TEST_F(ScoreListModelTest, RangesAndExtractNamesAreRefusedBeforeAnythingIsAsked) {
  // With nothing listed, every range is refused with this same text.
  EXPECT_EQ(model.RangeRefusal(0, 3600), "No score file (.slp) is listed: \"Open\" lists one first");
  const std::string listed = Put("rat.slp", lf::ScoreFile(10, DayOfScores()));
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(listed, options), sink));
  struct RangeCase {
    std::int64_t start, end;
    const char* refusal;
  };
  // A start not before its end is named in day and clock time. A range with no listed segment is
  // named in seconds. A range running past the listed day is accepted because it is cut.
  const RangeCase ranges[] = {
      {ToSeconds(0, 1, 0, 0), ToSeconds(0, 2, 0, 0), ""},
      {ToSeconds(0, 23, 0, 0), ToSeconds(2, 0, 0, 0), ""},  // cut to the listed day
      {ToSeconds(0, 3, 0, 0), ToSeconds(0, 2, 0, 0),
       "The extraction start (day 0, 03:00:00) is not before its end (day 0, 02:00:00): nothing to extract"},
      {ToSeconds(1, 2, 3, 4), ToSeconds(1, 2, 3, 4),
       "The extraction start (day 1, 02:03:04) is not before its end (day 1, 02:03:04): nothing to extract"},
      {ToSeconds(1, 0, 0, 0), ToSeconds(1, 1, 0, 0),
       "The range from 86400 s to 90000 s holds no segment of the listed score file"},
  };
  for (const RangeCase& c : ranges) EXPECT_EQ(model.RangeRefusal(c.start, c.end), c.refusal) << c.start;

  struct NameCase {
    std::string chosen;
    std::string refusal;
  };
  // Names with no extension, or with .slp in any case, are accepted. The listed file itself and
  // names with another extension are refused with texts ending "Nothing was written."
  const NameCase names[] = {
      {P("part"), ""},
      {P("part.SLP"), ""},
      {P("Part.slp"), ""},
      {listed, "An extract never replaces the score file it is cut from (" + listed +
                   "); choose another name. Nothing was written."},
      {P("RAT.PDD"), P("RAT.PDD") + " is no score file name: a score file's name ends in \".slp\". Nothing was written."},
      {P("notes.txt"), P("notes.txt") + " is no score file name: a score file's name ends in \".slp\". Nothing was written."},
  };
  for (const NameCase& c : names) EXPECT_EQ(model.ExtractTargetRefusal(c.chosen), c.refusal) << c.chosen;

  // An ".SCR" list or an SEF list holds nothing to extract.
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(Put("old.SCR", lf::OldScoreFile({{0x10, 36.0f}})), options), sink));
  // An .SCR list is recorded as the listed score file but gives nothing to cut from.
  EXPECT_EQ(model.RangeRefusal(0, 10), "No score file (.slp) is listed: \"Open\" lists one first");
  EXPECT_EQ(model.ListedScoreFile, P("old.SCR"));
}

TEST_F(ScoreListModelTest, CorrectActsOnOldScoreListsForOneListingOnly) {
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(Put("rat.slp", lf::ScoreFile(10, DayOfScores())), options), sink));
  EXPECT_FALSE(ShowOutcome(model.Correct(options), sink));  // nothing to correct in a ".slp" list
  // The refused Correct leaves the listed table's column titles in place.
  EXPECT_EQ(model.Table.Cell(0, 3), "State (d1)");

  std::vector<lf::OldScore> records = {{0x10, 33.9f}, {0x10, 34.0f}, {0x10, 37.0f}, {0x10, 37.1f}};
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(Put("rat.SCR", lf::OldScoreFile(records)), options), sink));
  EXPECT_EQ(model.Table.Cell(2, 5), "");
  // With the default Options only 34.0 and 37.0 reach column 5; 33.9 and 37.1 are left blank.
  ASSERT_TRUE(ShowOutcome(model.Correct(options), sink));
  EXPECT_FALSE(model.Corrected);
  EXPECT_EQ(model.Table.Cell(1, 5), "");
  EXPECT_EQ(model.Table.Cell(2, 5), "   34.0");
  EXPECT_EQ(model.Table.Cell(3, 5), "   37.0");
  EXPECT_EQ(model.Table.Cell(4, 5), "");

  // A limit that is no number abandons that listing only.
  ScoreListModel::Options bad = options;
  // A decimal comma makes the high limit unparsable. Correct then fails with that text, and column
  // 4 of the old score listing is emptied too.
  bad.HighLimitText = "37,0";
  EXPECT_FALSE(ShowOutcome(model.Correct(bad), sink));
  EXPECT_EQ(Texts().back(), "'37,0' is not a valid floating point value");
  EXPECT_EQ(model.Table.Cell(2, 4), "");
  EXPECT_FALSE(model.Corrected);

  // A bad limit does not stop listings that do not use it.
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(P("rat.SCR"), bad), sink));
  EXPECT_EQ(model.Table.Cell(2, 4), "   34.0");
  EXPECT_EQ(model.Table.Cell(2, 5), "");
  ASSERT_TRUE(ShowOutcome(model.Correct(options), sink));
  EXPECT_EQ(model.Table.Cell(2, 5), "   34.0");
}

TEST_F(ScoreListModelTest, SavedListsHaveOneLinePerRowAndFourOrEightFields) {
  // Only three segments are listed, yet the saved list has a title line and 8640 rows, with empty
  // rows as bare commas. Each field is followed by a comma: four fields, or eight when the second
  // argument is true.
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(Put("rat.slp", lf::ScoreFile(10, {1, 2, 3})), options), sink));
  const std::string out = P("list.txt");
  ASSERT_TRUE(ShowOutcome(model.SaveScoreList(out, false), sink));
  EXPECT_EQ(model.ListFileName, out);
  auto lines = Lines(out);
  ASSERT_EQ(lines.size(), 8641u);
  EXPECT_EQ(lines[0], "Segments,Hour,n,State (d1),");
  EXPECT_EQ(lines[3], "3,1,3,3,");
  EXPECT_EQ(lines[4], ",,,,");
  ASSERT_TRUE(ShowOutcome(model.SaveScoreList(out, true), sink));
  lines = Lines(out);
  EXPECT_EQ(lines[3], "3,1,3,3,,,,,");

  // An SEF list longer than a day is saved whole.
  std::vector<std::array<float, 81>> spectra(9000);
  for (auto& s : spectra) s[20] = 1.0f;
  ASSERT_TRUE(ShowOutcome(model.OpenSEFFile(Put("long.FFT", lf::OldSpectrumFile(spectra)), options), sink));
  ASSERT_TRUE(ShowOutcome(model.SaveScoreList(out, true), sink));
  lines = Lines(out);
  ASSERT_EQ(lines.size(), 9001u);
  // Hours count 360 segments each and wrap after 24, so segment 9000 is hour 1, number 360;
  // segment 361 is hour 2, number 1.
  EXPECT_EQ(lines[9000], "9000,1,360,,10,10,10,10,");

  // The only message so far is the missing old score file beside long.FFT; the SEF list still
  // opened without it.
  EXPECT_TRUE(sink.Boxes.size() == 1 && sink.Boxes[0].Text == "Cannot open Score file");
  // A folder under the list's name cannot be written, and the earlier saved list must stay as it
  // was.
  std::filesystem::create_directory(P("folder.txt"));
  EXPECT_FALSE(ShowOutcome(model.SaveScoreList(P("folder.txt"), false), sink));
  EXPECT_EQ(Texts().back(), "Cannot open score list file");
  EXPECT_EQ(Lines(out).size(), 9001u);
}

TEST_F(ScoreListModelTest, ExtractWritesTheHeaderAndTheRangeUnderTheChosenNamePlusSLP) {
  const auto scores = DayOfScores();
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(Put("rat.slp", lf::ScoreFile(10, scores)), options), sink));
  // One to two hours at 10 s segments is 360 to 720. ".SLP" is added to the chosen name, and the
  // file holds the listed header followed by 360 bytes.
  ASSERT_TRUE(ShowOutcome(model.ExtractScoreFile(P("hour2"), ToSeconds(0, 1, 0, 0), ToSeconds(0, 2, 0, 0)), sink));
  EXPECT_EQ(model.NewScoreFileName, P("hour2.SLP"));
  EXPECT_EQ(model.ExtractStartSegment, 360);
  EXPECT_EQ(model.ExtractEndSegment, 720);
  const auto bytes = lf::ReadBytes(P("hour2.SLP"));
  ASSERT_EQ(bytes.size(), 520u + 360u);
  EXPECT_TRUE(std::equal(model.Header.Bytes.begin(), model.Header.Bytes.end(), bytes.begin()));
  // The header is copied, not rewritten, so it still states the listed file's 520 + 8640 bytes.
  EXPECT_EQ(lf::GetI32(bytes, 448), 520 + 8640);  // the listed file's sizes
  EXPECT_TRUE(std::equal(scores.begin() + 360, scores.begin() + 720, bytes.begin() + 520));

  // The listed file is never replaced; another score-file name is used as chosen.
  const std::string listed = model.ScoreFileName;
  ASSERT_TRUE(ShowOutcome(model.ExtractScoreFile(listed, 0, 50), sink));
  EXPECT_EQ(model.NewScoreFileName, listed + ".SLP");
  EXPECT_EQ(lf::ReadBytes(listed).size(), 520u + 8640u);
  ASSERT_TRUE(ShowOutcome(model.ExtractScoreFile(P("again.Slp"), 0, 50), sink));
  EXPECT_EQ(model.NewScoreFileName, P("again.Slp"));
  // Here a name with another extension is not refused: ".SLP" is added to it, and 0 to 50 s gives
  // 5 segments.
  ASSERT_TRUE(ShowOutcome(model.ExtractScoreFile(P("notes.txt"), 0, 50), sink));
  EXPECT_EQ(lf::ReadBytes(P("notes.txt.SLP")).size(), 520u + 5u);

  // Ranges beyond the listed segments are cut; empty ranges write nothing.
  ASSERT_TRUE(ShowOutcome(model.ExtractScoreFile(P("tail"), ToSeconds(0, 23, 0, 0), ToSeconds(2, 0, 0, 0)), sink));
  // 23:00 up to two days is cut to the 360 segments left in the listed day.
  EXPECT_EQ(lf::ReadBytes(P("tail.SLP")).size(), 520u + 360u);
  EXPECT_TRUE(sink.Boxes.empty());
  // A reversed range and one wholly past the list each give one message and create no file.
  EXPECT_FALSE(ShowOutcome(model.ExtractScoreFile(P("none"), ToSeconds(0, 2, 0, 0), ToSeconds(0, 1, 0, 0)), sink));
  EXPECT_FALSE(ShowOutcome(model.ExtractScoreFile(P("none"), ToSeconds(1, 0, 0, 0), ToSeconds(1, 1, 0, 0)), sink));
  EXPECT_FALSE(std::filesystem::exists(P("none.SLP")));
  EXPECT_EQ(sink.Boxes.size(), 2u);

  // A folder in the target's place stops the write with its own message.
  std::filesystem::create_directory(P("busy.SLP"));
  EXPECT_FALSE(ShowOutcome(model.ExtractScoreFile(P("busy"), 0, 100), sink));
  EXPECT_EQ(Texts().back(), "Cannot open new score file");
}

TEST_F(ScoreListModelTest, AppendAddsTheRangeToAnExistingScoreFile) {
  const auto scores = DayOfScores();
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(Put("rat.slp", lf::ScoreFile(10, scores)), options), sink));
  // Segments 0 to 2 (0 to 30 s) are added after the target's own header and its two bytes; its
  // header is left as it was.
  const auto before = lf::ScoreFile(10, {9, 9});
  const std::string target = Put("target.slp", before);
  ASSERT_TRUE(ShowOutcome(model.AppendScoreFile(target, 0, 30), sink));
  EXPECT_EQ(model.NewScoreFileName, target);
  auto expected = before;
  expected.insert(expected.end(), scores.begin(), scores.begin() + 3);
  EXPECT_EQ(lf::ReadBytes(target), expected);

  // A target with segment length 30 is refused with the offset and value, and it keeps its bytes.
  const std::string other = Put("other.slp", lf::ScoreFile(30, {1}));
  EXPECT_FALSE(ShowOutcome(model.AppendScoreFile(other, 0, 30), sink));
  EXPECT_NE(Texts().back().find("SegmentLength at offset 472 is 30"), std::string::npos);
  EXPECT_EQ(lf::ReadBytes(other), lf::ScoreFile(30, {1}));
}

TEST_F(ScoreListModelTest, OldSpectrumListsTakeStatesFromTheOldScoreFileBesideThem) {
  // The score file is looked up beside rat.fft under the stem in capitals with .SCR, as
  // ScoreFileName shows below.
  std::vector<std::array<float, 81>> spectra(3);
  spectra[0][20] = 1.0f;
  spectra[1][40] = 1.0f;
  spectra[2][0] = 1.0f;  // no power above bin 0
  const std::string fft = Put("rat.fft", lf::OldSpectrumFile(spectra));
  Put("RAT.SCR", lf::OldScoreFile({{0x10, 36.0f}, {0x30, 36.0f}}));
  ASSERT_TRUE(ShowOutcome(model.OpenSEFFile(fft, options), sink));
  EXPECT_TRUE(sink.Boxes.empty());
  EXPECT_EQ(model.ScoreFileName, P("RAT.SCR"));
  EXPECT_EQ(model.SpectrumSegments, 3);
  EXPECT_EQ(model.Table.RowCount(), 4);
  // States 1 and 3 come from bits 4–7 of the two records; the third segment has no record.
  EXPECT_EQ(model.Table.Cell(1, 3), "1");
  EXPECT_EQ(model.Table.Cell(2, 3), "3");
  EXPECT_EQ(model.Table.Cell(3, 3), "");  // no score record for it
  EXPECT_EQ(model.Table.Cell(1, 4), "10");
  EXPECT_EQ(model.Table.Cell(2, 7), "20");
  EXPECT_EQ(model.Table.Cell(3, 4), "0");

  // Values of an earlier list never show through.
  std::vector<std::array<float, 81>> quiet(2);
  // Without the score file the open still succeeds with one message. The two new spectra replace
  // all three earlier values and states.
  std::filesystem::remove(P("RAT.SCR"));
  ASSERT_TRUE(ShowOutcome(model.OpenSEFFile(Put("quiet.FFT", lf::OldSpectrumFile(quiet)), options), sink));
  EXPECT_EQ(Texts(), std::vector<std::string>{"Cannot open Score file"});
  EXPECT_EQ(model.Table.Cell(1, 4), "0");
  EXPECT_EQ(model.Table.Cell(1, 3), "");
  EXPECT_EQ(model.SEFValues.size(), 2u);
}

TEST_F(ScoreListModelTest, SpectrumListsShowTheLastFFTChannelAndTheScoresBesideThem) {
  lf::SpectrumFileLayout layout;
  layout.AD = {{true, 0, 101, 0.5, 128, 2}, {true, 0, 81, 0.5, 128, 2}};
  layout.Segments = 400;
  layout.SegmentLength = 10;
  // Channel 0 has power only at bin 10 and channel 1 only at bin 30, in every segment.
  layout.Power = [](std::int64_t, int ch, int bin) { return bin == (ch == 0 ? 10 : 30) ? 1.0f : 0.0f; };
  const std::string pdd = Put("rat1.pdd", lf::SpectrumFile(layout));
  // 300 segments of 0x12 lie beside 400 spectra, so rows 301 to 400 have no state. With AutoScore
  // the state is the high half, 1.
  lf::Bytes scores(300, 0x12);
  Put("RAT1.SLP", lf::ScoreFile(10, scores));
  options.AutoScore = true;
  ASSERT_TRUE(ShowOutcome(model.OpenSEFFile(pdd, options), sink));
  EXPECT_TRUE(sink.Boxes.empty());
  EXPECT_EQ(model.Listed, ScoreListModel::Listing::SEF);
  EXPECT_EQ(model.ScoreFileName, P("RAT1.SLP"));
  EXPECT_EQ(model.SpectrumSegments, 400);
  EXPECT_EQ(model.Table.RowCount(), 401);
  EXPECT_EQ(model.Table.Cell(1, 3), "1");  // automatic half of 0x12
  EXPECT_EQ(model.Table.Cell(300, 3), "1");
  EXPECT_EQ(model.Table.Cell(301, 3), "");
  EXPECT_EQ(model.Table.Cell(1, 4), "15");  // the second channel's values
  EXPECT_EQ(model.Table.Cell(400, 7), "15");
  // Segment 361 opens hour 2 as its number 1.
  EXPECT_EQ(model.Table.Cell(361, 1), "2");
  EXPECT_EQ(model.Table.Cell(361, 2), "1");
  ASSERT_EQ(model.Spectrum.Channels.size(), 2u);
  EXPECT_FLOAT_EQ(model.Spectrum.Channels[0].Values[0].SEF50, 5.0f);
  EXPECT_EQ(model.Segments, scores);

  std::filesystem::remove(P("RAT1.SLP"));
  // The spectrum lists again without its score file: states are blank, values are kept.
  ASSERT_TRUE(ShowOutcome(model.OpenSEFFile(pdd, options), sink));
  EXPECT_EQ(Texts(), std::vector<std::string>{"Cannot open Score file"});
  EXPECT_EQ(model.Table.Cell(1, 3), "");
  EXPECT_EQ(model.Table.Cell(1, 4), "15");

  // The listing returns what it has to tell; nothing is shown on its way.
  sink.Boxes.clear();
  const TResult<TNotices> listed = model.OpenSEFFile(pdd, options);
  EXPECT_TRUE(sink.Boxes.empty());
  ASSERT_TRUE(listed.Ok());
  ASSERT_EQ(listed.Value().size(), 1u);
  // The missing score file comes back as a notice inside a successful result, and a missing .slp
  // as an error result. Neither reaches the sink unless ShowOutcome is called.
  EXPECT_EQ(listed.Value()[0], TError("Cannot open Score file", kErrorCaption));
  const TStatus refused = model.OpenScoreFile(P("none.slp"), options);
  ASSERT_FALSE(refused.Ok());
  EXPECT_EQ(refused.Error(), TError("Cannot open score file", kErrorCaption));
  EXPECT_TRUE(sink.Boxes.empty());

  sink.Boxes.clear();
  // Ten bytes under a .txt name are refused by extension, with a message naming both accepted
  // kinds.
  EXPECT_FALSE(ShowOutcome(model.OpenSEFFile(Put("rat1.txt", lf::Bytes(10)), options), sink));
  EXPECT_NE(Texts().at(0).find("neither a spectrum file (.PDD) nor an old spectrum file (.FFT)"), std::string::npos);
}

}  // namespace
