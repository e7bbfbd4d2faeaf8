#include "window_picture.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>

bool saveWindowPicture(QWidget& window, const QString& path) {
  window.show();
  window.raise();
  // Half a second of events: the window manager maps it and the style paints it.
  for (int i = 0; i < 50; ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  const QPixmap picture = window.screen()->grabWindow(window.winId());
  window.hide();
  return picture.save(path, "PNG");
}
