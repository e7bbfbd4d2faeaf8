#include "image_file.h"

#include <QFile>
#include <QWidget>

#include "shared_constants.h"
#include "ui_context.h"

QString Util_ImageFilePath(const char* relativeName) {
  return UIContext::getInstance()->getImagePath() + QString::fromLatin1(relativeName);
}

bool Util_SetCustomBackground(QWidget* widget) {
  const QString picture = Util_ImageFilePath(IMAGE_BACKGROUND);
  if (!QFile::exists(picture)) return false;
  widget->setStyleSheet(QStringLiteral("border-image: url(") + picture + QStringLiteral(");"));
  return true;
}
