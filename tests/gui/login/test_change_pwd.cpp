// The password-change dialog: its form, its set-up and keys, its close, and the change run
// for real under the modal driver against the stand-in service over loopback, with the
// bytes of each request, the notices, the policy labels, the wipe of the request record and
// the client log free of the passwords.
#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QValidator>

#include <chrono>
#include <cstring>
#include <string>

#include "box_runner_testing.h"
#include "change_pwd.h"
#include "client_log_reader.h"
#include "form_table.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "modal_driver.h"
#include "secret_record_testing.h"
#include "service_helpers.h"
#include "service_start.h"
#include "stub_config_store.h"
#include "ui_context.h"
#include "ui_handshake.h"
#include "ui_transport_testing.h"

using namespace trelvio::guitest;
using namespace std::chrono_literals;
using trelvio::peers::Body;
using trelvio::peers::Link;
using trelvio::peers::Reply;

namespace {

constexpr uint32_t kAuth = trelvio::peers::kModuleAuth;
constexpr size_t kHeadSize = 24;
const char kOldSecret[] = "Pw-0ld!x";
const char kNewSecret[] = "Pw-N3w!y";
const QString kAuthKey = QStringLiteral("/RETURN_AUTH_NORMAL_MSGCODE/AUTH_NORMAL_MSGCODE_MODIFYPWD_");
const QString kLabel = QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_");
const QString kTip = QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_TIP");

struct Answer {
  uint32_t code = 0;
  QByteArray body;
};
using Answers = QVector<Answer>;

Answer answer(uint32_t code, const trelvio::peers::Bytes& body = {}) {
  return {code, QByteArray(reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()))};
}

trelvio::peers::Bytes policyBody(std::initializer_list<uint32_t> words) {
  Body body;
  size_t offset = 0;
  for (uint32_t word : words) {
    body.be32(offset, word);
    offset += 4;
  }
  return body.bytes();
}

QLineEdit* field(QWidget* dialog, const char* name) { return dialog->findChild<QLineEdit*>(QLatin1String(name)); }
QPushButton* button(QWidget* dialog, const char* name) { return dialog->findChild<QPushButton*>(QLatin1String(name)); }

QStringList policyLabels(QWidget* dialog) {
  QStringList texts;
  for (const char* name : {"lb_pwd1", "lb_pwd2", "lb_pwd3", "lb_pwd4"}) {
    texts << dialog->findChild<QLabel*>(QLatin1String(name))->text();
  }
  return texts;
}

// ASCII as key clicks; any other character as a key event carrying its text.
void typeInto(QLineEdit* edit, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClicks(edit, QString(c));
    } else {
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

QByteArray requestRecord(const QByteArray& oldPwd, const QByteArray& newPwd) {
  QByteArray record(256, '\0');
  std::memcpy(record.data(), oldPwd.constData(), static_cast<size_t>(oldPwd.size()));
  std::memcpy(record.data() + 128, newPwd.constData(), static_cast<size_t>(newPwd.size()));
  return record;
}

// What one run of the dialog showed.
struct Run {
  int result = -1;
  bool driven = false;
  QVector<BoxRecord> notices;
  QVector<QStringList> labelsAtNotice;
  QVector<bool> noticeOverDialog;  // its parent was the dialog
  QStringList labelsAtEnd;  // before the dialog was closed
  QStringList fieldsAtEnd;
  QStringList fieldsAfterExec;
  int wipedReleases = 0;
  int dirtyReleases = 0;
  int alive = 0;
};

}  // namespace

Q_DECLARE_METATYPE(Answers)

class ChangePwdTest : public QObject {
  Q_OBJECT

 private:
  InProcessService peer;
  bool serviceStarted = false;
  QWidget owner;

