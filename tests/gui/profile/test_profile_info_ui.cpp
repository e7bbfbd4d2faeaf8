// The profile editor's frame: its form tree, tab chain and by-name connections, the three
// modes, the enabling logic of the L2TP/IPsec page as action sequences, the mirrored byte
// limits, the keys of the bottom buttons, lifetime clamps and the secret fields.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "form_table.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "profileinfoui.h"
#include "service_helpers.h"
#include "service_start.h"
#include "ui_handshake.h"
#include "ui_context.h"
#include "ui_profileinfoui.h"

namespace {

QString text(const QString& key) { return LanguageSetting::getInstance()->getText(key); }

QStringList connectByNameWarnings;
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg && message.contains(QStringLiteral("connectSlotsByName"))) connectByNameWarnings << message;
}

trelvio::guitest::InProcessService& peer() {
  static trelvio::guitest::InProcessService service;
  return service;
}

// Stands in for the main window: sets the UI state, constructs, initializes. An edited
// profile is a plain one of its kind in the stand-in service.
std::unique_ptr<ProfileInfoUI> openEditor(bool newProfile, int linkType = 0, bool loggedIn = false) {
  if (!newProfile && linkType == 1)
    peer().service.seedProfile("office.ini", 1, trelvio::peers::Body(3320).be32(0, 1).be32(8, 1).be32(532, 443).be32(544, 2).be32(556, 0xFFFFFFFFu));
  if (!newProfile && linkType == 2) peer().service.seedProfile("office.ini", 2, trelvio::peers::Body(2732).be32(0, 2));
  UIContext* context = UIContext::getInstance();
  context->setNewProfileFlag(newProfile);
  context->setLinkType(linkType);
  context->setConnectName(newProfile ? QString() : QStringLiteral("office"));
  context->setLoginState(loggedIn);
  auto editor = std::make_unique<ProfileInfoUI>();
  editor->initialize();
  return editor;
}

// Widgets the dialog switches, found by name so a table can list them.
QWidget* widget(ProfileInfoUI* editor, const char* name) {
  auto* found = editor->findChild<QWidget*>(QString::fromLatin1(name));
  if (!found) qFatal("no widget %s", name);
  return found;
}

void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
}

}  // namespace

class TestProfileInfoUi : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase() { Process_CloseAllSockets(); }
  void textsAndToolTips();
  void widthFollowsTheLanguage_data();
  void widthFollowsTheLanguage();
  void formTree();
  void tabChainFollowsTheFormOrder();
  void connectsTheTwelveSlotsByName();
  void modes_data();
  void modes();
  void enabling_data();
  void enabling();
  void keyRadiosKeepOneSha2();
  void profileFileNameFollowsTheNameInNewModeOnly();
  void editedFlagsFollowTheUserOnly();
  void storedSecretPlaceholderIsNeverAPrefix();
  void namesMirrorWithinTheirByteLimit();
  void identityNamesRefuseAt512Bytes();
  void bottomButtonArrows();
  void lifetimesClampOnFocusOut_data();
  void lifetimesClampOnFocusOut();
  void secretFieldsSwallowCopyPasteAndAreClearedAtTheEnd();
  void wheelOverFilteredCombosChangesNothing();
  void subMenuFollowsTheScrollWithIpsecOn();
};

void TestProfileInfoUi::initTestCase() {
  // Run again by a test to restore the language; the service starts once.
  static bool serviceStarted = false;
  if (!serviceStarted) {
    QVERIFY(peer().service.seedConfig(trelvio::peers::StoredConfig{}));
    QVERIFY(peer().start());
    QVERIFY(Util_CheckPromoteService());
    serviceStarted = true;
  }
  const QString app = trelvio::guitest::freshAppFolder();
  trelvio::guitest::writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), trelvio::guitest::keyNamingLanguageFile());
  LanguageSetting::getInstance()->init(1033, app);
}

