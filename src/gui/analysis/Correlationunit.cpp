/*
 * Runs the cross-channel correlation window: a channel list, a pair grid and a circular map drawn
 * on a 400×400 image. Two paths fill it. BuildPairView shows placeholder r values from Random for
 * the up-down's count. ComputeAtSegment takes each channel's 16-bit samples from the served
 * scoring window's current segment, lets Pairs compute every pair, and fills the grid with
 * computed rows. Both paths leave one entry per pair in shown_, and DrawMap draws lines only from
 * shown_, so the map follows whichever grid was filled last. The window stays disabled, and
 * ignores segment moves, until ShowFor enables it.
 */
#include "gui/analysis/Correlationunit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

#include "core/common/TextFormat.h"
#include "platform/Application.h"
#include "platform/Canvas.h"
#include "platform/Controls.h"
#include "platform/Grid.h"

namespace morvane {


TCorrelationForm::TCorrelationForm(TScoringForm* form)
    : TScoringTool(form, nullptr, Qt::Window | Qt::WindowStaysOnTopHint), Random([] { return std::rand(); }) {
  setObjectName("CorrelationForm");
  setWindowTitle("Cross Channel Correlation");
  resize(900, 520);
  auto* layout = new QVBoxLayout(this);
  QFrame* top = MakePanel(this, "TopPanel", "Options");
  auto* row = new QHBoxLayout(top);
  // The count runs from 2 to 32 and starts at 10; with 10 channels the map's i<j loop draws up to
  // 45 lines (10·9/2).
  ChNumUpDown = MakeSpinBox(top, "ChNumUpDown", "Number of Chs", 2, 32, 10);
  row->addWidget(MakeLabel(top, "ChNumLabel", "Number of Chs", ChNumUpDown));
  row->addWidget(ChNumUpDown);
  AroundCircleRadio = MakeRadio(top, "AroundCircleRadio", "Around Circle", true);
  ElectrodeMappingRadio = MakeRadio(top, "ElectrodeMappingRadio", "Electrode Mapping");
  AutoRunButton = MakeButton(top, "AutoRunButton", "Auto Run");
  row->addWidget(AroundCircleRadio);
  row->addWidget(ElectrodeMappingRadio);
  row->addWidget(AutoRunButton);
  // Neither the electrode map nor the automatic run has an action: both are
  // shown disabled so that the user can tell.
  ElectrodeMappingRadio->setEnabled(false);
  AutoRunButton->setEnabled(false);
  row->addStretch();
  layout->addWidget(top);

  auto* body = new QHBoxLayout;
  QFrame* imagePanel = MakePanel(this, "ImagePanel", "Correlation Map");
  auto* imageLayout = new QVBoxLayout(imagePanel);
  imageLayout->setContentsMargins(0, 0, 0, 0);
  Image = Named(new TImage(imagePanel), "Image", "Correlation Map");
  Image->SetImageSize(400, 400);
  imageLayout->addWidget(Image);
  imagePanel->setFixedSize(400, 400);
  body->addWidget(imagePanel);
  PageControl = Named(new QTabWidget(this), "PageControl", "Inter Channel Correlation");
  QWidget* page = new QWidget(PageControl);
  auto* pageLayout = new QVBoxLayout(page);
  QFrame* listPanel = MakePanel(page, "ChannelListPanel", "Channel List");
  auto* listLayout = new QVBoxLayout(listPanel);
  listLayout->addWidget(MakeLabel(listPanel, "ChannelListLabel", "Channel List"));
  // FillChannelList writes six heading columns into this grid and raises its row count when the
  // channels plus the heading row do not fit.
  ChListSG = Named(new StringGrid(6, 20, listPanel), "ChListSG", "Channel List");
  ChListSG->SetEditable(true);
  listLayout->addWidget(ChListSG);
  QFrame* pairPanel = MakePanel(page, "PairListPanel", "Correlation Pair List");
  auto* pairLayout = new QVBoxLayout(pairPanel);
  pairLayout->addWidget(MakeLabel(pairPanel, "PairListLabel", "Correlation Pair List"));
  // BuildPairView fills only as many placeholder rows as this grid already holds below its
  // heading, while FillPairGrid raises the row count to PairCount + 1.
  ChPairSG = Named(new StringGrid(6, 500, pairPanel), "ChPairSG", "Correlation Pair List");
  ChPairSG->SetAutoFit(true);  // "Ch 12--Ch 31" and the numbers shown whole
  pairLayout->addWidget(ChPairSG);
  pageLayout->addWidget(listPanel);
  pageLayout->addWidget(pairPanel);
  PageControl->addTab(page, "Inter Channel Correlation");
  body->addWidget(PageControl, 1);
  layout->addLayout(body, 1);

  // Every change of the channel count rebuilds the placeholder view; code that sets the value
  // itself blocks the signal first, so a computed view is not overwritten.
  connect(ChNumUpDown, &QSpinBox::valueChanged, this, GuardedSlot([this] { InitView(); }));
  // Created disabled: CurrentSegmentChanged checks isEnabled, so the window follows no scoring
  // window until ShowFor enables it.
  setEnabled(false);
}

bool TCorrelationForm::Scoring() const {
  const TOpenRecording* rec = Recording();
  // True only with a served, open recording in scoring mode; a null recording counts as not
  // scoring.
  return rec && rec->IsOpen() && rec->IsScoring();
}

void TCorrelationForm::ShowFor(TScoringForm* form) {
  // Enabled before computing, so that later segment moves reach ComputeAtSegment through
  // CurrentSegmentChanged.
  setEnabled(true);
  if (form != Form()) SetForm(form);
  // Shown during scoring it shows the current segment at once.
  if (Scoring()) ComputeAtSegment(Recording()->CurrentSegment());
  else InitView();
  // Clears only the minimized bit, so a maximized state is kept, then shows and raises the window.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TCorrelationForm::InitView() {
  BuildPairView();
  DrawMap();
}

void TCorrelationForm::BuildPairView() {
  // The up-down decides the count unless the recording is scoring; then the recording's AD total,
  // clamped to 0..32, wins.
  int n = ChNumUpDown->value();
  if (Scoring()) {
    n = std::clamp(Recording()->FileConfig().Info.ADTotal, 0, 32);
    // The blocker keeps setValue from firing valueChanged, which would call InitView and re-enter
    // this method. The up-down shows at least 2 even for a recording with 0 or 1 channels, while
    // Pairs gets the true count.
    const QSignalBlocker block(ChNumUpDown);
    ChNumUpDown->setValue(std::max(n, 2));
  }
  Pairs.SetChannelCount(n);
  Pairs.BuildPairs();
  FillChannelList();
  ChPairSG->Clear();
  const char* heads[] = {"Pairs", "Pair List", "r", "t value", "p value"};
  for (int c = 0; c < 5; ++c) ChPairSG->SetCells(c, 0, heads[c]);
  // One entry per pair, all undefined at first, so pairs past the grid's rows draw no line.
  shown_.assign(static_cast<std::size_t>(Pairs.PairCount), {});
  for (int k = 0; k < Pairs.PairCount && k + 1 < ChPairSG->RowCount(); ++k) {
    const TCorrelation& p = Pairs.Pairs[static_cast<std::size_t>(k)];
    // The placeholder r is a tenth in 0.0..0.9 with a random sign: Random giving 7 and then 4
    // yields 0.7, and since 4 is even, r = -0.7.
    double r = (Random() % 10) * 0.1;
    if (Random() % 2 == 0) r = -r;
    ChPairSG->SetCells(0, k + 1, std::to_string(k + 1));
    // Channels are shown 1-based: the pair (0, 11) reads "Ch 1--Ch 12".
    ChPairSG->SetCells(1, k + 1, "Ch " + std::to_string(p.ChannelA + 1) + "--Ch " + std::to_string(p.ChannelB + 1));
    ChPairSG->SetCells(2, k + 1, FormatText("%4.2f", r));
    shown_[static_cast<std::size_t>(k)] = {true, r};
  }
}

void TCorrelationForm::FillChannelList() {
  ChListSG->Clear();
  const char* heads[] = {"Ch #", "Ch Type", "Ch Name", "Use", "AP(mm)", "ML(mm)"};
  for (int c = 0; c < 6; ++c) ChListSG->SetCells(c, 0, heads[c]);
  const int n = Pairs.ChannelCount;
  // The row count is raised when n channels plus the heading do not fit; it is never lowered here.
  if (ChListSG->RowCount() < n + 1) ChListSG->SetRowCount(n + 1);
  const bool scoring = Scoring();
  for (int i = 0; i < n; ++i) {
    // The Use box is removed first, so that only rows backed by a channel configuration while
    // scoring get one.
    ChListSG->RemoveCheckBox(3, i + 1);
    ChListSG->SetCells(0, i + 1, std::to_string(i + 1));
    // Type, name and box appear only for channels the file configuration lists; the other rows
    // keep only their number.
    if (scoring && static_cast<std::size_t>(i) < Recording()->FileConfig().ADChannels.size()) {
      const TADChannelConfig& ch = Recording()->FileConfig().ADChannels[static_cast<std::size_t>(i)];
      ChListSG->SetCells(1, i + 1, ch.TypeNameText());
      ChListSG->SetCells(2, i + 1, ch.LabelText());
      ChListSG->AddCheckBox(3, i + 1, false);
    }
  }
}

void TCorrelationForm::ComputeAtSegment(int segment, int /*length*/) {
  TScoringForm* form = Form();
  // While a pass holds the recording (the FFT pass reads and frees the page
  // buffers on its thread) nothing is read: the map keeps what it showed.
  if (!form || form->RefusesCommands()) return;
  const TOpenRecording& rec = form->Recording;
  // Here the count comes only from the recording, clamped to 0..32; the up-down is not consulted.
  const int n = std::clamp(rec.FileConfig().Info.ADTotal, 0, 32);
  {
    const QSignalBlocker block(ChNumUpDown);
    // Blocked for the same reason as in BuildPairView: a valueChanged here would replace the
    // computed view with placeholders.
    ChNumUpDown->setValue(std::max(n, 2));
  }
  Pairs.SetChannelCount(n);
  FillChannelList();
  ChPairSG->Clear();
  // All pairs start undefined, so the early return below draws a map with labels and circles but
  // no lines.
  shown_.assign(static_cast<std::size_t>(Pairs.PairCount), {});
  if (!Scoring()) {  // nothing computed: no numbers, no lines
    DrawMap();
    return;
  }
  // P is the number of segments per page, at least 1 so that the modulo is defined; segment 23
  // with P = 10 gives d = 3.
  const int P = std::max(rec.PageSegments(), 1);
  const int d = segment % P;
  const TSegmentAccessor samples = form->Samples();
  for (int i = 0; i < n; ++i) {
    // Segment d of the current page and what follows it in the loaded pages;
    // float channels have no 16-bit samples (their pairs stay blank).
    const TSegmentSamples s = samples.ToPagesEnd(i, samples.PageStart() + d);
    // Every channel's data is set before BuildPairs and ComputeAll run below, which read it.
    Pairs.Channels[static_cast<std::size_t>(i)].Data = s.Int16;
  }
  Pairs.BuildPairs();
  Pairs.ComputeAll();
  FillPairGrid();
  DrawMap();
}

void TCorrelationForm::FillPairGrid() {
  const char* heads[] = {"Pairs", "Pair List", "r", "t value", "z value"};
  for (int c = 0; c < 5; ++c) ChPairSG->SetCells(c, 0, heads[c]);
  // The rows are raised to PairCount + 1, so no computed pair is cut off, unlike the placeholder
  // fill.
  if (ChPairSG->RowCount() < Pairs.PairCount + 1) ChPairSG->SetRowCount(Pairs.PairCount + 1);
  for (int k = 0; k < Pairs.PairCount; ++k) {
    const TCorrelation& p = Pairs.Pairs[static_cast<std::size_t>(k)];
    const std::vector<std::string> row = CorrelationPairRow(p);
    for (int c = 0; c < 5; ++c) ChPairSG->SetCells(c, k + 1, row[static_cast<std::size_t>(c)]);
    // The map takes p.Defined and p.R, the same numbers the row shows.
    shown_[static_cast<std::size_t>(k)] = {p.Defined, p.R};
  }
}

void TCorrelationForm::DrawMap() {
  // ChannelCount follows the up-down, not Pairs: with a 1-channel recording the map still places 2
  // channels.
  ChannelCount = ChNumUpDown->value();
  TCanvas& c = Image->Canvas();
  const int W = c.Width(), H = c.Height();
  c.Pen = TPen{};
  c.Brush = TBrush{};
  // The default pen and brush wipe the whole image before the redraw.
  c.Rectangle(0, 0, W, H);
  Points = CorrelationMapLayout(W, H, ChannelCount);
  for (int i = 0; i < ChannelCount; ++i)
    c.TextOut(Points[static_cast<std::size_t>(i)].LabelX, Points[static_cast<std::size_t>(i)].LabelY,
              std::to_string(i + 1));
  // k walks the pairs as (0,1), (0,2) … (1,2) …, and shown_[k] is read as the pair (i, j), so its
  // order must match how the pair lists are built; with 4 channels k runs from 0 to 5.
  int k = 0;
  for (int i = 0; i < ChannelCount; ++i)
    for (int j = i + 1; j < ChannelCount; ++j, ++k) {
      // Positions past shown_ (for example after shown_ was cleared) and undefined pairs draw no
      // line.
      if (static_cast<std::size_t>(k) >= shown_.size() || !shown_[static_cast<std::size_t>(k)].Defined) continue;
      const double r = shown_[static_cast<std::size_t>(k)].R;
      // Red for a shown r of zero or more, blue for a negative one; the width comes from
      // CorrelationLineWidth(r).
      c.Pen.Color = ShownR(r) >= 0 ? clRed : clBlue;
      c.Pen.Width = CorrelationLineWidth(r);
      c.MoveTo(Points[static_cast<std::size_t>(i)].X, Points[static_cast<std::size_t>(i)].Y);
      c.LineTo(Points[static_cast<std::size_t>(j)].X, Points[static_cast<std::size_t>(j)].Y);
    }
  // The channel circles are drawn after the lines, so they cover the line ends: green rings 12
  // pixels across, filled white.
  c.Pen.Width = 2;
  c.Pen.Color = clGreen;
  c.Brush.Color = clWhite;
  for (const TMapPoint& p : Points) c.Ellipse(p.X - 6, p.Y - 6, p.X + 6, p.Y + 6);
  Image->update();
}

void TCorrelationForm::ChannelsChanged() {
  InitView();
  // InitView rebuilds for the new count first; ComputeAtPageStart then computes segment 0 of the
  // page, and when it returns early the placeholder view stays.
  ComputeAtPageStart();
}

void TCorrelationForm::CurrentSegmentChanged(int segment) {
  // Acts only while enabled (after ShowFor) and scoring; otherwise a segment move leaves the map
  // as it was.
  if (isEnabled() && Scoring()) ComputeAtSegment(segment);
}

void TCorrelationForm::RecordingClosing() {
  // Drops the pairs and the map values without a redraw; the old picture stays until the next
  // draw.
  Pairs.SetChannelCount(0);
  shown_.clear();
}

void TCorrelationForm::FormGone() {
  Pairs.SetChannelCount(0);
  shown_.clear();
  // Redrawn at once: labels and circles for the up-down's count, with no lines.
  DrawMap();
}

}  // namespace morvane
