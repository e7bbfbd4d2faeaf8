// The about dialog: the logo, the client's name and version, and the description.
#pragma once

#include "basewidget.h"

namespace Ui {
class AboutUI;
}

class AboutUI : public basewidget {
  Q_OBJECT

 public:
  explicit AboutUI(QWidget* parent = nullptr);
  ~AboutUI() override;

  void setLanguageText() override;
  void setUIStyle() override;
  // The client's name, one blank and its version without the last dotted part.
  void setVersionText();

 private:
  Ui::AboutUI* ui;
};
