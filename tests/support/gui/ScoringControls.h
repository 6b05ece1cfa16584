/*
 * Builds, from a scoring form, a plain struct of value copies of its layout figures and colour
 * table and of the pointers to its widgets, so a test can read and click each control through a
 * field of the same name. The constructor fills every field once from the form and keeps no
 * reference to the form afterwards. Copied values stay as they were, while each pointer still
 * leads to the live widget, so clicking through it acts on the window itself. ControlsOf wraps the
 * constructor so that a call site reads as a query on the form.
 */
#pragma once
// The scoring window's controls and display state as a test reads and clicks
// them: a copy of the window's control pointers and layout figures, taken
// when ControlsOf is called.
//
// Contracts
//  - GUI thread; the pointers are the window's own (valid while it lives).
//  - Figures (margins, colours) are copies: take a new ControlsOf after a layout.
#include "gui/scoring/Scoringunit.h"

namespace morvane {

struct TScoringControlsUnderTest {
  // Each field takes the same-named member of f. C++ initialises fields in declaration order
  // whatever this list says, so a new field goes at the same place in the declarations below and
  // in this list, keeping the two in step and compilers quiet about reordering.
  explicit TScoringControlsUnderTest(const TScoringForm& f)
      : ColumnWidth(f.ColumnWidth),
        CompressedMargin(f.CompressedMargin),
        CompressedWidth(f.CompressedWidth),
        CompressedHeight(f.CompressedHeight),
        ExpandedMargin(f.ExpandedMargin),
        Colors(f.Colors),
        ChannelButtons(f.ChannelButtons),
        ToolPanel(f.ToolPanel),
        Panel4(f.Panel4),
        TimeButton(f.TimeButton),
        CurrentStaticText(f.CurrentStaticText),
        KeyPanel(f.KeyPanel),
        KeyPanelCaption(f.KeyPanelCaption),
        WakeLabel(f.WakeLabel),
        NREMSLabel(f.NREMSLabel),
        REMSLabel(f.REMSLabel),
        StageBitBtn(f.StageBitBtn),
        EventButton(f.EventButton),
        Panel1(f.Panel1),
        NarrowRadioButton(f.NarrowRadioButton),
        WideRadioButton(f.WideRadioButton),
        Panel8(f.Panel8),
        TotalSegmentRadioButton(f.TotalSegmentRadioButton),
        HourSegmentRadioButton(f.HourSegmentRadioButton),
        FFTCheckBox(f.FFTCheckBox),
        VideoOnBitBtn(f.VideoOnBitBtn),
        CButton(f.CButton),
        ClientPanel(f.ClientPanel),
        ExpandedPanel(f.ExpandedPanel),
        ExpandedImagePanel(f.ExpandedImagePanel),
        ExpandedImage(f.ExpandedImage),
        FFTImage(f.FFTImage),
        PSegmentLabel(f.PSegmentLabel),
        CSegmentLabel(f.CSegmentLabel),
        NSegmentLabel(f.NSegmentLabel),
        SEF50Label(f.SEF50Label),
        SEF75Label(f.SEF75Label),
        SEF90Label(f.SEF90Label),
        SEF95Label(f.SEF95Label),
        CompressedPanel(f.CompressedPanel),
        CompressedImage(f.CompressedImage),
        InfoPanel(f.InfoPanel),
        PageControl1(f.PageControl1),
        ChannelListTabSheet(f.ChannelListTabSheet),
        SummaryTabSheet(f.SummaryTabSheet),
        VideoTabSheet(f.VideoTabSheet),
        ColorTabSheet(f.ColorTabSheet),
        ChannelListBox(f.ChannelListBox),
        Panel6(f.Panel6),
        ChTypeRadioButton(f.ChTypeRadioButton),
        ChNameRadioButton(f.ChNameRadioButton),
        On(f.On),
        Off(f.Off),
        FFTOnButton(f.FFTOnButton),
        FFTOffButton(f.FFTOffButton),
        ZoomIn(f.ZoomIn),
        ZoomOut(f.ZoomOut),
        ZoomInFFTBitBtn(f.ZoomInFFTBitBtn),
        ZoomOutFFTBitBtn(f.ZoomOutFFTBitBtn),
        BitBtn1(f.BitBtn1),
        BitBtn4(f.BitBtn4),
        MoveUpBitBtn(f.MoveUpBitBtn),
        MoveDownBitBtn(f.MoveDownBitBtn),
        ShowSEFButton(f.ShowSEFButton),
        HideSEFButton(f.HideSEFButton),
        FFTBinsUpDown(f.FFTBinsUpDown),
        FFTBinsEdit(f.FFTBinsEdit),
        MinuteRadioButton(f.MinuteRadioButton),
        PercentTimeRadioButton(f.PercentTimeRadioButton),
        SaveBitBtn(f.SaveBitBtn),
        CopyBitBtn(f.CopyBitBtn),
        SumSG(f.SumSG),
        SummaryPanel(f.SummaryPanel),
        UnscoredColorBox(f.UnscoredColorBox),
        WakeColorBox(f.WakeColorBox),
        NREMSColorBox(f.NREMSColorBox),
        REMSColorBox(f.REMSColorBox),
        UndefinedColorBox(f.UndefinedColorBox),
        FFTColorBox(f.FFTColorBox),
        BackgroundColorBox(f.BackgroundColorBox),
        FrameColorBox(f.FrameColorBox),
        MajorGridColorBox(f.MajorGridColorBox),
        MinorGridColorBox(f.MinorGridColorBox),
        VerticalBarColorBox(f.VerticalBarColorBox),
        TextLabelColorBox(f.TextLabelColorBox),
        Button1(f.Button1),
        Button2(f.Button2),
        Button3(f.Button3),
        ColorOKButton(f.ColorOKButton),
        ScorePanel(f.ScorePanel),
        SegmentTrackBar(f.SegmentTrackBar),
        PageTrackBar(f.PageTrackBar),
        PlayBitBtn1(f.PlayBitBtn1),
        PlayBitBtn2(f.PlayBitBtn2),
        Timer(f.Timer),
        VideoTimer(f.VideoTimer) {}

