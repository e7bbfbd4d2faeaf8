#include "record_text.h"

#include <QTextCodec>

#include <cstring>

#include "ui_context.h"
#include "ui_support_wrappers.h"

uint32_t recordSetText(char* field, size_t fieldSize, size_t limit, const QByteArray& text) {
  Support_MemSet(field, fieldSize, 0, fieldSize);
  if (text.isEmpty()) return 0;
  return Support_MemCpy(field, limit, text.constData(), static_cast<size_t>(text.size()));
}

QByteArray recordText(const char* field, size_t fieldSize) {
  const void* end = std::memchr(field, 0, fieldSize);
  const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - field) : fieldSize;
  return QByteArray(field, static_cast<int>(length));
}

QTextCodec* serviceTextCodec() {
  QTextCodec* codec = UIContext::getInstance()->getSystemType() == 0 ? QTextCodec::codecForLocale()
                                                                     : QTextCodec::codecForName("GBK");
  return codec != nullptr ? codec : QTextCodec::codecForName("UTF-8");
}
