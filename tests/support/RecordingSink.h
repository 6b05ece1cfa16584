#pragma once
// A message sink for tests of core routines: records every box (text,
// caption, buttons) and status line, and answers boxes with `Reply`.
#include <functional>
#include <string>
#include <vector>

#include "core/common/MessageSink.h"

namespace morvane::test {

class RecordingSink : public MessageSink {
 public:
  struct Box {
    std::string Text, Caption;
    Buttons Kind = Buttons::Ok;
  };
  Answer Show(const std::string& text, const std::string& caption, Buttons buttons) override {
    Boxes.push_back({text, caption, buttons});
    return Reply;
  }
  void Status(const std::string& text) override { Statuses.push_back(text); }

  // Boxes whose text is exactly `text`.
  int Count(const std::string& text) const {
    int n = 0;
    for (const Box& b : Boxes) n += b.Text == text ? 1 : 0;
    return n;
  }
  // Boxes whose text starts with `prefix`.
  int CountStarting(const std::string& prefix) const {
    int n = 0;
    for (const Box& b : Boxes) n += b.Text.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  // True when a box's text contains `part`.
  bool Mentions(const std::string& part) const {
    for (const Box& b : Boxes)
      if (b.Text.find(part) != std::string::npos) return true;
    return false;
  }
  bool HasStatus(const std::string& text) const {
    for (const auto& s : Statuses)
      if (s == text) return true;
    return false;
  }
  void Clear() {
    Boxes.clear();
    Statuses.clear();
  }

  std::vector<Box> Boxes;
  std::vector<std::string> Statuses;
  Answer Reply = Answer::Ok;
};

}  // namespace morvane::test