  // The stand-in and the client layer, for the functions that send; started once per
  // process and left only when its tasks are all up, so none of them writes its first line
  // after the process's private folder is gone.
  void startService() {
    if (serviceStarted) return;
    trelvio::peers::StoredConfig config;
    config.clientLogLevel = 0;  // DEBUG lines, so the scan for the passwords sees everything
    QVERIFY(peer.service.seedConfig(config));
    QVERIFY(peer.start());
    QVERIFY(Util_CheckPromoteService());
    QVERIFY(QTest::qWaitFor([] { return clientLogHas("[Process send thread][ui send thread start!]"); }, 5000));
    serviceStarted = true;
  }

  // Runs a dialog under the modal driver: `act` does the row's part, then the dialog is
  // cancelled unless it closed. Every notice is answered with its OK button.
  Run runDialog(const std::function<void(ChangePwd*)>& act) {
    Run run;
    secretRecordTestingSetObserver([&run](SecretRecordEvent event, const void* data, size_t size) {
      if (event == SecretRecordEvent::Acquired) {
        ++run.alive;
        return;
      }
      --run.alive;
      const auto* bytes = static_cast<const unsigned char*>(data);
      bool zero = true;
      for (size_t i = 0; i < size; ++i) zero = zero && bytes[i] == 0;
      ++(zero ? run.wipedReleases : run.dirtyReleases);
    });
    auto* dialog = new ChangePwd(&owner);
    dialog->initialize();
    uiBoxTestingSetAnswerer([&run, dialog](const BoxRecord& record) {
      run.notices << record;
      run.labelsAtNotice << policyLabels(dialog);
      run.noticeOverDialog << (record.parent.data() == dialog);
      return BoxAnswer::click(0);
    });
    ModalDriver driver("ChangePwd", QStringLiteral("basewidget"), [&](QWidget*) {
      run.driven = true;
      act(dialog);
      run.labelsAtEnd = policyLabels(dialog);
      run.fieldsAtEnd = QStringList{field(dialog, "le_oldPwd")->text(), field(dialog, "le_newPwd")->text(),
                                    field(dialog, "le_confirmPwd")->text()};
      if (dialog->isVisible()) QTest::mouseClick(button(dialog, "pb_cancel"), Qt::LeftButton);
    });
    run.result = dialog->exec();
    run.fieldsAfterExec = QStringList{field(dialog, "le_oldPwd")->text(), field(dialog, "le_newPwd")->text(),
                                      field(dialog, "le_confirmPwd")->text()};
    uiBoxTestingSetAnswerer(nullptr);
    delete dialog;
    secretRecordTestingSetObserver(nullptr);
    return run;
  }

  QVector<QByteArray> passwordRequests() const {
    QVector<QByteArray> bodies;
    for (const auto& r : peer.service.receivedOn(Link::Request)) {
      if (r.head().module == kAuth && r.head().code == 11) {
        bodies << QByteArray(reinterpret_cast<const char*>(r.bytes.data()) + kHeadSize,
                             static_cast<int>(r.bytes.size() - kHeadSize));
      }
    }
    return bodies;
  }

  void scriptAnswers(const Answers& answers) {
    peer.service.clearScript();
    for (const Answer& a : answers) {
      peer.service.script(kAuth, 11,
                          Reply::answer(a.code, trelvio::peers::Bytes(a.body.constBegin(), a.body.constEnd())));
    }
  }

  void fill(ChangePwd* dialog, const QStringList& texts) {
    typeInto(field(dialog, "le_oldPwd"), texts.value(0));
    typeInto(field(dialog, "le_newPwd"), texts.value(1));
    typeInto(field(dialog, "le_confirmPwd"), texts.value(2));
  }

