// The test variant's answers from the environment: boxes and file dialogs recorded to the
// file, one JSON object a line, and answered in turn.
#include <QtTest>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>

#include "file_dialog_runner.h"
#include "gui_test_main.h"
#include "message_box.h"
#include "test_env.h"
#include "test_variant.h"

class TestVariantTest : public QObject {
  Q_OBJECT

 private slots:
  void boxesAndFileDialogsAreRecordedAndAnswered() {
    const QString record = QString::fromStdString(trelvio::test::freshDir("variant")) + QStringLiteral("/record");
    qputenv("TRELVIO_TEST_RECORD", record.toLocal8Bit());
    qputenv("TRELVIO_TEST_BOX_ANSWERS", "0,1");
    qputenv("TRELVIO_TEST_FILE_ANSWER", "/tmp/chosen.ini");
    TestVariant_Install();
    QVERIFY(Util_QuestionBox(QStringLiteral("first")));
    QVERIFY(!Util_QuestionBox(QStringLiteral("second")));
    QVERIFY(!Util_QuestionBox(QStringLiteral("the last answer repeats")));
    Util_WarningBox(QStringLiteral("warned"), QStringLiteral("main"), 0xFFFFFFFFu);
    QCOMPARE(FileDialog_GetSaveFileName(nullptr, QStringLiteral("Save"), QStringLiteral("/x"), QStringLiteral("*.ini")),
             QStringLiteral("/tmp/chosen.ini"));

    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 6);  // five records and the end of the last line
    const QJsonObject warning = QJsonDocument::fromJson(lines.at(3)).object();
    QCOMPARE(warning.value(QStringLiteral("text")).toString(), QStringLiteral("warned"));
    QCOMPARE(warning.value(QStringLiteral("tag")).toString(), QStringLiteral("main"));
    QCOMPARE(warning.value(QStringLiteral("tipCode")).toDouble(), 4294967295.0);
    QCOMPARE(warning.value(QStringLiteral("icon")).toInt(), static_cast<int>(QMessageBox::Warning));
    const QJsonObject dialog = QJsonDocument::fromJson(lines.at(4)).object();
    QCOMPARE(dialog.value(QStringLiteral("kind")).toString(), QStringLiteral("file"));
    QCOMPARE(dialog.value(QStringLiteral("filter")).toString(), QStringLiteral("*.ini"));
  }
};

TRELVIO_GUI_TEST_MAIN(TestVariantTest)
#include "test_variant_answers.moc"
