#pragma once
// Acts on a modal dialog as a user would: once a modal widget of type D is
// up (the code under test sits in its modal loop), `act` runs once with it,
// from a timer of the GUI thread.
//
//   test::WhenModal<QMessageBox> answer([&](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
//   MessageBox(...);   // blocks until `act` answered the box
//
// Contracts
//  - Armed from construction until `act` ran or the object goes; GUI thread.
//  - Only the active modal widget counts, so a box opened over the dialog
//    waited for is not taken for it.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace morvane::test {

template <class D>
class WhenModal {
 public:
  explicit WhenModal(std::function<void(D*)> act) : act_(std::move(act)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
      if (!dialog) return;
      timer_.stop();
      act_(dialog);
    });
    timer_.start();
  }
  WhenModal(const WhenModal&) = delete;
  WhenModal& operator=(const WhenModal&) = delete;

 private:
  std::function<void(D*)> act_;
  QTimer timer_;
};

}  // namespace morvane::test
