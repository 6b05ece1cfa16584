#pragma once
// The message sink of a pass that runs off the GUI thread: boxes are kept as
// values (and answered OK) to be shown on the GUI thread once the pass ended
// (Replay); status lines become the progress line of the progress object.
// Messages keep their order, text and caption.
//
// Contracts
//  - Any thread; every member locks. Questions (OK/Cancel) must be asked
//    before the pass starts: here they are answered OK.
#include <mutex>
#include <string>
#include <vector>

#include "core/common/MessageSink.h"
#include "core/common/Progress.h"

namespace morvane {

class TDeferredSink : public MessageSink {
 public:
  struct TBox {
    std::string Text;
    std::string Caption;
    Buttons Kind = Buttons::Ok;
  };

  explicit TDeferredSink(TProgress* progress = nullptr) : progress_(progress) {}

  Answer Show(const std::string& text, const std::string& caption, Buttons buttons) override {
    std::lock_guard<std::mutex> lock(m_);
    boxes_.push_back({text, caption, buttons});
    return Answer::Ok;
  }
  void Status(const std::string& text) override {
    {
      std::lock_guard<std::mutex> lock(m_);
      lines_.push_back(text);
    }
    if (progress_) progress_->SetText(text);
  }

  std::vector<TBox> Boxes() const {
    std::lock_guard<std::mutex> lock(m_);
    return boxes_;
  }
  std::vector<std::string> StatusLines() const {
    std::lock_guard<std::mutex> lock(m_);
    return lines_;
  }
  // Shows the kept boxes through `target`, in order, and forgets them.
  void Replay(MessageSink& target) {
    std::vector<TBox> boxes;
    {
      std::lock_guard<std::mutex> lock(m_);
      boxes.swap(boxes_);
    }
    for (const TBox& b : boxes) target.Show(b.Text, b.Caption, b.Kind);
  }

 private:
  mutable std::mutex m_;
  TProgress* progress_;
  std::vector<TBox> boxes_;
  std::vector<std::string> lines_;
};

}  // namespace morvane
