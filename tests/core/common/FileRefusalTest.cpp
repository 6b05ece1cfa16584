// The advice of a file's refusal follows the kind of failure its reader met:
// the same file gets the same advice from every reader, and no word of the
// message or of the path (a folder named "cut short") changes it.
#include "core/common/FileRefusal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/analysis/EMGAnalysis.h"
#include "core/events/StimulationData.h"
#include "core/lists/ScoreFiles.h"
#include "core/recording/FileConfig.h"
#include "core/scoring/OpenRecording.h"
#include "core/summary/SleepSummary.h"
#include "support/RecordingSink.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;

// Each case below checks that the refusal ends with a newline followed by exactly one of these
// advice texts, so all readers of the same kind of failure must give the same sentence.
const std::string kCannotOpen = "Check that the file exists and that you may read it.";
const std::string kCutShort =
    "The file is cut short: if it is still being copied, wait until the copy has finished and try again.";
// Score-file readers give the general cut-short advice plus one more sentence, so a 100-byte score
// file must end with this longer text, whichever reader opened it.
const std::string kScoreFileCutShort =
    kCutShort + " Move or rename the score file to start a new one, or put back a good copy of it.";
// For example, Damaged("a score file") gives "It is not a score file or it is damaged: use another
// copy of it.".
std::string Damaged(const std::string& kind) { return "It is not " + kind + " or it is damaged: use another copy of it."; }

// An empty string stands for success, so a reader that wrongly accepts its file fails the
// ASSERT_FALSE(text.empty()) below.
std::string ErrorText(const TStatus& s) { return s ? std::string() : s.Error().Text; }
template <class T>
std::string ErrorText(const TResult<T>& r) {
  return r ? std::string() : r.Error().Text;
}

// A recording of a minute (one EEG and one EMG channel, 10-s records).
std::string WriteRecording(const std::string& path) {
  RecordingWriter w;
  AdChannel eeg;
  eeg.sampleRate = 1;
  // The EMG channel copies the EEG settings, so only channelType differs between the two.
  AdChannel emg = eeg;
  emg.channelType = 1;
  w.RecordDuration(10).AddAd(eeg).AddAd(emg).Records(6);
  w.Write(path);
  return path;
}

// How the recording's reader refuses `path` ("" when it opens).
std::string RecordingRefusal(const std::string& path) {
  TFileConfig fc;
  TRecordingConfig block;
  // Open returns false on refusal, and the refusal text is then read from LastError.
  return fc.Open(path, block) ? std::string() : fc.LastError;
}

// What the scoring window tells of the score file beside `recording`.
std::string ScoringWindowNotice(const std::string& recording) {
  TOpenRecording rec;
  RecordingSink sink;
  rec.SetMessageSink(&sink);
  // The outcome may carry notices about several files; only the one naming the score file counts,
  // and an empty string means none was given.
  const TOpenRecording::TOpenOutcome out = rec.OpenRecording(recording);
  for (const TError& e : out.Notices)
    if (e.File == rec.ScoreFileName()) return e.Text;
  return {};
}

