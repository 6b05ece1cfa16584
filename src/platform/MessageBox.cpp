/*
 * Sends each message box to the installed script, or to stderr when no Qt application exists, or
 * else to a real modal QMessageBox. The installed script is one pointer in CurrentScript that
 * works as a stack: each ScriptedMessageBoxes or RealMessageBoxes saves the pointer it finds when
 * constructed, installs itself (or null), and puts the saved pointer back when destroyed.
 * Surprises found by a script go to ReportScriptFailure, which calls the handler set through
 * SetScriptFailureHandler or prints to stderr.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <cstdio>

#include "platform/DialogParent.h"

namespace morvane {

namespace {

// A function-local static, so the handler exists on first use whatever the order of static
// initialisation.
std::function<void(const std::string&)>& FailureHandler() {
  static std::function<void(const std::string&)> handler;
  return handler;
}

// The script now installed; null means real boxes are shown.
ScriptedMessageBoxes*& CurrentScript() {
  static ScriptedMessageBoxes* current = nullptr;
  return current;
}

const char* ButtonsName(Buttons b) { return b == Buttons::Ok ? "OK" : "OK+Cancel"; }

}  // namespace

// The swap installs the new handler and leaves the old one in the parameter, which is returned;
// passing an empty function brings back the stderr line.
std::function<void(const std::string&)> SetScriptFailureHandler(
    std::function<void(const std::string&)> handler) {
  std::swap(FailureHandler(), handler);
  return handler;
}

void ReportScriptFailure(const std::string& what) {
  if (FailureHandler()) {
    FailureHandler()(what);
  } else {
    std::fprintf(stderr, "script failure: %s\n", what.c_str());
  }
}

// The script is checked first, so scripted tests need no QApplication.
Answer MessageBox(const std::string& text, const std::string& caption, Buttons buttons) {
  if (ScriptedMessageBoxes* script = ScriptedMessageBoxes::Current()) {
    return script->Respond(text, caption, buttons);
  }
  // Without an application the box becomes a "caption: text" line and is answered Ok, even when it
  // has a Cancel button.
  if (!QApplication::instance()) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return Answer::Ok;
  }
  // Owned by the window in front (DialogParent), which may be destroyed while
  // the box is open; the guard tells whether the box still exists afterwards.
  QPointer<QMessageBox> box = new QMessageBox(DialogParent());
  KeepAboveParent(box);
  box->setWindowTitle(QString::fromStdString(caption));
  box->setText(QString::fromStdString(text));
  box->setTextFormat(Qt::PlainText);
  box->setIcon(QMessageBox::NoIcon);
  QPushButton* ok = box->addButton(QMessageBox::Ok);
  QPushButton* cancel = nullptr;
  if (buttons == Buttons::OkCancel) {
    cancel = box->addButton(QMessageBox::Cancel);
    box->setEscapeButton(cancel);
  } else {
    box->setEscapeButton(ok);
  }
  box->setDefaultButton(ok);
  box->exec();
  // The parent was destroyed during exec and took the box with it; the answer is the one closing
  // the box would give.
  if (!box) return cancel ? Answer::Cancel : Answer::Ok;
  const bool okPressed = box->clickedButton() == ok;
  // Deleted here because the parent would otherwise keep every finished box as a child until it is
  // destroyed itself.
  delete box.data();
  // Escape or closing leaves clickedButton different from ok, so an OkCancel box then answers
  // Cancel.
  return (cancel == nullptr || okPressed) ? Answer::Ok : Answer::Cancel;
}

ScriptedMessageBoxes::ScriptedMessageBoxes(ScriptMode mode) : mode_(mode), previous_(CurrentScript()) {
  CurrentScript() = this;
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
  CurrentScript() = previous_;
  // Only strict scripts report answers left over; the next expected text is named only when that
  // step came from Expect.
  if (mode_ == ScriptMode::Strict && !queue_.empty()) {
    std::string what = std::to_string(queue_.size()) + " expected message box(es) never shown";
    if (queue_.front().text) what += "; next expected: \"" + *queue_.front().text + "\"";
    ReportScriptFailure(what);
  }
}

ScriptedMessageBoxes* ScriptedMessageBoxes::Current() { return CurrentScript(); }

// A count of zero or less queues nothing.
void ScriptedMessageBoxes::Queue(Answer answer, int count) {
  for (int i = 0; i < count; ++i) queue_.push_back({std::nullopt, answer});
}

void ScriptedMessageBoxes::Expect(const std::string& text, Answer answer) {
  queue_.push_back({text, answer});
}

std::vector<std::string> ScriptedMessageBoxes::Texts() const {
  std::vector<std::string> texts;
  texts.reserve(shown_.size());
  for (const TShownBox& b : shown_) texts.push_back(b.Text);
  return texts;
}

void ScriptedMessageBoxes::Clear() {
  queue_.clear();
  shown_.clear();
}

Answer ScriptedMessageBoxes::Respond(const std::string& text, const std::string& caption,
                                     Buttons buttons) {
  // Every box is recorded before it is answered, unexpected ones included.
  shown_.push_back({text, caption, buttons});
  if (queue_.empty()) {
    if (mode_ == ScriptMode::Strict) {
      ReportScriptFailure("unexpected message box \"" + text + "\" (caption \"" + caption + "\", " +
                          ButtonsName(buttons) + ")");
      // Answers as if the user had closed the box.
      return buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok;
    }
    return Answer::Ok;
  }
  // The step is taken off the queue before WhileOpen runs, so a box shown from inside WhileOpen
  // answers from the following step. WhileOpen is moved out and cleared before the call, so it
  // runs once and may install a new one.
  const Step step = queue_.front();
  queue_.pop_front();
  if (WhileOpen) {
    const std::function<void()> meanwhile = std::move(WhileOpen);
    WhileOpen = nullptr;
    meanwhile();
  }
  // A wrong text is reported, but the queued answer is still given.
  if (step.text && *step.text != text) {
    ReportScriptFailure("message box \"" + text + "\" (caption \"" + caption + "\") where \"" +
                        *step.text + "\" was expected");
  }
  // An Ok-only box answers Ok, whatever answer was queued.
  if (buttons == Buttons::Ok) return Answer::Ok;
  return step.answer;
}

// Installs null so MessageBox shows real boxes until this object is destroyed.
RealMessageBoxes::RealMessageBoxes() : saved_(CurrentScript()) { CurrentScript() = nullptr; }
RealMessageBoxes::~RealMessageBoxes() { CurrentScript() = saved_; }

Answer PlatformMessageSink::Show(const std::string& text, const std::string& caption, Buttons buttons) {
  return MessageBox(text, caption, buttons);
}

void PlatformMessageSink::Status(const std::string& text) {
  if (OnStatus) OnStatus(text);
}

}  // namespace morvane
