#include "update_box_runner.h"

#include <QAbstractButton>

#include "update_box_runner_testing.h"

namespace {

UpdateBoxAnswerer& answererSlot() {
  static UpdateBoxAnswerer answerer;
  return answerer;
}

}  // namespace

void updateBoxTestingSetAnswerer(UpdateBoxAnswerer answerer) { answererSlot() = std::move(answerer); }

int UpdateBox_Exec(QMessageBox& box) {
  const UpdateBoxAnswerer& answerer = answererSlot();
  if (!answerer) return box.exec();
  const int answer = answerer(box);
  if (answer == kUpdateBoxRunForReal) return box.exec();
  const QList<QAbstractButton*> buttons = box.buttons();
  if (answer >= 0 && answer < buttons.size()) {
    // A click on a box that is not shown settles the result as a real one.
    buttons.at(answer)->click();
    return box.result();
  }
  box.reject();
  return box.result();
}