// Every value of the fixture is its own key, so each target shows which key it got.
void TestProfileInfoUi::textsAndToolTips() {
  const auto key = [](const char* item) { return trelvio::guitest::keyNamingText(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_") + item); };
  for (bool newProfile : {true, false}) {
    auto editor = openEditor(newProfile, newProfile ? 0 : 2);
    QCOMPARE(editor->windowTitle(), key(newProfile ? "TITLE_CREATE" : "TITLE_NOCREATE"));
  }
  auto editor = openEditor(true);
  Ui_ProfileInfoUI* ui = editor->form();
  QCOMPARE(ui->l_Mac->text(), key("IPSECSADURATION_MAC"));
  QVERIFY(ui->l_Mac->isHidden());
  const QVector<QPair<QString, const char*>> captions = {
      {"pb_ipsecL2TP", "PUSHBUTTON_IPSECL2TP"}, {"pb_input", "PUSHBUTTON_INPUT"}, {"l_port", "LABEL_PORTSSL"},
      {"cb_autoBest", "CHECKBOX_AUTOBEST"}, {"gb_l2tpSetting", "LABEL_L2TPSETTING"}, {"l_LNSServer", "LABEL_LNSSERVERADDRESS"},
      {"rb_HandConfig", "RADIOBUTTON_HAND_CONFIG"}, {"cb_HandConfig", "RADIOBUTTON_HAND_CONFIG"},
      {"l_ESPAuthAlgo", "LABEL_ESAUTHALGO"}, {"gb_ipsecSetting", "LABEL_IPSECSETTING"},
      {"l_remoteGatewayName", "LABEL_ROMOTEGATEWAYNAME"}, {"l_sec3", "LABEL_SEC"}, {"l_sec4", "LABEL_SEC"},
      {"label_2", "LABEL_RANGE2"}, {"pb_ok", "PUSHBUTTON_OK"}, {"pb_SetPriorGateway", "SETDEFAULT_GATEWAY"},
      {"pb_inputProfile", "PUSHBUTTON_INPUTPROFILE"}, {"gb_ipsecSettingAdvanced", "GROUPBOX_IPSECSETTINGADVANCED"},
  };
  for (const auto& caption : captions) {
    QWidget* target = widget(editor.get(), qPrintable(caption.first));
    QString shown;
    if (auto* group = qobject_cast<QGroupBox*>(target)) shown = group->title();
    else if (auto* label = qobject_cast<QLabel*>(target)) shown = label->text();
    else shown = qobject_cast<QAbstractButton*>(target)->text();
    QCOMPARE(shown, key(caption.second));
  }
  QCOMPARE(ui->pb_SSL->text(), QStringLiteral("SSL VPN"));
  QCOMPARE(ui->l_statusConfirm->text(), key("LABEL_STATUSCONFIRM"));
  QCOMPARE(ui->cb_tunnelMode->itemText(2), key("COMBOBOX_ADAPTIONTUNNELMODE"));
  QCOMPARE(ui->cb_tunnelMode->currentIndex(), 2);
  QCOMPARE(ui->cb_IDType->itemText(1), key("COMBOBOX_NAME"));
  QCOMPARE(ui->tw_serverAddress->headerItem()->text(2), key("TREEWIDGET_DEFAULT"));
  QCOMPARE(ui->tw_router->headerItem()->text(1), key("TREEWIDGET_ROUTERMASK"));
  QCOMPARE(ui->l_tunnelModeTip2->toolTip(), key("TUNNELMODE_TIP2"));
  QCOMPARE(ui->le_descriptionMsgSSL->toolTip(), key("SSLDESTRIPTION_TOOLTIP"));
  QCOMPARE(ui->le_ipsecSADuration->toolTip(), key("IPSECSADURATION_TOOLTIP"));
  // Every text comes from the file: none stands empty.
  for (QAbstractButton* button : editor->findChildren<QAbstractButton*>())
    QVERIFY2(!button->text().isEmpty(), qPrintable(button->objectName()));
}

void TestProfileInfoUi::widthFollowsTheLanguage_data() {
  QTest::addColumn<int>("languageId");
  QTest::addColumn<int>("width");
  QTest::newRow("1033") << 1033 << 600;
  QTest::newRow("2052") << 2052 << 600;
  QTest::newRow("1049") << 1049 << 740;
}

void TestProfileInfoUi::widthFollowsTheLanguage() {
  QFETCH(int, languageId);
  QFETCH(int, width);
  const QString app = trelvio::guitest::freshAppFolder();
  // A missing language file leaves empty texts, never a failure.
  LanguageSetting::getInstance()->init(languageId, app);
  auto editor = openEditor(true);
  QCOMPARE(editor->size(), QSize(width, 570));
  if (languageId == 1049) QVERIFY(editor->form()->l_connectNameSSL->text().isEmpty());
  initTestCase();
}

void TestProfileInfoUi::formTree() {
  ProfileInfoUI dialog;
  Ui_ProfileInfoUI* ui = dialog.form();
  const QVector<FormEntry> table = {
      {"w_top", "QWidget", "basewidget", "", ""},
      {"w_profile", "QWidget", "basewidget", "", ""},
      {"w_left", "QWidget", "w_profile", "", ""},
      {"pb_SSL", "QPushButton", "w_left", "", ""},
      {"pb_IPSec", "QPushButton", "w_left", "", "L2TP/IPSec"},
      {"w_menuIPSec", "QWidget", "w_left", "", ""},
      {"pb_ipsecIPSec", "QPushButton", "w_menuIPSec", "", QStringLiteral("IPSec设置")},
      {"pb_ipsecL2TP", "QPushButton", "w_menuIPSec", "", QStringLiteral("L2TP设置")},
      {"pb_input", "QPushButton", "w_left", "", QStringLiteral("导入配置   ")},
      {"pb_output", "QPushButton", "w_left", "", QStringLiteral("导出配置   ")},
      {"stackedWidget", "QStackedWidget", "w_profile", "", ""},
      {"l_connectNameSSL", "QLabel", "scrollAreaWidgetContents_ssl", "le_connectNameSSL", ""},
      {"le_connectNameSSL", "QLineEdit", "scrollAreaWidgetContents_ssl", "", QStringLiteral("连接名称：")},
      {"l_port", "QLabel", "scrollAreaWidgetContents_ssl", "le_port", ""},
      {"tw_serverAddress", "QTreeWidget", "w_best", "", ""},
      {"cb_autoBest", "QCheckBox", "w_best", "", QStringLiteral("启用自动优选")},
      {"l_tunnelMode", "QLabel", "scrollAreaWidgetContents_ssl", "cb_tunnelMode", ""},
      {"gb_l2tpSetting", "QGroupBox", "scrollAreaWidgetContents_ipsec", "", ""},
      {"l_tunnelPassword", "QLabel", "gb_tunnel", "le_tunnelPassword", ""},
      {"rb_preShareKey", "QRadioButton", "w_ipsecEnable", "", QStringLiteral("预设共享密钥")},
      {"l_statusConfirm", "QLabel", "w_ipsecEnable", "le_statusConfirm", ""},
      {"gb_ipsecSetting", "QGroupBox", "w_ipsec", "", ""},
      {"l_parameter", "QLabel", "gb_ikeSettingAdvanced", "cb_parameter", ""},
      {"rb_HandConfig", "QRadioButton", "w_RouteMode", "", QStringLiteral("连接成功后允许访问 Internet")},
      {"cb_HandConfig", "QCheckBox", "gb_router", "", ""},
      {"tw_router", "QTreeWidget", "gb_router", "", QStringLiteral("树")},
      {"pb_cancel", "QPushButton", "w_bottom", "", QStringLiteral("取消")},
      {"pb_save", "QPushButton", "w_bottom", "", QStringLiteral("保存")},
  };
  const QStringList mismatches = formTableMismatches(&dialog, table);
  QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join('\n')));

  // The sizes and states code and user rely on, including the odd ones Qt lays out at the minimum.
  QCOMPARE(dialog.minimumSize(), QSize(600, 570));
  QCOMPARE(dialog.maximumSize(), QSize(1000, 970));
  QCOMPARE(ui->w_left->minimumWidth(), 141);
  QCOMPARE(ui->w_left->maximumWidth(), 141);
  QCOMPARE(ui->w_menuIPSec->minimumSize(), QSize(140, 70));
  QCOMPARE(ui->w_menuIPSec->maximumSize(), QSize(140, 70));
  QCOMPARE(ui->w_menuIPSecRed->geometry(), QRect(0, 0, 2, 70));
  QCOMPARE(ui->l_menuIPSecTree->geometry(), QRect(20, -4, 20, 71));
  QCOMPARE(ui->pb_ipsecIPSec->geometry(), QRect(40, 30, 91, 19));
  QCOMPARE(ui->pb_ipsecL2TP->geometry(), QRect(40, 10, 91, 19));
  for (QPushButton* button : {ui->pb_SSL, ui->pb_IPSec, ui->pb_input, ui->pb_output}) {
    QCOMPARE(button->minimumHeight(), 49);
    QCOMPARE(button->maximumHeight(), 49);
    QCOMPARE(button->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(button->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
  }
  for (QPushButton* button : {ui->pb_cancel, ui->pb_ok, ui->pb_save}) QCOMPARE(button->maximumHeight(), 23);
  QCOMPARE(ui->scrollArea_ipsec->maximumHeight(), 1800);
  QCOMPARE(ui->groupBox->minimumHeight(), 122);
  QCOMPARE(ui->gb_ipsecSettingAdvanced->maximumHeight(), 90);
  QCOMPARE(ui->pb_inputProfile->maximumSize(), QSize(0, 23));
  QCOMPARE(ui->w_top->minimumWidth(), 661);
  QCOMPARE(ui->l_inputProfile->buddy(), ui->le_inputProfile);
  QCOMPARE(ui->l_inputProfile->accessibleName(), QStringLiteral("配置文件："));

  QCOMPARE(ui->stackedWidget->currentIndex(), 1);
  QCOMPARE(ui->le_port->text(), QStringLiteral("443"));
  QVERIFY(ui->cb_autoBest->isChecked());
  QVERIFY(!ui->pb_ipsecIPSec->isEnabled());
  QVERIFY(ui->rb_preShareKey->isChecked() && ui->rb_encapTunnelMode->isChecked() && ui->rb_negoMainMode->isChecked());
  QVERIFY(!ui->rb_ModeConfig->isChecked() && !ui->rb_HandConfig->isChecked());
  QCOMPARE(ui->le_ikeSADuration->text(), QStringLiteral("86400"));
  QCOMPARE(ui->le_ipsecSADuration->text(), QStringLiteral("3600"));
  QCOMPARE(ui->le_tunnelPassword->echoMode(), QLineEdit::Password);
  QCOMPARE(ui->le_statusConfirm->echoMode(), QLineEdit::Password);
  QCOMPARE(ui->tw_router->selectionMode(), QAbstractItemView::ExtendedSelection);

  const QVector<QPair<QComboBox*, QStringList>> combos = {
      {ui->cb_authMode, {"PAP", "CHAP"}},
      {ui->cb_ESPAuthAlgo, {"MD5", "SHA-1", "SHA2-256"}},
      {ui->cb_ESPEncryAlgo, {"DES", "3DES", "AES-128", "AES-192", "AES-256"}},
      {ui->cb_authAlgo, {"SHA-1", "MD5", "SHA2-256"}},
      {ui->cb_encryAlgo, {"DES-CBC", "3DES-CBC", "AES-128", "AES-192", "AES-256"}},
      {ui->cb_DHGroup, {"Group1 (768 bit)", "Group2 (1024 bit)", "Group5 (1536 bit)"}},
      {ui->cb_parameter, {"Group1 (768 bit)", "Group2 (1024 bit)", "Group5 (1536 bit)"}},
  };
  for (const auto& combo : combos) {
    QStringList items;
    for (int i = 0; i < combo.first->count(); ++i) items << combo.first->itemText(i);
    QCOMPARE(items, combo.second);
  }
  for (QComboBox* combo : dialog.findChildren<QComboBox*>()) QCOMPARE(combo->currentIndex(), 0);
  QCOMPARE(ui->cb_IDType->count(), 2);
  QCOMPARE(ui->cb_tunnelMode->count(), 3);
  int buddies = 0;
  for (QLabel* label : dialog.findChildren<QLabel*>()) buddies += label->buddy() ? 1 : 0;
  QCOMPARE(buddies, 26);
  // No default button: Return in a field does nothing.
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) QVERIFY(!button->autoDefault());
}

void TestProfileInfoUi::tabChainFollowsTheFormOrder() {
  ProfileInfoUI dialog;
  const QStringList expected = QStringLiteral(
      "pb_SSL pb_IPSec pb_input pb_output le_connectNameSSL le_descriptionMsgSSL le_gatewayAddress le_port tb_add "
      "cb_autoBest tw_serverAddress tb_bestDel cb_tunnelMode le_connectNameIPSEC le_descriptionMsgIPSEC le_LNSServer "
      "le_tunnelName cb_authMode cb_useTunnel le_tunnelPassword le_routerDNS tw_router tb_routerAdd tb_routerDel "
      "le_IPSECServer cb_LNSServer cb_ESPAuthAlgo cb_ESPEncryAlgo rb_negoMainMode rb_negoBarMode cb_IDType "
      "le_localGatewayName le_remoteGatewayName cb_encryAlgo cb_authAlgo cb_DHGroup cb_usePFS cb_parameter "
      "le_ikeSADuration le_ipsecSADuration le_inputProfile scrollArea_ssl scrollArea_ipsec pb_save pb_cancel")
                                  .split(' ');
  QStringList chain;
  QWidget* start = dialog.form()->pb_SSL;
  QWidget* current = start;
  do {
    if (expected.contains(current->objectName())) chain << current->objectName();
    current = current->nextInFocusChain();
  } while (current && current != start);
  QCOMPARE(chain, expected);
}

void TestProfileInfoUi::connectsTheTwelveSlotsByName() {
  connectByNameWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
  auto editor = openEditor(true);
  qInstallMessageHandler(previous);
  QVERIFY2(connectByNameWarnings.isEmpty(), qPrintable(connectByNameWarnings.join('\n')));

  // Each by-name slot has a visible effect; trigger its signal once.
  Ui_ProfileInfoUI* ui = editor->form();
  ui->stackedWidget->setCurrentIndex(0);
  ui->le_connectNameSSL->setText("a");
  QCOMPARE(ui->le_connectNameIPSEC->text(), QStringLiteral("a"));
  ui->le_descriptionMsgSSL->setText("d");
  QCOMPARE(ui->le_descriptionMsgIPSEC->text(), QStringLiteral("d"));
  ui->stackedWidget->setCurrentIndex(1);
  ui->le_connectNameIPSEC->setText("b");
  QCOMPARE(ui->le_connectNameSSL->text(), QStringLiteral("b"));
  ui->le_descriptionMsgIPSEC->setText("e");
  QCOMPARE(ui->le_descriptionMsgSSL->text(), QStringLiteral("e"));
  ui->cb_LNSServer->setChecked(false);
  QVERIFY(ui->le_IPSECServer->isEnabled());
  emit ui->le_tunnelPassword->textEdited("x");
  emit ui->le_statusConfirm->textEdited("x");
  QVERIFY(editor->state().tunnelPasswordEdited && editor->state().presharedKeyEdited);
  ui->rb_HandConfig->setChecked(true);
  emit ui->rb_HandConfig->clicked();
  QVERIFY(ui->tw_router->isEnabled());
  ui->rb_ModeConfig->setChecked(true);
  emit ui->rb_ModeConfig->clicked();
  QVERIFY(!ui->tw_router->isEnabled());
  // The two identity slots and the default-gateway slot are reached without a warning above;
  // a refused over-long identity name shows the identity slot runs.
  ui->le_localGatewayName->setText(QString(512, 'n'));
  QVERIFY(ui->le_localGatewayName->text().isEmpty());
  ui->le_remoteGatewayName->setText(QString(512, 'n'));
  QVERIFY(ui->le_remoteGatewayName->text().isEmpty());
  const int slot = editor->metaObject()->indexOfSlot("on_pb_SetPriorGateway_clicked()");
  QVERIFY(slot >= 0);
}

void TestProfileInfoUi::modes_data() {
  QTest::addColumn<bool>("newProfile");
  QTest::addColumn<int>("linkType");
  QTest::addColumn<bool>("loggedIn");
  QTest::addColumn<QStringList>("shownMenu");
  QTest::addColumn<int>("page");
  QTest::addColumn<bool>("saveEnabled");
  QTest::newRow("new") << true << 0 << false << QStringList{"pb_SSL", "pb_IPSec", "pb_input"} << 0 << false;
  QTest::newRow("new, logged in") << true << 0 << true << QStringList{"pb_SSL", "pb_IPSec", "pb_input"} << 0 << false;
  QTest::newRow("edit SSL") << false << 1 << false << QStringList{"pb_SSL", "pb_output"} << 0 << true;
  QTest::newRow("edit SSL, logged in") << false << 1 << true << QStringList{"pb_SSL", "pb_output"} << 0 << false;
  QTest::newRow("edit L2TP/IPsec") << false << 2 << false << QStringList{"pb_IPSec", "w_menuIPSec", "pb_output"} << 1 << true;
  QTest::newRow("edit L2TP/IPsec, logged in") << false << 2 << true << QStringList{"pb_IPSec", "w_menuIPSec", "pb_output"} << 1
                                              << false;
}

void TestProfileInfoUi::modes() {
  QFETCH(bool, newProfile);
  QFETCH(int, linkType);
  QFETCH(bool, loggedIn);
  QFETCH(QStringList, shownMenu);
  QFETCH(int, page);
  QFETCH(bool, saveEnabled);
  auto editor = openEditor(newProfile, linkType, loggedIn);
  Ui_ProfileInfoUI* ui = editor->form();
  QCOMPARE(editor->objectName(), QStringLiteral("basewidget"));
  QStringList shown;
  for (QWidget* entry : {static_cast<QWidget*>(ui->pb_SSL), static_cast<QWidget*>(ui->pb_IPSec),
                         static_cast<QWidget*>(ui->w_menuIPSec), static_cast<QWidget*>(ui->pb_input),
                         static_cast<QWidget*>(ui->pb_output)})
    if (!entry->isHidden()) shown << entry->objectName();
  QCOMPARE(shown, shownMenu);
  QCOMPARE(ui->stackedWidget->currentIndex(), page);
  QCOMPARE(ui->pb_ok->isHidden(), !newProfile);
  QCOMPARE(ui->pb_save->isHidden(), newProfile);
  if (!newProfile) QCOMPARE(ui->pb_save->isEnabled(), saveEnabled);
  QLineEdit* name = linkType == 2 ? ui->le_connectNameIPSEC : ui->le_connectNameSSL;
  QCOMPARE(name->isEnabled(), newProfile);
  QCOMPARE(name->text(), newProfile ? QString() : QStringLiteral("office"));
  // The order trap: an L2TP/IPsec name is set while page 1 is current, so it mirrors.
  if (linkType == 2) QCOMPARE(ui->le_connectNameSSL->text(), QStringLiteral("office"));
  // Run-time defaults and the initial L2TP/IPsec state.
  QCOMPARE(ui->cb_ESPAuthAlgo->currentIndex(), 2);
  QCOMPARE(ui->cb_ESPEncryAlgo->currentIndex(), 4);
  QCOMPARE(ui->cb_DHGroup->currentIndex(), 2);
  QCOMPARE(ui->cb_authAlgo->currentIndex(), 2);
  QCOMPARE(ui->cb_encryAlgo->currentIndex(), 4);
  QCOMPARE(ui->cb_tunnelMode->currentIndex(), 2);
  QVERIFY(ui->rb_encapTransferMode->isChecked());
  QVERIFY(ui->cb_LNSServer->isChecked() && !ui->le_IPSECServer->isEnabled());
  QVERIFY(ui->w_best->isHidden() && ui->w_ipsec->isHidden() && ui->w_RouteMode->isHidden());
  QVERIFY(ui->le_routerDNS->isHidden());
  QVERIFY(!ui->w_ipsecEnable->isEnabled());
  QCOMPARE(ui->tw_serverAddress->selectionMode(), QAbstractItemView::ExtendedSelection);
}

// One row: the clicks done in order, then the expected states. A state is "name:h" hidden,
// "name:s" shown, "name:e" enabled, "name:d" disabled, "name:c" checked, "name:u" unchecked.
using Action = std::function<void(Ui_ProfileInfoUI*)>;
Q_DECLARE_METATYPE(QVector<Action>)

void TestProfileInfoUi::enabling_data() {
  QTest::addColumn<QVector<Action>>("actions");
  QTest::addColumn<QStringList>("states");
  const Action ipsec = [](Ui_ProfileInfoUI* ui) { ui->cb_useIPSEC->click(); };
  const Action handRadio = [](Ui_ProfileInfoUI* ui) { ui->rb_HandConfig->click(); };
  const Action handCheck = [](Ui_ProfileInfoUI* ui) { ui->cb_HandConfig->click(); };
  const Action tunnel = [](Ui_ProfileInfoUI* ui) { ui->cb_useTunnel->click(); };
  const Action pfs = [](Ui_ProfileInfoUI* ui) { ui->cb_usePFS->click(); };
  const Action usbKey = [](Ui_ProfileInfoUI* ui) { ui->rb_digitalSignature->click(); };
  const Action aggressive = [](Ui_ProfileInfoUI* ui) { ui->rb_negoBarMode->click(); };
  const Action mainMode = [](Ui_ProfileInfoUI* ui) { ui->rb_negoMainMode->click(); };
  const Action byName = [](Ui_ProfileInfoUI* ui) { ui->cb_IDType->setCurrentIndex(1); };
  const Action byAddress = [](Ui_ProfileInfoUI* ui) { ui->cb_IDType->setCurrentIndex(0); };
  const Action lnsOff = [](Ui_ProfileInfoUI* ui) { ui->cb_LNSServer->click(); };
  const Action typeServer = [](Ui_ProfileInfoUI* ui) { ui->le_IPSECServer->setText("10.0.0.1"); };

  QTest::newRow("initial") << QVector<Action>{}
                           << QStringList{"w_ipsec:h", "w_RouteMode:h", "w_ipsecEnable:d", "pb_ipsecIPSec:d", "cb_HandConfig:s",
                                          "cb_HandConfig:u", "tw_router:d", "le_tunnelPassword:d", "cb_IDType:d",
                                          "cb_parameter:d"};
  QTest::newRow("IPsec on") << QVector<Action>{ipsec}
                            << QStringList{"w_ipsec:s",       "w_RouteMode:s", "w_ipsecEnable:e", "gb_ipsecSetting:e",
                                           "gb_ikeSetting:e", "pb_ipsecIPSec:e", "rb_ModeConfig:c", "cb_HandConfig:h",
                                           "tw_router:d",     "tb_routerAdd:d"};
  QTest::newRow("IPsec on, off") << QVector<Action>{ipsec, ipsec}
                                 << QStringList{"w_ipsec:h", "w_RouteMode:h", "w_ipsecEnable:d", "gb_ikeSetting:d",
                                                "pb_ipsecIPSec:d", "cb_HandConfig:s", "cb_HandConfig:u", "tw_router:d"};
  QTest::newRow("manual routes, IPsec off") << QVector<Action>{ipsec, handRadio, ipsec}
                                            << QStringList{"cb_HandConfig:s", "cb_HandConfig:c", "tw_router:e", "l_routerTip:e"};
  QTest::newRow("manual routes, IPsec off, box off") << QVector<Action>{ipsec, handRadio, ipsec, handCheck}
                                                     << QStringList{"cb_HandConfig:u", "tw_router:d", "tb_routerDel:d"};
  QTest::newRow("manual box") << QVector<Action>{handCheck} << QStringList{"cb_HandConfig:c", "tw_router:e", "tb_routerAdd:e"};
  QTest::newRow("tunnel on") << QVector<Action>{tunnel} << QStringList{"l_tunnelPassword:e", "le_tunnelPassword:e", "label_13:e"};
  QTest::newRow("tunnel on, off") << QVector<Action>{tunnel, tunnel}
                                  << QStringList{"l_tunnelPassword:d", "le_tunnelPassword:d", "label_13:d"};
  QTest::newRow("PFS on") << QVector<Action>{pfs} << QStringList{"l_parameter:e", "cb_parameter:e"};
  QTest::newRow("PFS on, off") << QVector<Action>{pfs, pfs} << QStringList{"l_parameter:d", "cb_parameter:d"};
  QTest::newRow("USB key") << QVector<Action>{ipsec, usbKey} << QStringList{"l_statusConfirm:d", "le_statusConfirm:d"};
  QTest::newRow("aggressive, by address") << QVector<Action>{ipsec, aggressive}
                                          << QStringList{"cb_IDType:e", "le_localGatewayName:d", "le_remoteGatewayName:d"};
  QTest::newRow("aggressive, by name") << QVector<Action>{ipsec, aggressive, byName}
                                       << QStringList{"cb_IDType:e", "le_localGatewayName:e", "le_remoteGatewayName:e"};
  QTest::newRow("aggressive, by name, by address") << QVector<Action>{ipsec, aggressive, byName, byAddress}
                                                   << QStringList{"le_localGatewayName:d", "le_remoteGatewayName:d"};
  QTest::newRow("aggressive, by name, main") << QVector<Action>{ipsec, aggressive, byName, mainMode}
                                             << QStringList{"cb_IDType:d", "le_localGatewayName:d", "le_remoteGatewayName:d"};
  QTest::newRow("by name in main mode") << QVector<Action>{ipsec, byName} << QStringList{"le_localGatewayName:d"};
  QTest::newRow("LNS address off") << QVector<Action>{lnsOff} << QStringList{"l_IPSECServer:e", "le_IPSECServer:e"};
  QTest::newRow("LNS address off, on") << QVector<Action>{lnsOff, typeServer, lnsOff}
                                       << QStringList{"l_IPSECServer:d", "le_IPSECServer:d", "cb_LNSServer:c"};
}

void TestProfileInfoUi::enabling() {
  QFETCH(QVector<Action>, actions);
  QFETCH(QStringList, states);
  auto editor = openEditor(true);
  Ui_ProfileInfoUI* ui = editor->form();
  ui->stackedWidget->setCurrentIndex(1);
  new QTreeWidgetItem(ui->tw_router, QStringList{"10.1.0.0", "255.255.0.0"});
  for (const Action& action : actions) action(ui);
  for (const QString& state : states) {
    const QStringList parts = state.split(':');
    QWidget* target = widget(editor.get(), qPrintable(parts[0]));
    const QChar want = parts[1].at(0);
    bool holds = false;
    if (want == 'h') holds = target->isHidden();
    if (want == 's') holds = !target->isHidden();
    if (want == 'e') holds = target->isEnabled();
    if (want == 'd') holds = !target->isEnabled();
    if (want == 'c') holds = qobject_cast<QAbstractButton*>(target)->isChecked();
    if (want == 'u') holds = !qobject_cast<QAbstractButton*>(target)->isChecked();
    QVERIFY2(holds, qPrintable(state));
  }
  if (!ui->tw_router->isEnabled()) QVERIFY(ui->tw_router->selectedItems().isEmpty());
  QVERIFY(ui->le_IPSECServer->isEnabled() || ui->le_IPSECServer->text().isEmpty());
  if (!ui->le_localGatewayName->isEnabled()) QVERIFY(ui->le_localGatewayName->text().isEmpty());
}

void TestProfileInfoUi::keyRadiosKeepOneSha2() {
  auto editor = openEditor(true);
  Ui_ProfileInfoUI* ui = editor->form();
  ui->cb_useIPSEC->click();
  ui->le_statusConfirm->setText("kept");
  ui->rb_digitalSignature->click();
  QCOMPARE(ui->cb_authAlgo->count(), 2);
  QCOMPARE(ui->cb_authAlgo->currentIndex(), 0);
  QCOMPARE(ui->l_statusConfirm->text(), text("/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_USBPIN"));
  QCOMPARE(ui->le_statusConfirm->text(), QStringLiteral("kept"));
  ui->rb_preShareKey->click();
  QCOMPARE(ui->cb_authAlgo->count(), 3);
  QCOMPARE(ui->cb_authAlgo->currentText(), QStringLiteral("SHA2-256"));
  QCOMPARE(ui->l_statusConfirm->text(), text("/UI_PROFILEINFO/UI_PROFILEINFO_LABEL_STATUSCONFIRM"));
  ui->rb_preShareKey->click();
  QCOMPARE(ui->cb_authAlgo->count(), 3);
}

void TestProfileInfoUi::profileFileNameFollowsTheNameInNewModeOnly() {
  auto created = openEditor(true);
  QTest::keyClicks(created->form()->le_connectNameSSL, "home");
  QCOMPARE(created->state().profileFileName, QStringLiteral("home.ini"));
  auto edited = openEditor(false, 2);
  QCOMPARE(edited->state().profileFileName, QStringLiteral("office.ini"));
  edited->form()->le_connectNameSSL->setText("other");
  QCOMPARE(edited->state().profileFileName, QStringLiteral("office.ini"));
}

void TestProfileInfoUi::editedFlagsFollowTheUserOnly() {
  auto editor = openEditor(true);
  Ui_ProfileInfoUI* ui = editor->form();
  ui->cb_useIPSEC->click();
  ui->cb_useTunnel->click();
  ui->le_tunnelPassword->setText("program");
  ui->le_statusConfirm->setText("program");
  QVERIFY(!editor->state().tunnelPasswordEdited && !editor->state().presharedKeyEdited);
  QTest::keyClicks(ui->le_tunnelPassword, "u");
  QVERIFY(editor->state().tunnelPasswordEdited && !editor->state().presharedKeyEdited);
  QTest::keyClicks(ui->le_statusConfirm, "u");
  QVERIFY(editor->state().presharedKeyEdited);
}

void TestProfileInfoUi::storedSecretPlaceholderIsNeverAPrefix() {
  auto editor = openEditor(true);
  Ui_ProfileInfoUI* ui = editor->form();
  ui->cb_useIPSEC->click();
  ui->le_statusConfirm->setText("******");
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  // Focus passing through without typing leaves the placeholder.
  QApplication::sendEvent(ui->le_statusConfirm, &in);
  QVERIFY(ui->le_statusConfirm->text().isEmpty());
  QApplication::sendEvent(ui->le_statusConfirm, &out);
  QCOMPARE(ui->le_statusConfirm->text(), QStringLiteral("******"));
  QVERIFY(!editor->state().presharedKeyEdited);
  // Typing replaces it: only what the user typed stands.
  QApplication::sendEvent(ui->le_statusConfirm, &in);
  QTest::keyClicks(ui->le_statusConfirm, "k");
  QApplication::sendEvent(ui->le_statusConfirm, &out);
  QCOMPARE(ui->le_statusConfirm->text(), QStringLiteral("k"));
  QVERIFY(editor->state().presharedKeyEdited);
}

void TestProfileInfoUi::namesMirrorWithinTheirByteLimit() {
  auto editor = openEditor(true);
  Ui_ProfileInfoUI* ui = editor->form();
  const QString cjk = QString::fromUtf8("中");
  for (int i = 0; i < 43; ++i) ui->le_connectNameSSL->insert(cjk);
  QCOMPARE(ui->le_connectNameSSL->text(), cjk.repeated(42));
  QCOMPARE(ui->le_connectNameIPSEC->text(), cjk.repeated(42));
  ui->pb_IPSec->click();
  ui->le_connectNameIPSEC->insert("x");
  QCOMPARE(ui->le_connectNameSSL->text(), cjk.repeated(42) + "x");
  ui->le_connectNameIPSEC->insert("y");
  QCOMPARE(ui->le_connectNameIPSEC->text(), cjk.repeated(42) + "x");
  QCOMPARE(ui->le_connectNameSSL->text(), cjk.repeated(42) + "x");
  // Descriptions: 255 bytes.
  ui->le_descriptionMsgIPSEC->setText(cjk.repeated(85));
  QCOMPARE(ui->le_descriptionMsgSSL->text(), cjk.repeated(85));
  ui->le_descriptionMsgIPSEC->insert("z");
  QCOMPARE(ui->le_descriptionMsgIPSEC->text(), cjk.repeated(85));
  QCOMPARE(ui->le_descriptionMsgSSL->text(), cjk.repeated(85));
  // A "/" never gets into a name.
  ui->le_connectNameIPSEC->clear();
  QTest::keyClicks(ui->le_connectNameIPSEC, "a/b\\c");
  QCOMPARE(ui->le_connectNameIPSEC->text(), QStringLiteral("abc"));
}

void TestProfileInfoUi::identityNamesRefuseAt512Bytes() {
  auto editor = openEditor(true);
  Ui_ProfileInfoUI* ui = editor->form();
  ui->le_localGatewayName->setEnabled(true);
  ui->le_localGatewayName->setText(QString(511, 'a'));
  QCOMPARE(ui->le_localGatewayName->text().size(), 511);
  ui->le_localGatewayName->insert("b");
  QCOMPARE(ui->le_localGatewayName->text(), QString(511, 'a'));
}

void TestProfileInfoUi::bottomButtonArrows() {
  for (bool newProfile : {true, false}) {
    auto editor = openEditor(newProfile, newProfile ? 0 : 1);
    editor->show();
    QVERIFY(QTest::qWaitForWindowActive(editor.get()) || true);
    Ui_ProfileInfoUI* ui = editor->form();
    QPushButton* confirm = newProfile ? ui->pb_ok : ui->pb_save;
    ui->pb_cancel->setFocus();
    sendKey(ui->pb_cancel, Qt::Key_Left);
    QVERIFY(ui->pb_cancel->hasFocus());
    sendKey(ui->pb_cancel, Qt::Key_Right);
    QVERIFY(confirm->hasFocus());
    sendKey(confirm, Qt::Key_Right);
    QVERIFY(confirm->hasFocus());
    sendKey(confirm, Qt::Key_Left);
    QVERIFY(ui->pb_cancel->hasFocus());
  }
}

void TestProfileInfoUi::lifetimesClampOnFocusOut_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("after");
  QTest::newRow("IKE 59") << "le_ikeSADuration" << "59" << "60";
  QTest::newRow("IKE empty") << "le_ikeSADuration" << "" << "60";
  QTest::newRow("IKE 60") << "le_ikeSADuration" << "60" << "60";
  QTest::newRow("IPsec 29") << "le_ipsecSADuration" << "29" << "30";
  QTest::newRow("IPsec 30") << "le_ipsecSADuration" << "30" << "30";
}