  // ColumnWidth and the margins are float while the compressed size is int, so a test comparing
  // them with integer widget geometry must convert them or allow for fractions.
  float ColumnWidth;
  float CompressedMargin;
  int CompressedWidth;
  int CompressedHeight;
  float ExpandedMargin;
  // A whole copy of the form's 16-entry colour array, so writing an entry here changes nothing in
  // the window; a new colour has to go through the window's own controls and be read back with a
  // new snapshot.
  std::array<TColor, 16> Colors;
  // Its length follows TScoringForm::kChannelButtons, so changing that constant resizes this array
  // with it; operator[] does not check the index, while at() throws std::out_of_range at or past
  // the length.
  std::array<QPushButton*, TScoringForm::kChannelButtons> ChannelButtons;
  QFrame* ToolPanel;
  QFrame* Panel4;
  QPushButton* TimeButton;
  TValueLabel* CurrentStaticText;
  QFrame* KeyPanel;
  QLabel* KeyPanelCaption;
  QLabel* WakeLabel;
  QLabel* NREMSLabel;
  QLabel* REMSLabel;
  QPushButton* StageBitBtn;
  QPushButton* EventButton;
  QFrame* Panel1;
  QRadioButton* NarrowRadioButton;
  QRadioButton* WideRadioButton;
  QFrame* Panel8;
  QRadioButton* TotalSegmentRadioButton;
  QRadioButton* HourSegmentRadioButton;
  QCheckBox* FFTCheckBox;
  QPushButton* VideoOnBitBtn;
  QPushButton* CButton;
  QWidget* ClientPanel;
  QWidget* ExpandedPanel;
  QWidget* ExpandedImagePanel;
  TImage* ExpandedImage;
  TImage* FFTImage;
  QLabel* PSegmentLabel;
  QLabel* CSegmentLabel;
  QLabel* NSegmentLabel;
  QLabel* SEF50Label;
  QLabel* SEF75Label;
  QLabel* SEF90Label;
  QLabel* SEF95Label;
  QWidget* CompressedPanel;
  TImage* CompressedImage;
  QWidget* InfoPanel;
  QTabWidget* PageControl1;
  QWidget* ChannelListTabSheet;
  QWidget* SummaryTabSheet;
  QWidget* VideoTabSheet;
  QWidget* ColorTabSheet;
  QListWidget* ChannelListBox;
  QFrame* Panel6;
  QRadioButton* ChTypeRadioButton;
  QRadioButton* ChNameRadioButton;
  QPushButton* On;
  QPushButton* Off;
  QPushButton* FFTOnButton;
  QPushButton* FFTOffButton;
  QPushButton* ZoomIn;
  QPushButton* ZoomOut;
  QPushButton* ZoomInFFTBitBtn;
  QPushButton* ZoomOutFFTBitBtn;
  QPushButton* BitBtn1;
  QPushButton* BitBtn4;
  QPushButton* MoveUpBitBtn;
  QPushButton* MoveDownBitBtn;
  QPushButton* ShowSEFButton;
  QPushButton* HideSEFButton;
  // These are two separate pointers, and nothing here ties the spin box's value to the edit's
  // text; a test that sets one sees the other change only through what the window itself does.
  QSpinBox* FFTBinsUpDown;
  QLineEdit* FFTBinsEdit;
  QRadioButton* MinuteRadioButton;
  QRadioButton* PercentTimeRadioButton;
  QPushButton* SaveBitBtn;
  QPushButton* CopyBitBtn;
  StringGrid* SumSG;
  THourlySummaryPanel* SummaryPanel;
  TColorBox* UnscoredColorBox;
  TColorBox* WakeColorBox;
  TColorBox* NREMSColorBox;
  TColorBox* REMSColorBox;
  TColorBox* UndefinedColorBox;
  TColorBox* FFTColorBox;
  TColorBox* BackgroundColorBox;
  TColorBox* FrameColorBox;
  TColorBox* MajorGridColorBox;
  TColorBox* MinorGridColorBox;
  TColorBox* VerticalBarColorBox;
  TColorBox* TextLabelColorBox;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* ColorOKButton;
  QFrame* ScorePanel;
  QSlider* SegmentTrackBar;
  QSlider* PageTrackBar;
  QPushButton* PlayBitBtn1;
  QPushButton* PlayBitBtn2;
  // Both are the window's own timer objects, so stopping, starting or firing one through this
  // pointer changes the window's behaviour for the rest of the test, not just this snapshot.
  QTimer* Timer;
  QTimer* VideoTimer;
};

// Returned by value, so the snapshot can sit in a local beside the form: its pointers follow the
// form's widgets, and its figures stay fixed at this call.
inline TScoringControlsUnderTest ControlsOf(const TScoringForm& form) { return TScoringControlsUnderTest(form); }

}  // namespace morvane
