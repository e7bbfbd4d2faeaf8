// The profile editor against the stand-in service over loopback: the records it writes byte
// for byte, the pages its readers fill from crafted records, create, save, import and export
// end to end, every failure answer with its box, and the secrets kept out of the log.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstring>
#include <memory>

#include "box_recorder.h"
#include "client_log_reader.h"
#include "file_dialog_recorder.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "mcombobox_item.h"
#include "modal_driver.h"
#include "profileinfoui.h"
#include "secret_record_testing.h"
#include "service_helpers.h"
#include "service_start.h"
#include "ui_handshake.h"
#include "stub_config_store.h"
#include "ui_context.h"
#include "ui_profileinfoui.h"
#include "util_log.h"

using trelvio::peers::Body;
using trelvio::peers::Bytes;
using trelvio::peers::Link;
using trelvio::peers::Reply;
using trelvio::peers::kModuleCfm;

namespace {

constexpr size_t kHeadSize = 24;

trelvio::guitest::InProcessService& peer() {
  static trelvio::guitest::InProcessService service;
  return service;
}

QString key(const char* item) { return trelvio::guitest::keyNamingText(QStringLiteral("/UI_PROFILEINFO/UI_PROFILEINFO_") + item); }
QString cfmKey(const char* item) { return trelvio::guitest::keyNamingText(QStringLiteral("/RETURN_CFM_MSGCODE/") + item); }
QString timeoutText() { return LanguageSetting::getInstance()->getGlobalText().OVERTIMEERROR; }

QStringList boxTexts(const BoxRecorder& boxes) {
  QStringList texts;
  for (const BoxRecord& box : boxes.boxes) texts << box.text;
  return texts;
}

// The CFM requests received so far, in order.
std::vector<trelvio::peers::Received> cfmRequests() {
  std::vector<trelvio::peers::Received> found;
  for (const auto& packet : peer().service.receivedOn(Link::Request))
    if (packet.head().module == kModuleCfm) found.push_back(packet);
  return found;
}

QList<uint32_t> codesSince(size_t first) {
  QList<uint32_t> codes;
  const auto requests = cfmRequests();
  for (size_t i = first; i < requests.size(); ++i) codes << requests[i].head().code;
  return codes;
}

// The body of the last CFM request of that code; the head's length word must match it.
Bytes lastBody(uint32_t code) {
  const auto requests = cfmRequests();
  for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
    if (it->head().code != code) continue;
    Bytes body(it->bytes.begin() + kHeadSize, it->bytes.end());
    if (body.size() != it->head().length) qFatal("length word %u, body %zu", it->head().length, body.size());
    return body;
  }
  return {};
}

Bytes be(uint32_t value) {
  return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}
Bytes bytesOf(const char* text) { return Bytes(text, text + std::strlen(text)); }

struct Cell {
  size_t offset;
  Bytes bytes;
};

// Every named cell holds its bytes and every other byte of the body is zero.
bool bodyIs(const Bytes& body, size_t size, const QVector<Cell>& cells) {
  if (body.size() != size) {
    qWarning("body of %zu bytes, %zu expected", body.size(), size);
    return false;
  }
  std::vector<bool> named(size, false);
  for (const Cell& cell : cells) {
    for (size_t i = 0; i < cell.bytes.size(); ++i) {
      if (body[cell.offset + i] != cell.bytes[i]) {
        qWarning("byte %zu is %02x, %02x expected", cell.offset + i, body[cell.offset + i], cell.bytes[i]);
        return false;
      }
      named[cell.offset + i] = true;
    }
  }
  for (size_t i = 0; i < size; ++i) {
    if (!named[i] && body[i] != 0) {
      qWarning("byte %zu is %02x, 0 expected", i, body[i]);
      return false;
    }
  }
  return true;
}

bool zeroRange(const Bytes& body, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (body[i] != 0) return false;
  return true;
}

