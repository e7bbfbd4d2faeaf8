#include "basewidget.h"

#include "system_profile.h"
#include "ui_basewidget.h"

basewidget::basewidget(QWidget* parent) : QDialog(parent, Qt::WindowFlags()), ui(new Ui::basewidget) {
  ui->setupUi(this);
}

basewidget::~basewidget() { delete ui; }

void basewidget::initialize() {
  initUI();
  initValidator();
  setLanguageText();
  setToolTips();
  if (SystemProfile::getInstance()->getStyleFlag() == QLatin1String("true")) setUIStyle();
}

void basewidget::initUI() { setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint); }

void basewidget::initValidator() {}

void basewidget::setLanguageText() {}

void basewidget::setUIStyle() {}

void basewidget::setToolTips() {}
