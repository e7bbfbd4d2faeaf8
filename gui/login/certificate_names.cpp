#include "certificate_names.h"

#include <QTextCodec>

#include <cstring>
#include <memory>

#include "record_text.h"
#include "ui_ssl_auth.h"

QVector<CertificateName> readCertificateNames(uint32_t* announced) {
  // The record is large; it lives on the heap for the length of this call.
  auto info = std::make_unique<UICERT_INFO_S>();
  std::memset(info.get(), 0, sizeof *info);
  char key[256] = {};
  uint32_t result = 0;
  Process_GetCertInfo(key, &result, info.get());
  if (announced != nullptr) *announced = info->uiCertNum;
  QVector<CertificateName> names;
  if (info->uiCertNum > UICERT_MAX_COUNT) return names;
  QTextCodec* codec = serviceTextCodec();
  for (uint32_t i = 0; i < info->uiCertNum; ++i) {
    CertificateName name{codec->toUnicode(recordText(info->aszCertName[i])),
                         codec->toUnicode(recordText(info->aszCertText[i]))};
    if (name.shortName.isEmpty()) continue;
    names << name;
  }
  return names;
}
