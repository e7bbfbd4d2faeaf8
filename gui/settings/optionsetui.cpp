#include "optionsetui.h"

#include "image_file.h"
#include "language_setting.h"
#include "option_settings.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_optionsetui.h"
#include "util_log.h"

namespace {

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

}  // namespace

OptionSetUI::OptionSetUI(QWidget* parent) : basewidget(parent), ui(new Ui::OptionSetUI) { ui->setupUi(this); }

OptionSetUI::~OptionSetUI() { delete ui; }

void OptionSetUI::initUI() {
  basewidget::initUI();
  setFixedSize(size());
  initOptions();
}

void OptionSetUI::initOptions() {
  Util_WriteLog(0, 1, QStringLiteral("[Start option ui init]"));
  initLanguageList();
  const OptionValues values = OptionSettings::read();
  ui->cb_blockConnection->setChecked(values.blockConnection);
  ui->cb_startUp->setChecked(values.startUp);
  if (UIContext::getInstance()->getSystemType() == 1) {
    ui->cb_blockConnection->setEnabled(false);
    ui->cb_startUp->setEnabled(false);
  }
  ui->cb_LatestVersion->setChecked(values.versionCheck);
  // Shown for a newer version the user chose not to hear of; a later toggle leaves it.
  ui->l_VersionTip->hide();
  if (!UIContext::getInstance()->getLatestVersion() && !ui->cb_LatestVersion->isChecked()) ui->l_VersionTip->show();
  Util_WriteLog(0, 1, QStringLiteral("[Finish option ui init]"));
}

void OptionSetUI::initLanguageList() {
  const LanguageChoice choice =
      OptionSettings::languageChoice(UIContext::getInstance()->getAppPath(), SystemProfile::getInstance()->getLanguageId());
  for (const QString& name : choice.names) ui->cb_language->addItem(name);
  if (choice.current >= 0) ui->cb_language->setCurrentIndex(choice.current);
}

void OptionSetUI::setLanguageText() {
  setWindowTitle(text("/UI_OPTIONSET/UI_OPTIONSET_TITLE"));
  ui->l_VersionTip->setText(text("/UI_OPTIONSET/UI_OPTIONSET_LABEL_LATESTVERSION"));
  ui->cb_startUp->setText(text("/UI_OPTIONSET/UI_OPTIONSET_CHECKBOX_STARTUP"));
  ui->cb_LatestVersion->setText(text("/UI_OPTIONSET/UI_OPTIONSET_CHECKBOX_LATESTVERSION"));
  ui->cb_blockConnection->setText(text("/UI_OPTIONSET/UI_OPTIONSET_CHECKBOX_BLOCKCONNECTION"));
  ui->l_uiLanguage->setText(text("/UI_OPTIONSET/UI_OPTIONSET_LABEL_UILANGUAGE"));
  ui->pb_advancedSave->setText(text("/UI_OPTIONSET/UI_OPTIONSET_PUSHBUTTON_SAVE"));
  ui->pb_advancedCancel->setText(text("/UI_OPTIONSET/UI_OPTIONSET_PUSHBUTTON_CANCEL"));
  ui->pb_advancedApply->setText(text("/UI_OPTIONSET/UI_OPTIONSET_PUSHBUTTON_APPLY"));
}

// The picture is looked for where the style sheet will name it, the image folder, so a start
// from another working folder finds it too.
void OptionSetUI::setUIStyle() {
  Util_SetCustomBackground(ui->sw_label);
}

void OptionSetUI::on_pb_advancedApply_clicked() {
  Util_WriteLog(0, 1, QStringLiteral("[Start option ui to apply]"));
  OptionValues values;
  values.startUp = ui->cb_startUp->isChecked();
  StartUp(values.startUp);
  const QString appPath = UIContext::getInstance()->getAppPath();
  values.languageId = OptionSettings::languageIdFor(appPath, ui->cb_language->currentText());
  applyLanguage(values.languageId);
  emit signal_languageChange();
  values.blockConnection = ui->cb_blockConnection->isChecked();
  values.versionCheck = ui->cb_LatestVersion->isChecked();
  OptionSettings::store(values);
  Util_WriteLog(0, 1, QStringLiteral("[Finish option ui to apply]"));
}

void OptionSetUI::applyLanguage(int languageId) {
  LanguageSetting::getInstance()->init(languageId, UIContext::getInstance()->getAppPath());
  setLanguageText();
}

// A failed save has shown its own box; the dialog closes either way.
void OptionSetUI::on_pb_advancedSave_clicked() {
  on_pb_advancedApply_clicked();
  SystemProfile::getInstance()->save();
  accept();
}

void OptionSetUI::on_pb_advancedCancel_clicked() { accept(); }

void OptionSetUI::StartUp(bool checked) { OptionSettings::applyStartUp(checked); }
