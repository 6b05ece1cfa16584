#pragma once
// The about box: product and maker information, and an information line the
// frame's start-up timer writes. Shown modeless by "&About", hidden by its close
// box; always 430 x 300 pixels.
//
// Contracts
//  - The labels are owned by the form (Qt parent) and live as long as it does;
//    the frame may write InfoLabel's text at any time on the GUI thread.
//  - FormResize() only puts the size back; it never shows or hides the form.
//  - GUI thread only.
#include <QWidget>

class QLabel;

namespace morvane {

class TAboutForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 430;
  static constexpr int kHeight = 300;

  explicit TAboutForm(QWidget* parent = nullptr);

  QLabel* InfoLabel = nullptr;       // bold, centred; written by the frame's timer
  QLabel* ProductHeading = nullptr;  // "Product information:"
  QLabel* ContactHeading = nullptr;  // "Contact information:"

  // Puts the window back to 430 x 300 after any resize.
  void FormResize();

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace morvane
