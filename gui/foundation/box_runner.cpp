#include "box_runner.h"

#include <QAbstractButton>
#include <QPushButton>


#include "box_runner_testing.h"

namespace {

BoxAnswerer& answererSlot() {
  static BoxAnswerer answerer;
  return answerer;
}

BoxRecord recordOf(const QMessageBox& box, const QString& tag, quint32 tipCode) {
  BoxRecord record;
  record.icon = box.icon();
  record.title = box.windowTitle();
  record.text = box.text();
  const QList<QAbstractButton*> buttons = box.buttons();
  for (QAbstractButton* button : buttons) record.buttons.append({button->text(), box.buttonRole(button)});
  if (box.defaultButton() != nullptr) record.defaultButton = box.defaultButton()->text();
  record.parent = box.parentWidget();
  record.hadParent = box.parentWidget() != nullptr;
  record.windowFlags = box.windowFlags();
  record.modal = box.isModal() || box.windowModality() != Qt::NonModal;
  record.tag = tag;
  record.tipCode = tipCode;
  return record;
}

}  // namespace

void uiBoxTestingSetAnswerer(BoxAnswerer answerer) { answererSlot() = std::move(answerer); }

int Box_Exec(QMessageBox& box, const QString& tag, quint32 tipCode) {
  const BoxAnswerer& answerer = answererSlot();
  if (!answerer) return box.exec();
  const BoxAnswer answer = answerer(recordOf(box, tag, tipCode));
  if (answer.kind == BoxAnswer::RunForReal) return box.exec();
  const QList<QAbstractButton*> buttons = box.buttons();
  if (answer.kind == BoxAnswer::Click && answer.button >= 0 && answer.button < buttons.size()) {
    // A click on a box that is not shown settles clickedButton() and the result as a real one.
    buttons.at(answer.button)->click();
    return box.result();
  }
  box.reject();
  return box.result();
}

QMessageBox::StandardButton Box_Show(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, title, text, buttons, parent);
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  if (Box_Exec(box) == -1) return QMessageBox::Cancel;
  return box.standardButton(box.clickedButton());
}
