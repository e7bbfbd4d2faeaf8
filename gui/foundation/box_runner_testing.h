// Test seam of the box runner: instead of exec(), an answerer sees what the box shows and
// says which button the user clicks, that the window is closed without a button, or that
// the box runs for real (under a modal driver).
#pragma once

#include <QMessageBox>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

struct BoxRecord {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  QString text;
  QVector<QPair<QString, QMessageBox::ButtonRole>> buttons;  // in the box's order
  QString defaultButton;  // its text; empty when none
  QPointer<QWidget> parent;
  bool hadParent = false;
  Qt::WindowFlags windowFlags;
  bool modal = false;
  QString tag;
  quint32 tipCode = 0;
};

struct BoxAnswer {
  enum Kind { Click, Close, RunForReal };
  Kind kind = Close;
  int button = -1;  // index into BoxRecord::buttons for Click
  static BoxAnswer click(int index) { return {Click, index}; }
  static BoxAnswer close() { return {Close, -1}; }
  static BoxAnswer runForReal() { return {RunForReal, -1}; }
};

using BoxAnswerer = std::function<BoxAnswer(const BoxRecord&)>;

// An empty answerer restores exec().
void uiBoxTestingSetAnswerer(BoxAnswerer answerer);
