// The connection list: row 0 opens the profile editor, one row per profile of the session
// table behind it; picking, creating, editing and deleting profiles; the connect state.
#include <QListWidget>

#include <cstring>

#include "ddm_log.h"
#include "language_setting.h"
#include "main_ui.h"
#include "ui_mainui.h"
#include "main_ui_private.h"
#include "mcombobox_item.h"
#include "message_box.h"
#include "profileinfoui.h"
#include "system_profile.h"
#include "text_helpers.h"
#include "ui_config_request.h"
#include "ui_context.h"
#include "util_log.h"

namespace {

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

QString keyText(const char* key) {
  return LanguageSetting::getInstance()->getText(QString::fromUtf8(key, static_cast<int>(strnlen(key, 256))));
}

int usedSessions() {
  const UISYSCONFIG_S* config = SystemProfile::getInstance()->getConfig();
  int used = 0;
  for (const UISESSION_S& session : config->Sessions) {
    if (session.ProfileName[0] != '\0') ++used;
  }
  return used;
}

}  // namespace

void MainUI::initConnectList() {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Start connect list init]"));
  const QString newText = text("/UI_MAIN/UI_MAIN_NEWCONNECT");
  d->newConnectItem = new MComboboxItem(newText, MComboboxItem::ROW_NEW_CONNECTION, 0);
  connect(d->newConnectItem, qOverload<QString>(&MComboboxItem::signal_showItem), this, &MainUI::MainUI_NewConnect_Show);
  connect(d->newConnectItem, &MComboboxItem::signal_removeItem, this, &MainUI::MainUI_NewConnect_Show);
  auto* row = new QListWidgetItem(d->connectList);
  d->connectList->setItemWidget(row, d->newConnectItem);
  ui->cb_linkname->setItemText(0, newText);
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG,
                QStringLiteral("[Init connect list][index is   0,text is   ") + newText + QStringLiteral("]"));

  SystemProfile* profile = SystemProfile::getInstance();
  const QString lastAccess = Util_GetBaseName(profile->getLastAccessSession());
  const UISYSCONFIG_S* config = profile->getConfig();
  int count = 1;
  for (const UISESSION_S& session : config->Sessions) {
    const QString name = Util_GetBaseName(QString::fromLocal8Bit(
        session.ProfileName, static_cast<int>(strnlen(session.ProfileName, sizeof session.ProfileName))));
    if (name.isEmpty() || (session.ConnectionType != LINK_TYPE_SSL && session.ConnectionType != LINK_TYPE_IPSEC)) {
      continue;
    }
    if (name == lastAccess) d->lastSessionRow = count;
    ++count;
    const int index =
        appendProfileRow(name, session.ConnectionType == LINK_TYPE_SSL ? MComboboxItem::ROW_SSL : MComboboxItem::ROW_IPSEC);
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG,
                  QStringLiteral("[Init connect list][index is    ") + QString::number(index) +
                      QStringLiteral(",text is ") + name + QStringLiteral("]"));
  }
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Finish connect list init]"));
}

int MainUI::appendProfileRow(const QString& name, int kind) {
  auto* item = new MComboboxItem(name, kind, 0);
  connect(item, qOverload<QString, LINK_TYPE>(&MComboboxItem::signal_showItem), this, &MainUI::MainUI_ConnectName_Show);
  connect(item, &MComboboxItem::signal_removeItem, this, &MainUI::MainUI_Connection_Delete);
  auto* row = new QListWidgetItem(d->connectList);
  d->connectList->setItemWidget(row, item);
  const int index = d->connectList->count() - 1;
  ui->cb_linkname->setItemText(index, name);
  return index;
}

void MainUI::insertConnectItem(const QString& name, int kind) {
  if (kind != MComboboxItem::ROW_SSL && kind != MComboboxItem::ROW_IPSEC) {
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_ERROR, QStringLiteral("[Connect List Insert failed][new item is null]"));
    return;
  }
  const int index = appendProfileRow(name, kind);
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_DEBUG,
                QStringLiteral("[Connect list insert][index is ") + QString::number(index) + QStringLiteral(",text is ") +
                    name + QStringLiteral("]"));
}

void MainUI::MainUI_ConnectName_Show(QString name, LINK_TYPE type) {
  // A combobox that cannot be edited ignores an empty current text: no connection shows
  // as no current row.
  if (name.isEmpty()) {
    ui->cb_linkname->setCurrentIndex(-1);
  } else {
    ui->cb_linkname->setCurrentText(name);
  }
  ui->cb_linkname->hidePopup();
  UIContext* context = UIContext::getInstance();
  context->setLinkType(static_cast<int>(type));
  context->setConnectName(name);
  updateConnectState();
}

void MainUI::on_cb_linkname_currentTextChanged(QString newText) {
  if (newText == text("/UI_MAIN/UI_MAIN_NEWCONNECT")) ui->cb_linkname->setCurrentIndex(-1);
}

void MainUI::MainUI_NewConnect_Show() {
  UIContext::getInstance()->setNewProfileFlag(true);
  if (usedSessions() >= static_cast<int>(UICONFIG_MAX_SESSIONS)) {
    Util_WarningBox(text("/UI_MAIN/UI_MAIN_PROFILE_MAX"), QString(), 0xFFFFFFFFu);
    return;
  }
  ProfileInfoUI editor(this);
  editor.initialize();
  connect(&editor, &ProfileInfoUI::signal_newconnect, this, &MainUI::MainUI_Connection_Create);
  editor.exec();
}

