#pragma once
// A window manager's close, for window tests: the close reaches the window
// the way the window system hands it to Qt (a title bar's close box, the
// window manager's close key), so what Qt does on that way applies: a window
// that a modal window blocks gets no close at all. QWidget::close() and a
// close event sent to the widget or its QWindow skip that.
//
//   EXPECT_FALSE(test::CloseFromWindowManager(frame.get()));   // asked, waits
//
// Contracts
//  - GUI thread; `window` is a shown top-level window (else nothing happens).
//  - Delivered at once; true when the window accepted the close.
class QWidget;

namespace morvane::test {

bool CloseFromWindowManager(QWidget* window);

}  // namespace morvane::test
