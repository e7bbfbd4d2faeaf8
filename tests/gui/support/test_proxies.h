// HTTP CONNECT and SOCKS5 proxies of the tests on loopback. Each can demand a user and
// password (CONNECT: a 407 Basic challenge first) and maps every "*.test" name to
// 127.0.0.1; Qt never proxies loopback addresses, so proxied requests use such names.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <QTcpSocket>

namespace trelvio::guitest {

class TestProxy : public QTcpServer {
 public:
  enum class Kind { HttpConnect, Socks5 };

  explicit TestProxy(Kind kind, QObject* parent = nullptr);

  // Empty: no credentials asked for.
  QString user;
  QString password;

  int tunnels = 0;      // links passed on to a target
  int challenges = 0;   // 407 answers or refused SOCKS5 logins
  QList<QByteArray> targets;  // "host:port" as the client named it

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  struct Link {
    QByteArray buffer;
    QPointer<QTcpSocket> upstream;
    int stage = 0;  // SOCKS5: 0 greeting, 1 login, 2 request; both: 3 tunnel
  };

  void readClient(QTcpSocket* client);
  bool readConnect(QTcpSocket* client, Link& link);
  bool readSocks(QTcpSocket* client, Link& link);
  void openTunnel(QTcpSocket* client, Link& link, const QByteArray& host, quint16 port);

  Kind kind_;
  QHash<QTcpSocket*, Link> links_;
};

}  // namespace trelvio::guitest
