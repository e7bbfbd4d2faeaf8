// The base of the main window and of every dialog with a form of its own. The constructor
// builds the widget tree only; the owner then calls initialize() once, which runs the hooks
// in a fixed order, and only then shows or runs the window.
#pragma once

#include <QDialog>

namespace Ui {
class basewidget;
}

class basewidget : public QDialog {
  Q_OBJECT

 public:
  explicit basewidget(QWidget* parent = nullptr);
  ~basewidget() override;

  // initUI, initValidator, setLanguageText, setToolTips, then setUIStyle only when the
  // configuration's style flag is exactly "true".
  virtual void initialize();
  // Window flags: a dialog whose title bar offers the close button only. Overrides call it first.
  virtual void initUI();
  virtual void initValidator();
  // Sets every visible text; runs again on a change of language.
  virtual void setLanguageText();
  virtual void setUIStyle();
  virtual void setToolTips();

 private:
  Ui::basewidget* ui;
};
