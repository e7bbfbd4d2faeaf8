// Every picture the sources, forms and style sheets name under ":/Global/" loads from the
// compiled-in resources; every compiled-in picture is a readable image; the two picture
// files of the product folder load, found through the image folder.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

#include "gui_test_main.h"
#include "image_file.h"
#include "shared_constants.h"
#include "ui_context.h"

class PicturesTest : public QObject {
  Q_OBJECT

 private slots:
  void everyNamedPictureLoads() {
    const QRegularExpression literal(QStringLiteral(":/Global/[A-Za-z0-9_./-]+\\.(png|ico)"));
    QSet<QString> named;
    for (const char* folder : {"gui", "resources", "updater"}) {
      QDirIterator files(QStringLiteral(TRELVIO_SOURCE_DIR "/") + QLatin1String(folder),
                         {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui"), QStringLiteral("*.qss")},
                         QDir::Files, QDirIterator::Subdirectories);
      while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        auto found = literal.globalMatch(QString::fromUtf8(file.readAll()));
        while (found.hasNext()) named.insert(found.next().captured(0));
      }
    }
    QVERIFY(named.contains(QLatin1String(ICON_APP)));
    for (const QString& path : named) {
      QImageReader reader(path);
      QVERIFY2(!reader.read().isNull(), qPrintable(path + QStringLiteral(": ") + reader.errorString()));
    }
  }

  void everyCompiledInPictureIsAnImage() {
    int count = 0;
    QDirIterator entries(QStringLiteral(":/Global/Resources"), QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
      const QString path = entries.next();
      QVERIFY2(!QImage(path).isNull(), qPrintable(path));
      ++count;
    }
    QCOMPARE(count, 23);
  }

  void theProductsPictureFilesLoadThroughTheImageFolder() {
    UIContext::getInstance()->setImagePath(QStringLiteral(TRELVIO_PRODUCT_DIR "/"));
    for (const char* name : {IMAGE_APP_ICON, IMAGE_BACKGROUND}) {
      const QString path = Util_ImageFilePath(name);
      QVERIFY2(!QImage(path).isNull(), qPrintable(path));
    }
    QCOMPARE(QImage(Util_ImageFilePath(IMAGE_APP_ICON)).size(), QSize(32, 32));
  }
};

TRELVIO_GUI_TEST_MAIN(PicturesTest)
#include "test_pictures.moc"
