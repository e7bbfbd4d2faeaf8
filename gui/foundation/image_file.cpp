#include "image_file.h"

#include "ui_context.h"

QString Util_ImageFilePath(const char* relativeName) {
  return UIContext::getInstance()->getImagePath() + QString::fromLatin1(relativeName);
}
