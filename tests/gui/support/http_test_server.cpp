#include "http_test_server.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

namespace trelvio::guitest {

namespace {

const char kNames[] = "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:h.test";

bool openssl(const QString& folder, const QStringList& arguments) {
  QProcess process;
  process.setWorkingDirectory(folder);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("openssl"), arguments);
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    qWarning("openssl %s: %s", qPrintable(arguments.join(QLatin1Char(' '))), process.readAll().constData());
    return false;
  }
  return true;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Elliptic-curve keys: made in milliseconds.
QStringList newKey() {
  return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
}

TestCertificates makeCertificates() {
  TestCertificates made;
  QTemporaryDir dir;
  if (!dir.isValid()) return made;
  const QString f = dir.path();
  {
    QFile extensions(f + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) return made;
    extensions.write(QByteArray(kNames) + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  }
  const QString days = QStringLiteral("2");
  if (!openssl(f, QStringList{"req", "-x509"} + newKey() +
                      QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", days, "-subj", "/CN=Test Authority",
                                  "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                  "keyUsage=critical,keyCertSign,cRLSign"}) ||
      !openssl(f, QStringList{"req"} + newKey() +
                      QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}) ||
      !openssl(f, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                   "server.crt", "-days", days, "-extfile", "server.ext"}) ||
      !openssl(f, QStringList{"req", "-x509"} + newKey() +
                      QStringList{"-keyout", "self.key", "-out", "self.crt", "-days", days, "-subj", "/CN=127.0.0.1",
                                  "-addext", QLatin1String(kNames)})) {
    return made;
  }
  made.ca = QSslCertificate(readAll(f + QStringLiteral("/ca.crt")));
  made.server = QSslCertificate(readAll(f + QStringLiteral("/server.crt")));
  made.serverKey = QSslKey(readAll(f + QStringLiteral("/server.key")), QSsl::Ec);
  made.selfSigned = QSslCertificate(readAll(f + QStringLiteral("/self.crt")));
  made.selfSignedKey = QSslKey(readAll(f + QStringLiteral("/self.key")), QSsl::Ec);
  made.ok = !made.ca.isNull() && !made.server.isNull() && !made.serverKey.isNull() && !made.selfSigned.isNull() &&
            !made.selfSignedKey.isNull();
  return made;
}

QByteArray head(const char* status, const QByteArray& fields) {
  return QByteArray("HTTP/1.1 ") + status + "\r\n" + fields + "\r\n";
}

}  // namespace

const TestCertificates& testCertificates() {
  static const TestCertificates made = makeCertificates();
  return made;
}

void trustTestAuthority() {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  QList<QSslCertificate> authorities = configuration.caCertificates();
  authorities << testCertificates().ca;
  configuration.setCaCertificates(authorities);
  QSslConfiguration::setDefaultConfiguration(configuration);
}

HttpTestServer::HttpTestServer(Tls tls, QObject* parent) : QTcpServer(parent), tls_(tls) {
  listen(QHostAddress::LocalHost, 0);
}

QString HttpTestServer::url(const char* path, const QString& host) const {
  return QStringLiteral("%1://%2:%3%4")
      .arg(tls_ == Tls::None ? QStringLiteral("http") : QStringLiteral("https"), host)
      .arg(serverPort())
      .arg(QLatin1String(path));
}

void HttpTestServer::incomingConnection(qintptr descriptor) {
  QTcpSocket* socket = nullptr;
  if (tls_ == Tls::None) {
    socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
  } else {
    auto* secure = new QSslSocket(this);
    secure->setSocketDescriptor(descriptor);
    const TestCertificates& certificates = testCertificates();
    const bool own = tls_ == Tls::TestAuthority;
    secure->setLocalCertificate(own ? certificates.server : certificates.selfSigned);
    secure->setPrivateKey(own ? certificates.serverKey : certificates.selfSignedKey);
    // A client that refuses the certificate just goes away.
    connect(secure, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), secure, [] {});
    secure->startServerEncryption();
    socket = secure;
  }
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    pending_.remove(socket);
    socket->deleteLater();
  });
}

void HttpTestServer::serve(QTcpSocket* socket) {
  QByteArray& buffer = pending_[socket];
  buffer += socket->readAll();
  const int end = buffer.indexOf("\r\n\r\n");
  if (end < 0) return;
  const QByteArray request = buffer.left(end);
  buffer.remove(0, end + 4);
  ++requests;
  const QByteArray path = request.split(' ').value(1);
  const QByteArray length = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  QByteArray answer;
  bool close = false;
  if (path == "/file" || path.startsWith("/app/")) {
    answer = head("200 OK", length) + body;
  } else if (path == "/unknown") {
    answer = head("200 OK", "Connection: close\r\n") + body;
    close = true;
  } else if (path == "/short") {
    answer = head("200 OK", "Content-Length: " + QByteArray::number(body.size() * 2) + "\r\nConnection: close\r\n") + body;
    close = true;
  } else if (path == "/huge") {
    answer = head("200 OK", "Content-Length: 5000000000\r\nConnection: close\r\n") + body;
    close = true;
  } else if (path == "/redirect") {
    answer = head("302 Found", "Location: /file\r\nContent-Length: 0\r\n");
  } else if (path == "/loop") {
    answer = head("302 Found", "Location: /loop\r\nContent-Length: 0\r\n");
  } else if (path == "/500") {
    answer = head("500 Internal Server Error", "Content-Length: 6\r\nConnection: close\r\n") + "broken";
    close = true;
  } else if (path == "/close") {
    close = true;
  } else if (path == "/stall") {
    socket->write(head("200 OK", "Content-Length: 1000000\r\n") + "abc");
    return;
  } else {
    answer = head("404 Not Found", "Content-Length: 9\r\nConnection: close\r\n") + "not here!";
    close = true;
  }
  socket->write(answer);
  if (close) socket->disconnectFromHost();
}

}  // namespace trelvio::guitest
