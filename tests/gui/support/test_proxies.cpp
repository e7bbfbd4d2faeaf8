#include "test_proxies.h"

#include <QHostAddress>
#include <QtEndian>
#include <QTcpSocket>

namespace trelvio::guitest {

namespace {

QHostAddress mapped(const QByteArray& host) {
  if (host.endsWith(".test")) return QHostAddress(QHostAddress::LocalHost);
  return QHostAddress(QString::fromLatin1(host));
}

}  // namespace

TestProxy::TestProxy(Kind kind, QObject* parent) : QTcpServer(parent), kind_(kind) {
  listen(QHostAddress::LocalHost, 0);
}

void TestProxy::incomingConnection(qintptr descriptor) {
  auto* client = new QTcpSocket(this);
  client->setSocketDescriptor(descriptor);
  links_.insert(client, Link{});
  connect(client, &QTcpSocket::readyRead, this, [this, client] { readClient(client); });
  connect(client, &QTcpSocket::disconnected, this, [this, client] {
    const QPointer<QTcpSocket> upstream = links_.value(client).upstream;
    if (!upstream.isNull()) upstream->disconnectFromHost();
    links_.remove(client);
    client->deleteLater();
  });
}

void TestProxy::readClient(QTcpSocket* client) {
  auto it = links_.find(client);
  if (it == links_.end()) return;
  Link& link = it.value();
  link.buffer += client->readAll();
  if (link.stage == 3) {
    if (link.upstream != nullptr && link.upstream->state() == QAbstractSocket::ConnectedState) {
      link.upstream->write(link.buffer);
      link.buffer.clear();
    }
    return;
  }
  const bool more = kind_ == Kind::HttpConnect ? readConnect(client, link) : readSocks(client, link);
  if (!more) client->disconnectFromHost();
}

bool TestProxy::readConnect(QTcpSocket* client, Link& link) {
  const int end = link.buffer.indexOf("\r\n\r\n");
  if (end < 0) return true;
  const QByteArray head = link.buffer.left(end);
  link.buffer.remove(0, end + 4);
  const QList<QByteArray> lines = head.split('\n');
  const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
  if (request.value(0) != "CONNECT") {
    client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return false;
  }
  if (!user.isEmpty()) {
    const QByteArray expected = "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
    bool authorised = false;
    for (const QByteArray& line : lines) {
      const int colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).trimmed().toLower() == "proxy-authorization" &&
          line.mid(colon + 1).trimmed() == expected) {
        authorised = true;
      }
    }
    if (!authorised) {
      ++challenges;
      client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                    "Content-Length: 0\r\nConnection: close\r\n\r\n");
      return false;
    }
  }
  const QByteArray target = request.value(1);
  const int colon = target.lastIndexOf(':');
  if (colon <= 0) return false;
  openTunnel(client, link, target.left(colon), static_cast<quint16>(target.mid(colon + 1).toUInt()));
  return true;
}

bool TestProxy::readSocks(QTcpSocket* client, Link& link) {
  QByteArray& b = link.buffer;
  if (link.stage == 0) {
    if (b.size() < 2 || b.size() < 2 + static_cast<unsigned char>(b.at(1))) return true;
    if (b.at(0) != 5) return false;
    const QByteArray methods = b.mid(2, static_cast<unsigned char>(b.at(1)));
    b.remove(0, 2 + methods.size());
    const char wanted = user.isEmpty() ? 0 : 2;
    if (!methods.contains(wanted)) {
      ++challenges;
      client->write(QByteArray("\x05\xff", 2));
      return false;
    }
    client->write(QByteArray("\x05", 1) + QByteArray(1, wanted));
    link.stage = user.isEmpty() ? 2 : 1;
  }
  if (link.stage == 1) {
    if (b.size() < 2) return true;
    const int userLength = static_cast<unsigned char>(b.at(1));
    if (b.size() < 3 + userLength) return true;
    const int passwordLength = static_cast<unsigned char>(b.at(2 + userLength));
    if (b.size() < 3 + userLength + passwordLength) return true;
    const QByteArray givenUser = b.mid(2, userLength);
    const QByteArray givenPassword = b.mid(3 + userLength, passwordLength);
    b.remove(0, 3 + userLength + passwordLength);
    if (givenUser != user.toUtf8() || givenPassword != password.toUtf8()) {
      ++challenges;
      client->write(QByteArray("\x01\x01", 2));
      return false;
    }
    client->write(QByteArray("\x01\x00", 2));
    link.stage = 2;
  }
  if (link.stage == 2) {
    if (b.size() < 5) return true;
    if (b.at(1) != 1) return false;  // CONNECT only
    const char type = b.at(3);
    QByteArray host;
    int used = 0;
    if (type == 1) {
      if (b.size() < 10) return true;
      host = QHostAddress(qFromBigEndian<quint32>(b.constData() + 4)).toString().toLatin1();
      used = 8;
    } else if (type == 3) {
      const int length = static_cast<unsigned char>(b.at(4));
      if (b.size() < 7 + length) return true;
      host = b.mid(5, length);
      used = 5 + length;
    } else {
      return false;
    }
    const quint16 port = qFromBigEndian<quint16>(b.constData() + used);
    b.remove(0, used + 2);
    openTunnel(client, link, host, port);
  }
  return true;
}

void TestProxy::openTunnel(QTcpSocket* client, Link& link, const QByteArray& host, quint16 port) {
  targets << host + ':' + QByteArray::number(port);
  link.stage = 3;
  auto* upstream = new QTcpSocket(this);
  link.upstream = upstream;
  connect(upstream, &QTcpSocket::connected, this, [this, client, upstream] {
    ++tunnels;
    if (kind_ == Kind::HttpConnect) {
      client->write("HTTP/1.1 200 Connection established\r\n\r\n");
    } else {
      client->write(QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
    }
    auto it = links_.find(client);
    if (it != links_.end() && !it->buffer.isEmpty()) {
      upstream->write(it->buffer);
      it->buffer.clear();
    }
  });
  connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
  connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
  connect(upstream, &QTcpSocket::disconnected, upstream, &QObject::deleteLater);
  upstream->connectToHost(mapped(host), port);
}

}  // namespace trelvio::guitest
