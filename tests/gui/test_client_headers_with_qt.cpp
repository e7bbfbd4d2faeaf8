// Every header of the service client, then Qt's network and socket-notifier headers: the
// stand-in's Win32 names must leave Qt's own declarations alone.
#include "ui_config_order.h"
#include "ui_config_records.h"
#include "ui_config_request.h"
#include "ui_conn_close.h"
#include "ui_conn_table.h"
#include "ui_folders.h"
#include "ui_gateway.h"
#include "ui_gateway_entry.h"
#include "ui_handshake.h"
#include "ui_handshake_testing.h"
#include "ui_instance_mutex.h"
#include "ui_ipsec.h"
#include "ui_local_services.h"
#include "ui_log_folder.h"
#include "ui_log_level.h"
#include "ui_logout.h"
#include "ui_msg_code.h"
#include "ui_msg_head.h"
#include "ui_plugin.h"
#include "ui_plugin_records.h"
#include "ui_plugin_state.h"
#include "ui_plugin_testing.h"
#include "ui_queue_task.h"
#include "ui_receive_task.h"
#include "ui_record_io.h"
#include "ui_request.h"
#include "ui_socket_owner.h"
#include "ui_ssl_auth.h"
#include "ui_startup.h"
#include "ui_support_wrappers.h"
#include "ui_transport.h"
#include "ui_transport_testing.h"
#include "ui_update.h"

#include <QSignalSpy>
#include <QSocketNotifier>
#include <QtNetwork>

#include "gui_test_main.h"

class ClientHeadersWithQt : public QObject {
  Q_OBJECT

 private slots:
  // A socket of the platform library watched by Qt's notifier: data sent by a Qt socket
  // over loopback wakes it.
  void aPlatformSocketWorksUnderQtsNotifier() {
    QCOMPARE(VOS_SocketLibInit(), 0);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const VosSocket s = VOS_Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    QVERIFY(s > 2);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.serverPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(VOS_Connect(s, reinterpret_cast<sockaddr*>(&address), static_cast<int>(sizeof address)), 0);
    QVERIFY(server.waitForNewConnection(3000));
    QTcpSocket* peer = server.nextPendingConnection();
    QSocketNotifier notifier(static_cast<qintptr>(s), QSocketNotifier::Read);
    QSignalSpy woken(&notifier, &QSocketNotifier::activated);
    peer->write("x", 1);
    peer->flush();
    QVERIFY(woken.wait(3000));
    VOS_CloseSocket(s);
    VOS_SocketLibCleanup();
  }
};

TRELVIO_GUI_TEST_MAIN(ClientHeadersWithQt)
#include "test_client_headers_with_qt.moc"
