// Deletes a login dialog the launch is done with the first time it is hidden with no login
// attempt of its own running. A login hides its dialog while it works and may show it again
// for a retry; the check runs once control is back in the event loop that was running when
// the dialog was hidden, so boxes the attempt runs meanwhile do not count as its end.
#pragma once

#include <QObject>

class QWidget;

class LoginDialogReaper : public QObject {
  Q_OBJECT

 public:
  // The reaper lives as the dialog's child.
  static void watch(QWidget* dialog);
  // What a launch does with a dialog it is done with: a hidden one goes at once, a visible
  // one (left for a retry) is watched. A null dialog (already gone) is left alone.
  static void letGo(QWidget* dialog);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit LoginDialogReaper(QWidget* dialog);
  QWidget* dialog_;
};
