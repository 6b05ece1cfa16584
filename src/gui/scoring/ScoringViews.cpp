// The scoring window's views: colour schemes, the layout of the compressed and
// expanded views, and drawing the page, the expanded view, the breath markers
// and the spectrum strip from the loaded samples.

#include "gui/scoring/Scoringunit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/common/MemoryLimit.h"
#include "core/scoring/AutoScore.h"
#include "core/scoring/Respiration.h"
#include "gui/shared/Windows.h"
#include "gui/scoring/HourlySummaryPanel.h"
#include "gui/scoring/ScoringFormParts.h"
#include "gui/scoring/ScoringTool.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/PassRunner.h"
#include "platform/Screen.h"
#include "core/common/Result.h"

namespace morvane {

using namespace scoring_parts;

// ---------------------------------------------------------------------------
// Colours and layout

void TScoringForm::SetColorScheme(int scheme) {
  // Only schemes 1 to 3 exist; any other value leaves the colours as they are. Scheme 2, for
  // example, reads kSchemes[1].
  if (scheme < 1 || scheme > 3) return;
  const TColorScheme& k = kSchemes[scheme - 1];
  // Colors is filled in the order of these boxes, so Colors[0] is the unscored colour that
  // StateColor also uses for segments outside the score.
  TColorBox* boxes[5] = {UnscoredColorBox, WakeColorBox, NREMSColorBox, REMSColorBox, UndefinedColorBox};
  for (int i = 0; i < 5; ++i) {
    Colors[static_cast<std::size_t>(i)] = k.States[i];
    boxes[i]->SetSelected(k.States[i]);
  }
  SetTextColor(WakeLabel, k.States[1]);
  SetTextColor(NREMSLabel, k.States[2]);
  SetTextColor(REMSLabel, k.States[3]);
  SetWidgetColors(KeyPanel, k.KeyPanel, k.KeyPanelFont);
  SetTextColor(KeyPanelCaption, k.KeyPanelFont);
  FFTColorBox->SetSelected(k.FFT);
  BackgroundColorBox->SetSelected(k.Background);
  FrameColorBox->SetSelected(k.Frame);
  // The major grid lines take the frame colour, not a colour of their own.
  MajorGridColorBox->SetSelected(k.Frame);
  MinorGridColorBox->SetSelected(k.MinorGrid);
  VerticalBarColorBox->SetSelected(clAqua);
  TextLabelColorBox->SetSelected(k.TextLabel);
  ApplyLabelColors(k.Labels, k.LabelFont);
}

void TScoringForm::ApplyLabelColors(TColor background, TColor text) {
  for (QLabel* l : {PSegmentLabel, CSegmentLabel, NSegmentLabel, SEF50Label, SEF75Label, SEF90Label, SEF95Label})
    SetWidgetColors(l, background, text);
  SetWidgetColors(ExpandedImagePanel, background, std::nullopt);
}

TColor TScoringForm::StateColor(std::int64_t segment) const {
  const auto& segments = recording_.Score().Segments;
  // A negative segment, or one past the score's end, is drawn in the unscored colour.
  if (segment < 0 || segment >= static_cast<std::int64_t>(segments.size())) return Colors[0];
  return Colors[static_cast<std::size_t>(segments[static_cast<std::size_t>(segment)].ShownState())];
}

TExpandedGeometry TScoringForm::ExpandedGeometry() const {
  TExpandedGeometry g;
  g.Margin = ExpandedMargin;
  g.Width = ExpandedImage->Canvas().Width();
  g.Height = ExpandedImage->Canvas().Height();
  return g;
}

int TScoringForm::VisibleRowCount() {
  // Counted here: the views only read the channel model.
  const TFileConfig& fc = recording_.FileConfig();
  // Only the first Count(ChannelTotal, ChanConfigs) entries are checked, so configs beyond the
  // declared total never add a row.
  const std::size_t n = Count(fc.Info.ChannelTotal, fc.ChanConfigs);
  return static_cast<int>(std::count_if(fc.ChanConfigs.begin(), fc.ChanConfigs.begin() + static_cast<std::ptrdiff_t>(n),
                                        [](const TChanConfig& c) { return c.Visible != 0; }));
}

// The compressed page's frame, background and column grid (a major line
// every 12 columns).
void TScoringForm::DrawCompressedGrid(TCanvas& cc) {
  cc.Pen.Color = FrameColorBox->Selected();
  cc.Brush.Color = BackgroundColorBox->Selected();
  cc.Brush.Style = TBrushStyle::bsSolid;
  cc.Rectangle(0, 0, cc.Width(), cc.Height());
  // There are PageSegments + 1 lines. With 24 columns there are 25 lines, and the one at i = 24
  // closes the rightmost column. Every twelfth line takes the major colour.
  for (int i = 0; i <= compressed_.PageSegments; ++i) {
    const int x = compressed_.ColumnLeft(i);
    cc.Pen.Color = TCompressedGeometry::IsMajorGridLine(i) ? MajorGridColorBox->Selected()
                                                          : MinorGridColorBox->Selected();
    cc.MoveTo(x, 0);
    cc.LineTo(x, cc.Height());
  }
}

void TScoringForm::LayoutViews() {
  // While a pass holds the recording the views wait: they read its page
  // geometry and buffers, which the pass is changing (its end redraws).
  if (RefusesCommands()) return;
  layoutDone_ = true;
  // 1. Heights: the expanded view and the compressed view share what the
  // score panel and the spectrum strip leave.
  if (QLayout* l = layout()) l->activate();
  const bool fft = FFTCheckBox->isChecked();
  // With the strip hidden, the FFT image keeps one pixel of height, so its canvas never has a zero
  // size.
  const int fftHeight = fft ? kFFTImageHeight : 1;
  const int client = ClientPanel->height();
  const int score = ScorePanel->height();
  // Without FFT, a client of 600 and a score panel of 100 give an expanded panel of (600 − 100) /
  // 2 = 250. With FFT, the strip's height is taken off before halving and then added back.
  int panel = fft ? (client - kFFTImageHeight - score) / 2 + kFFTImageHeight : (client - score) / 2;
  // The floor of fftHeight + 1 keeps expandedHeight below at one pixel or more, even in a very
  // small window.
  panel = std::max(panel, fftHeight + 1);
  ExpandedPanel->setFixedHeight(panel);
  if (QLayout* l = ClientPanel->layout()) l->activate();
  if (QLayout* l = ExpandedPanel->layout()) l->activate();
  const int width = std::max(ExpandedImagePanel->width(), 1);
  const int expandedHeight = std::max(panel - fftHeight, 1);
  ExpandedImage->setGeometry(0, 0, width, expandedHeight);
  ExpandedImage->SetImageSize(width, expandedHeight);
  FFTImage->setGeometry(0, expandedHeight, width, fftHeight);
  FFTImage->SetImageSize(width, fftHeight);

  // 2, 3. The expanded view cleared, with its frame.
  ExpandedMargin = 60.0f;
  TCanvas& ec = ExpandedImage->Canvas();
  ec.Pen.Color = FrameColorBox->Selected();
  ec.Brush.Color = BackgroundColorBox->Selected();
  ec.Brush.Style = TBrushStyle::bsSolid;
  ec.Rectangle(0, 0, ec.Width(), ec.Height());
  DrawExpandedFrame();

  // 4, 5. Buttons and labels.
  PlaceChannelButtons();
  const double m = ExpandedMargin;
  const double w = ec.Width();
  // The SEF labels start at the middle of the trace area, inside the spectrum strip below the
  // expanded image. With a width of 960 and a margin of 60 they start at 60 + 900 × 0.5 = 510, at
  // tops of expandedHeight + 10, 25, 40 and 55.
  const int sefLeft = static_cast<int>(m + (w - m) * 0.5);
  const int tops[4] = {10, 25, 40, 55};
  QLabel* sef[4] = {SEF50Label, SEF75Label, SEF90Label, SEF95Label};
  for (int i = 0; i < 4; ++i) {
    sef[i]->adjustSize();
    sef[i]->move(sefLeft, expandedHeight + tops[i]);
    sef[i]->raise();
  }
  // The three segment labels sit over the previous, current and next thirds. At a width of 960
  // they land at x = 205, 505 and 805.
  PSegmentLabel->move(static_cast<int>(m + (w - m) / 6.0 - 5.0), 2);
  CSegmentLabel->move(static_cast<int>(m + (w - m) / 2.0 - 5.0), 2);
  NSegmentLabel->move(static_cast<int>(m + 5.0 * (w - m) / 6.0 - 5.0), 2);
  for (QLabel* l : {PSegmentLabel, CSegmentLabel, NSegmentLabel}) l->raise();

  // 6. Page geometry by screen width; a change reloads the pages it describes.
  const int screen = ScreenWidth();
  const std::int32_t pageSegments = PageSegmentsForScreen(screen);
  // The pages are reloaded only when the segment count changes and scoring is running. Otherwise
  // the track bar's range is all that follows.
  if (pageSegments != recording_.PageSegments()) {
    recording_.SetPageSegments(pageSegments);
    SegmentTrackBar->setMaximum(pageSegments - 1);
    if (recording_.IsScoring()) {
      PageTrackBar->setMaximum(std::max(0, recording_.LastPage()));
      LoadPages();
      SetBarsQuietly();
    }
  }

  // 7, 8, 9. The compressed view: columns centred, grid lines.
  CompressedImage->SetImageSize(std::max(CompressedImage->width(), 1), std::max(CompressedImage->height(), 1));
  TCanvas& cc = CompressedImage->Canvas();
  // compressed_ must be set before the grid is drawn and before DrawSegmentColumn compares its
  // PageSegments with the recording's.
  compressed_ = CompressedLayout(screen, cc.Width(), cc.Height());
  ColumnWidth = compressed_.ColumnWidth;
  // The recording is never given a column narrower than one pixel, even when the layout computes
  // less.
  recording_.SetViewColumnPixels(std::max(1, static_cast<int>(ColumnWidth)));
  CompressedMargin = compressed_.CompressedMargin;
  CompressedWidth = compressed_.CompressedWidth;
  CompressedHeight = compressed_.CompressedHeight;
  // The cached envelopes were folded for the old column width and are marked stale.
  InvalidateEnvelopes();
  DrawCompressedGrid(cc);

  // 10. The spectrum strip at its new size: the spectra read last drawn
  // again (also when not scoring, after "Auto FFT"), or cleared.
  DrawSpectra();

  ExpandedImage->update();
  CompressedImage->update();
}

void TScoringForm::PlaceChannelButtons() {
  const TFileConfig& fc = recording_.FileConfig();
  const std::size_t rows = Count(fc.Info.ChannelTotal, fc.ChanConfigs);
  const int visible = static_cast<int>(std::count_if(fc.ChanConfigs.begin(), fc.ChanConfigs.begin() +
                                                         static_cast<std::ptrdiff_t>(rows),
                                                     [](const TChanConfig& e) { return e.Visible != 0; }));
  // Rows are shared out among visible channels only, so hidden channels leave no gap.
  const int h = RowHeight(ExpandedImage->Canvas().Height(), visible);
  int n = 0;
  // Button r follows ChanConfigs[r]. Buttons past the configured rows, or for hidden channels, are
  // hidden, while n counts only the ones placed.
  for (std::size_t r = 0; r < ChannelButtons.size(); ++r) {
    QPushButton* b = ChannelButtons[r];
    if (r >= rows || !fc.ChanConfigs[r].Visible) {
      b->hide();
      continue;
    }
    const TChanConfig& e = fc.ChanConfigs[r];
    // A negative channel index is read as 0.
    const std::size_t index = static_cast<std::size_t>(std::max(e.Index, 0));
    double offset = 0.0;
    if (e.Kind == ChannelKind::AnalogIn && index < fc.ADChannels.size()) offset = fc.ADChannels[index].DisplayOffset;
    if (e.Kind == ChannelKind::DigitalOut && index < fc.DOChannels.size()) offset = fc.DOChannels[index].DisplayOffset;
    // This centres a 24-pixel button on its row and shifts it up by the channel's display offset.
    // With h = 80, n = 1 and an offset of 0, top = 120 − 12 = 108.
    const double top = h * (n + 0.5) - 12.0 - offset;
    // The clamp keeps a huge display offset from overflowing the int cast. The buttons are 8
    // pixels in from each side of the margin: 44 wide at a margin of 60.
    b->setGeometry(8, static_cast<int>(std::clamp(top, -1.0e6, 1.0e6)), static_cast<int>(ExpandedMargin) - 16, 24);
    b->show();
    b->raise();
    ++n;
  }
}

// ---------------------------------------------------------------------------
// Drawing

void TScoringForm::InvalidateEnvelopes() {
  // Only the flags are cleared; the pixel vectors keep their storage for the next fold.
  std::fill(envelopes_.Valid.begin(), envelopes_.Valid.end(), 0);
}

const std::vector<TEnvelopePixel>* TScoringForm::ColumnEnvelope(int channel, int column) {
  const TFileConfig& fc = recording_.FileConfig();
  const int P = recording_.PageSegments();
  const int pixels = static_cast<int>(ColumnWidth);
  const int channels = static_cast<int>(Count(fc.Info.ADTotal, fc.ADChannels));
  // This returns null for a channel or column outside the page, or when a column is narrower than
  // one pixel.
  if (channel < 0 || channel >= channels || column < 0 || column >= P || pixels <= 0) return nullptr;
  // Any change of column width, page size or channel count rebuilds the whole cache, with every
  // slot stale.
  if (envelopes_.Pixels != pixels || envelopes_.PageSegments != P || envelopes_.Channels != channels) {
    envelopes_.Pixels = pixels;
    envelopes_.PageSegments = P;
    envelopes_.Channels = channels;
    envelopes_.Columns.assign(static_cast<std::size_t>(channels) * static_cast<std::size_t>(P), {});
    envelopes_.Valid.assign(envelopes_.Columns.size(), 0);
  }
  // There is one slot per channel and column: with P = 24, channel 2, column 5 uses slot 2 × 24 +
  // 5 = 53.
  const std::size_t slot = static_cast<std::size_t>(channel) * static_cast<std::size_t>(P) + static_cast<std::size_t>(column);
  std::vector<TEnvelopePixel>& out = envelopes_.Columns[slot];
  if (envelopes_.Valid[slot]) return &out;
  envelopes_.Valid[slot] = 1;
  // A column's segment is the loaded page's first segment plus the column.
  Samples().Envelope(channel, std::int64_t{recording_.LoadedPageStart()} + column, pixels, ColumnWidth, out);
  return &out;
}

// Returns true when f finished. Only std::bad_alloc is caught; any other exception passes to the
// caller.
bool TScoringForm::WithPageMemory(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (const std::bad_alloc&) {
    // Everything the pages hold goes back first, so that the box can be shown.
    envelopes_ = TEnvelopeCache();
    std::vector<TTracePoint>().swap(trace_);
    recording_.ReleasePageBuffers();
    MessageBox("Not enough memory to show the pages of " + recording_.RecordingPath() + " (" +
                   BytesText(recording_.PageMemoryNeeded(recording_.SegmentLength()).Total()) +
                   "). Scoring is stopped in this window.",
               kErrorCaption, Buttons::Ok);
    return false;
  }
}

void TScoringForm::DrawPage() { WithPageMemory([this] { DrawPageNow(); }); }

void TScoringForm::DrawPageNow() {
  if (RefusesCommands()) return;
  // The loaded pages may have changed since the last draw, so every envelope is folded again.
  InvalidateEnvelopes();
  if (!layoutDone_) LayoutViews();
  // With no page loaded, or no recording, DrawExpandedView draws only the empty frame.
  if (recording_.LoadedPageStart() < 0 || !recording_.IsOpen()) {
    DrawExpandedView();
    return;
  }
  // The page is drawn on a clean grid, whatever an earlier page left there.
  TCanvas& cc = CompressedImage->Canvas();
  DrawCompressedGrid(cc);
  const std::int64_t start = PageStartSegment();
  // The cursor cell is filled only when the current segment lies on the page shown, and before the
  // columns so that they draw over it.
  if (recording_.CurrentSegment() >= start && recording_.CurrentSegment() < start + recording_.PageSegments())
    DrawCursorCell(recording_.CursorCell(), VerticalBarColorBox->Selected());
  for (int i = 0; i < recording_.PageSegments(); ++i) DrawSegmentColumn(start + i, StateColor(start + i));
  DrawExpandedView();
  DrawSpectra();
}

void TScoringForm::DrawCursorCell(int column, TColor color) {
  if (column < 0 || column >= compressed_.PageSegments) return;
  const TLayoutRect r = compressed_.CursorCell(column);
  TCanvas& cc = CompressedImage->Canvas();
  cc.Pen.Color = color;
  cc.Brush.Color = color;
  cc.Brush.Style = TBrushStyle::bsSolid;
  cc.Rectangle(r.x1, r.y1, r.x2, r.y2);
  CompressedImage->update();
}

void TScoringForm::DrawSegmentColumn(std::int64_t segment, TColor color) {
  if (RefusesCommands()) return;
  const int P = recording_.PageSegments();
  // A recording page size that differs from the laid-out grid means the layout is stale, and
  // nothing is drawn.
  if (P <= 0 || segment < 0 || P != compressed_.PageSegments) return;
  // The column is the segment's place in its page: with P = 24, segment 50 goes to column 2.
  const int c = static_cast<int>(segment % P);
  TCanvas& cc = CompressedImage->Canvas();
  const int x0 = compressed_.ColumnLeft(c);
  const TFileConfig& fc = recording_.FileConfig();
  // Analog rows come first and digital rows continue the same count n, matching the order of the
  // expanded view and the channel buttons.
  const int h = RowHeight(CompressedHeight, VisibleRowCount());
  const TSegmentAccessor samples = Samples();
  const std::int64_t pageStart = recording_.LoadedPageStart();
  int n = 0;
  for (std::size_t i = 0; i < Count(fc.Info.ADTotal, fc.ADChannels); ++i) {
    const TADChannelConfig& ch = fc.ADChannels[i];
    if (!ch.Visible) continue;
    const double y0 = RowCentre(h, n++, ch.DisplayOffset);
    const double g = EffectiveGain(ch.DisplayGain, ch.ChannelType);
    const std::vector<TEnvelopePixel>* env = ColumnEnvelope(static_cast<int>(i), c);
    if (!env || env->empty()) continue;
    const TTraceBand band = TraceBand(h, y0);
    // Every y is clamped into the channel's row band, so a large trace cannot spill into its
    // neighbours.
    const auto y = [&](float v) { return band.Clamp(SampleY(y0, g, v)); };
    cc.Pen.Color = color;
    // For each pixel, a line joins the previous pixel to its LineTo value and a vertical bar spans
    // its range. The pen then moves to its MoveTo value for the next pixel.
    cc.MoveTo(x0, y((*env)[0].LineTo));
    for (std::size_t j = 1; j < env->size(); ++j) {
      const TEnvelopePixel& p = (*env)[j];
      const int x = x0 + static_cast<int>(j);
      cc.LineTo(x, y(p.LineTo));
      cc.MoveTo(x, y(p.Min));
      cc.LineTo(x, y(p.Max));
      cc.MoveTo(x, y(p.MoveTo));
    }
    // Pixel 0's range is drawn last in aqua, which marks the column's left edge.
    cc.Pen.Color = clAqua;
    cc.MoveTo(x0, y((*env)[0].Min));
    cc.LineTo(x0, y((*env)[0].Max));
  }
  for (std::size_t k = 0; k < fc.DOChannels.size() && k < Count(fc.Info.DOCount, fc.DOChannels); ++k) {
    const TDOChannelConfig& ch = fc.DOChannels[k];
    if (!ch.Visible) continue;
    const double y0d = RowCentre(h, n++, ch.DisplayOffset);
    // With a gain of 0 and a value of 0, SampleY gives the row's baseline pixel.
    const int y0 = SampleY(y0d, 0.0, 0.0);
    cc.Pen.Color = color;
    cc.MoveTo(x0, y0);
    cc.LineTo(static_cast<int>(x0 + ColumnWidth - 1.0f), y0);
    const std::span<const std::uint8_t> column = samples.Digital(static_cast<int>(k), pageStart + c);
    if (column.empty()) continue;
    // FoldDigitalColumn gives each pixel its extreme values. Positive ones rise above the
    // baseline, negative ones drop below it.
    FoldDigitalColumn(column.data(), static_cast<std::int64_t>(column.size()), ColumnWidth, digital_);
    for (const TDigitalPixel& p : digital_) {
      if (p.Max > 0) {
        cc.MoveTo(x0 + p.Offset, y0);
        cc.LineTo(x0 + p.Offset, y0 - p.Max);
      }
      if (p.Min < 0) {
        cc.MoveTo(x0 + p.Offset, y0);
        cc.LineTo(x0 + p.Offset, y0 - p.Min);
      }
    }
  }
  CompressedImage->update();
}

void TScoringForm::DrawExpandedFrame() {
  TCanvas& ec = ExpandedImage->Canvas();
  const TExpandedGeometry g = ExpandedGeometry();
  ec.Pen.Color = FrameColorBox->Selected();
  ec.Brush.Color = BackgroundColorBox->Selected();
  ec.Brush.Style = TBrushStyle::bsSolid;
  ec.Rectangle(0, 0, ec.Width(), ec.Height());
  // Three separator lines split the trace area into the previous, current and next segments.
  for (int i = 0; i < 3; ++i) {
    const int x = g.SeparatorX(i);
    ec.MoveTo(x, 0);
    ec.LineTo(x, ec.Height());
  }
  ExpandedImage->update();
}

void TScoringForm::DrawExpandedView() {
  if (RefusesCommands()) return;
  DrawExpandedFrame();
  const TFileConfig& fc = recording_.FileConfig();
  const int P = recording_.PageSegments();
  if (!recording_.IsOpen() || recording_.LoadedPageStart() < 0 || P <= 0) return;
  // Reads the loaded pages through the accessor only: nothing here writes
  // into a sample buffer (page loading put zeros around the window).
  TCanvas& ec = ExpandedImage->Canvas();
  const TExpandedGeometry g = ExpandedGeometry();
  const double m = g.Margin;
  const double span = g.Width - m;
  if (span <= 0) return;
  const int h = RowHeight(g.Height, VisibleRowCount());
  const TColor pen = UnscoredColorBox->Selected();
  ec.Pen.Color = pen;
  const std::int64_t c = recording_.CurrentSegment();
  const TSegmentAccessor samples = Samples();
  // Breath peaks of the respiration analysis, where one has been run.
  const TRespirationAnalysis* breaths = Recording.Results().Find<TRespirationAnalysis>();
  std::vector<double> peakValues;
  std::vector<std::int32_t> peakPositions;
  // The trace is copied into Points, clamped to its row. Points only grows, so later redraws reuse
  // its storage.
  auto polyline = [&](std::size_t used, const TTraceBand& band) {
    if (Points.size() < used) Points.resize(used);
    for (std::size_t k = 0; k < used; ++k) Points[k] = QPoint(trace_[k].x, band.Clamp(trace_[k].y));
    ec.Pen.Color = pen;
    ec.Polyline(Points.data(), used);
  };
  int n = 0;
  for (std::size_t i = 0; i < Count(fc.Info.ADTotal, fc.ADChannels); ++i) {
    const TADChannelConfig& ch = fc.ADChannels[i];
    if (!ch.Visible) continue;
    const double y0 = RowCentre(h, n++, ch.DisplayOffset);
    const double gain = EffectiveGain(ch.DisplayGain, ch.ChannelType);
    if (samples.SegmentSamplesOf(static_cast<int>(i)) <= 0) continue;
    if (ch.ChannelType == ChannelTypeId::RSP && breaths != nullptr) {
      peakValues.clear();
      peakPositions.clear();
      if (breaths->BreathPeaks(static_cast<int>(c), peakValues, peakPositions))
        DrawBreathMarkers(static_cast<int>(i), peakValues, peakPositions);
    }
    const TSegmentSamples around = samples.Around(static_cast<int>(i));
    if (around.Empty()) continue;
    // Each trace stays in its own row, whatever its amplitude.
    const TTraceBand band = TraceBand(h, y0);
    // A channel comes as either 16-bit or float samples; each is traced with the same margin, span
    // and gain.
    if (!around.Int16.empty())
      polyline(ExpandedTrace(around.Int16.data(), around.Size(), m, span, y0, gain, trace_), band);
    else
      polyline(ExpandedTrace(around.Float.data(), around.Size(), m, span, y0, gain, trace_), band);
  }
  for (std::size_t k = 0; k < Count(fc.Info.DOCount, fc.DOChannels); ++k) {
    const TDOChannelConfig& ch = fc.DOChannels[k];
    if (!ch.Visible) continue;
    const int y0 = SampleY(RowCentre(h, n++, ch.DisplayOffset), 0.0, 0.0);
    ec.Pen.Color = pen;
    ec.MoveTo(static_cast<int>(m), y0);
    ec.LineTo(g.Width, y0);
    // Samples for segments c − 1, c and c + 1, across the whole trace area.
    const std::span<const std::uint8_t> three = samples.Digital(static_cast<int>(k), c - 1, 3);
    if (three.empty()) continue;
    const std::int64_t count = static_cast<std::int64_t>(three.size());
    const TBrush saved = ec.Brush;
    ec.Brush.Color = clWhite;
    ec.Brush.Style = TBrushStyle::bsSolid;
    // f is pixels per sample. With a span of 900, 3000 samples give f = 0.3, so each sample gets
    // its own bar; 6000 samples give 0.15, so samples are grouped per pixel.
    const double f = span / static_cast<double>(count);
    if (f >= 0.25) {
      for (std::int64_t l = 0; l < count; ++l) {
        // The bytes are read as signed, so values above 127 are negative and drawn below the
        // baseline.
        const int v = static_cast<std::int8_t>(three[static_cast<std::size_t>(l)]);
        if (v == 0) continue;
        ec.Rectangle(static_cast<int>(m + f * l), y0, static_cast<int>(m + f * (l + 1)), y0 - v);
      }
    } else {
      // Many samples a pixel: one bar per pixel up to its extreme values.
      std::int64_t l = 0;
      while (l < count) {
        const int x = static_cast<int>(m + f * l);
        int hi = 0, lo = 0;
        // Samples are grouped while they round to the same x. With m = 60 and f = 0.15, samples 0
        // to 6 fall at x = 60, and sample 7 starts x = 61.
        for (; l < count && static_cast<int>(m + f * l) == x; ++l) {
          const int v = static_cast<std::int8_t>(three[static_cast<std::size_t>(l)]);
          hi = std::max(hi, v);
          lo = std::min(lo, v);
        }
        if (hi > 0) ec.Rectangle(x, y0, x + 1, y0 - hi);
        if (lo < 0) ec.Rectangle(x, y0, x + 1, y0 - lo);
      }
    }
    // The saved brush is restored so that later fills of the frame keep the background colour.
    ec.Brush = saved;
  }
  ExpandedImage->update();
}

void TScoringForm::DrawBreathMarkers(int channel, const std::vector<double>& peakValues,
                                     const std::vector<std::int32_t>& peakPositions) {
  if (RefusesCommands()) return;
  const TFileConfig& fc = recording_.FileConfig();
  if (channel < 0 || static_cast<std::size_t>(channel) >= Count(fc.Info.ADTotal, fc.ADChannels)) return;
  const TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(channel)];
  if (!ch.Visible) return;
  int n = 0;
  // The row is found by counting the visible analog channels before this one, as DrawExpandedView
  // does.
  for (int i = 0; i < channel; ++i) n += fc.ADChannels[static_cast<std::size_t>(i)].Visible ? 1 : 0;
  const TExpandedGeometry g = ExpandedGeometry();
  const int h = RowHeight(g.Height, VisibleRowCount());
  const double y0 = RowCentre(h, n, ch.DisplayOffset);
  const double gain = EffectiveGain(ch.DisplayGain, ch.ChannelType);
  const double samples = static_cast<double>(TSegmentAccessor::SamplesPerSegment(ch.SampleRate, recording_.SegmentLength()));
  if (samples <= 0) return;
  const double t = g.ColumnWidth();
  // The current segment's third begins one column width past the margin. With a margin of 60, a
  // third of 300 and 250 samples per segment, a peak at sample 125 lands at x = 360 + 150 = 510.
  const double x1 = g.Margin + t;
  TCanvas& ec = ExpandedImage->Canvas();
  const TColor saved = ec.Pen.Color;
  ec.Pen.Color = clYellow;
  // Only the peaks present in both vectors are drawn. Positions outside the segment are skipped.
  const std::size_t peaks = std::min(peakValues.size(), peakPositions.size());
  for (std::size_t q = 0; q < peaks; ++q) {
    if (peakPositions[q] < 0 || peakPositions[q] >= samples) continue;
    const int x = static_cast<int>(x1 + t * peakPositions[q] / samples);
    const int y = SampleY(y0, gain, peakValues[q]);
    // Each marker is a yellow line from the top down to the peak, with a caret above the peak.
    ec.MoveTo(x, 0);
    ec.LineTo(x, y);
    ec.MoveTo(x - 2, y - 6);
    ec.LineTo(x, y - 16);
    ec.LineTo(x + 2, y - 6);
  }
  ec.Pen.Color = saved;
  ExpandedImage->update();
}

