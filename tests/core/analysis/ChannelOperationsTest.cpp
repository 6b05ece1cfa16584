/*
 * Checks the channel-operation helpers and the correlation pairs against a small file model held
 * in memory. TwoChannelModel builds the model, and Make turns a keyword and two field texts into a
 * request for MakeOperation. Its outcome carries either an entry with its display row or an error
 * text. InsertOperation, EraseOperation and ClearOperations edit one channel's list in that model,
 * while DuplicateChannel and DeleteDerivedChannel add and remove derived channels and keep counts,
 * rows and references consistent. The correlation case traces worked coefficients, their text and
 * line widths, a map layout and a window start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/analysis/ChannelOperations.h"
#include "core/analysis/Correlationpairunit.h"
#include "core/scoring/ScoringTestUtil.h"

namespace morvane::test {
namespace {

// A model of two 16-bit channels (EEG, EMG at 128 Hz) and a float one, as the
// recording reader leaves it.
TFileConfig TwoChannelModel() {
  TFileConfig fc;
  // Channels 0 and 1 are 16-bit at 128 Hz and channel 2 is Float32 at 1 Hz, so the tests can show
  // operations and duplicates being refused on a float channel.
  fc.ADChannels.resize(3);
  const char* names[] = {"EEG", "EMG", "TMP"};
  for (int i = 0; i < 3; ++i) {
    TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(i)];
    ch.SetDefaults(i);
    ch.SetTypeName(names[i]);
    ch.SetLabel(names[i]);
    ch.SampleRate = i == 2 ? 1 : 128;
    ch.DataType = i == 2 ? SampleTypeId::Float32 : SampleTypeId::Int16;
  }
  // The two AD counts start equal because no derived channel exists yet; Info.ChannelTotal is
  // copied to the model only after CountChannels has run.
  fc.Info.ADCount = fc.Info.ADTotal = 3;
  fc.Info.DOCount = 1;
  fc.DOChannels.resize(1);
  fc.Info.CountChannels();
  fc.ChannelTotal = fc.Info.ChannelTotal;
  // There is one row per channel, the analog ones first and then the DO one; DuplicateAndDelete
  // expects each new row to be appended after these four.
  for (int i = 0; i < 3; ++i) fc.ChanConfigs.push_back({.Kind = ChannelKind::AnalogIn, .Index = i, .Visible = 1});
  fc.ChanConfigs.push_back({.Kind = ChannelKind::DigitalOut, .Index = 0, .Visible = 1});
  return fc;
}

// When `channels` is set, ChannelOperands makes P1 and P2 channel numbers rather than values, as
// the Ch Addition cases show; P2 defaults to "1".
TOperationOutcome Make(const TFileConfig& fc, int channel, std::string keyword, std::string p1, std::string p2 = "1",
                       bool channels = false) {
  TOperationRequest r;
  r.Channel = channel;
  r.Keyword = std::move(keyword);
  r.P1 = std::move(p1);
  r.P2 = std::move(p2);
  r.ChannelOperands = channels;
  return MakeOperation(fc, r);
}

TEST(ChannelOperations, KeywordsMakeTheirEntriesAndRows) {
  const TFileConfig fc = TwoChannelModel();
  // The expected codes and operand values are the library's encoding, checked as they stand.
  auto plus = Make(fc, 0, "+", "5", "1");
  ASSERT_TRUE(plus.Entry);
  EXPECT_EQ(plus.Entry->Code, 0);
  EXPECT_EQ(plus.Entry->Operand1, 4);
  EXPECT_EQ(plus.Entry->Operand2, 0);
  EXPECT_EQ(plus.Entry->Parameter, 5);
  EXPECT_EQ(plus.Row, "+ 5");

  // The keyword must match exactly as written; the row keeps the whole formula, and OperationRow
  // rebuilds the same row from the entry alone.
  auto smooth = Make(fc, 0, "moving everage", "5");
  ASSERT_TRUE(smooth.Entry);
  EXPECT_EQ(smooth.Entry->Code, 22);
  EXPECT_EQ(smooth.Row, "moving everage: X[i] = sum(X[i-5]--X[i+5])/(2*5+1)");  // kept whole
  EXPECT_EQ(OperationRow(*smooth.Entry), smooth.Row);

  auto band = Make(fc, 0, "band pass", "5", "7");
  ASSERT_TRUE(band.Entry);
  EXPECT_EQ(band.Entry->Code, 16);
  EXPECT_EQ(band.Row, "band pass between 5--7Hz");

  // Not keywords: nothing, and no message.
  for (const char* word : {"Moving Everage", "abs ", "sin", "skewness", "Event Count", ""}) {
    const auto none = Make(fc, 0, word, "5");
    EXPECT_FALSE(none.Entry) << word;
    EXPECT_EQ(none.Error, "") << word;
  }

  // With ChannelOperands set, 1 and 2 are shown as channels Ch[1] and Ch[2].
  auto cc = Make(fc, 0, "Ch Addition", "1", "2", true);
  ASSERT_TRUE(cc.Entry);
  EXPECT_EQ(cc.Row, "Ch[1]+Ch[2]");
}

TEST(ChannelOperations, RefusesEntriesThatCannotRun) {
  const TFileConfig fc = TwoChannelModel();
  struct Case {
    const char* keyword;
    const char* p1;
    const char* p2;
    bool channels;
  };
  // PageSeconds 1800, L 10 at 128 Hz: shifts 1 .. 128 x 1780, smoothing
  // 2n + 1 <= 128 x 1840.
  const Case refused[] = {
      {"/", "0", "1", false},           {"dX/dt", "0", "1", false},
      {"delay shift", "0", "1", false}, {"advance shift", "227841", "1", false},
      {"integral", "-3", "1", false},   {"moving everage", "117760", "1", false},
      {"Ch Addition", "1", "3", true},  // a float operand
      {"Ch Subtract", "1", "9", true},  // no such channel
      {"+", "x", "1", false},           {"+", "2.5", "1", false},  // not a whole number
  };
  // Every refused case must give no entry and a non-empty message. With the bounds above, advance
  // shift 227841 passes 128 x 1780 = 227840, and moving everage 117760 gives 2 x 117760 + 1 =
  // 235521, which passes 128 x 1840 = 235520.
  for (const Case& c : refused) {
    const auto out = Make(fc, 0, c.keyword, c.p1, c.p2, c.channels);
    EXPECT_FALSE(out.Entry) << c.keyword << " " << c.p1;
    EXPECT_NE(out.Error, "") << c.keyword << " " << c.p1;
  }
  // A refused field is named by its label, with what it takes.
  EXPECT_EQ(Make(fc, 0, "+", "x").Error,
            "OP1/P1: 'x' is not a valid floating point value. Type a whole number (for example 1).");
  // 'x' fails as a floating point value, while '2.5' reads as one but is not whole, so the two get
  // different messages.
  EXPECT_EQ(Make(fc, 0, "+", "2.5").Error,
            "OP1/P1: '2.5' is not a valid integer value. Type a whole number (for example 1).");
  // A field holding only blanks counts as empty.
  EXPECT_EQ(Make(fc, 0, "+", " ").Error, "OP1/P1 is empty. Type a whole number (for example 1).");
  // The values just inside those bounds are accepted: 227840, and 2 x 117759 + 1 = 235519.
  EXPECT_TRUE(Make(fc, 0, "advance shift", "227840").Entry);
  EXPECT_TRUE(Make(fc, 0, "moving everage", "117759").Entry);
  // '5.00' is accepted because its value is whole.
  EXPECT_TRUE(Make(fc, 0, "+", "5.00").Entry);
}

TEST(ChannelOperations, WholeNumbersFromFieldTexts) {
  const std::pair<const char*, std::int32_t> whole[] = {
      {"5", 5}, {" 5 ", 5}, {"5.00", 5}, {"-7", -7}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}};
  // Surrounding blanks are trimmed and a zero fraction is accepted across the whole int32 range;
  // -2147483647 - 1 writes INT32_MIN without an out-of-range literal.
  for (const auto& [text, value] : whole) EXPECT_EQ(TextToWholeNumber(text).ValueOr(0), value) << text;
  // Values just past int32 either way, 1e10, a fraction, the empty text and nan are all refused
  // with the same message shape quoting the text.
  for (const char* bad : {"2.5", "x", "", "2147483648", "-2147483649", "1e10", "nan"}) {
    const auto read = TextToWholeNumber(bad);
    ASSERT_FALSE(read) << bad;
    EXPECT_EQ(read.Error().Text, std::string("'") + bad + "' is not a valid integer value");
  }
  // The second field is read only after the first, and names its own text.
  const TFileConfig fc = TwoChannelModel();
  // P1 is valid here, so the error comes from P2 and carries its label OP2/P2.
  EXPECT_EQ(Make(fc, 0, "+", "5", "y").Error,
            "OP2/P2: 'y' is not a valid integer value. Type a whole number (for example 1).");
  EXPECT_EQ(Make(fc, 0, "+", "5", "").Error, "OP2/P2 is empty. Type a whole number (for example 1).");
  // When both fields are bad, only P1's error is reported.
  EXPECT_EQ(Make(fc, 0, "+", "2.5", "y").Error,
            "OP1/P1: '2.5' is not a valid integer value. Type a whole number (for example 1).");
}

TEST(ChannelOperations, ListsKeepTheirCount) {
  TFileConfig fc = TwoChannelModel();
  // Three '+' entries (1, 2, 3) are appended to channel 1; erasing index 1 removes '+ 2', so '+ 3'
  // moves to index 1 and the count drops to 2.
  for (const char* p : {"1", "2", "3"}) ASSERT_TRUE(InsertOperation(fc, 1, *Make(fc, 1, "+", p).Entry));
  ASSERT_TRUE(EraseOperation(fc, 1, 1));
  const TADChannelConfig& ch = fc.ADChannels[1];
  EXPECT_EQ(ch.OperationCount, 2);
  EXPECT_EQ(OperationRow(ch.Operations[1]), "+ 3");
  // Passing position 0 inserts at the front instead of appending.
  ASSERT_TRUE(InsertOperation(fc, 1, *Make(fc, 1, "*", "2").Entry, 0));
  EXPECT_EQ(OperationRow(fc.ADChannels[1].Operations[0]), "* 2");
  // Erasing past the end returns false and leaves the list as it was.
  EXPECT_FALSE(EraseOperation(fc, 1, 7));
  ASSERT_TRUE(ClearOperations(fc, 1));
  EXPECT_EQ(fc.ADChannels[1].OperationCount, 0);
}

// A duplicate's label (and unit) are the defaults of its source's type, not
// the source's own; its type name is the source's with "-D".
TEST(ChannelOperations, DuplicateTakesTheLabelOfItsType) {
  struct Case {
    std::int32_t type;
    const char* sourceLabel;
    const char* label;  // the duplicate's
    const char* unit;
  };
  // Types 0, 1 and 6 have default labels and units, while type 101 has none, so its duplicate gets
  // empty ones.
  const Case cases[] = {
      {0, "Cortex L", "EEG", "uV"},
      {1, "Neck", "EMG", "uV"},
      {6, "Carotid", "BLP", "mmHg"},
      {101, "Sum", "", ""},  // a type without defaults: a fresh record's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TFileConfig fc = TwoChannelModel();
    TADChannelConfig& source = fc.ADChannels[1];
    source.ChannelType = c.type;
    source.SetLabel(c.sourceLabel);
    source.SetUnit("V");
    source.SetTypeName("Src");
    // The rate and type name are set on the source to show that the duplicate copies them, while
    // its label and unit come from the type.
    source.SampleRate = 256;
    const TChannelChange d = DuplicateChannel(fc, 1, 10);
    ASSERT_EQ(d.Error, "");
    const TADChannelConfig& copy = fc.ADChannels[static_cast<std::size_t>(d.Channel)];
    EXPECT_EQ(copy.LabelText(), c.label);
    EXPECT_EQ(copy.UnitText(), c.unit);
    EXPECT_EQ(copy.TypeNameText(), "Src-D");
    EXPECT_EQ(copy.SampleRate, 256);
    EXPECT_EQ(copy.DataType, SampleTypeId::Int16);
  }
}

TEST(ChannelOperations, DuplicateAndDelete) {
  TFileConfig fc = TwoChannelModel();
  // Duplicating channel 0 takes the next AD index, 3, shown as "Ch 4" with the source's type name
  // plus "-D".
  const TChannelChange d = DuplicateChannel(fc, 0, 1800);
  ASSERT_EQ(d.Channel, 3);
  EXPECT_EQ(ChannelRowText(fc, 3), "Ch 4 EEG-D");
  EXPECT_EQ(fc.ADChannels[3].SourceChannel, 0);
  EXPECT_EQ(fc.ADChannels[3].Derived, 1);
  EXPECT_EQ(fc.ADChannels[3].DataType, SampleTypeId::Int16);
  // With 1800 at 128 Hz the duplicate holds 128 x 1800 x 3 = 691200 samples.
  EXPECT_EQ(fc.ADChannels[3].Samples.size(), 128u * 1800 * 3);
  EXPECT_EQ(fc.Info.ADTotal, 4);
  EXPECT_EQ(fc.Info.ChannelTotal, 5);  // every AD channel and the DO channel
  ASSERT_EQ(fc.ChanConfigs.size(), 5u);
  EXPECT_EQ(fc.ChanConfigs[4].Kind, ChannelKind::AnalogIn);  // the new row follows the others
  EXPECT_EQ(fc.ChanConfigs[4].Index, 3);
  // Duplicating a duplicate chains the suffix and records index 3 as the source.
  const TChannelChange dd = DuplicateChannel(fc, 3, 1800);
  EXPECT_EQ(ChannelRowText(fc, dd.Channel), "Ch 5 EEG-D-D");
  EXPECT_EQ(fc.ADChannels[4].SourceChannel, 3);

  EXPECT_NE(DuplicateChannel(fc, 2, 1800).Error, "");  // a float source
  EXPECT_EQ(DeleteDerivedChannel(fc, 0).Error, "Cannot Deltete Original Channel");
  EXPECT_NE(DeleteDerivedChannel(fc, 3).Error, "");  // channel 5 is made from it
  // Channel 4 is deleted before channel 3, since 3 cannot go while 4 is made from it.
  ASSERT_EQ(DeleteDerivedChannel(fc, 4).Error, "");
  ASSERT_EQ(DeleteDerivedChannel(fc, 3).Error, "");
  EXPECT_EQ(fc.Info.ADTotal, 3);
  EXPECT_EQ(fc.Info.ChannelTotal, 4);  // the recording's own channels stay counted
  EXPECT_EQ(fc.ChanConfigs.size(), 4u);

  // Later references move down with the channels.
  DuplicateChannel(fc, 0, 10);  // 3
  DuplicateChannel(fc, 1, 10);  // 4
  DuplicateChannel(fc, 4, 10);  // 5, made from 4
  // The operation refers to channel 5, which is AD index 4; deleting index 3 moves old 4 to 3 and
  // old 5 to 4, and the operand is renumbered to Ch[4].
  ASSERT_TRUE(InsertOperation(fc, 1, *Make(fc, 1, "Ch Addition", "1", "5", true).Entry));
  ASSERT_EQ(DeleteDerivedChannel(fc, 3).Error, "");
  // The channel made from old index 4 is now at index 4 with source 3, and the last ChanConfigs
  // row follows it to index 4.
  EXPECT_EQ(fc.ADChannels[4].SourceChannel, 3);
  EXPECT_EQ(fc.ChanConfigs.back().Index, 4);
  EXPECT_EQ(OperationRow(fc.ADChannels[1].Operations[0]), "Ch[1]+Ch[4]");

  // No more than 32 channels.
  while (DuplicateChannel(fc, 0, 10).Error.empty()) {
  }
  // The empty loop duplicates channel 0 until DuplicateChannel refuses; the AD total plus one must
  // then still be within kMaxChannels.
  EXPECT_LE(fc.Info.ADTotal + 1, kMaxChannels);
}

TEST(Correlation, WorkedPairsAndMap) {
  // Worked by hand: the means are 3 and 4, Sxy = 6, Sxx = 10 and Syy = 6, so r = 6 / sqrt(60) =
  // 0.7746. With n = 5, t = r sqrt(3) / sqrt(1 - r²) = 2.1213, and z = atanh(r) = 1.0317.
  const std::vector<std::int16_t> x = {1, 2, 3, 4, 5}, y = {2, 4, 5, 4, 5};
  TCorrelationPairs pairs;
  pairs.SetChannelCount(2);
  pairs.Channels[0].Data = x;
  pairs.Channels[1].Data = y;
  pairs.BuildPairs();
  pairs.ComputeAll();
  const TCorrelation& p = pairs.Pairs[0];
  EXPECT_NEAR(p.R, 0.7745966692414834, 1e-12);
  EXPECT_NEAR(p.T, 2.121320343559643, 1e-12);
  EXPECT_NEAR(p.Z, 1.0317185344477804, 1e-12);
  // The row holds the pair number counted from 1, the channel names, r to two decimals, then t and
  // z to four decimals, each with a leading blank.
  EXPECT_EQ(CorrelationPairRow(p), (std::vector<std::string>{"1", "Ch 1--Ch 2", "0.77", " 2.1213", " 1.0317"}));
  EXPECT_EQ(CorrelationLineWidth(p.R), 7);

  const double pi = 3.141592653589793;
  // Over 1280 samples with a period of 64, a and b run 20 cycles of one sine with b shifted by
  // pi/3, so r is near cos(pi/3) = 0.5. Channel c adds a fifth harmonic, neg is -a and flat is
  // constant.
  std::vector<std::int16_t> a(1280), b(1280), c(1280), neg(1280), flat(1280, 7);
  for (int k = 0; k < 1280; ++k) {
    a[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(std::lround(1000 * std::sin(2 * pi * k / 64)));
    b[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(std::lround(1000 * std::sin(2 * pi * k / 64 + pi / 3)));
    c[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(
        std::lround(500 * std::sin(2 * pi * k / 64) + 300 * std::sin(2 * pi * 5 * k / 64)));
    neg[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(-a[static_cast<std::size_t>(k)]);
  }
  pairs.SetChannelCount(6);
  // Six channels give 6 x 5 / 2 = 15 pairs in order: (a,b) is 0, (a,c) is 1, (a,a) is 2, (a,-a) is
  // 3, (a,flat) is 4 and (b,c) is 5.
  const std::vector<std::int16_t>* data[] = {&a, &b, &c, &a, &neg, &flat};
  for (int i = 0; i < 6; ++i) pairs.Channels[static_cast<std::size_t>(i)].Data = *data[i];
  pairs.BuildPairs();
  pairs.ComputeAll();
  ASSERT_EQ(pairs.PairCount, 15);
  struct Want {
    int pair;
    double r;
    const char* text;
    double t, z;
    int width;
  };
  // With n = 1280, t is large: r = 0.5 gives 0.5 x sqrt(1278) / sqrt(0.75) = 20.64.
  for (const Want& w : {Want{0, 0.4999889840, "0.50", 20.6392, 0.5493, 5}, Want{1, 0.8572786513, "0.86", 59.5257, 1.2830, 8},
                        Want{5, 0.4285413938, "0.43", 16.9558, 0.4581, 4}}) {
    const TCorrelation& q = pairs.Pairs[static_cast<std::size_t>(w.pair)];
    EXPECT_NEAR(q.R, w.r, 1e-9);
    EXPECT_NEAR(q.T, w.t, 1e-4);
    EXPECT_NEAR(q.Z, w.z, 1e-4);
    EXPECT_EQ(CorrelationPairRow(q)[2], w.text);
    EXPECT_EQ(CorrelationLineWidth(q.R), w.width);
  }
  // At r = 1, t and z would be unbounded, so their cells stay blank.
  const auto same = CorrelationPairRow(pairs.Pairs[2]);  // a, a
  EXPECT_EQ(same[2], "1.00");
  EXPECT_EQ(same[3], "");
  EXPECT_EQ(same[4], "");
  EXPECT_EQ(CorrelationPairRow(pairs.Pairs[3])[2], "-1.00");  // a, -a
  EXPECT_EQ(CorrelationLineWidth(pairs.Pairs[3].R), 10);
  // A constant channel has no variance, so its pair is not Defined and its r cell is empty.
  EXPECT_FALSE(pairs.Pairs[4].Defined);  // a, constant
  EXPECT_EQ(CorrelationPairRow(pairs.Pairs[4])[2], "");

  // Windows shorter than 1280 samples: what both have.
  pairs.SetChannelCount(2);
  // Channel 0 keeps only its first 100 samples, and the pair uses the 100 samples both channels
  // have.
  pairs.Channels[0].Data = std::span<const std::int16_t>(a).first(100);
  pairs.Channels[1].Data = b;
  pairs.BuildPairs();
  pairs.ComputeAll();
  EXPECT_EQ(pairs.Pairs[0].SampleCount, 100);

  // Each row of want gives X, Y, LabelX and LabelY for one of the four channels on a 300 x 300
  // map.
  const auto map = CorrelationMapLayout(300, 300, 4);
  const int want[4][4] = {{65, 65, 49, 48}, {65, 234, 49, 239}, {234, 234, 240, 239}, {234, 65, 240, 48}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(map[static_cast<std::size_t>(i)].X, want[i][0]);
    EXPECT_EQ(map[static_cast<std::size_t>(i)].Y, want[i][1]);
    EXPECT_EQ(map[static_cast<std::size_t>(i)].LabelX, want[i][2]);
    EXPECT_EQ(map[static_cast<std::size_t>(i)].LabelY, want[i][3]);
  }
  EXPECT_EQ(CorrelationWindowStart(128, 5, 180, 10), 236800);
}

}  // namespace
}  // namespace morvane::test
