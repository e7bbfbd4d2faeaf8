// The certificates the service offers for a login: each one's full name (what a login sends)
// beside the short name a list shows.
#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

struct CertificateName {
  QString fullName;
  QString shortName;
};

// Asks the service for its certificates. Names are read within their fields and decoded in
// the service client's code page; one without a short name is left out. Empty when the
// service announces more than its record holds. `announced` receives the count it announced.
QVector<CertificateName> readCertificateNames(uint32_t* announced = nullptr);
