// The forms of the SSL login dialog, the dynamic-token dialog and the untrusted-certificate
// dialog: names, kinds, parents, buddies and accessible names in creation order, pages, size
// limits and the tab order.
#include <QtTest>

#include <QComboBox>
#include <QBoxLayout>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include "certificate_dialog.h"
#include "dynamic_token_tode_dialog.h"
#include "form_table.h"
#include "gui_test_main.h"
#include "login_key_fixture.h"
#include "login_key_ui.h"

using namespace trelvio::guitest;

namespace {

template <typename T>
T* child(QWidget* dialog, const char* name) {
  return dialog->findChild<T*>(QLatin1String(name));
}

void verifyTable(QWidget* dialog, const QVector<FormEntry>& table) {
  const QStringList problems = formTableMismatches(dialog, table);
  QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

}  // namespace

class LoginFormsTest : public QObject {
  Q_OBJECT

 private slots:
  void theLoginFormHasItsTreePagesAndSize() {
    FakeParent parent;
    LoginKeyUI dialog(&parent);
    // Showing a page raises it among its siblings, so each page is a table of its own.
    const QVector<QVector<FormEntry>> tables = {{
        {"sw_label", "QLabel", "basewidget", {}, {}},
        {"l_serverAddress", "QLabel", "basewidget", {}, {}},
        {"cb_ipAddress", "QComboBox", "basewidget", {}, {}},
        {"cb_Best", "QCheckBox", "basewidget", {}, QString::fromUtf8("自动")},
        {"groupBox", "QGroupBox", "basewidget", {}, {}},
        {"stackedWidget", "QStackedWidget", "groupBox", {}, {}},
        {"pb_login_SSL", "QPushButton", "basewidget", {}, {}},
    }, {
        {"l_username", "QLabel", "stackedWidgetPage1", "le_username", {}},
        {"le_username", "QLineEdit", "stackedWidgetPage1", {}, QString::fromUtf8("用户名：")},
        {"l_password", "QLabel", "stackedWidgetPage1", "le_password", {}},
        {"le_password", "QLineEdit", "stackedWidgetPage1", {}, QString::fromUtf8("密码：")},
        {"l_password_2", "QLabel", "stackedWidgetPage1", "le_password", {}},
        {"cb_savePass", "QCheckBox", "stackedWidgetPage1", {}, QString::fromUtf8("记住密码")},
        {"cb_autoLogin", "QCheckBox", "stackedWidgetPage1", {}, QString::fromUtf8("自动登录")},
    }, {
        {"l_certificate", "QLabel", "stackedWidgetPage2", "USBKeyList", {}},
        {"USBKeyList", "QComboBox", "stackedWidgetPage2", {}, {}},
        {"tb_refreshCertificate", "QToolButton", "stackedWidgetPage2", {}, QStringLiteral("...")},
        {"l_cerPassword", "QLabel", "stackedWidgetPage2", "le_cerPassword", {}},
        {"le_cerPassword", "QLineEdit", "stackedWidgetPage2", {}, QString::fromUtf8("密码：")},
    }, {
        {"l_certificateAnony", "QLabel", "stackedWidgetPage3", "cb_CertificateList_2", {}},
        {"cb_CertificateList_2", "QComboBox", "stackedWidgetPage3", {}, {}},
        {"tb_refreshCertificate_2", "QToolButton", "stackedWidgetPage3", {}, QStringLiteral("...")},
    }};
    for (const QVector<FormEntry>& table : tables) {
      const QStringList problems = formTableMismatches(&dialog, table);
      QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
    QCOMPARE(QString::fromLatin1(dialog.metaObject()->className()), QStringLiteral("LoginKeyUI"));
    QCOMPARE(dialog.objectName(), QStringLiteral("basewidget"));
    QCOMPARE(dialog.size(), QSize(401, 314));
    QCOMPARE(dialog.maximumSize(), QSize(550, 315));
    QCOMPARE(dialog.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QVERIFY(dialog.styleSheet().contains(QLatin1String("border-image: url(:/Global/Resources/Icon/down.png);")));
    QVERIFY(!dialog.windowIcon().isNull());
    QCOMPARE(child<QLabel>(&dialog, "sw_label")->minimumSize(), QSize(400, 91));
    QCOMPARE(child<QGroupBox>(&dialog, "groupBox")->maximumHeight(), 130);
    QCOMPARE(child<QComboBox>(&dialog, "cb_ipAddress")->minimumSize(), QSize(210, 26));
    QCOMPARE(child<QLineEdit>(&dialog, "le_username")->minimumSize(), QSize(211, 23));
    QCOMPARE(child<QLineEdit>(&dialog, "le_password")->echoMode(), QLineEdit::Normal);
    for (const char* name : {"USBKeyList", "cb_CertificateList_2"}) {
      QCOMPARE(child<QComboBox>(&dialog, name)->maxVisibleItems(), 8);
      QCOMPARE(child<QComboBox>(&dialog, name)->minimumWidth(), 222);
    }
    for (const char* name : {"tb_refreshCertificate", "tb_refreshCertificate_2"}) {
      auto* button = child<QToolButton>(&dialog, name);
      QCOMPARE(button->size(), QSize(25, 24));
      QCOMPARE(button->iconSize(), QSize(18, 18));
      QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
      QCOMPARE(button->text(), QStringLiteral("..."));
    }
    QCOMPARE(child<QLabel>(&dialog, "l_password_2")->text(), QString());
    QCOMPARE(child<QPushButton>(&dialog, "pb_login_SSL")->font().pointSize(), 11);
    QVERIFY(!child<QPushButton>(&dialog, "pb_login_SSL")->isDefault());
    QCOMPARE(dialog.windowModality(), Qt::WindowModal);
    auto* pages = child<QStackedWidget>(&dialog, "stackedWidget");
    QCOMPARE(pages->count(), 4);
    QCOMPARE(pages->currentIndex(), 0);
    QStringList pageNames;
    for (int i = 0; i < pages->count(); ++i) pageNames << pages->widget(i)->objectName();
    QCOMPARE(pageNames, (QStringList{"stackedWidgetPage1", "stackedWidgetPage2", "stackedWidgetPage3", "page"}));
    auto* gateways = child<QComboBox>(&dialog, "cb_ipAddress");
    QVERIFY(gateways->isEnabled());
    QVERIFY(!gateways->isEditable());
    QCOMPARE(gateways->maxVisibleItems(), 16);
    QCOMPARE(child<QLineEdit>(&dialog, "le_cerPassword")->echoMode(), QLineEdit::Password);
    QVERIFY(!child<QToolButton>(&dialog, "tb_refreshCertificate")->icon().isNull());
      // The form's tab order, wherever the chain starts.
    QStringList chain = tabFocusChain(&dialog);
    const int first = chain.indexOf(QStringLiteral("pb_login_SSL"));
    QVERIFY(first >= 0);
    chain = chain.mid(first) + chain.mid(0, first);
    QCOMPARE(chain, (QStringList{"pb_login_SSL", "le_username", "le_password", "cb_savePass", "cb_autoLogin",
                                 "cb_ipAddress", "cb_Best", "USBKeyList", "tb_refreshCertificate", "le_cerPassword",
                                 "cb_CertificateList_2", "tb_refreshCertificate_2"}));
  }

  void theTokenForm() {
    DynamicTokenTodeDialog dialog;
    verifyTable(&dialog, {
        {"l_tip", "QLabel", "basewidget", {}, {}},
        {"le_number", "QLineEdit", "basewidget", {}, QString::fromUtf8("动态令牌码")},
        {"pb_commit", "QPushButton", "basewidget", {}, QString::fromUtf8("确定")},
    });
    QCOMPARE(dialog.objectName(), QStringLiteral("basewidget"));
    QCOMPARE(dialog.size(), QSize(276, 61));
    QCOMPARE(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, 61));
    QCOMPARE(dialog.minimumSize(), QSize(0, 0));
    auto* code = child<QLineEdit>(&dialog, "le_number");
    QCOMPARE(code->maxLength(), 127);
    QCOMPARE(code->echoMode(), QLineEdit::Password);
    QCOMPARE(code->minimumWidth(), 200);
    auto* commit = child<QPushButton>(&dialog, "pb_commit");
    QCOMPARE(commit->maximumWidth(), 50);
    QCOMPARE(commit->focusPolicy(), Qt::NoFocus);
    auto* rows = dialog.findChild<QVBoxLayout*>(QStringLiteral("verticalLayout"));
    auto* row = dialog.findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout"));
    QVERIFY(rows != nullptr && row != nullptr);
    QCOMPARE(rows->indexOf(child<QLabel>(&dialog, "l_tip")), 0);
    QVERIFY(row->indexOf(code) < row->indexOf(commit));
  }

  void theCertificateForm() {
    certificateDialog dialog;
    verifyTable(&dialog, {
        {"label_4", "QLabel", "basewidget", {}, {}},
        {"l_title", "QLabel", "basewidget", {}, {}},
        {"l_tip", "QLabel", "basewidget", {}, {}},
        {"pb_ChangSetting", "QPushButton", "basewidget", {}, QString::fromUtf8("更改设置")},
        {"pb_OpenHelp", "QPushButton", "basewidget", {}, QString::fromUtf8("帮助")},
        {"w_bottom", "QWidget", "basewidget", {}, {}},
        {"pb_KeepSafe", "QPushButton", "w_bottom", {}, QString::fromUtf8("确定 Enter")},
        {"pb_CancleConnect", "QPushButton", "w_bottom", {}, QString::fromUtf8("取消")},
    });
    QCOMPARE(dialog.objectName(), QStringLiteral("basewidget"));
    QCOMPARE(dialog.size(), QSize(450, 240));
    QCOMPARE(dialog.minimumSize(), QSize(450, 240));
    QCOMPARE(dialog.maximumSize(), QSize(800, 240));
    QVERIFY(!dialog.windowIcon().isNull());
    auto* picture = child<QLabel>(&dialog, "label_4");
    QCOMPARE(picture->minimumSize(), QSize(40, 40));
    QCOMPARE(picture->maximumSize(), QSize(40, 40));
    QCOMPARE(picture->styleSheet(), QStringLiteral("image: url(:/Global/Resources/Icon/alarm.png);"));
    const QFont title = child<QLabel>(&dialog, "l_title")->font();
    QCOMPARE(title.pointSize(), 13);
    QVERIFY(title.bold());
    QVERIFY(child<QLabel>(&dialog, "l_title")->wordWrap());
    QVERIFY(child<QLabel>(&dialog, "l_tip")->wordWrap());
    for (const char* name : {"pb_ChangSetting", "pb_OpenHelp"}) {
      auto* link = child<QPushButton>(&dialog, name);
      QCOMPARE(link->styleSheet(),
               QStringLiteral("border:none;\ncolor: rgb(0, 0, 255);\ntext-align : left;\ntext-decoration: underline;\n"));
      QVERIFY(link->font().underline());
      QCOMPARE(link->font().family(), QStringLiteral("Arial"));
    }
    for (const char* name : {"pb_KeepSafe", "pb_CancleConnect"}) {
      auto* button = child<QPushButton>(&dialog, name);
      QCOMPARE(button->minimumHeight(), 23);
      QCOMPARE(button->maximumHeight(), 23);
    }
    QCOMPARE(child<QWidget>(&dialog, "w_bottom")->styleSheet(), QStringLiteral("background-color:rgb(186, 186, 185)"));
    // The button bar: its buttons at the right, 15 pixels apart and from the edge.
    dialog.resize(700, 240);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* keep = child<QPushButton>(&dialog, "pb_KeepSafe");
    auto* cancel = child<QPushButton>(&dialog, "pb_CancleConnect");
    QCOMPARE(cancel->geometry().left() - keep->geometry().right() - 1, 15);
    QCOMPARE(child<QWidget>(&dialog, "w_bottom")->width() - cancel->geometry().right() - 1, 15);
    QCOMPARE(dialog.height(), 240);
  }
};

TRELVIO_GUI_TEST_MAIN(LoginFormsTest)
#include "test_login_forms.moc"
#include "moc_login_key_fixture.cpp"