TEST(FileRefusalTest, TheAdviceFollowsTheReadersFindingWhateverTheWords) {
  TempDir dir;
  // Folder names that hold the words the advice once was chosen by.
  for (const std::string folderName : {"plain", "cut short", "out of memory", "not enough memory, cannot read"}) {
    SCOPED_TRACE(folderName);
    const std::string folder = dir.File(folderName);
    fs::create_directories(folder);
    const auto at = [&](const std::string& name) { return folder + "/" + name; };

    const std::string recording = WriteRecording(at("RAT1.ODF"));
    // A score file for 10-second segments cut to 100 bytes; three different readers below must all
    // call it cut short.
    ByteVector shortScore = ScoreFileBytes(10, {});
    shortScore.resize(100);
    WriteFileBytes(at("RAT1.slp"), shortScore);
    // Segment length 7 is expected to be refused as damaged, not as cut short.
    ByteVector odd = ScoreFileBytes(7, ByteVector(10, 1));
    WriteFileBytes(at("odd.slp"), odd);
    // 100 zero bytes: an event file shorter than its header.
    WriteFileBytes(at("RAT1.EVE"), ByteVector(100, 0));
    ByteVector recordingBytes = RecordingWriter().RecordDuration(10).AddAd(AdChannel{}).Records(2).Build();
    // A two-record recording truncated to 100 bytes, so it ends inside its recording block.
    WriteFileBytes(at("cut.odf"), ByteVector(recordingBytes.begin(), recordingBytes.begin() + 100));

    TEMGInput emg;
    // missing.odf is never written, so the EMG pass has to fail at opening the recording.
    emg.Path = at("missing.odf");
    emg.Channel = 0;
    emg.ADCount = emg.ADTotal = 1;
    emg.SegmentLength = 10;
    emg.PageSegments = 180;
    emg.Model.resize(1);
    emg.Model[0].SampleRate = 128;

    struct Case {
      const char* reader;
      std::string path;  // the file refused
      std::function<std::string()> refusal;
      std::string advice;
    };
    // Each case holds a label for the trace, the path the text must name, the call that produces
    // the refusal, and the advice it must end with.
    const std::vector<Case> cases = {
        {"score list, missing file", at("missing.slp"), [&] { return ErrorText(ReadScoreFile(at("missing.slp"))); },
         kCannotOpen},
        {"score list, 100-byte score file", at("RAT1.slp"), [&] { return ErrorText(ReadScoreFile(at("RAT1.slp"))); },
         kScoreFileCutShort},
        {"scoring window, the same 100-byte score file", at("RAT1.slp"), [&] { return ScoringWindowNotice(recording); },
         kScoreFileCutShort},
        {"sleep summary, the same 100-byte score file", at("RAT1.slp"),
         [&] { return ErrorText(sleep::ReadScoreStates(at("RAT1.slp"), 0, 1, 60)); }, kScoreFileCutShort},
        {"score list, segment length 7", at("odd.slp"), [&] { return ErrorText(ReadScoreFile(at("odd.slp"))); },
         Damaged("a score file")},
        {"sleep summary, missing file", at("missing.slp"),
         [&] { return ErrorText(sleep::ReadScoreStates(at("missing.slp"), 0, 1, 60)); }, kCannotOpen},
        {"event file shorter than its header", at("RAT1.EVE"),
         [&] { return TStimulationData().LoadEventFile(at("RAT1.EVE")).Message; }, kCutShort},
        {"recording, missing", at("missing.odf"), [&] { return RecordingRefusal(at("missing.odf")); }, kCannotOpen},
        {"recording cut short in its recording block", at("cut.odf"), [&] { return RecordingRefusal(at("cut.odf")); },
         kCutShort},
        // A recording that never opened is not taken for one cut short.
        {"EMG pass, recording missing", at("missing.odf"),
         [&] {
           TEMGAnalysis out;
           TProgress progress;
           return ErrorText(ComputeEMG(emg, out, progress));
         },
         kCannotOpen},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.reader);
      const std::string text = c.refusal();
      ASSERT_FALSE(text.empty());
      // The refused file's path must appear, even though the folder holding it has advice words in
      // its name.
      EXPECT_NE(text.find(c.path), std::string::npos) << text;
      const std::string advice = "\n" + c.advice;
      ASSERT_GE(text.size(), advice.size()) << text;
      // The advice, newline included, must be the very end of the text.
      EXPECT_EQ(text.substr(text.size() - advice.size()), advice) << text;
      // The first newline must be where the advice starts, so the reader's message holds no
      // newline and no advice is given twice.
      EXPECT_EQ(text.find('\n'), text.size() - advice.size()) << "advised twice: " << text;
    }
  }
}

}  // namespace
}  // namespace morvane::test
