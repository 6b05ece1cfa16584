/*
 * Loads one event file into a fresh TStimulationData and records whether it was accepted, whether
 * it was missing, and the load message. A refused file must leave the model empty, and a refusal
 * must give a reason. For an accepted file, the checks run in this order: the record kind; the
 * event count derived from the file size; the header counters; the event table; a jump target for
 * every row; the stimulation per second and per segment; and the event page. Each of these is
 * checked for size or range. Only the first broken invariant is kept in fault.
 */
#include "EveExercise.h"

#include "core/common/FileUtil.h"
#include "core/events/StimulationData.h"
#include "core/events/StimulationSummary.h"

namespace morvane::test {

EveOutcome ExerciseEventFile(const std::string& path) {
  EveOutcome out;
  TStimulationData data;
  const TEventLoad load = data.LoadEventFile(path);
  out.accepted = load.Loaded();
  out.missing = load.Outcome == TEventLoad::Status::Missing;
  out.error = load.Message;
  // The first message wins, so a later check that fails because of an earlier fault cannot hide
  // the earliest cause.
  const auto fault = [&out](const std::string& what) {
    if (out.fault.empty()) out.fault = what;
  };
  if (!out.accepted) {
    if (data.IsOpen || data.Count() != 0 || !data.Events1.empty() || !data.Events2.empty())
      fault("a refused file left events behind");
    if (load.Outcome == TEventLoad::Status::Refused && load.Message.empty()) fault("a refusal without a reason");
    return out;
  }
  const std::int64_t size = FileSizeOf(path);
  const std::int64_t n = data.Count();
  // Kind 0 means 16-byte records; any other kind is treated as 32-byte records, and the next line
  // faults any kind besides 0 and 1.
  const std::int64_t record = data.Kind == 0 ? 16 : 32;
  if (data.Kind != 0 && data.Kind != 1) fault("an unknown record kind was accepted");
  // The count must be the whole records after the 512-byte header. For example, a kind-0 file of
  // 680 bytes gives (680-512)/16 = 10, so the trailing 8 bytes are not an event.
  if (n != (size - 512) / record) fault("the event count does not follow from the file size");
  // The pair count rounds up and the half count rounds down. With n=5 they must be 3 and 2.
  if (data.Header.EventCount() != n || data.Header.PairCount() != (n + 1) / 2 || data.Header.HalfCount() != n / 2)
    fault("the header counters do not match the events");
  const ListTable table = data.EventTable();
  // The table has one row more than the events and 7 columns.
  if (table.RowCount() != n + 1 || table.ColumnCount() != 7) fault("the event table is not sized to the events");
  // Rows -1 and n+1 lie outside the table's rows 0..n. Whatever row is given, a returned target
  // must have a segment in [0,8640), a cell in [0,180) and a start in [0,10000) ms.
  for (std::int64_t row = -1; row <= n + 1; ++row) {
    const auto t = StimulationTargetOfRow(data, row, 10, 180, 0, 8640);
    if (t && (t->Segment < 0 || t->Segment >= 8640 || t->Cell < 0 || t->Cell >= 180 || t->StartMs < 0 ||
              t->StartMs >= 10000))
      fault("a jump target outside the score window");
  }
  const auto seconds = SecondStimulation(data, 7200);
  if (seconds.size() != 7200) fault("the stimulation per second is not sized to the recording");
  // 720 segments of 10 seconds cover the 7200 seconds exactly, so no segment may sum to more than
  // 10.
  const auto segments = SegmentStimulation(seconds, 720, 10);
  for (std::int16_t s : segments)
    if (s < 0 || s > 10) fault("a segment stimulated for more than its length");
  if (StimulationEventPage(data).RowCount() != n + 2) fault("the event page is not sized to the events");
  return out;
}

}  // namespace morvane::test
