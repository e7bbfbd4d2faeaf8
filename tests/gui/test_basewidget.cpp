// The dialog base class: what the constructor sets, the order of the hooks, the base
// window flags, and the skin hook only for the style flag exactly "true".
#include <QtTest>

#include <QStringList>

#include "basewidget.h"
#include "gui_test_main.h"
#include "system_profile.h"

namespace {

// Records the hooks as they run.
class HookRecorder : public basewidget {
 public:
  explicit HookRecorder(QWidget* parent = nullptr) : basewidget(parent) {
    // As a subclass's form does: it names the window only when it has no name yet.
    if (objectName().isEmpty()) setObjectName(QStringLiteral("HookRecorder"));
  }
  void initUI() override {
    basewidget::initUI();
    calls << QStringLiteral("initUI");
  }
  void initValidator() override { calls << QStringLiteral("initValidator"); }
  void setLanguageText() override { calls << QStringLiteral("setLanguageText"); }
  void setUIStyle() override { calls << QStringLiteral("setUIStyle"); }
  void setToolTips() override { calls << QStringLiteral("setToolTips"); }
  QStringList calls;
};

}  // namespace

class BasewidgetTest : public QObject {
  Q_OBJECT

 private slots:
  void theConstructorNamesSizesAndTitlesTheWindow() {
    QWidget owner;
    HookRecorder dialog(&owner);
    QCOMPARE(dialog.objectName(), QStringLiteral("basewidget"));
    QCOMPARE(dialog.size(), QSize(400, 300));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("basewidget"));
    QCOMPARE(dialog.parentWidget(), &owner);
    QCOMPARE(QString::fromLatin1(basewidget::staticMetaObject.className()), QStringLiteral("basewidget"));
    QVERIFY(dialog.calls.isEmpty());
  }

  void hooks_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("skin");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("True") << "True" << false;
    QTest::newRow("TRUE") << "TRUE" << false;
    QTest::newRow("leading blank") << " true" << false;
    QTest::newRow("trailing blank") << "true " << false;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("empty") << "" << false;
  }
  void hooks() {
    QFETCH(QString, flag);
    QFETCH(bool, skin);
    SystemProfile::getInstance()->setStyleFlag(flag);
    HookRecorder dialog;
    dialog.initialize();
    QStringList expected{QStringLiteral("initUI"), QStringLiteral("initValidator"), QStringLiteral("setLanguageText"),
                         QStringLiteral("setToolTips")};
    if (skin) expected << QStringLiteral("setUIStyle");
    QCOMPARE(dialog.calls, expected);
  }

  // A subclass that overrides no hook gets the base window flags and nothing else.
  void theBaseInitUISetsADialogWithACloseButtonOnly() {
    SystemProfile::getInstance()->setStyleFlag(QStringLiteral("true"));
    basewidget dialog;
    dialog.initialize();
    // Qt adds the title bar itself; what counts is the dialog type and the one button.
    const Qt::WindowFlags flags = dialog.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(dialog.styleSheet().isEmpty());
    QCOMPARE(dialog.objectName(), QStringLiteral("basewidget"));
  }
};

TRELVIO_GUI_TEST_MAIN(BasewidgetTest)
#include "test_basewidget.moc"