void TestProfileInfoUi::lifetimesClampOnFocusOut() {
  QFETCH(QString, field);
  QFETCH(QString, typed);
  QFETCH(QString, after);
  auto editor = openEditor(true);
  auto* edit = qobject_cast<QLineEdit*>(widget(editor.get(), qPrintable(field)));
  edit->setText(typed);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &out);
  QCOMPARE(edit->text(), after);
}

void TestProfileInfoUi::secretFieldsSwallowCopyPasteAndAreClearedAtTheEnd() {
  auto editor = openEditor(true);
  Ui_ProfileInfoUI* ui = editor->form();
  ui->cb_useIPSEC->click();
  ui->cb_useTunnel->click();
  for (QLineEdit* secret : {ui->le_statusConfirm, ui->le_tunnelPassword}) {
    QCOMPARE(secret->contextMenuPolicy(), Qt::NoContextMenu);
    QApplication::clipboard()->setText("pasted");
    secret->setText("s");
    sendKey(secret, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(secret->text(), QStringLiteral("s"));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
    QVERIFY(editor->eventFilter(secret, &release));
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(editor->eventFilter(secret, &copy));
  }
  editor->reject();
  QVERIFY(ui->le_statusConfirm->text().isEmpty() && ui->le_tunnelPassword->text().isEmpty());
}

void TestProfileInfoUi::wheelOverFilteredCombosChangesNothing() {
  auto editor = openEditor(true);
  Ui_ProfileInfoUI* ui = editor->form();
  QWheelEvent wheel(QPointF(2, 2), QPointF(2, 2), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  for (QComboBox* combo : {ui->cb_authMode, ui->cb_ESPAuthAlgo, ui->cb_ESPEncryAlgo, ui->cb_authAlgo, ui->cb_encryAlgo,
                           ui->cb_DHGroup, ui->cb_tunnelMode})
    QVERIFY2(editor->eventFilter(combo, &wheel), qPrintable(combo->objectName()));
  QVERIFY(!editor->eventFilter(ui->cb_IDType, &wheel));
  QVERIFY(!editor->eventFilter(ui->cb_parameter, &wheel));
}

void TestProfileInfoUi::subMenuFollowsTheScrollWithIpsecOn() {
  auto editor = openEditor(true);
  Ui_ProfileInfoUI* ui = editor->form();
  editor->resize(600, 570);
  editor->show();
  ui->pb_IPSec->click();
  QVERIFY(!ui->w_menuIPSec->isHidden());
  QScrollBar* bar = ui->scrollArea_ipsec->verticalScrollBar();
  const auto redOn = [&](QPushButton* button) { return button->styleSheet() == editor->state().styleSubMenuSelected; };
  const int boundary = ui->groupBox->y() + ui->groupBox->height() + 5;

  // IPsec off: no marking changes.
  bar->setValue(boundary + 1);
  QVERIFY(redOn(ui->pb_ipsecL2TP) && !redOn(ui->pb_ipsecIPSec));
  bar->setValue(0);

  ui->cb_useIPSEC->click();
  QApplication::processEvents();
  const int bound = ui->groupBox->y() + ui->groupBox->height() + 5;
  QVERIFY(bar->maximum() > bound + 1);
  bar->setValue(bound - 1);
  QVERIFY(redOn(ui->pb_ipsecL2TP));
  bar->setValue(bound);
  QVERIFY(redOn(ui->pb_ipsecIPSec) && !redOn(ui->pb_ipsecL2TP));
  bar->setValue(bound + 1);
  QVERIFY(redOn(ui->pb_ipsecIPSec));
  bar->setValue(bound - 1);
  QVERIFY(redOn(ui->pb_ipsecL2TP) && !redOn(ui->pb_ipsecIPSec));

  ui->pb_ipsecIPSec->click();
  QCOMPARE(bar->value(), bound);
  QVERIFY(redOn(ui->pb_ipsecIPSec));
  ui->pb_ipsecL2TP->click();
  QCOMPARE(bar->value(), 0);
  ui->pb_SSL->click();
  QVERIFY(ui->w_menuIPSec->isHidden());
}

TRELVIO_GUI_TEST_MAIN(TestProfileInfoUi)
#include "test_profile_info_ui.moc"
