#include "aboutui.h"

#include "image_file.h"
#include "language_setting.h"
#include "system_profile.h"
#include "text_helpers.h"
#include "ui_aboutui.h"

AboutUI::AboutUI(QWidget* parent) : basewidget(parent), ui(new Ui::AboutUI) {
  ui->setupUi(this);
  setFixedSize(size());
  setVersionText();
}

AboutUI::~AboutUI() { delete ui; }

// The service supplies both texts: shown as plain text, never as markup.
void AboutUI::setVersionText() {
  SystemProfile* profile = SystemProfile::getInstance();
  ui->l_Versions->setTextFormat(Qt::PlainText);
  ui->l_Versions->setText(profile->getClientName() + QLatin1Char(' ') + Util_GetBaseName(profile->getClientVersion()));
}

void AboutUI::setLanguageText() {
  LanguageSetting* language = LanguageSetting::getInstance();
  setWindowTitle(language->getText(QStringLiteral("/UI_ABOUT/UI_ABOUT_TITLE")));
  ui->l_Description->setText(language->getText(QStringLiteral("/UI_ABOUT/UI_ABOUT_LABEL_Description")));
}

void AboutUI::setUIStyle() {
  Util_SetCustomBackground(ui->sw_label);
}
