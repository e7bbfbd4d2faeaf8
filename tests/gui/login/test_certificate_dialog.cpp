// The untrusted-certificate dialog run with exec() under the modal driver: its verdicts, the
// help button that leaves it open, and the options dialog on top of it whose language
// change reaches it at once.
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "certificate_dialog.h"
#include "gui_test_main.h"
#include "language_fixture.h"
#include "language_setting.h"
#include "modal_driver.h"
#include "optionsetui.h"

using namespace trelvio::guitest;

namespace {

QPushButton* button(QWidget* dialog, const char* name) {
  return dialog->findChild<QPushButton*>(QLatin1String(name));
}

void useLanguageFile(int id, const QByteArray& text) {
  const QString app = freshAppFolder();
  writeAppFile(app, QStringLiteral("language/%1/l_UILabel.ini").arg(id), text);
  QVERIFY(LanguageSetting::getInstance()->init(id, app));
}

}  // namespace

class CertificateDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { useLanguageFile(1033, keyNamingLanguageFile()); }

  void theFlagsAndTexts() {
    certificateDialog dialog;
    // A dialog window whose title bar has the close button only.
    const Qt::WindowFlags flags = dialog.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));
    dialog.setLanguageText();
    dialog.SetContext(&dialog);
    const QString k = QStringLiteral("/UI_CERTIFICATE/UI_CERTIFICATE_");
    QCOMPARE(dialog.windowTitle(), k + "TITLE");
    QCOMPARE(button(&dialog, "pb_KeepSafe")->text(), k + "PB_KEEP_SAFE");
    QCOMPARE(button(&dialog, "pb_CancleConnect")->text(), k + "PB_CANCLE_CONNECT");
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("l_title"))->text(), k + "LABEL1");
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("l_tip"))->text(), k + "LABEL2");
    QCOMPARE(button(&dialog, "pb_OpenHelp")->text(), k + "PB_OPENHELP");
    QCOMPARE(button(&dialog, "pb_ChangSetting")->text(), k + "PB_CHANGE_SETTING");
    QCOMPARE(button(&dialog, "pb_KeepSafe")->accessibleName(), QString::fromUtf8("确定 Enter"));
  }

  // Only going on gives 1; every help click asks once and leaves the dialog open.
  void theVerdicts_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("result");
    QTest::newRow("keep") << "pb_KeepSafe" << 1;
    QTest::newRow("cancel") << "pb_CancleConnect" << 0;
    QTest::newRow("escape") << "escape" << 0;
    QTest::newRow("close") << "close" << 0;
  }
  void theVerdicts() {
    QFETCH(QString, way);
    QFETCH(int, result);
    certificateDialog dialog;
    dialog.setLanguageText();
    QSignalSpy help(&dialog, &certificateDialog::signal_OpenHelp);
    QVector<int> helpCounts;
    bool openAfterHelp = false;
    ModalDriver driver("certificateDialog", QStringLiteral("basewidget"), [&](QWidget* modal) {
      for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(button(modal, "pb_OpenHelp"), Qt::LeftButton);
        helpCounts << help.count();
      }
      openAfterHelp = modal->isVisible();
      if (way == QLatin1String("escape")) {
        QTest::keyClick(modal, Qt::Key_Escape);
      } else if (way == QLatin1String("close")) {
        modal->close();
      } else {
        QTest::mouseClick(button(modal, way.toLatin1().constData()), Qt::LeftButton);
      }
    });
    QCOMPARE(dialog.exec(), result);
    QVERIFY(driver.acted());
    QCOMPARE(helpCounts, (QVector<int>{1, 2, 3}));
    QVERIFY(openAfterHelp);
  }

  // The options dialog runs on top; the language it switches to shows here at once and goes
  // on to the owner; closing it leaves this dialog waiting for its own buttons.
  void theOptionsDialogOnTop() {
    certificateDialog dialog;
    dialog.setLanguageText();
    QSignalSpy changed(&dialog, &certificateDialog::signal_languageChange);
    QWidget* optionsParent = nullptr;
    QString titleAfterChange;
    bool openAfterOptions = false;
    ModalDriver options("OptionSetUI", QStringLiteral("basewidget"), [&](QWidget* modal) {
      optionsParent = modal->parentWidget();
      useLanguageFile(2052, QByteArray("[UI_CERTIFICATE]\nUI_CERTIFICATE_TITLE=Titel-2052\n"));
      emit qobject_cast<OptionSetUI*>(modal)->signal_languageChange();
      titleAfterChange = dialog.windowTitle();
      QTest::mouseClick(button(modal, "pb_advancedCancel"), Qt::LeftButton);
    });
    ModalDriver certificate("certificateDialog", QStringLiteral("basewidget"), [&](QWidget* modal) {
      // The options dialog's modal run happens inside the click: queue it.
      QMetaObject::invokeMethod(button(modal, "pb_ChangSetting"), "click", Qt::QueuedConnection);
      QTimer::singleShot(0, modal, [&, modal] {
        QTRY_VERIFY(options.acted());
        openAfterOptions = modal->isVisible();
        QTest::mouseClick(button(modal, "pb_CancleConnect"), Qt::LeftButton);
      });
    });
    QCOMPARE(dialog.exec(), 0);
    QVERIFY(certificate.acted());
    QVERIFY(options.acted());
    QCOMPARE(optionsParent, &dialog);
    QCOMPARE(titleAfterChange, QStringLiteral("Titel-2052"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(openAfterOptions);
  }
};

TRELVIO_GUI_TEST_MAIN(CertificateDialogTest)
#include "test_certificate_dialog.moc"