void MainUI::MainUI_ProfileDetail_Show() {
  if (ui->cb_linkname->currentText().isEmpty()) {
    UIContext::getInstance()->setNewProfileFlag(true);
    if (usedSessions() >= static_cast<int>(UICONFIG_MAX_SESSIONS)) {
      Util_WarningBox(text("/UI_MAIN/UI_MAIN_PROFILE_MAX"), QStringLiteral("MainUI"), 0xFFFFFFFFu);
      return;
    }
    ProfileInfoUI editor(this);
    editor.initialize();
    connect(&editor, &ProfileInfoUI::signal_newconnect, this, &MainUI::MainUI_Connection_Create);
    editor.exec();
    return;
  }
  UIContext::getInstance()->setNewProfileFlag(false);
  ProfileInfoUI editor(this);
  editor.initialize();
  connect(&editor, &ProfileInfoUI::signal_sendNewConnect, this, &MainUI::MainUI_ConnectList_GetSaveReturn_Update);
  editor.exec();
}

void MainUI::MainUI_Connection_Create(QString name, LINK_TYPE type) {
  if (type == LINK_TYPE_SSL) {
    insertConnectItem(name, MComboboxItem::ROW_SSL);
  } else if (type == LINK_TYPE_IPSEC) {
    insertConnectItem(name, MComboboxItem::ROW_IPSEC);
  } else {
    return;
  }
  MainUI_ConnectName_Show(name, type);
}

void MainUI::MainUI_ConnectList_GetSaveReturn_Update(QString newName, QString oldName, LINK_TYPE type) {
  if (!SystemProfile::getInstance()->init()) return;
  MainUI_Connection_ListItem_Delete(oldName);
  insertConnectItem(newName, type == LINK_TYPE_IPSEC ? MComboboxItem::ROW_IPSEC : MComboboxItem::ROW_SSL);
  MainUI_ConnectName_Show(newName, type);
}

void MainUI::MainUI_Connection_ListItem_Delete(QString name) {
  // From row 1: row 0 is the new-connection row, whatever text a profile has.
  for (int row = 1; row < d->connectList->count(); ++row) {
    QListWidgetItem* item = d->connectList->item(row);
    auto* widget = qobject_cast<MComboboxItem*>(d->connectList->itemWidget(item));
    if (widget != nullptr && widget->text() == name) {
      d->connectList->removeItemWidget(item);
      delete d->connectList->takeItem(row);
      return;
    }
  }
}

void MainUI::MainUI_Connection_Delete(QString name) {
  const QString question = text("/UI_MAIN/UI_MAIN_DELCONENCTION_WARNING") + QStringLiteral("  ") + name +
                           QStringLiteral("  ?   ");
  if (!Util_QuestionBox(question)) return;
  MainUI_Connection_ListItem_Delete(name);
  deleteProfile(name);
  if (d->connectList->count() < 2) {
    MainUI_ConnectName_Show(QString(), LINK_TYPE_NONE);
  } else {
    auto* first = qobject_cast<MComboboxItem*>(d->connectList->itemWidget(d->connectList->item(1)));
    if (first != nullptr) MainUI_ConnectName_Show(first->text(), static_cast<LINK_TYPE>(first->linkType()));
  }
  updateConnectState();
}

void MainUI::deleteProfile(const QString& name) {
  const QByteArray fileName = Util_GetIniFileName(name).toUtf8();
  char key[256] = {0};
  uint32_t done = 0;
  if (Cfm_ProfileDelete(fileName.constData(), key, &done) != 0) {
    Util_WarningBox(LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR, QStringLiteral("MainUI"),
                    0xFFFFFFFFu);
    return;
  }
  if (done != 1) Util_WarningBox(keyText(key), QStringLiteral("MainUI"), 0xFFFFFFFFu);
  SystemProfile::getInstance()->init();
}

bool MainUI::readCurrentProfile() {
  const QByteArray fileName = Util_GetIniFileName(UIContext::getInstance()->getConnectName()).toUtf8();
  char key[256] = {0};
  uint32_t done = 0;
  if (Cfm_ProfileRead(fileName.constData(), LINK_TYPE_SSL, d->sslProfile, key, &done) != 0) {
    Util_WarningBox(LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR, QStringLiteral("MainUI"),
                    0xFFFFFFFFu);
    return false;
  }
  if (done != 1) {
    Util_WarningBox(keyText(key), QStringLiteral("MainUI"), 0xFFFFFFFFu);
    return false;
  }
  return true;
}

void MainUI::updateConnectState() {
  QString state = QStringLiteral("10");
  if (UIContext::getInstance()->getLoginState()) {
    state = QStringLiteral("01");
  } else if (d->connectList->count() <= 1 || d->loginDialogOpen) {
    state = QStringLiteral("00");
  }
  MainUI_SysTrayIcon_Changed(state);
}

void MainUI::MainUI_ConnectList_Popup() { ui->cb_linkname->showPopup(); }