std::unique_ptr<ProfileInfoUI> openEditor(bool newProfile, int linkType = 0, const QString& name = QString(), int startMode = 0) {
  UIContext* context = UIContext::getInstance();
  context->setNewProfileFlag(newProfile);
  context->setLinkType(linkType);
  context->setConnectName(name);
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

QString profileFile(const QString& name) { return QString::fromStdString(trelvio::peers::profileFolderPath()) + "/" + name; }

void fillNewSslPage(ProfileInfoUI* editor, const QString& name) {
  editor->form()->le_connectNameSSL->setText(name);
  editor->form()->le_gatewayAddress->setText("10.0.0.1");
}

void fillNewIpsecPage(ProfileInfoUI* editor, const QString& name, const QString& key) {
  Ui_ProfileInfoUI* ui = editor->form();
  ui->pb_IPSec->click();
  ui->le_connectNameIPSEC->setText(name);
  ui->le_LNSServer->setText("10.0.0.2");
  ui->le_tunnelName->setText("t");
  ui->cb_useIPSEC->click();
  QTest::keyClicks(ui->le_statusConfirm, key);
}

// The SSL VPN record of a read: port and tunnel mode out of range, an invalid and a
// repeated entry around the default one.
Bytes craftedSslRecord(uint32_t bestNum) {
  Body b(3320);
  b.be32(0, 1).be32(8, 1).text(12, 256, "desc").text(401, 128, "gw.example.com").be32(532, 70000).be32(544, 7).be32(548, 1);
  b.be32(552, bestNum).be32(556, 2);
  const char* addresses[] = {"10.0.0.1", "bad_x.com", "vpn.com", "10.0.0.1"};
  for (uint32_t i = 0; i < 4; ++i) b.text(560 + 140 * i, 128, addresses[i]).be32(560 + 140 * i + 128, i == 0 ? 70000 : 443);
  return b.bytes();
}

Bytes craftedIpsecRecord(uint32_t routeNum) {
  Body b(2732);
  b.be32(0, 2).text(8, 256, "d").text(264, 128, "10.0.0.9").be32(392, 1).be32(396, 1).text(400, 256, "stored-psk");
  b.text(656, 128, "tn").be32(784, 1).be32(788, 1).text(792, 128, "stored-pw").be32(920, 1).text(924, 64, "dns.local");
  b.be32(988, routeNum);
  const uint32_t routes[][2] = {{0, 0xFF000000u}, {0xE6010203u, 0xFFFFFFFFu}, {0x0A000000u, 0xFF000000u}, {0x0A000000u, 0xFF000000u},
                                {0x0A000000u, 0xFFFF0000u}};
  for (uint32_t i = 0; i < 5; ++i) b.be32(992 + 8 * i, routes[i][0]).be32(996 + 8 * i, routes[i][1]);
  b.text(1504, 128, "10.1.1.1").be32(1632, 0).be32(1636, 0).be32(1648, 0x200000).be32(1652, 0x1000000);
  b.text(1656, 512, "loc").text(2168, 512, "rem").be32(2680, 1).be32(2684, 5).be32(2688, 4).be32(2692, 2).be32(2696, 1);
  b.be32(2716, 1).be32(2720, 5).be32(2724, 59).be32(2728, 29);
  return b.bytes();
}

}  // namespace

