#pragma once
// Window placement: every window opens wholly inside the available area of
// the screen it opens on (the screen less task bars and docks), at the size
// it asked for where that fits.
//
// PlaceWindowRect is the rule, a pure function. PlaceWindow applies it to one
// window. The application object installs the placer (InstallWindowPlacement)
// so that every top-level window, dialog and MDI child is placed each time it
// is shown; code that moves a window after showing it calls PlaceWindow. A
// dialog that its code has not placed opens centred over its parent window
// (or the screen) as Qt places it, and the rule is applied right after.
//
// Contracts
//  - GUI thread. Popups, menus, tool tips and maximised or full-screen
//    windows are left alone.
//  - The rule: the size shrinks to the room the area leaves (less the window
//    frame), never below the window's minimum size; the position is kept
//    when the frame fits there, else moved by the least amount that brings it
//    inside (to the area's left/top edge when it is larger than the area).
//  - The area is the overridden screen size of Screen.h when one is set (the
//    whole of it available), else the available geometry of the screen under
//    the window's centre (or the primary screen's).
//  - The frame of a window never shown yet is taken as the largest frame of
//    the windows shown so far (none under the offscreen platform).
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace morvane {

// The client rectangle for a window that asks for `requested` (client area,
// global coordinates), cannot be smaller than `minimum`, has a frame of
// `frame` around its client area and must lie inside `available`.
QRect PlaceWindowRect(const QRect& requested, const QSize& minimum, const QMargins& frame, const QRect& available);

// Where a window whose frame is `window` goes so that as little of it as
// possible lies under `avoid` (a stay-on-top window beside it), inside
// `available`: kept where it is when it does not overlap; else moved beside
// `avoid` - right, below, left or above, each pushed inside the area - to the
// first of those with the least overlap. The size never changes.
QRect PlaceClearOf(const QRect& window, const QRect& avoid, const QRect& available);

// Moves a shown top-level window by PlaceClearOf so that `other` (another
// shown top-level window) covers as little of it as the screen allows.
void MoveClearOf(QWidget* window, const QWidget* other);

// The available area of the screen a window at `point` opens on.
QRect AvailableScreenArea(const QPoint& point);

// Places one top-level window (or an MDI child inside its area) by the rule.
void PlaceWindow(QWidget* window);

// Places every window as it is shown from now on (the application object
// calls it once).
void InstallWindowPlacement();

}  // namespace morvane
