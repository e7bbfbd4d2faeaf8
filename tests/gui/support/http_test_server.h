// A loopback HTTP/1.1 server of the tests, plain or TLS, and a throw-away certificate
// authority made with the openssl program when a test first asks for it.
//
// Paths: /file and every path under /app/ (the body with its length), /unknown (no length,
// ends by closing), /short (announces twice the body), /huge (announces 5 GB, sends the body
// and closes), /redirect (302 to the relative "/file"), /loop (302 to itself), /500, /close
// (closed before any answer), /stall (a head and three bytes, then nothing); anything else is
// a 404 with a body.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

namespace trelvio::guitest {

struct TestCertificates {
  bool ok = false;
  QSslCertificate ca;
  // Signed by `ca`, for 127.0.0.1, localhost and h.test.
  QSslCertificate server;
  QSslKey serverKey;
  // Signed by itself, for the same names.
  QSslCertificate selfSigned;
  QSslKey selfSignedKey;
};

// Made once per process; `ok` is false when openssl failed.
const TestCertificates& testCertificates();

// Adds the test authority to Qt's default TLS configuration, which every request copies
// (Qt 5.15 reads no certificate file named in the environment).
void trustTestAuthority();

class HttpTestServer : public QTcpServer {
 public:
  enum class Tls { None, TestAuthority, SelfSigned };

  explicit HttpTestServer(Tls tls = Tls::None, QObject* parent = nullptr);

  QByteArray body = QByteArray(100000, 'i');
  int requests = 0;  // request heads read

  // The address of `path`; a host other than 127.0.0.1 is reached through a test proxy.
  QString url(const char* path, const QString& host = QStringLiteral("127.0.0.1")) const;

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  void serve(QTcpSocket* socket);

  Tls tls_;
  QHash<QTcpSocket*, QByteArray> pending_;
};

}  // namespace trelvio::guitest
