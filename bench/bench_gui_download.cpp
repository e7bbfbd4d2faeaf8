// A 256 MiB installer download from a loopback HTTP server through the download dialog
// (prompt, progress dialog, checked writes) beside the peer: a bare QNetworkAccessManager
// download into a file (goal: at most 1.5 x, the per-chunk progress cost).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_gui_home.h"
#include "bench_ratio.h"
#include "download_dialog.h"

namespace {

constexpr qint64 kTotal = qint64(256) << 20;
constexpr qint64 kChunk = qint64(1) << 20;

// Answers every request with kTotal bytes, fed as the socket drains.
class BulkServer : public QTcpServer {
 public:
  BulkServer() {
    chunk_ = QByteArray(static_cast<int>(kChunk), 'b');
    listen(QHostAddress::LocalHost, 0);
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/app/bench.exe").arg(serverPort()); }

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    auto* left = new qint64(-1);
    const auto feed = [socket, left, this] {
      while (*left > 0 && socket->bytesToWrite() < 4 * kChunk) {
        const qint64 n = qMin(*left, kChunk);
        socket->write(chunk_.constData(), n);
        *left -= n;
      }
    };
    connect(socket, &QTcpSocket::readyRead, socket, [socket, left, feed] {
      if (!socket->readAll().contains("\r\n\r\n") || *left >= 0) return;
      socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kTotal) + "\r\n\r\n");
      *left = kTotal;
      feed();
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, feed);
    connect(socket, &QTcpSocket::disconnected, socket, [socket, left] {
      delete left;
      socket->deleteLater();
    });
  }

 private:
  QByteArray chunk_;
};

BulkServer* g_server = nullptr;
std::string g_target;

void ours(benchmark::State& state) {
  const QString target = QString::fromStdString(g_target);
  for (auto _ : state) {
    QFile::remove(target);
    Dialog dialog;
    dialog.setUrl(g_server->url());
    dialog.setTargetPath(target);
    QTimer::singleShot(0, &dialog, &Dialog::on_downloadButton_clicked);
    dialog.exec();
    if (QFile(target).size() != kTotal) state.SkipWithError("the dialog's download is incomplete");
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}

void peer(benchmark::State& state) {
  const QString target = QString::fromStdString(g_target);
  for (auto _ : state) {
    QFile::remove(target);
    QFile file(target);
    file.open(QIODevice::WriteOnly);
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(g_server->url())));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    file.write(reply->readAll());
    file.close();
    reply->deleteLater();
    if (QFile(target).size() != kTotal) state.SkipWithError("the bare download is incomplete");
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = trelvio::bench::enterGuiBenchHome("download");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  BulkServer server;
  g_server = &server;
  g_target = root + "/bench.exe";
  benchmark::RegisterBenchmark("vos/download256MiB", ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  benchmark::RegisterBenchmark("peer/download256MiB", peer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  const int rc = trelvio::bench::runWithRatios(argc, argv, 1.5);
  trelvio::bench::leaveGuiBenchHome(root);
  return rc;
}