void TScoringForm::MarkTimeSpan(double startMs, double endMs) {
  TCanvas& ec = ExpandedImage->Canvas();
  const TExpandedGeometry g = ExpandedGeometry();
  // The span is outlined in red over the full height, between the edges TimeSpanEdges computes for
  // the segment length. The pen colour is then restored.
  const TSpanEdges e = TimeSpanEdges(g, startMs, endMs, recording_.SegmentLength());
  const TColor saved = ec.Pen.Color;
  ec.Pen.Color = clRed;
  ec.MoveTo(e.xa, 0);
  ec.LineTo(e.xa, g.Height - 1);
  ec.LineTo(e.xb, g.Height - 1);
  ec.LineTo(e.xb, 0);
  ec.LineTo(e.xa, 0);
  ec.Pen.Color = saved;
  ExpandedImage->update();
}

void TScoringForm::ReadPageSpectra() {
  // Without an open spectrum file there is nothing to read, and the strip keeps what it shows.
  if (RefusesCommands() || !recording_.SpectrumFileOpen()) return;
  ShowNotices(morvane::ReadPageSpectra(recording_).Notices, sink_);
  DrawSpectra();
}

void TScoringForm::DrawSpectra() {
  if (RefusesCommands()) return;
  TCanvas& fc = FFTImage->Canvas();
  fc.Pen.Color = FFTColorBox->Selected();
  fc.Brush.Color = BackgroundColorBox->Selected();
  fc.Brush.Style = TBrushStyle::bsSolid;
  fc.Rectangle(0, 0, fc.Width(), fc.Height());
  if (!recording_.SpectrumFileOpen()) {
    FFTImage->update();
    return;
  }
  const int m = static_cast<int>(ExpandedMargin);
  // The strip has three columns: previous, current and next segment. Within a column each channel
  // starts 150 pixels further right and each bin is 3 pixels apart. At a width of 960, channel 1's
  // bin 10 in column 2 lies at x = 60 + 600 + 150 + 5 + 30 = 845.
  const int cw = (fc.Width() - m) / 3;
  const int base = fc.Height() - 15;
  const std::int64_t P = recording_.PageSegments();
  const std::int64_t c = recording_.CurrentSegment();
  const TFileConfig& rc = recording_.FileConfig();
  const TFileConfig& fft = recording_.FFTFileConfig();
  const TSegmentAccessor samples = Samples();
  // Only channels present in both the recording's and the spectrum file's configurations are
  // drawn.
  const std::size_t channels = std::min(Count(rc.Info.ADCount, rc.ADChannels), fft.ADChannels.size());
  // A bar's end, truncated toward zero and kept within the strip (a corrupt
  // spectrum may hold any float: an infinite power is a bar of the whole
  // strip, a NaN none).
  const double top = -1.0, bottom = static_cast<double>(fc.Height());
  int last = -1;  // the last channel drawn: its SEF labels are shown
  for (std::size_t i = 0; i < channels && P > 0 && c >= 0; ++i) {
    const TADChannelConfig& ch = fft.ADChannels[i];
    if (!ch.FFTEnabled || !ch.ShowSpectrum) continue;
    const std::int64_t R = static_cast<std::int64_t>(ch.FFTHighBin) - ch.FFTLowBin;
    if (ch.FFTLowBin < 0 || R <= 0) continue;
    // The bins drawn are kept between 0 and the channel's bin range.
    const std::int64_t bins = std::clamp<std::int64_t>(ch.FFTBinsDrawn, 0, R);
    // At segment 0 the previous column is left empty, since there is no segment −1.
    for (int column = c == 0 ? 1 : 0; column < 3; ++column) {
      const std::span<const float> spectrum = samples.Spectrum(static_cast<int>(i), c + column - 1);
      // A spectrum shorter than the bins asked for is skipped rather than read past its end.
      if (static_cast<std::int64_t>(spectrum.size()) < bins || (bins > 0 && spectrum.empty())) continue;
      const std::int64_t x0 = static_cast<std::int64_t>(m) + static_cast<std::int64_t>(cw) * column +
                              150 * static_cast<std::int64_t>(i) + 5;
      for (std::int64_t k = 0; k < bins; ++k) {
        const double h = static_cast<double>(ch.SpectrumGain) * spectrum[static_cast<std::size_t>(k)];
        if (std::isnan(h)) continue;
        const std::int64_t x = x0 + 3 * k;
        // Bars past the strip's right edge end this column's channel.
        if (x >= fc.Width()) break;
        fc.MoveTo(static_cast<int>(x), base);
        fc.LineTo(static_cast<int>(x), static_cast<int>(std::clamp(std::trunc(base - std::trunc(h)), top, bottom)));
      }
    }
    // The SEF labels follow the last channel drawn. Every channel drawn marks the spectra as
    // drawn.
    last = static_cast<int>(i);
    recording_.MarkSpectraDrawn();
  }
  const TChannelResults* results = last >= 0 ? recording_.Results().FindChannel(last) : nullptr;
  if (recording_.SefComputed() && results) {
    const char* names[4] = {"SEF50: ", "SEF75: ", "SEF90: ", "SEF95: "};
    QLabel* labels[4] = {SEF50Label, SEF75Label, SEF90Label, SEF95Label};
    for (std::size_t h = 0; h < 4; ++h) {
      const std::vector<float>& series = results->SEF.Series[h];
      // A segment past the end of a series leaves that label's text as it was.
      if (c >= static_cast<std::int64_t>(series.size())) continue;
      labels[h]->setText(Q(names[h] + FloatText(series[static_cast<std::size_t>(c)]) + "Hz"));
      labels[h]->adjustSize();
    }
  }
  FFTImage->update();
}

}  // namespace morvane