  static void expectNotice(const BoxRecord& box) {
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.title, QStringLiteral("/GLOBAL/WARNING"));
    QCOMPARE(box.buttons.size(), 1);
    QCOMPARE(box.buttons[0].first, QStringLiteral("/GLOBAL/OK"));
    QCOMPARE(box.buttons[0].second, QMessageBox::AcceptRole);
    // Qt adds the title-bar hints itself to a dialog's flags.
    QCOMPARE(box.windowFlags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(box.windowFlags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QCOMPARE(box.tag, QString());
  }

 private slots:
  void initTestCase() {
    owner.setObjectName(QStringLiteral("owner"));
    const QString app = freshAppFolder();
    writeAppFile(app, QStringLiteral("language/1033/l_UILabel.ini"), keyNamingLanguageFile());
    LanguageSetting::getInstance()->init(1033, app);
  }

  // The client closes its links before the stand-in goes, so its receive task reports no
  // closed link while the process's private folder is being removed.
  void cleanupTestCase() {
    if (serviceStarted) Process_CloseAllSockets();
  }

  void theFormHasItsTreeSizesAndFocusChain() {
    ChangePwd dialog(&owner);
    const QVector<FormEntry> table = {
        {"l_oldPwd", "QLabel", "basewidget", "le_oldPwd", QString::fromUtf8("旧密码：")},
        {"le_oldPwd", "QLineEdit", "basewidget", {}, QString::fromUtf8("旧密码：")},
        {"l_newPwd", "QLabel", "basewidget", "le_newPwd", QString::fromUtf8("新密码：")},
        {"le_newPwd", "QLineEdit", "basewidget", {}, QString::fromUtf8("新密码：")},
        {"l_confirmPwd", "QLabel", "basewidget", "le_confirmPwd", QString::fromUtf8("确认新密码：")},
        {"le_confirmPwd", "QLineEdit", "basewidget", {}, QString::fromUtf8("确认新密码：")},
        {"l_tip", "QLabel", "basewidget", {}, {}},
        {"gb_pwdDemand", "QGroupBox", "basewidget", {}, {}},
        {"lb_pwd1", "QLabel", "gb_pwdDemand", {}, {}},
        {"lb_pwd2", "QLabel", "gb_pwdDemand", {}, {}},
        {"lb_pwd3", "QLabel", "gb_pwdDemand", {}, {}},
        {"lb_pwd4", "QLabel", "gb_pwdDemand", {}, {}},
        {"pb_cancel", "QPushButton", "basewidget", {}, QString::fromUtf8("取消")},
        {"pb_ok", "QPushButton", "basewidget", {}, {}},
    };
    const QStringList problems = formTableMismatches(&dialog, table);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(QString::fromLatin1(dialog.metaObject()->className()), QStringLiteral("ChangePwd"));
    QCOMPARE(dialog.size(), QSize(411, 395));
    QCOMPARE(dialog.minimumSize(), QSize(411, 395));
    QCOMPARE(dialog.maximumSize(), QSize(411, 395));
    QVERIFY(!dialog.windowIcon().isNull());
    QCOMPARE(tabFocusChain(&dialog),
             (QStringList{"le_oldPwd", "le_newPwd", "le_confirmPwd", "pb_cancel", "pb_ok"}));
    QVERIFY(button(&dialog, "pb_ok")->isDefault());
    QVERIFY(!button(&dialog, "pb_cancel")->isDefault());
    auto* row = dialog.findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout_4"));
    QVERIFY(row != nullptr);
    QVERIFY(row->indexOf(button(&dialog, "pb_cancel")) < row->indexOf(button(&dialog, "pb_ok")));
    for (const char* name : {"lb_pwd1", "lb_pwd2", "lb_pwd3", "lb_pwd4"}) {
      auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
      QVERIFY(label->wordWrap());
      QVERIFY(label->text().isEmpty());
      QCOMPARE(label->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    }
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("l_tip"))->styleSheet(), QStringLiteral("color:rgb(66, 66, 66)"));
    const QMetaObject* meta = dialog.metaObject();
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 2);
    QCOMPARE(QString::fromLatin1(meta->method(meta->methodOffset()).methodSignature()),
             QStringLiteral("on_pb_cancel_clicked()"));
  }

  void theSetUpGuardsTheFieldsAndSetsTheTexts() {
    ChangePwd dialog(&owner);
    dialog.initialize();
    for (const char* name : {"le_oldPwd", "le_newPwd", "le_confirmPwd"}) {
      QLineEdit* edit = field(&dialog, name);
      QCOMPARE(edit->echoMode(), QLineEdit::Password);
      QCOMPARE(edit->maxLength(), 127);
      QCOMPARE(edit->contextMenuPolicy(), Qt::NoContextMenu);
      QVERIFY(edit->validator() != nullptr);
      QString chinese = QString::fromUtf8("中");
      int at = 0;
      QCOMPARE(edit->validator()->validate(chinese, at), QValidator::Invalid);
    }
    QCOMPARE(dialog.windowTitle(), QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_TITLE"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("l_oldPwd"))->text(), kLabel + "OLDPWD");
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("l_newPwd"))->text(), kLabel + "NEWPWD");
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("l_confirmPwd"))->text(), kLabel + "CONFIRMPWD");
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("l_tip"))->text(), kLabel + "TIPS");
    QCOMPARE(dialog.findChild<QGroupBox*>(QStringLiteral("gb_pwdDemand"))->title(),
             QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_GROUPBOX_PWDDEMAND"));
    QCOMPARE(button(&dialog, "pb_cancel")->text(), QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_PUSHBUTTON_CANCEL"));
    QCOMPARE(button(&dialog, "pb_ok")->text(), QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_PUSHBUTTON_OK"));
    QCOMPARE(field(&dialog, "le_oldPwd")->toolTip(), QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_OLDPWD_TOOLTIP"));
    QCOMPARE(field(&dialog, "le_newPwd")->toolTip(), QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_NEWPWD_TOOLTIP"));
    QCOMPARE(field(&dialog, "le_confirmPwd")->toolTip(),
             QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_CONFIRMPWD_TOOLTIP"));
  }

  // The arrow keys never move a field's cursor; on the buttons they move between the two.
  void theArrowKeysPasteAndReturn() {
    ChangePwd dialog(&owner);
    dialog.initialize();
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QLineEdit* edit = field(&dialog, "le_newPwd");
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QCOMPARE(edit->cursorPosition(), 3);
    QTest::keyClick(edit, Qt::Key_Left);
    QCOMPARE(edit->cursorPosition(), 3);
    edit->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_Right);
    QCOMPARE(edit->cursorPosition(), 1);
    QVERIFY(edit->hasFocus());

    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), QStringLiteral("abc"));

    // Return in a field is the default button's click: the empty-field notice.
    QVector<BoxRecord> notices;
    uiBoxTestingSetAnswerer([&notices](const BoxRecord& r) {
      notices << r;
      return BoxAnswer::click(0);
    });
    QTest::keyClick(edit, Qt::Key_Return);
    uiBoxTestingSetAnswerer(nullptr);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices[0].text, QStringLiteral("/UI_CHANGEPWD/UI_CHANGEPWD_PWD_EMPTY"));

    QPushButton* cancel = button(&dialog, "pb_cancel");
    QPushButton* ok = button(&dialog, "pb_ok");
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Left);
    QVERIFY(cancel->hasFocus());
    QTest::keyClick(cancel, Qt::Key_Right);
    QVERIFY(ok->hasFocus());
    QTest::keyClick(ok, Qt::Key_Right);
    QVERIFY(ok->hasFocus());
    QTest::keyClick(ok, Qt::Key_Left);
    QVERIFY(cancel->hasFocus());
  }

  // What the filter consumes on which object: copy, paste and the middle button's release on
  // the fields only; one filter per field although it was installed twice.
  void theFilterConsumesCopyPasteAndMiddleReleaseOnTheFields() {
    struct Counting : ChangePwd {
      using ChangePwd::ChangePwd;
      int calls = 0;
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) ++calls;
        return ChangePwd::eventFilter(watched, event);
      }
    };
    Counting dialog(&owner);
    dialog.initialize();
    QLineEdit* edit = field(&dialog, "le_oldPwd");
    QTest::keyClick(edit, Qt::Key_A);
    QCOMPARE(dialog.calls, 1);
    QCOMPARE(edit->text(), QStringLiteral("a"));

    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QMouseEvent middle(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent left(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    for (QObject* target : {static_cast<QObject*>(edit), static_cast<QObject*>(field(&dialog, "le_confirmPwd"))}) {
      QVERIFY(dialog.eventFilter(target, &copy));
      QVERIFY(dialog.eventFilter(target, &paste));
      QVERIFY(dialog.eventFilter(target, &middle));
      QVERIFY(!dialog.eventFilter(target, &letter));
      QVERIFY(!dialog.eventFilter(target, &left));
    }
    QPushButton* ok = button(&dialog, "pb_ok");
    QVERIFY(!dialog.eventFilter(ok, &paste));
    QVERIFY(!dialog.eventFilter(ok, &middle));
    QVERIFY(!dialog.eventFilter(&owner, &copy));
  }

  // Escape, the close button (with the first-login flag off and on) and cancel give 0, and
  // the fields are empty before exec() returns.
  void everyWayOutButSuccessGivesZero_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("modifyFlag");
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("cancel") << "cancel" << false;
    QTest::newRow("close, flag off") << "close" << false;
    QTest::newRow("close, flag on") << "close" << true;
  }
  void everyWayOutButSuccessGivesZero() {
    startService();
    if (QTest::currentTestFailed()) return;
    QFETCH(QString, way);
    QFETCH(bool, modifyFlag);
    UIContext::getInstance()->setModifyPwdEnable(modifyFlag);
    const Run run = runDialog([&way, this](ChangePwd* dialog) {
      fill(dialog, {kOldSecret, kNewSecret, kNewSecret});
      if (way == QLatin1String("escape")) QTest::keyClick(field(dialog, "le_confirmPwd"), Qt::Key_Escape);
      if (way == QLatin1String("cancel")) QTest::mouseClick(button(dialog, "pb_cancel"), Qt::LeftButton);
      if (way == QLatin1String("close")) QVERIFY(dialog->close());
      QVERIFY(!dialog->isVisible());
    });
    UIContext::getInstance()->setModifyPwdEnable(false);
    QVERIFY(run.driven);
    QCOMPARE(run.result, 0);
    QVERIFY(run.notices.isEmpty());
    QCOMPARE(run.fieldsAfterExec, (QStringList{"", "", ""}));
    QVERIFY(passwordRequests().isEmpty());
  }

  // One row per way through the change; each row's answers are the stand-in's replies to
  // the row's clicks on OK, one click per answer (one click when there is none).
  void theChange_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("result");

    const QStringList secrets = {kOldSecret, kNewSecret, kNewSecret};
    const QStringList none = {"", "", "", ""};
    const Answer islow = answer(0x4000d, policyBody({8, 16, 1, 1, 2, 0, 1}));
    const QStringList islowLabels = {kLabel + "MINLEN 8 (18)", kLabel + "MAXLEN 16 (116)", kLabel + "COMPLEXITY_LOW", " "};

    QTest::newRow("old empty") << QStringList{"", "abc1", "abc1"} << Answers{}
                               << QStringList{"/UI_CHANGEPWD/UI_CHANGEPWD_PWD_EMPTY"} << none << 0;
    QTest::newRow("confirmation empty") << QStringList{"x", "abc1", ""} << Answers{}
                                        << QStringList{"/UI_CHANGEPWD/UI_CHANGEPWD_PWD_EMPTY"} << none << 0;
    QTest::newRow("unequal, old == new") << QStringList{"abc1", "abc1", "abc2"} << Answers{}
                                         << QStringList{"/UI_CHANGEPWD/UI_CHANGEPWD_PWD_UNEQUAL"} << none << 0;
    QTest::newRow("all equal") << QStringList{"abc1", "abc1", "abc1"} << Answers{}
                               << QStringList{"/UI_CHANGEPWD/UI_CHANGEPWD_PWD_NEWOLDPW_SAME"} << none << 0;
    QTest::newRow("changed") << QStringList{"Abc1", "abc1", "abc1"} << Answers{answer(0x40000)} << QStringList{}
                             << none << 1;
    QTest::newRow("blanks are sent") << QStringList{" ", "  ", "  "} << Answers{answer(0x40000)} << QStringList{}
                                     << none << 1;
    QTest::newRow("non-ASCII passwords") << QStringList{QString::fromUtf8("пароль"), QString::fromUtf8("ключ-é"),
                                                        QString::fromUtf8("ключ-é")}
                                         << Answers{answer(0x40000)} << QStringList{} << none << 1;
    QTest::newRow("low") << secrets << Answers{islow} << QStringList{kTip} << islowLabels << 0;
    QTest::newRow("high, user rule 1") << secrets << Answers{answer(0x4000b, policyBody({8, 16, 1, 1, 2, 0, 1}))}
                                       << QStringList{kTip}
                                       << QStringList{kLabel + "MINLEN 8 (18)", kLabel + "MAXLEN 16 (116)",
                                                      kLabel + "USE_PSWD_SAME_INVALD", kLabel + "COMPLEXITY 3 (13)"}
                                       << 0;
    QTest::newRow("middle, user rule 2") << secrets << Answers{answer(0x4000c, policyBody({8, 16, 1, 1, 2, 0, 2}))}
                                         << QStringList{kTip}
                                         << QStringList{kLabel + "MINLEN 8 (18)", kLabel + "MAXLEN 16 (116)",
                                                        kLabel + "USE_PSWD_SAME", kLabel + "COMPLEXITY 3 (13)"}
                                         << 0;
    QTest::newRow("low without a body") << secrets << Answers{answer(0x4000d)} << QStringList{kTip}
                                        << QStringList{kLabel + "MINLEN 0 (10)", kLabel + "MAXLEN 0 (10)",
                                                       kLabel + "COMPLEXITY_LOW", " "}
                                        << 0;
    QTest::newRow("middle, short body") << secrets << Answers{answer(0x4000c, policyBody({8, 16}))}
                                        << QStringList{kTip}
                                        << QStringList{kLabel + "MINLEN 8 (18)", kLabel + "MAXLEN 16 (116)",
                                                       kLabel + "USE_PSWD_SAME", kLabel + "COMPLEXITY 1 (11)"}
                                        << 0;
    // After a policy, any other refusal clears the labels.
    const struct {
      const char* row;
      uint32_t code;
      QString key;
    } refusals[] = {
        {"policy, then index 0 of another kind", 0x50000, kAuthKey + "SUCCESS"},
        {"policy, then failure", 0x40001, kAuthKey + "FAILL"},
        {"policy, then old password wrong", 0x40008, kAuthKey + "OLDPW_ERROR"},
        {"policy, then saving failed", 0x4000a, kAuthKey + "FAIL_BECAUSE_SAVING"},
        {"policy, then index 3 of another kind", 0x70003, kAuthKey + "NUMNUM_ERROR"},
        {"policy, then index 14", 0x4000e, QStringLiteral("/RETURN_ERROR_MSGCODE/MSGCODE_ERROR_RETURN_FAIL")},
        {"policy, then index 0xffff", 0x4ffff, QStringLiteral("/RETURN_ERROR_MSGCODE/MSGCODE_ERROR_RETURN_FAIL")},
    };
    for (const auto& r : refusals) {
      QTest::newRow(r.row) << secrets << Answers{islow, answer(r.code)} << QStringList{kTip, r.key} << none << 0;
    }
  }
  void theChange() {
    startService();
    if (QTest::currentTestFailed()) return;
    QFETCH(QStringList, fields);
    QFETCH(Answers, answers);
    QFETCH(QStringList, notices);
    QFETCH(QStringList, labels);
    QFETCH(int, result);
    scriptAnswers(answers);
    const int sentBefore = passwordRequests().size();
    const Run run = runDialog([&](ChangePwd* dialog) {
      fill(dialog, fields);
      const int clicks = answers.isEmpty() ? 1 : answers.size();
      for (int i = 0; i < clicks && dialog->isVisible(); ++i) QTest::mouseClick(button(dialog, "pb_ok"), Qt::LeftButton);
    });
    QVERIFY(run.driven);
    QCOMPARE(run.result, result);

    QStringList shownTexts;
    for (const BoxRecord& box : run.notices) {
      shownTexts << box.text;
      expectNotice(box);
    }
    QCOMPARE(shownTexts, notices);
    QVERIFY(!run.noticeOverDialog.contains(false));
    if (result == 0) {
      QCOMPARE(run.labelsAtEnd, labels);
      // The fields keep their texts over a notice, so the user can correct them.
      QCOMPARE(run.fieldsAtEnd, fields);
    }
    // A later refusal clears the policy only once its notice is closed.
    if (answers.size() == 2) QCOMPARE(run.labelsAtNotice.last(), run.labelsAtNotice.first());

    const QVector<QByteArray> sent = passwordRequests().mid(sentBefore);
    QCOMPARE(sent.size(), answers.size());
    for (const QByteArray& body : sent) QCOMPARE(body, requestRecord(fields[0].toUtf8(), fields[1].toUtf8()));
    QCOMPARE(run.wipedReleases, answers.size());
    QCOMPARE(run.dirtyReleases, 0);
    QCOMPARE(run.alive, 0);
    QCOMPARE(run.fieldsAfterExec, (QStringList{"", "", ""}));

    const std::string log = clientLogText();
    if (!answers.isEmpty()) QVERIFY(!log.empty());
    QVERIFY(log.find(kOldSecret) == std::string::npos);
    QVERIFY(log.find(kNewSecret) == std::string::npos);
  }

  // The service withholds its answer: the time-out caption, and the labels keep the policy.
  void aWithheldAnswerShowsTheTimeOutCaption() {
    startService();
    if (QTest::currentTestFailed()) return;
    peer.service.clearScript();
    peer.service.script(kAuth, 11, Reply::answer(0x4000d, policyBody({8, 16, 1, 1, 2, 0, 1})));
    peer.service.script(kAuth, 11, Reply::silence());
    const Run run = runDialog([this](ChangePwd* dialog) {
      fill(dialog, {kOldSecret, kNewSecret, kNewSecret});
      QTest::mouseClick(button(dialog, "pb_ok"), Qt::LeftButton);
      uiTransportTestingSetTimeouts(200, 200, 200);
      QTest::mouseClick(button(dialog, "pb_ok"), Qt::LeftButton);
    });
    QCOMPARE(run.notices.size(), 2);
    QCOMPARE(run.notices[1].text, QStringLiteral("/GLOBAL/OVERTIMEERROR"));
    QCOMPARE(run.labelsAtEnd,
             (QStringList{kLabel + "MINLEN 8 (18)", kLabel + "MAXLEN 16 (116)", kLabel + "COMPLEXITY_LOW", " "}));
    QCOMPARE(run.wipedReleases, 2);
    QCOMPARE(run.alive, 0);
  }

  // A password too long for its field: typing is set back at 127 bytes, and a text that
  // gets there otherwise is refused before any request.
  void aPasswordOverItsFieldIsKeptOut() {
    startService();
    if (QTest::currentTestFailed()) return;
    scriptAnswers({answer(0x40000)});
    const Run run = runDialog([](ChangePwd* dialog) {
      QLineEdit* edit = field(dialog, "le_newPwd");
      typeInto(edit, QString(64, QChar(0xE9)));
      QCOMPARE(edit->text(), QString(63, QChar(0xE9)));
      typeInto(edit, QStringLiteral("a"));
      QCOMPARE(edit->text().toUtf8().size(), 127);
      typeInto(edit, QStringLiteral("b"));
      QCOMPARE(edit->text(), QString(63, QChar(0xE9)) + "a");

      field(dialog, "le_oldPwd")->setText(QString(64, QChar(0xE9)));
      field(dialog, "le_confirmPwd")->setText(edit->text());
      QTest::mouseClick(button(dialog, "pb_ok"), Qt::LeftButton);
    });
    QCOMPARE(run.notices.size(), 1);
    QCOMPARE(run.notices[0].text, kAuthKey + "LEN_ERROR");
    QCOMPARE(run.result, 0);
    QVERIFY(passwordRequests().isEmpty());
  }
};

TRELVIO_GUI_TEST_MAIN(ChangePwdTest)
#include "test_change_pwd.moc"
