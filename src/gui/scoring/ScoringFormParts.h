#pragma once
// Small helpers shared by the scoring window's units (Scoringunit.cpp, the
// control building in ScoringControls.cpp, the keys in ScoringKeys.cpp, the
// views in ScoringViews.cpp and the passes in ScoringPasses.cpp): Qt string conversion, label colours, the
// three colour schemes and a clamped element count.
//
// Contracts
//  - Header-only, GUI thread only; no state.
//  - Count(n, v) never exceeds v.size() and is 0 for a negative n.
#include <QPalette>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Canvas.h"

namespace morvane::scoring_parts {


inline void SetWidgetColors(QWidget* w, TColor background, std::optional<TColor> text) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, ToQColor(background));
  if (text) pal.setColor(QPalette::WindowText, ToQColor(*text));
  w->setAutoFillBackground(true);
  w->setPalette(pal);
}

inline void SetTextColor(QWidget* w, TColor text) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, ToQColor(text));
  w->setPalette(pal);
}

// One colour scheme of the window.
struct TColorScheme {
  TColor States[5];  // Colors 0 .. 4: unscored, Wake, NREMS, REMS, Undefined
  TColor KeyPanel, KeyPanelFont;
  TColor FFT, Background, Frame, MinorGrid;  // the major grid takes the frame colour
  TColor Labels, LabelFont;                  // segment and SEF labels, expanded panel
  TColor TextLabel;
};
inline constexpr TColorScheme kSchemes[3] = {
    {{clWhite, clRed, clGreen, clYellow, clGray}, clNavy, clWhite, clWhite, clNavy, clWhite, clGray,
     clNavy, clAqua, clAqua},
    {{clNavy, clRed, clGreen, clYellow, clBlue}, clSilver, clNavy, clNavy, clSilver, clBlack, clGray,
     clSilver, clAqua, clAqua},
    {{clBlack, clRed, clNavy, clFuchsia, clGray}, clCream, clBlack, clBlack, clCream, clBlack, clSilver,
     clCream, clBlue, clBlue},
};

template <class T>
std::size_t Count(std::int32_t n, const std::vector<T>& v) {
  return std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), v.size());
}

}  // namespace morvane::scoring_parts
