// Records every box shown while it lives and answers them in turn from a list (the last
// answer repeats; with no answers, each box is closed without a button).
#pragma once

#include <QVector>

#include "box_runner_testing.h"

class BoxRecorder {
 public:
  explicit BoxRecorder(QVector<BoxAnswer> answers = {}) : answers_(std::move(answers)) {
    uiBoxTestingSetAnswerer([this](const BoxRecord& record) {
      boxes.append(record);
      if (answers_.isEmpty()) return BoxAnswer::close();
      const int turn = boxes.size() - 1;
      return answers_.at(turn < answers_.size() ? turn : answers_.size() - 1);
    });
  }
  ~BoxRecorder() { uiBoxTestingSetAnswerer(nullptr); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  QVector<BoxRecord> boxes;

 private:
  QVector<BoxAnswer> answers_;
};