class TestProfileEditorService : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const QString app = trelvio::guitest::freshAppFolder();
    trelvio::guitest::writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), trelvio::guitest::keyNamingLanguageFile());
    LanguageSetting::getInstance()->init(1033, app);
    qRegisterMetaType<LINK_TYPE>("LINK_TYPE");
    QVERIFY(peer().service.seedConfig(trelvio::peers::StoredConfig{}));
    QVERIFY(peer().start(Reply::corePort(), 500));
    QVERIFY(Util_CheckPromoteService());
  }
  // The client's links close before the stand-in goes.
  void cleanupTestCase() { Process_CloseAllSockets(); }
  void cleanup() {
    peer().service.clearScript();
    UIContext::getInstance()->setStartMode(0);
  }

  void sslCreateWritesTheRecordAndAnnouncesIt() {
    auto editor = openEditor(true);
    QSignalSpy created(editor.get(), &ProfileInfoUI::signal_newconnect);
    fillNewSslPage(editor.get(), "a");
    const size_t before = cfmRequests().size();
    BoxRecorder boxes;
    editor->form()->pb_ok->click();
    QCOMPARE(boxTexts(boxes), QStringList{});
    QCOMPARE(codesSince(before), (QList<uint32_t>{5, 2}));
    QVERIFY(bodyIs(lastBody(5), 3320 + 5,
                   {{0, be(1)}, {8, be(1)}, {401, bytesOf("10.0.0.1")}, {532, be(443)}, {544, be(2)}, {548, be(1)}, {556, be(0xFFFFFFFFu)},
                    {3320, bytesOf("a.ini")}}));
    QCOMPARE(created.size(), 1);
    QCOMPARE(created[0][0].toString(), QStringLiteral("a"));
    QCOMPARE(created[0][1].value<LINK_TYPE>(), LINK_TYPE_SSL);
    QCOMPARE(editor->result(), int(QDialog::Accepted));
    QVERIFY(QFile::exists(profileFile("a.ini")));
    const auto sessions = peer().service.storedConfig()->sessions;
    QVERIFY(std::any_of(sessions.begin(), sessions.end(), [](const auto& s) { return s.profileName == "a.ini" && s.connectionType == 1; }));
  }

  // Run modally as the main window runs it: a create ends exec() accepted, an import not.
  void modalRunsEndAsTheirOperationsSay() {
    auto creating = openEditor(true);
    ModalDriver create("ProfileInfoUI", QStringLiteral("basewidget"), [](QWidget* dialog) {
      auto* editor = static_cast<ProfileInfoUI*>(dialog);
      fillNewSslPage(editor, "modal");
      editor->form()->pb_ok->click();
    });
    QCOMPARE(creating->exec(), int(QDialog::Accepted));
    QVERIFY(create.acted());
    QVERIFY(peer().service.hasProfile("modal.ini"));
  }

  void sslWriterTakesTheRowsAndTheDefault() {
    auto editor = openEditor(true);
    Ui_ProfileInfoUI* ui = editor->form();
    BoxRecorder boxes;
    ui->le_connectNameSSL->setText("rows");
    for (const char* address : {"a.com", "b.com"}) {
      ui->le_gatewayAddress->setText(address);
      ui->tb_add->click();
    }
    ui->le_port->setText("8443");
    ui->tw_serverAddress->setCurrentItem(ui->tw_serverAddress->topLevelItem(1));
    ui->pb_SetPriorGateway->click();
    ui->cb_tunnelMode->setCurrentIndex(0);
    ui->cb_autoBest->setChecked(false);
    ui->le_descriptionMsgSSL->setText("d");
    ui->pb_ok->click();
    QVERIFY(bodyIs(lastBody(5), 3320 + 8,
                   {{0, be(1)}, {8, be(1)}, {12, bytesOf("d")}, {532, be(8443)}, {552, be(2)}, {556, be(1)}, {560, bytesOf("a.com")},
                    {688, be(443)}, {700, bytesOf("b.com")}, {828, be(443)}, {3320, bytesOf("rows.ini")}}));
    QVERIFY(boxes.boxes.isEmpty());
  }

  void ipsecCreateWritesTheRunTimeDefaults() {
    auto editor = openEditor(true);
    fillNewIpsecPage(editor.get(), "b", "k3y");
    editor->form()->pb_ok->click();
    QVERIFY(bodyIs(lastBody(7), 2732 + 5,
                   {{0, be(2)}, {264, bytesOf("10.0.0.2")}, {392, be(1)}, {396, be(1)}, {400, bytesOf("k3y")}, {656, bytesOf("t")},
                    {1632, be(1)}, {1636, be(1)}, {1648, be(0x80000)}, {1652, be(0x40002000)}, {2680, be(4)}, {2684, be(10)},
                    {2688, be(2)}, {2696, be(5)}, {2724, be(86400)}, {2728, be(3600)}, {2732, bytesOf("b.ini")}}));
    QVERIFY(editor->form()->le_statusConfirm->text().isEmpty());  // the dialog's end clears it
  }

  // The two authentication lists hold their algorithms in different orders.
  void ipsecWriterReadsEachListInItsOwnOrder() {
    auto editor = openEditor(true);
    fillNewIpsecPage(editor.get(), "c", "k");
    Ui_ProfileInfoUI* ui = editor->form();
    ui->cb_ESPAuthAlgo->setCurrentIndex(0);
    ui->cb_authAlgo->setCurrentIndex(0);
    ui->le_ikeSADuration->setText("700000");
    ui->le_ipsecSADuration->setText("5");
    ui->pb_ok->click();
    const Bytes body = lastBody(7);
    QCOMPARE(Bytes(body.begin() + 1648, body.begin() + 1652), be(0x10000));
    QCOMPARE(Bytes(body.begin() + 2680, body.begin() + 2684), be(2));
    // Lifetimes outside their ranges are clamped on the way out.
    QCOMPARE(Bytes(body.begin() + 2724, body.begin() + 2728), be(604800));
    QCOMPARE(Bytes(body.begin() + 2728, body.begin() + 2732), be(30));
  }

  void ipsecOffLeavesTheIpsecBlockZero() {
    auto editor = openEditor(true);
    Ui_ProfileInfoUI* ui = editor->form();
    fillNewIpsecPage(editor.get(), "d", "k");
    ui->cb_encryAlgo->setCurrentIndex(0);
    ui->rb_negoBarMode->click();
    ui->cb_LNSServer->setChecked(false);
    ui->le_IPSECServer->setText("10.9.9.9");
    ui->cb_useIPSEC->click();
    ui->cb_HandConfig->click();
    QMetaObject::invokeMethod(editor.get(), "ProfileInfoUI_IPSECConnect_AddIP", Q_ARG(QString, "010.0.0.1"), Q_ARG(QString, "255.255.255.255"));
    ui->pb_ok->click();
    const Bytes body = lastBody(7);
    QCOMPARE(body.size(), size_t(2732 + 5));
    QVERIFY(zeroRange(body, 396, 656));
    QVERIFY(zeroRange(body, 1504, 2732));
    QCOMPARE(Bytes(body.begin() + 392, body.begin() + 396), be(0));
    QCOMPARE(Bytes(body.begin() + 920, body.begin() + 924), be(1));
    QCOMPARE(Bytes(body.begin() + 988, body.begin() + 1000), (Bytes{0, 0, 0, 1, 0x0A, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
  }

  void editReadsTheKindThenTheRecordAndSavesItBack() {
    QVERIFY(peer().service.seedProfile("rd1.ini", 1, craftedSslRecord(4)));
    const size_t before = cfmRequests().size();
    auto editor = openEditor(false, 1, "rd1");
    Ui_ProfileInfoUI* ui = editor->form();
    QCOMPARE(codesSince(before), (QList<uint32_t>{11, 6}));
    QVERIFY(ui->pb_IPSec->isHidden() && ui->pb_input->isHidden() && !ui->pb_SSL->isHidden());
    QCOMPARE(ui->stackedWidget->currentIndex(), 0);
    QCOMPARE(ui->le_descriptionMsgSSL->text(), QStringLiteral("desc"));
    QCOMPARE(ui->le_port->text(), QStringLiteral("443"));
    QCOMPARE(ui->cb_tunnelMode->currentIndex(), 2);
    QVERIFY(ui->cb_autoBest->isChecked());
    QCOMPARE(rows(ui->tw_serverAddress, 0), (QStringList{"10.0.0.1", "vpn.com"}));
    QCOMPARE(rows(ui->tw_serverAddress, 1), (QStringList{"443", "443"}));
    // The mark follows the record's default entry to the row made from it.
    QCOMPARE(rows(ui->tw_serverAddress, 2), (QStringList{"", key("DEFAULT_GATEWAY")}));
    QCOMPARE(editor->state().defaultGatewayIndex, 1);
    QVERIFY(!ui->w_best->isHidden());
    QVERIFY(ui->pb_save->isEnabled());

    QSignalSpy saved(editor.get(), &ProfileInfoUI::signal_sendNewConnect);
    ui->pb_save->click();
    QVERIFY(bodyIs(lastBody(5), 3320 + 7,
                   {{0, be(1)}, {8, be(1)}, {12, bytesOf("desc")}, {401, bytesOf("gw.example.com")}, {532, be(443)}, {544, be(2)},
                    {548, be(1)}, {552, be(2)}, {556, be(1)}, {560, bytesOf("10.0.0.1")}, {688, be(443)}, {700, bytesOf("vpn.com")},
                    {828, be(443)}, {3320, bytesOf("rd1.ini")}}));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved[0], (QList<QVariant>{QStringLiteral("rd1"), QStringLiteral("rd1"), QVariant::fromValue(LINK_TYPE_SSL)}));
  }

  void ipsecReaderFillsThePageAndSavesWithoutTheStoredSecrets() {
    QVERIFY(peer().service.seedProfile("rd2.ini", 2, craftedIpsecRecord(5)));
    auto editor = openEditor(false, 2, "rd2");
    Ui_ProfileInfoUI* ui = editor->form();
    QVERIFY(ui->pb_SSL->isHidden() && !ui->pb_IPSec->isHidden());
    QCOMPARE(ui->stackedWidget->currentIndex(), 1);
    QVERIFY(ui->cb_useIPSEC->isChecked() && ui->rb_preShareKey->isChecked());
    QCOMPARE(ui->le_statusConfirm->text(), QStringLiteral("******"));
    QCOMPARE(ui->le_tunnelPassword->text(), QStringLiteral("******"));
    QCOMPARE(ui->cb_authAlgo->count(), 3);
    QVERIFY(!ui->cb_LNSServer->isChecked());
    QCOMPARE(ui->le_IPSECServer->text(), QStringLiteral("10.1.1.1"));
    QVERIFY(ui->rb_encapTunnelMode->isChecked());
    QCOMPARE(ui->cb_ESPAuthAlgo->currentIndex(), -1);
    QCOMPARE(ui->cb_ESPEncryAlgo->currentIndex(), 1);
    QVERIFY(ui->rb_negoBarMode->isChecked());
    QCOMPARE(ui->cb_IDType->currentIndex(), 1);
    QCOMPARE(ui->le_localGatewayName->text(), QStringLiteral("loc"));
    QCOMPARE(ui->le_remoteGatewayName->text(), QStringLiteral("rem"));
    QCOMPARE(ui->cb_authAlgo->currentIndex(), 1);
    QCOMPARE(ui->cb_encryAlgo->currentIndex(), 1);
    QCOMPARE(ui->cb_DHGroup->currentIndex(), 0);
    QVERIFY(ui->cb_usePFS->isChecked());
    QCOMPARE(ui->cb_parameter->currentIndex(), 2);
    QCOMPARE(ui->le_ikeSADuration->text(), QStringLiteral("86400"));
    QCOMPARE(ui->le_ipsecSADuration->text(), QStringLiteral("3600"));
    QCOMPARE(ui->le_tunnelName->text(), QStringLiteral("tn"));
    QCOMPARE(ui->cb_authMode->currentIndex(), 1);
    QVERIFY(ui->cb_useTunnel->isChecked());
    QVERIFY(ui->rb_HandConfig->isChecked());
    QCOMPARE(rows(ui->tw_router, 0), (QStringList{"1.0.0.0", "223.1.2.3", "10.0.0.0", "10.0.0.0"}));
    QCOMPARE(rows(ui->tw_router, 1), (QStringList{"255.0.0.0", "255.255.255.255", "255.0.0.0", "255.255.0.0"}));
    QCOMPARE(ui->le_routerDNS->text(), QStringLiteral("dns.local"));

    ui->pb_save->click();
    const Bytes body = lastBody(7);
    QVERIFY(zeroRange(body, 400, 656));  // the stored key goes out empty
    QVERIFY(zeroRange(body, 792, 920));
    QCOMPARE(Bytes(body.begin() + 988, body.begin() + 996), (Bytes{0, 0, 0, 4, 0x01, 0, 0, 0}));
    QCOMPARE(Bytes(body.begin() + 1648, body.begin() + 1652), be(0));
    QCOMPARE(Bytes(body.begin() + 2724, body.begin() + 2732), (Bytes{0, 1, 0x51, 0x80, 0, 0, 0x0E, 0x10}));
    QVERIFY(ui->le_statusConfirm->text().isEmpty());
    // The stand-in keeps a stored secret that a write leaves empty.
    const Bytes stored = peer().service.profileRecord("rd2.ini");
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(stored.data() + 400)), QByteArray("stored-psk"));
  }

  // A text without its terminator is read up to its field's end, never into the next field;
  // a key on a USB key shows no key field and no SHA2-256.
  void unterminatedTextsAndTheUsbKeyRecord() {
    Body b(2732);
    b.be32(0, 2).text(8, 256, std::string(256, 'd')).text(264, 128, "10.0.0.9").be32(392, 1).be32(396, 3).text(400, 256, "unused");
    b.text(656, 128, "tn").be32(1632, 1).be32(2688, 2).be32(2724, 604800).be32(2728, 30);
    QVERIFY(peer().service.seedProfile("usb.ini", 2, b.bytes()));
    auto editor = openEditor(false, 2, "usb");
    Ui_ProfileInfoUI* ui = editor->form();
    QCOMPARE(ui->le_descriptionMsgIPSEC->text(), QString(255, 'd'));  // the field's own limit
    QCOMPARE(ui->le_LNSServer->text(), QStringLiteral("10.0.0.9"));
    QVERIFY(ui->rb_digitalSignature->isChecked() && !ui->rb_preShareKey->isChecked());
    QVERIFY(!ui->le_statusConfirm->isEnabled() && ui->le_statusConfirm->text().isEmpty());
    QCOMPARE(ui->l_statusConfirm->text(), key("LABEL_USBPIN"));
    QCOMPARE(ui->cb_authAlgo->count(), 2);
    QVERIFY(ui->rb_negoMainMode->isChecked() && !ui->cb_IDType->isEnabled());
    QCOMPARE(ui->le_ikeSADuration->text(), QStringLiteral("604800"));
    QCOMPARE(ui->le_ipsecSADuration->text(), QStringLiteral("30"));
    ui->pb_save->click();
    const Bytes body = lastBody(7);
    QCOMPARE(Bytes(body.begin() + 396, body.begin() + 400), be(3));
    QVERIFY(zeroRange(body, 400, 656));
  }

  // Counts outside the record's bounds: the record check's box, no fill, no save.
  void recordChecksRefuseCountsOutOfRange_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint32_t>("count");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("16 gateways") << 1 << 16u << true;
    QTest::newRow("17 gateways") << 1 << 17u << false;
    QTest::newRow("-1 gateways") << 1 << 0xFFFFFFFFu << false;
    QTest::newRow("64 routes") << 2 << 64u << true;
    QTest::newRow("65 routes") << 2 << 65u << false;
    QTest::newRow("-1 routes") << 2 << 0xFFFFFFFFu << false;
  }
  void recordChecksRefuseCountsOutOfRange() {
    QFETCH(int, kind);
    QFETCH(uint32_t, count);
    QFETCH(bool, accepted);
    Bytes record;
    if (kind == 1) {
      Body b(3320);
      b.be32(0, 1).be32(552, count).be32(556, 0xFFFFFFFFu);
      for (uint32_t i = 0; i < 16; ++i) b.text(560 + 140 * i, 128, "10.0.0." + std::to_string(i + 1)).be32(688 + 140 * i, 443);
      record = b.bytes();
    } else {
      Body b(2732);
      b.be32(0, 2).text(264, 128, "10.0.0.9").be32(988, count);
      for (uint32_t i = 0; i < 64; ++i) b.be32(992 + 8 * i, 0x0A000000u + (i << 8)).be32(996 + 8 * i, 0xFFFFFF00u);
      record = b.bytes();
    }
    QVERIFY(peer().service.seedProfile("count.ini", kind, record));
    BoxRecorder boxes;
    auto editor = openEditor(false, kind, "count");
    Ui_ProfileInfoUI* ui = editor->form();
    QCOMPARE(boxTexts(boxes), accepted ? QStringList() : QStringList{key("FILE_CHECK_FAILD")});
    QTreeWidget* list = kind == 1 ? ui->tw_serverAddress : ui->tw_router;
    QCOMPARE(list->topLevelItemCount(), accepted ? int(count) : 0);
    QCOMPARE(ui->pb_save->isEnabled(), accepted);
    QCOMPARE(ui->pb_SSL->isHidden(), kind == 2);  // the page-only view is set all the same
    QCOMPARE(ui->pb_IPSec->isHidden(), kind == 1);
    if (accepted && kind == 1) {
      ui->le_gatewayAddress->setText("10.0.0.99");
      ui->le_port->setText("443");
      ui->tb_add->click();
      QCOMPARE(boxTexts(boxes), QStringList{key("GATEWAYIP_MAX")});
    }
  }

  // What each failed answer shows, and that a page not filled from the store is never saved.
  void readFailures_data() {
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<uint32_t>("answer");
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<int>("startMode");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("pageOnly");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("saveEnabled");
    QTest::newRow("read: short body") << 6u << false << 0xd000bu << true << 0 << QString() << true << false << true;
    QTest::newRow("kind: no answer") << 11u << true << 0u << false << 0 << timeoutText() << false << false << false;
    QTest::newRow("kind: no answer, plugin") << 11u << true << 0u << false << 1 << QString() << false << false << false;
    QTest::newRow("kind: refused") << 11u << false << 0xd0017u << false << 0 << cfmKey("CFM_MSGCODE_PROFILE_SPECIFY_FAIL") << false << false << false;
    QTest::newRow("kind: refused, plugin") << 11u << false << 0xd0017u << false << 1 << QString() << false << false << false;
    QTest::newRow("read: no answer") << 6u << true << 0u << false << 0 << timeoutText() << true << false << false;
    QTest::newRow("read: no answer, plugin") << 6u << true << 0u << false << 1 << timeoutText() << true << false << false;
    QTest::newRow("read: refused, no body") << 6u << false << 0xd000cu << false << 0 << cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_FAIL") << true << false << false;
    QTest::newRow("read: refused with a record") << 6u << false << 0xd000cu << true << 0 << cfmKey("CFM_MSGCODE_PROFILE_READ_SSL_FAIL") << true << true << false;
    QTest::newRow("read: refused, plugin") << 6u << false << 0xd000cu << true << 1 << QString() << true << true << false;
  }
  void readFailures() {
    QFETCH(uint32_t, code);
    QFETCH(bool, silent);
    QFETCH(uint32_t, answer);
    QFETCH(bool, withRecord);
    QFETCH(int, startMode);
    QFETCH(QString, box);
    QFETCH(bool, pageOnly);
    QFETCH(bool, filled);
    QFETCH(bool, saveEnabled);
    QVERIFY(peer().service.seedProfile("fail.ini", 1, craftedSslRecord(4)));
    Bytes record = withRecord ? craftedSslRecord(4) : Bytes{};
    if (answer == 0xd000bu) record.resize(300);  // short of the counts: the rest reads as zero
    peer().service.script(kModuleCfm, code, silent ? Reply::silence() : Reply::answer(answer, record));
    BoxRecorder boxes;
    auto editor = openEditor(false, 1, "fail", startMode);
    Ui_ProfileInfoUI* ui = editor->form();
    QCOMPARE(boxTexts(boxes), box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(ui->pb_IPSec->isHidden(), pageOnly);
    QCOMPARE(ui->tw_serverAddress->topLevelItemCount(), filled ? 2 : 0);
    QCOMPARE(ui->pb_save->isEnabled(), saveEnabled);
    if (answer == 0xd000bu) QCOMPARE(ui->le_descriptionMsgSSL->text(), QStringLiteral("desc"));
    QVERIFY(!ui->pb_output->isHidden());
  }

  void createFailures_data() {
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("startMode");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("no answer") << true << 0 << QStringList{timeoutText(), key("CREATECONNECTION_FAIL")};
    QTest::newRow("refused") << false << 0 << QStringList{cfmKey("CFM_MSGCODE_PROFILE_WRITE_SSL_FAIL"), key("CREATECONNECTION_FAIL")};
    QTest::newRow("refused, plugin") << false << 1 << QStringList{key("CREATECONNECTION_FAIL")};
  }
  void createFailures() {
    QFETCH(bool, silent);
    QFETCH(int, startMode);
    QFETCH(QStringList, shown);
    peer().service.script(kModuleCfm, 5, silent ? Reply::silence() : Reply::answer(0xd000a));
    auto editor = openEditor(true, 0, QString(), startMode);
    QSignalSpy created(editor.get(), &ProfileInfoUI::signal_newconnect);
    BoxRecorder boxes;
    fillNewSslPage(editor.get(), "cf");
    editor->form()->pb_ok->click();
    QCOMPARE(boxTexts(boxes), shown);
    QCOMPARE(boxes.boxes.last().icon, QMessageBox::Critical);
    // The editor stays open with the input, and the main window hears nothing.
    QCOMPARE(created.size(), 0);
    QCOMPARE(editor->result(), 0);
    QCOMPARE(editor->form()->le_connectNameSSL->text(), QStringLiteral("cf"));
    QCOMPARE(editor->form()->le_gatewayAddress->text(), QStringLiteral("10.0.0.1"));
  }

  void saveFailureKeepsTheEditorOpenAndSilent() {
    QVERIFY(peer().service.seedProfile("sf.ini", 1, craftedSslRecord(2)));
    auto editor = openEditor(false, 1, "sf");
    peer().service.script(kModuleCfm, 5, Reply::silence());
    QSignalSpy saved(editor.get(), &ProfileInfoUI::signal_sendNewConnect);
    BoxRecorder boxes;
    editor->form()->pb_save->click();
    QCOMPARE(boxTexts(boxes), QStringList{timeoutText()});
    QCOMPARE(saved.size(), 0);
    // No renaming on save, and an empty name writes nothing.
    editor->form()->le_connectNameSSL->setText(QString());
    const size_t before = cfmRequests().size();
    editor->form()->pb_save->click();
    QCOMPARE(codesSince(before), QList<uint32_t>{});
    QCOMPARE(editor->form()->le_connectNameSSL->styleSheet(), QStringLiteral("border:1px solid #e1e0e0;border-color: rgb(255, 0, 0);"));
  }

  void failedConfigurationReadAfterACreateKeepsTheEditorOpen() {
    peer().service.script(kModuleCfm, 2, Reply::silence());
    auto editor = openEditor(true);
    QSignalSpy created(editor.get(), &ProfileInfoUI::signal_newconnect);
    BoxRecorder boxes;
    fillNewSslPage(editor.get(), "rr");
    editor->form()->pb_ok->click();
    QCOMPARE(created.size(), 1);
    QCOMPARE(boxTexts(boxes), QStringList{timeoutText()});
    QCOMPARE(editor->result(), 0);
  }

  void exportThenImport() {
    QVERIFY(peer().service.seedProfile("exp1.ini", 1, craftedSslRecord(4)));
    QTemporaryDir folder;
    const QString path = folder.path() + "/my.profile.ini";
    {
      auto editor = openEditor(false, 1, "exp1");
      Ui_ProfileInfoUI* ui = editor->form();
      FileDialogRecorder dialogs(path);
      ui->pb_output->click();
      QCOMPARE(dialogs.dialogs.size(), 1);
      QCOMPARE(dialogs.dialogs[0].kind, FileDialogRecord::Save);
      QCOMPARE(dialogs.dialogs[0].folder, QStringLiteral("exp1.ini"));
      QCOMPARE(dialogs.dialogs[0].filter, QStringLiteral("(*.ini)"));
      const Bytes body = lastBody(10);
      QVERIFY(bodyIs(body, 393, {{0, bytesOf("exp1.ini")}, {133, bytesOf(path.toUtf8().constData())}}));
      QVERIFY(QFile::exists(path));
      QCOMPARE(ui->pb_output->styleSheet(), editor->state().styleMenuNormal);
      QCOMPARE(ui->pb_SSL->styleSheet(), editor->state().styleMenuSelected);
      QVERIFY(editor->isVisible() || editor->result() == 0);
    }
    auto editor = openEditor(true);
    Ui_ProfileInfoUI* ui = editor->form();
    ui->pb_input->click();
    {
      FileDialogRecorder dialogs(path);
      ui->pb_inputProfile->click();
      QCOMPARE(dialogs.dialogs.size(), 1);
      QCOMPARE(dialogs.dialogs[0].kind, FileDialogRecord::Open);
      QCOMPARE(dialogs.dialogs[0].caption, QStringLiteral("Open Profile"));
      QCOMPARE(dialogs.dialogs[0].folder, QStringLiteral("."));
      QCOMPARE(dialogs.dialogs[0].filter, QStringLiteral("(*.ini)"));
    }
    QCOMPARE(ui->le_inputProfile->text(), path);
    QSignalSpy created(editor.get(), &ProfileInfoUI::signal_newconnect);
    const size_t before = cfmRequests().size();
    ui->pb_ok->click();
    QCOMPARE(codesSince(before), (QList<uint32_t>{9, 2}));
    const Bytes importBody = lastBody(9);
    QCOMPARE(QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(importBody.data()), int(importBody.size())).constData()), path);
    QCOMPARE(created.size(), 1);
    QCOMPARE(created[0][0].toString(), QStringLiteral("my.profile"));
    QCOMPARE(created[0][1].value<LINK_TYPE>(), LINK_TYPE_SSL);
    QCOMPARE(editor->result(), 0);
    QVERIFY(peer().service.hasProfile("my.profile.ini"));
    QVERIFY(QFile::exists(profileFile("my.profile.ini")));
  }

  void cancelledExportSendsNothing() {
    QVERIFY(peer().service.seedProfile("exp2.ini", 2, Body(2732).be32(0, 2)));
    auto editor = openEditor(false, 2, "exp2");
    FileDialogRecorder dialogs{QString()};
    const size_t before = cfmRequests().size();
    editor->form()->pb_output->click();
    QCOMPARE(codesSince(before), QList<uint32_t>{});
    QCOMPARE(editor->form()->pb_IPSec->styleSheet(), editor->state().styleMenuSelected);
    QCOMPARE(editor->form()->pb_output->styleSheet(), editor->state().styleMenuNormal);
  }

  void importAndExportFailures_data() {
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<uint32_t>("answer");
    QTest::addColumn<QString>("box");
    QTest::newRow("import: no answer") << 9u << true << 0u << timeoutText();
    QTest::newRow("import: refused") << 9u << false << 0xd001cu << cfmKey("CFM_MSGCODE_PROFILE_INPUT_PATH_INVALID");
    QTest::newRow("export: no answer") << 10u << true << 0u << timeoutText();
    QTest::newRow("export: refused") << 10u << false << 0xd001du << cfmKey("CFM_MSGCODE_PROFILE_OUTPUT_PATH_INVALID");
  }
  void importAndExportFailures() {
    QFETCH(uint32_t, code);
    QFETCH(bool, silent);
    QFETCH(uint32_t, answer);
    QFETCH(QString, box);
    peer().service.script(kModuleCfm, code, silent ? Reply::silence() : Reply::answer(answer));
    QVERIFY(peer().service.seedProfile("ie.ini", 1, craftedSslRecord(1)));
    // Plugin start: these boxes show in every mode.
    auto editor = openEditor(code == 9, 1, "ie", 1);
    Ui_ProfileInfoUI* ui = editor->form();
    QSignalSpy created(editor.get(), &ProfileInfoUI::signal_newconnect);
    BoxRecorder boxes;
    if (code == 9) {
      ui->pb_input->click();
      ui->le_inputProfile->setText("/tmp/some.ini");
      ui->pb_ok->click();
    } else {
      FileDialogRecorder dialogs("/tmp/nowhere/x.ini");
      ui->pb_output->click();
      QCOMPARE(ui->pb_output->styleSheet(), editor->state().styleMenuSelected);
    }
    QCOMPARE(boxTexts(boxes), QStringList{box});
    QCOMPARE(created.size(), 0);
    QCOMPARE(editor->result(), 0);
  }

  void importRefusesBadPathsBeforeSending_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("bordered");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("blank") << "/tmp/my file.ini" << false;
    QTest::newRow("hyphen") << "/tmp/my-file.ini" << false;
  }
  void importRefusesBadPathsBeforeSending() {
    QFETCH(QString, path);
    QFETCH(bool, bordered);
    auto editor = openEditor(true);
    Ui_ProfileInfoUI* ui = editor->form();
    ui->pb_input->click();
    ui->le_inputProfile->setText(path);
    BoxRecorder boxes;
    const size_t before = cfmRequests().size();
    ui->pb_ok->click();
    QCOMPARE(codesSince(before), QList<uint32_t>{});
    QCOMPARE(boxTexts(boxes), bordered ? QStringList() : QStringList{key("IMPORT_FILE_FAIL")});
    QCOMPARE(!ui->le_inputProfile->styleSheet().isEmpty(), bordered);
    QVERIFY(ui->le_inputProfile->text().isEmpty());
  }

  // CJK ideographs pass the name rule: the path goes to the service, which finds no file.
  void aChineseFileNamePassesTheNameRule() {
    auto editor = openEditor(true);
    editor->form()->pb_input->click();
    editor->form()->le_inputProfile->setText(QString::fromUtf8("/tmp/\xE6\xB5\x8B\xE8\xAF\x95.ini"));
    BoxRecorder boxes;
    const size_t before = cfmRequests().size();
    editor->form()->pb_ok->click();
    QCOMPARE(codesSince(before), QList<uint32_t>{9});
    QCOMPARE(lastBody(9), (Bytes{'/', 't', 'm', 'p', '/', 0xB2, 0xE2, 0xCA, 0xD4, '.', 'i', 'n', 'i'}));
    QCOMPARE(boxTexts(boxes), QStringList{cfmKey("CFM_MSGCODE_PROFILE_INPUT_PATH_INVALID")});
  }

  // The key travels to the service (its format) and nowhere else: never into the log, and
  // the record that held it is wiped before its memory goes back.
  void presharedKeyStaysOutOfTheLog() {
    const QString secret = QStringLiteral("Zq9PskSecret");
    QVector<bool> wipedRecords;
    secretRecordTestingSetObserver([&](SecretRecordEvent event, const void* data, size_t size) {
      if (event != SecretRecordEvent::Released) return;
      const auto* bytes = static_cast<const uint8_t*>(data);
      wipedRecords << std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
    });
    {
      auto editor = openEditor(true);
      fillNewIpsecPage(editor.get(), "psk1", secret);
      editor->form()->pb_ok->click();
      QVERIFY(QByteArray(reinterpret_cast<const char*>(lastBody(7).data() + 400)).startsWith(secret.toUtf8()));
    }
    {
      auto editor = openEditor(false, 2, "psk1");
      QFocusEvent focusIn(QEvent::FocusIn);
      QApplication::sendEvent(editor->form()->le_statusConfirm, &focusIn);
      QTest::keyClicks(editor->form()->le_statusConfirm, secret + "2");
      editor->form()->pb_save->click();
      QVERIFY(QByteArray(reinterpret_cast<const char*>(lastBody(7).data() + 400)).startsWith((secret + "2").toUtf8()));
    }
    secretRecordTestingSetObserver(nullptr);
    QVERIFY(wipedRecords.size() >= 3);  // two writes and the read
    QVERIFY(!wipedRecords.contains(false));
    QVERIFY(!QString::fromStdString(trelvio::guitest::clientLogText()).contains(secret));
    QDirIterator files(Util_GetLogDir(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      QVERIFY(file.open(QIODevice::ReadOnly));
      QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
    }
  }
};

TRELVIO_GUI_TEST_MAIN(TestProfileEditorService)
#include "test_profile_editor_service.moc"
