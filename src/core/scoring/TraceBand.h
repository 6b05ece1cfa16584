#pragma once
// The rows a channel's trace may use in every view that stacks channels in
// rows (the scoring window's pages, the focus view, the stage plot), so that
// a trace of large amplitude stays in its own row instead of covering its
// neighbours' (its peaks are drawn flat at the band's edge).
//
// Contracts
//  - Pure, any thread. TraceBand(h, centre) is one row height centred on the
//    centre line, [trunc(centre - h/2), trunc(centre + h/2) - 1] in whole
//    units (pixel rows, or chart units of a row of h), never empty, and
//    finite for any centre (held within +-1e9).
//  - Bands of neighbouring rows (centres h apart, on whole units) meet
//    without a gap or an overlap.
namespace morvane {

struct TTraceBand {
  int Top = 0, Bottom = 0;
  int Clamp(int y) const { return y < Top ? Top : y > Bottom ? Bottom : y; }
  bool operator==(const TTraceBand&) const = default;
};
TTraceBand TraceBand(int rowHeight, double centre);

}  // namespace morvane
