// The profile editor's checks before a write: the address rules, the two page checks with
// their marks and boxes, the free-name test against the profile folder, the gateway list
// with its default mark, the route list and the add-network dialog.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "gui_test_main.h"
#include "ip_addr_edit.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "modal_driver.h"
#include "newvpnnetwork.h"
#include "profileinfoui.h"
#include "stub_config_store.h"
#include "ui_context.h"
#include "ui_newvpnnetwork.h"
#include "ui_profileinfoui.h"

namespace {

const QString kErrorBorder = QStringLiteral("border:1px solid #e1e0e0;border-color: rgb(255, 0, 0);");

QString key(const char* item) { return trelvio::guitest::keyNamingText(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_") + item); }
QString networkKey(const char* item) { return trelvio::guitest::keyNamingText(QStringLiteral("/UI_NEWVPNNETWORK/UI_NEWVPNNETWORK_") + item); }

std::unique_ptr<ProfileInfoUI> newEditor(int startMode = 0) {
  UIContext* context = UIContext::getInstance();
  context->setNewProfileFlag(true);
  context->setLinkType(0);
  context->setConnectName(QString());
  context->setLoginState(false);
  context->setStartMode(startMode);
  auto editor = std::make_unique<ProfileInfoUI>();
  editor->initialize();
  return editor;
}

QStringList rows(QTreeWidget* list, int column) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
  return texts;
}

QStringList boxTexts(const BoxRecorder& boxes) {
  QStringList texts;
  for (const BoxRecord& box : boxes.boxes) texts << box.text;
  return texts;
}

void addGateway(ProfileInfoUI* editor, const QString& address, const QString& port = QStringLiteral("443")) {
  editor->form()->le_gatewayAddress->setText(address);
  editor->form()->le_port->setText(port);
  editor->form()->tb_add->click();
}

QString profileFolder() { return QString::fromStdString(trelvio::peers::profileFolderPath()); }

void putProfileFiles(const QStringList& names) {
  QDir(profileFolder()).removeRecursively();
  QDir().mkpath(profileFolder());
  for (const QString& name : names) {
    QFile file(profileFolder() + "/" + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
}

}  // namespace

class TestProfileEditorChecks : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const QString app = trelvio::guitest::freshAppFolder();
    trelvio::guitest::writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), trelvio::guitest::keyNamingLanguageFile());
    LanguageSetting::getInstance()->init(1033, app);
  }
  void cleanup() { UIContext::getInstance()->setStartMode(0); }

  void addressRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ipv4");
    QTest::addColumn<bool>("host");
    QTest::newRow("dotted quad") << "10.0.0.1" << true << false;
    QTest::newRow("leading zeros") << "010.00.1.001" << true << false;
    QTest::newRow("octet 256") << "1.2.3.256" << false << false;
    QTest::newRow("three parts") << "10.0.0" << false << false;
    QTest::newRow("digits only") << "12345" << true << false;
    QTest::newRow("empty") << "" << true << false;
    QTest::newRow("host") << "vpn.com" << false << true;
    QTest::newRow("host and port") << "vpn.com:8443" << false << true;
    QTest::newRow("scheme") << "https://vpn.com" << false << true;
    QTest::newRow("underscore first") << "_vpn.com" << false << true;
    QTest::newRow("underscore inside") << "v_pn.com" << false << false;
    QTest::newRow("trailing dot") << "vpn.com." << false << false;
    QTest::newRow("leading hyphen") << "-vpn.com" << false << false;
    QTest::newRow("63 characters") << QString(59, 'a') + ".com" << false << true;
    QTest::newRow("64 characters") << QString(60, 'a') + ".com" << false << false;
    QTest::newRow("blank inside") << "vpn .com" << false << false;
  }
  void addressRules() {
    QFETCH(QString, text);
    QFETCH(bool, ipv4);
    QFETCH(bool, host);
    QCOMPARE(ProfileInfoUI::isIPv4Address(text), ipv4);
    QCOMPARE(ProfileInfoUI::isHostName(text), host);
  }

  void normalizeAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("00 and 000") << "10.00.000.1" << "10.0.0.1";
    QTest::newRow("empty part") << "192.168..1" << "192.168.0.1";
    QTest::newRow("empty") << "" << "0";
    QTest::newRow("trailing dot") << "1.2.3." << "1.2.3.0";
    QTest::newRow("01 and 001 kept") << "001.2.3.4" << "001.2.3.4";
    QTest::newRow("words kept") << "vpn.com" << "vpn.com";
  }
  void normalizeAddress() {
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    ProfileInfoUI::normalizeAddress(text);
    QCOMPARE(text, normalized);
  }

  // Through the add button: what lands in the list, or which box refuses it.
  void gatewayAdd_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("box");
    QTest::newRow("digits") << "12345" << "12345" << "";
    QTest::newRow("address") << "10.0.0.1" << "10.0.0.1" << "";
    QTest::newRow("underscore first") << "_vpn.com" << "_vpn.com" << "";
    QTest::newRow("port") << "vpn.com:8443" << "vpn.com:8443" << "";
    QTest::newRow("https kept") << "https://vpn.com" << "https://vpn.com" << "";
    QTest::newRow("http dropped") << "http://vpn.com" << "vpn.com" << "";
    QTest::newRow("63") << QString(59, 'a') + ".com" << QString(59, 'a') + ".com" << "";
    QTest::newRow("normalized") << "10.00.000.1" << "10.0.0.1" << "";
    QTest::newRow("256") << "1.2.3.256" << "" << "GATEWAYIP_FAIL";
    QTest::newRow("underscore inside") << "v_pn.com" << "" << "GATEWAYIP_FAIL";
    QTest::newRow("trailing dot") << "vpn.com." << "" << "GATEWAYIP_FAIL";
    QTest::newRow("hyphen") << "-vpn.com" << "" << "GATEWAYIP_FAIL";
    QTest::newRow("three parts") << "10.0.0" << "" << "GATEWAYIP_FAIL";
    QTest::newRow("64") << QString(60, 'a') + ".com" << "" << "GATEWAYIP_FAIL";
    QTest::newRow("empty") << "" << "" << "GATEWAYIP_EMPTY";
  }
  void gatewayAdd() {
    QFETCH(QString, typed);
    QFETCH(QString, row);
    QFETCH(QString, box);
    auto editor = newEditor();
    BoxRecorder boxes;
    addGateway(editor.get(), typed);
    Ui_ProfileInfoUI* ui = editor->form();
    QCOMPARE(rows(ui->tw_serverAddress, 0), row.isEmpty() ? QStringList() : QStringList{row});
    QCOMPARE(boxTexts(boxes), box.isEmpty() ? QStringList() : QStringList{key(qPrintable(box))});
    QVERIFY(ui->le_gatewayAddress->text().isEmpty());
    QCOMPARE(ui->le_port->text(), QStringLiteral("443"));
    QCOMPARE(ui->w_best->isHidden(), row.isEmpty());
    QCOMPARE(ui->label_7->isHidden(), !row.isEmpty());
    if (!row.isEmpty()) QCOMPARE(ui->tw_serverAddress->topLevelItem(0)->text(2), key("DEFAULT_GATEWAY"));
    if (box == "GATEWAYIP_EMPTY") QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
  }

  void gatewayListRefusesRepeatsEmptyPortsAndTheSixteenthAdd() {
    auto editor = newEditor();
    Ui_ProfileInfoUI* ui = editor->form();
    BoxRecorder boxes;
    addGateway(editor.get(), "10.0.0.1");
    addGateway(editor.get(), "10.00.0.1");       // the same once normalized
    addGateway(editor.get(), "vpn.com");
    addGateway(editor.get(), "http://vpn.com");  // the same without the prefix
    addGateway(editor.get(), "010.0.0.1");       // only empty, 00 and 000 parts change
    addGateway(editor.get(), "x.com", "");
    QCOMPARE(rows(ui->tw_serverAddress, 0), (QStringList{"10.0.0.1", "vpn.com", "010.0.0.1"}));
    QCOMPARE(boxTexts(boxes), (QStringList{key("GATEWAYIP_EXIST"), key("GATEWAYIP_EXIST"), key("PORT_EMPTY")}));
    for (int i = 3; i < 15; ++i) addGateway(editor.get(), QStringLiteral("10.0.1.%1").arg(i));
    QCOMPARE(ui->tw_serverAddress->topLevelItemCount(), 15);
    boxes.boxes.clear();
    addGateway(editor.get(), "10.0.2.1");
    QCOMPARE(ui->tw_serverAddress->topLevelItemCount(), 15);
    QCOMPARE(boxTexts(boxes), QStringList{key("GATEWAYIP_MAX")});
    QCOMPARE(editor->state().defaultGatewayIndex, 0);
  }

  void defaultMarkFollowsTheRows() {
    auto editor = newEditor();
    Ui_ProfileInfoUI* ui = editor->form();
    BoxRecorder boxes;
    for (const char* address : {"a.com", "b.com", "c.com"}) addGateway(editor.get(), address);
    QCOMPARE(rows(ui->tw_serverAddress, 2), (QStringList{key("DEFAULT_GATEWAY"), "", ""}));
    ui->tw_serverAddress->setCurrentItem(ui->tw_serverAddress->topLevelItem(2));
    ui->pb_SetPriorGateway->click();
    QCOMPARE(editor->state().defaultGatewayIndex, 2);
    QCOMPARE(rows(ui->tw_serverAddress, 2), (QStringList{"", "", key("DEFAULT_GATEWAY")}));
    ui->tw_serverAddress->clearSelection();
    ui->tw_serverAddress->topLevelItem(0)->setSelected(true);
    ui->tb_bestDel->click();
    QCOMPARE(editor->state().defaultGatewayIndex, 1);
    QCOMPARE(rows(ui->tw_serverAddress, 0), (QStringList{"b.com", "c.com"}));
    QCOMPARE(rows(ui->tw_serverAddress, 2), (QStringList{"", key("DEFAULT_GATEWAY")}));
    // Removing the default row leaves none; a later add marks nothing.
    ui->tw_serverAddress->clearSelection();
    ui->tw_serverAddress->topLevelItem(1)->setSelected(true);
    ui->tb_bestDel->click();
    QCOMPARE(editor->state().defaultGatewayIndex, -1);
    addGateway(editor.get(), "d.com");
    QCOMPARE(rows(ui->tw_serverAddress, 2), (QStringList{"", ""}));
    // Several rows at once; the list empties back to its first state.
    ui->tw_serverAddress->selectAll();
    ui->tb_bestDel->click();
    QCOMPARE(ui->tw_serverAddress->topLevelItemCount(), 0);
    QVERIFY(ui->w_best->isHidden());
    QVERIFY(!ui->label_7->isHidden());
    QVERIFY(boxes.boxes.isEmpty());
    ui->tb_bestDel->click();
    QCOMPARE(boxTexts(boxes), QStringList{key("SELECT_EMPTY")});
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
  }

  void sslPageCheckMarksTheFieldsItNames() {
    putProfileFiles({});
    auto editor = newEditor();
    Ui_ProfileInfoUI* ui = editor->form();
    BoxRecorder boxes;
    ui->le_connectNameSSL->setText("office");
    ui->le_port->clear();
    QVERIFY(!editor->checkSSLPage(false));
    QCOMPARE(ui->le_gatewayAddress->styleSheet(), kErrorBorder);
    QCOMPARE(ui->le_port->styleSheet(), kErrorBorder);
    QVERIFY(ui->le_connectNameSSL->styleSheet().isEmpty());
    QVERIFY(boxes.boxes.isEmpty());
    // A listed gateway makes both fields optional; the borders are reset first.
    addGateway(editor.get(), "vpn.com");
    ui->le_port->clear();
    QVERIFY(editor->checkSSLPage(false));
    QVERIFY(ui->le_gatewayAddress->styleSheet().isEmpty() && ui->le_port->styleSheet().isEmpty());
    // An invalid typed address is emptied and marked; a listed one is refused by its box.
    ui->le_gatewayAddress->setText("1.2.3.256");
    QVERIFY(!editor->checkSSLPage(true));
    QVERIFY(ui->le_gatewayAddress->text().isEmpty());
    QCOMPARE(ui->le_gatewayAddress->styleSheet(), kErrorBorder);
    ui->le_gatewayAddress->setText("vpn.com");
    QVERIFY(!editor->checkSSLPage(true));
    QCOMPARE(boxTexts(boxes), QStringList{key("GATEWAYIP_EXIST")});
    QVERIFY(ui->le_gatewayAddress->text().isEmpty());
  }

  void freeNameComparesTheProfileFolderCaseInsensitively_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("startMode");
    QTest::addColumn<bool>("free");
    QTest::newRow("VPN1 beside vpn1.INI") << QStringList{"vpn1.INI"} << "VPN1" << 0 << false;
    QTest::newRow("beside vpn1.ini.bak") << QStringList{"vpn1.ini.bak"} << "VPN1" << 0 << true;
    QTest::newRow("Office beside office.ini") << QStringList{"office.ini"} << "Office" << 0 << false;
    QTest::newRow("taken, plugin start") << QStringList{"office.ini"} << "office" << 1 << false;
    QTest::newRow("empty folder") << QStringList{} << "office" << 0 << true;
  }
  void freeNameComparesTheProfileFolderCaseInsensitively() {
    QFETCH(QStringList, files);
    QFETCH(QString, name);
    QFETCH(int, startMode);
    QFETCH(bool, free);
    putProfileFiles(files);
    auto editor = newEditor(startMode);
    Ui_ProfileInfoUI* ui = editor->form();
    BoxRecorder boxes;
    ui->le_connectNameSSL->setText(name);
    ui->le_gatewayAddress->setText("vpn.com");
    QCOMPARE(editor->checkSSLPage(false), free);
    if (free) {
      QVERIFY(boxes.boxes.isEmpty());
      QCOMPARE(ui->le_connectNameSSL->text(), name);
    } else {
      QCOMPARE(boxTexts(boxes), QStringList{key("CONNECTIONNAME_EXIST")});
      QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
      QVERIFY(ui->le_connectNameSSL->text().isEmpty());
      QCOMPARE(ui->le_connectNameSSL->styleSheet(), kErrorBorder);
    }
  }

  // Without a profile folder (the profile root cannot hold one) every name is free and the
  // reason is logged; the working folder's profiles never stand in for it.
  void noProfileFolderLeavesEveryNameFree() {
    trelvio::guitest::captureClientLog();
    const QString inWorkingFolder = QDir::current().filePath(QStringLiteral("vpn1.ini"));
    QFile file(inWorkingFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    putProfileFiles({"vpn1.ini"});
    auto editor = newEditor();
    Ui_ProfileInfoUI* ui = editor->form();
    BoxRecorder boxes;
    ui->le_connectNameSSL->setText("VPN1");
    ui->le_gatewayAddress->setText("vpn.com");
    const QByteArray saved = qgetenv("TRELVIO_PROFILE_ROOT");
    qputenv("TRELVIO_PROFILE_ROOT", QByteArray("/dev/null/profile"));
    const bool free = editor->checkSSLPage(false);
    qputenv("TRELVIO_PROFILE_ROOT", saved);
    QFile::remove(inWorkingFolder);
    QVERIFY(free);
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(ui->le_connectNameSSL->text(), QStringLiteral("VPN1"));
    QVERIFY(trelvio::guitest::clientLogHas("[Prpfile path][no profile folder, every name is free]"));
    // The same name with the folder back is taken.
    QVERIFY(!editor->checkSSLPage(false));
  }

  // Empty names are refused in every start mode: the name becomes the profile's file name.
  void emptyNameIsMarkedInEveryStartMode() {
    for (int mode : {0, 1}) {
      auto editor = newEditor(mode);
      Ui_ProfileInfoUI* ui = editor->form();
      ui->le_gatewayAddress->setText("vpn.com");
      QVERIFY(!editor->checkSSLPage(false));
      QCOMPARE(ui->le_connectNameSSL->styleSheet(), kErrorBorder);
    }
  }

  // One row: what the L2TP/IPsec page holds, then the fields the check marks.
  void ipsecPageCheck_data() {
    QTest::addColumn<QString>("lns");
    QTest::addColumn<QString>("tunnelName");
    QTest::addColumn<bool>("ipsec");
    QTest::addColumn<bool>("aggressiveByName");
    QTest::addColumn<bool>("ownServer");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<bool>("lnsEmptied");
    QTest::newRow("complete") << "10.0.0.1" << "t" << false << false << false << "" << QStringList{} << false;
    QTest::newRow("empty LNS: one mark") << "" << "t" << false << false << false << "" << QStringList{"le_LNSServer"} << false;
    QTest::newRow("invalid LNS emptied") << "v_pn.com" << "t" << false << false << false << "" << QStringList{"le_LNSServer"} << true;
    QTest::newRow("blank tunnel name") << "10.0.0.1" << "  " << false << false << false << "" << QStringList{"le_tunnelName"} << false;
    QTest::newRow("IPsec on, no key") << "10.0.0.1" << "t" << true << false << false << "" << QStringList{"le_statusConfirm"} << false;
    QTest::newRow("aggressive by name") << "10.0.0.1" << "t" << true << true << false << ""
                                        << QStringList{"le_statusConfirm", "le_localGatewayName", "le_remoteGatewayName"} << false;
    QTest::newRow("own server empty") << "10.0.0.1" << "t" << true << false << true << "" << QStringList{"le_statusConfirm", "le_IPSECServer"} << false;
    QTest::newRow("own server invalid kept") << "10.0.0.1" << "t" << true << false << true << "-x.com"
                                             << QStringList{"le_statusConfirm", "le_IPSECServer"} << false;
  }
  void ipsecPageCheck() {
    QFETCH(QString, lns);
    QFETCH(QString, tunnelName);
    QFETCH(bool, ipsec);
    QFETCH(bool, aggressiveByName);
    QFETCH(bool, ownServer);
    QFETCH(QString, server);
    QFETCH(QStringList, marked);
    QFETCH(bool, lnsEmptied);
    auto editor = newEditor();
    Ui_ProfileInfoUI* ui = editor->form();
    BoxRecorder boxes;
    ui->pb_IPSec->click();
    ui->le_LNSServer->setText(lns);
    ui->le_tunnelName->setText(tunnelName);
    if (ipsec) ui->cb_useIPSEC->click();
    if (aggressiveByName) {
      ui->rb_negoBarMode->click();
      ui->cb_IDType->setCurrentIndex(1);
    }
    if (ownServer) {
      ui->cb_LNSServer->setChecked(false);
      ui->le_IPSECServer->setText(server);
    }
    QCOMPARE(editor->checkIPSecPage(true), marked.isEmpty());
    QStringList found;
    for (QLineEdit* field : editor->findChildren<QLineEdit*>())
      if (field->styleSheet() == kErrorBorder) found << field->objectName();
    found.sort();
    marked.sort();
    QCOMPARE(found, marked);
    QCOMPARE(ui->le_LNSServer->text().isEmpty(), lns.isEmpty() || lnsEmptied);
    QCOMPARE(ui->le_IPSECServer->text(), server);
    QVERIFY(boxes.boxes.isEmpty());
  }

  // A text over its record field would be written as an empty field: it is bordered instead.
  void overLongTextsAreBorderedNotLost() {
    auto editor = newEditor();
    Ui_ProfileInfoUI* ui = editor->form();
    ui->pb_IPSec->click();
    ui->le_LNSServer->setText("10.0.0.1");
    const QString accents(127, QChar(0xE9));  // 254 bytes of UTF-8
    ui->le_tunnelName->setText(accents);
    QVERIFY(!editor->checkIPSecPage(true));
    QCOMPARE(ui->le_tunnelName->styleSheet(), kErrorBorder);
    QCOMPARE(ui->le_tunnelName->text(), accents);
    ui->le_tunnelName->setText("t");
    ui->cb_useTunnel->click();
    ui->le_tunnelPassword->setText(accents);
    ui->cb_useIPSEC->click();
    ui->le_statusConfirm->setText(QString(65, QChar(0xE9)));  // 130 bytes
    QVERIFY(!editor->checkIPSecPage(true));
    QCOMPARE(ui->le_tunnelPassword->styleSheet(), kErrorBorder);
    QCOMPARE(ui->le_statusConfirm->styleSheet(), kErrorBorder);
    ui->le_tunnelPassword->setText(QString(127, 'p'));
    ui->le_statusConfirm->setText(QString(64, QChar(0xE9)));  // 128 bytes fit
    QVERIFY(editor->checkIPSecPage(true));
  }

  void routeListRepeatsAndRemoval() {
    auto editor = newEditor();
    Ui_ProfileInfoUI* ui = editor->form();
    BoxRecorder boxes;
    QMetaObject::invokeMethod(editor.get(), "ProfileInfoUI_IPSECConnect_AddIP", Q_ARG(QString, "10.0.0.0"), Q_ARG(QString, "255.0.0.0"));
    QMetaObject::invokeMethod(editor.get(), "ProfileInfoUI_IPSECConnect_AddIP", Q_ARG(QString, "192.168.1.0"), Q_ARG(QString, "255.255.255.0"));
    QMetaObject::invokeMethod(editor.get(), "ProfileInfoUI_IPSECConnect_AddIP", Q_ARG(QString, "10.0.0.0"), Q_ARG(QString, "255.255.255.0"));
    QMetaObject::invokeMethod(editor.get(), "ProfileInfoUI_IPSECConnect_AddIP", Q_ARG(QString, "10.0.0.0"), Q_ARG(QString, "255.0.0.0"));
    QMetaObject::invokeMethod(editor.get(), "ProfileInfoUI_IPSECConnect_AddIP", Q_ARG(QString, "172.16.00.000"), Q_ARG(QString, "255.255..0"));
    QCOMPARE(rows(ui->tw_router, 0), (QStringList{"10.0.0.0", "192.168.1.0", "10.0.0.0", "172.16.0.0"}));
    QCOMPARE(rows(ui->tw_router, 1), (QStringList{"255.0.0.0", "255.255.255.0", "255.255.255.0", "255.255.0.0"}));
    QCOMPARE(boxTexts(boxes), QStringList{key("REPEAT_ADDRESS")});
    ui->cb_HandConfig->click();
    ui->tw_router->topLevelItem(0)->setSelected(true);
    ui->tw_router->topLevelItem(2)->setSelected(true);
    ui->tb_routerDel->click();
    QCOMPARE(rows(ui->tw_router, 0), (QStringList{"192.168.1.0", "172.16.0.0"}));
  }

  void routeListOpensTheDialogUpTo63Rows() {
    auto editor = newEditor();
    Ui_ProfileInfoUI* ui = editor->form();
    BoxRecorder boxes;
    for (int i = 0; i < 63; ++i)
      QMetaObject::invokeMethod(editor.get(), "ProfileInfoUI_IPSECConnect_AddIP", Q_ARG(QString, QStringLiteral("10.0.%1.0").arg(i)),
                                Q_ARG(QString, "255.255.255.0"));
    ModalDriver dialog("NewVPNNetwork", QStringLiteral("basewidget"), [](QWidget* window) {
      auto* network = static_cast<NewVPNNetwork*>(window);
      network->addressEdit()->settext("10.9.9.0");
      network->networkMaskEdit()->settext("255.255.255.0");
      network->form()->pb_ok->click();
    });
    ui->cb_HandConfig->click();
    ui->tb_routerAdd->click();
    QVERIFY(dialog.acted());
    QCOMPARE(ui->tw_router->topLevelItemCount(), 64);
    QCOMPARE(rows(ui->tw_router, 0).last(), QStringLiteral("10.9.9.0"));
    ui->tb_routerAdd->click();
    QCOMPARE(boxTexts(boxes), QStringList{key("ROUTE_MAX")});
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
  }

  void networkDialogForm() {
    NewVPNNetwork dialog;
    dialog.initialize();
    Ui_NewVPNNetwork* ui = dialog.form();
    QCOMPARE(dialog.objectName(), QStringLiteral("basewidget"));
    QCOMPARE(dialog.size(), QSize(305, 98));
    QCOMPARE(dialog.minimumSize(), QSize(305, 98));
    QCOMPARE(dialog.maximumSize(), QSize(305, 98));
    const QVector<QPair<QWidget*, QRect>> geometry = {{ui->le_IPAddress, {140, 10, 160, 23}}, {ui->l_IPAddress, {10, 13, 130, 17}},
                                                      {ui->l_mask, {10, 42, 130, 17}},        {ui->le_mask, {140, 39, 160, 23}},
                                                      {ui->pb_ok, {225, 70, 75, 23}},         {ui->pb_cancel, {140, 70, 75, 23}}};
    for (const auto& [widget, rect] : geometry) QCOMPARE(widget->geometry(), rect);
    QVERIFY(!ui->pb_ok->autoDefault() && !ui->pb_ok->isDefault() && !ui->pb_cancel->autoDefault());
    QCOMPARE(ui->l_IPAddress->buddy(), ui->le_IPAddress);
    QCOMPARE(ui->l_mask->buddy(), ui->le_mask);
    QList<QWidget*> chain;
    const QList<QWidget*> formFields{ui->le_IPAddress, ui->le_mask, ui->pb_ok, ui->pb_cancel};
    QWidget* at = ui->le_IPAddress;
    do {
      if (formFields.contains(at)) chain << at;
      at = at->nextInFocusChain();
    } while (at != ui->le_IPAddress);
    QCOMPARE(chain, formFields);
    QCOMPARE(ui->le_mask->accessibleName(), QStringLiteral("子网掩码："));
    QCOMPARE(ui->pb_ok->accessibleName(), QStringLiteral("确定"));
    for (int n = 1; n <= 4; ++n) {
      QCOMPARE(dialog.addressEdit()->part(n)->accessibleName(), QStringLiteral("ip%1").arg(n));
      QCOMPARE(dialog.networkMaskEdit()->part(n)->accessibleName(), QStringLiteral("mask%1").arg(n));
    }
    QCOMPARE(dialog.addressEdit()->part(1)->objectName(), QStringLiteral("ip_part1_"));
    QCOMPARE(dialog.addressEdit()->geometry(), QRect(140, 10, 160, 23));
    QCOMPARE(dialog.networkMaskEdit()->geometry(), QRect(140, 39, 160, 23));
    QCOMPARE(dialog.windowTitle(), networkKey("TITLE"));
    QCOMPARE(ui->l_IPAddress->text(), networkKey("LABEL_IPADDRESS"));
    QCOMPARE(ui->l_mask->text(), networkKey("LABEL_MASK"));
    QCOMPARE(ui->pb_ok->text(), networkKey("PUSHBUTTON_OK"));
    QCOMPARE(ui->pb_cancel->text(), networkKey("PUSHBUTTON_CANCEL"));
  }

  void maskProposal_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("mask");
    QTest::newRow("10") << "10" << "255.0.0.0";
    QTest::newRow("172") << "172" << "255.255.0.0";
    QTest::newRow("200") << "200" << "255.255.255.0";
    QTest::newRow("0") << "0" << "255.255.255.0";
  }
  void maskProposal() {
    QFETCH(QString, first);
    QFETCH(QString, mask);
    NewVPNNetwork dialog;
    dialog.initialize();
    emit dialog.networkMaskEdit()->part(1)->getfocus();
    QCOMPARE(dialog.networkMaskEdit()->text(), QStringLiteral("..."));  // nothing typed: no proposal
    dialog.addressEdit()->part(1)->setText(first);
    emit dialog.networkMaskEdit()->part(3)->getfocus();
    QCOMPARE(dialog.networkMaskEdit()->text(), mask);
    // A mask with any text is never replaced.
    dialog.networkMaskEdit()->settext(QString());
    dialog.networkMaskEdit()->part(4)->setText("1");
    emit dialog.networkMaskEdit()->part(1)->getfocus();
    QCOMPARE(dialog.networkMaskEdit()->text(), QStringLiteral("...1"));
  }

  void networkDialogOk_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("addressAfter");
    QTest::newRow("both empty") << "" << "" << "IP_EMPTY" << "...";
    QTest::newRow("mask empty, zeros written") << "10" << "" << "MASK_EMPTY" << "10.0.0.0";
    QTest::newRow("not contiguous") << "10.0.0.0" << "255.0.255.0" << "MASK_ERROR" << "10.0.0.0";
    QTest::newRow("octal-looking octet") << "10.0.0.0" << "255.255.255.08" << "MASK_ERROR" << "10.0.0.0";
    QTest::newRow("host route on .0") << "10.0.0.0" << "255.255.255.255" << "IPMASK_COMBINE_ERROR" << "10.0.0.0";
    QTest::newRow("host route on .255") << "10.0.0.255" << "255.255.255.255" << "IPMASK_COMBINE_ERROR" << "10.0.0.255";
    QTest::newRow("host route on .1") << "10.0.0.1" << "255.255.255.255" << "" << "10.0.0.1";
    QTest::newRow("mask 0.0.0.0") << "10.0.0.0" << "0.0.0.0" << "" << "10.0.0.0";
  }
  void networkDialogOk() {
    QFETCH(QString, address);
    QFETCH(QString, mask);
    QFETCH(QString, box);
    QFETCH(QString, addressAfter);
    NewVPNNetwork dialog;
    dialog.initialize();
    const QStringList addressParts = address.split('.');
    for (int n = 0; n < addressParts.size(); ++n) dialog.addressEdit()->part(n + 1)->setText(addressParts[n]);
    const QStringList maskParts = mask.split('.');
    for (int n = 0; n < maskParts.size(); ++n) dialog.networkMaskEdit()->part(n + 1)->setText(maskParts[n]);
    QSignalSpy emitted(&dialog, &NewVPNNetwork::signal_newIP);
    BoxRecorder boxes;
    dialog.form()->pb_ok->click();
    QCOMPARE(boxTexts(boxes), box.isEmpty() ? QStringList() : QStringList{networkKey(qPrintable(box))});
    QCOMPARE(emitted.size(), box.isEmpty() ? 1 : 0);
    if (box.isEmpty()) QCOMPARE(emitted[0], (QList<QVariant>{addressAfter, mask}));
    QCOMPARE(dialog.result(), box.isEmpty() ? int(QDialog::Accepted) : 0);
    QCOMPARE(dialog.addressEdit()->text(), addressAfter);
  }

  void networkDialogEndsWithOneForOkAndCancelAndZeroForEscape() {
    for (const char* end : {"ok", "cancel", "escape"}) {
      NewVPNNetwork dialog;
      dialog.initialize();
      QSignalSpy emitted(&dialog, &NewVPNNetwork::signal_newIP);
      const QString how = QString::fromLatin1(end);
      ModalDriver driver("NewVPNNetwork", QStringLiteral("basewidget"), [how](QWidget* window) {
        auto* network = static_cast<NewVPNNetwork*>(window);
        network->addressEdit()->settext("10.0.0.0");
        network->networkMaskEdit()->settext("255.0.0.0");
        if (how == "ok") network->form()->pb_ok->click();
        if (how == "cancel") network->form()->pb_cancel->click();
        if (how == "escape") QTest::keyClick(network, Qt::Key_Escape);
      });
      const int result = dialog.exec();
      QVERIFY(driver.acted());
      QCOMPARE(result, how == "escape" ? 0 : 1);
      QCOMPARE(emitted.size(), how == "ok" ? 1 : 0);
    }
  }

  // Leaving a part for the next one (the "." key) is a real focus change: the check takes the
  // focus back where the user has to type.
  void octetChecksOnLeavingParts() {
    NewVPNNetwork dialog;
    dialog.initialize();
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    MyIpAddrEdit* address = dialog.addressEdit();
    BoxRecorder boxes;
    // An empty part accepts no editing end, so leaving it brings nothing.
    address->part(2)->setFocus();
    address->part(3)->setFocus();
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(address->part(3)->hasFocus());

    address->part(1)->setFocus();
    QTest::keyClicks(address->part(1), "0");
    QTest::keyClick(address->part(1), Qt::Key_Period);
    QCOMPARE(boxTexts(boxes), QStringList{networkKey("NOVALID_1233")});
    QCOMPARE(address->part(1)->text(), QStringLiteral("1"));
    QVERIFY(address->part(1)->hasFocus());

    address->part(1)->clear();
    address->part(2)->setFocus();
    QTest::keyClicks(address->part(2), "5");
    QTest::keyClick(address->part(2), Qt::Key_Period);
    QCOMPARE(boxTexts(boxes), (QStringList{networkKey("NOVALID_1233"), networkKey("NOVALID_FIRST")}));
    QCOMPARE(address->part(1)->text(), QStringLiteral("1"));
    QCOMPARE(address->part(2)->text(), QStringLiteral("5"));
    QVERIFY(address->part(2)->hasFocus());
  }
};

TRELVIO_GUI_TEST_MAIN(TestProfileEditorChecks)
#include "test_profile_editor_checks.moc"
