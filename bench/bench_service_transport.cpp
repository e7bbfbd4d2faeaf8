// The service client's two paths over loopback TCP, each beside a plain peer on the same
// kind of link:
//   roundtrip/<body>: Support_SyncSend of a 24-byte request and its answer (body of 32,
//     11,560 or 36,996 bytes) against a blocking send and recv loop into a reused buffer;
//   notifications: packets from a sender thread through "RECV" and "FAST" to a reader
//     (Process_UrgentEventProcess) against a poll-and-recv thread feeding a std::mutex queue.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_loopback.h"
#include "bench_ratio.h"
#include "ddm_log.h"
#include "ui_client_state.h"
#include "ui_conn_table.h"
#include "ui_msg_head.h"
#include "ui_receive_task.h"
#include "ui_startup.h"
#include "ui_transport.h"
#include "vos_cputick.h"
#include "vos_hook.h"
#include "xkr_mem.h"

namespace {

constexpr int kHead = 24;
constexpr int kBatch = 1000;  // notifications per iteration

using bench_loopback::Link;
using bench_loopback::hostLink;

bool recvAll(int fd, char* buffer, size_t length) {
  size_t got = 0;
  while (got < length) {
    const ssize_t n = ::recv(fd, static_cast<void*>(buffer + got), length - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool sendAll(int fd, const char* buffer, size_t length) {
  size_t sent = 0;
  while (sent < length) {
    const ssize_t n = ::send(fd, static_cast<const void*>(buffer + sent), length - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// The service's side of a request link: every 24-byte request gets one answer packet of a
// fixed body size, written with one send.
class Answerer {
 public:
  Answerer(int fd, uint32_t bodyLength) : fd_(fd), answer_(kHead + bodyLength, 'a') {
    Support_FillPacketHead(answer_.data(), MARK_CSDK, MARK_UI, CONNECT_TYPE_SYNC, UIMSG_MODULE_CFM, 0xD0000,
                           static_cast<uint32_t>(answer_.size()));
    thread_ = std::thread([this] {
      char request[kHead];
      while (recvAll(fd_, request, sizeof request) && sendAll(fd_, answer_.data(), answer_.size())) {
      }
    });
  }
  ~Answerer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }

 private:
  int fd_;
  std::vector<char> answer_;
  std::thread thread_;
};

std::vector<char> request() {
  std::vector<char> packet(kHead);
  Support_FillPacketHead(packet.data(), MARK_UI, MARK_CSDK, CONNECT_TYPE_SYNC, UIMSG_MODULE_CFM, 1, kHead);
  return packet;
}

void BM_OursRoundTrip(benchmark::State& state) {
  const Link link = hostLink();
  Answerer answerer(link.server, static_cast<uint32_t>(state.range(0)));
  const std::vector<char> packet = request();
  for (auto _ : state) {
    char* answer = nullptr;
    uint32_t answerLength = 0;
    if (Support_SyncSend(link.client, packet.data(), kHead, &answer, &answerLength, 40000) != 0) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(answer[answerLength - 1]);
    VOS_Free(answer);
  }
  ::close(link.client);
}

void BM_PeerRoundTrip(benchmark::State& state) {
  const Link link = hostLink();
  Answerer answerer(link.server, static_cast<uint32_t>(state.range(0)));
  const std::vector<char> packet = request();
  std::vector<char> answer(kHead + 65536);
  for (auto _ : state) {
    if (!sendAll(link.client, packet.data(), kHead) || !recvAll(link.client, answer.data(), kHead)) {
      state.SkipWithError("request failed");
      break;
    }
    uint32_t length = 0;
    std::memcpy(&length, answer.data() + 20, 4);
    if (!recvAll(link.client, answer.data() + kHead, ntohl(length))) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(answer[kHead + ntohl(length) - 1]);
  }
  ::close(link.client);
}

// Sends `count` notifications (head only, one send each) on `fd`.
void sendNotifications(int fd, int count) {
  char head[kHead];
  Support_FillPacketHead(head, MARK_CSDK, MARK_UI, CONNECT_TYPE_ASYNC, UIMSG_MODULE_PREF, 0xB0001, kHead);
  for (int i = 0; i < count; ++i) {
    if (!sendAll(fd, head, sizeof head)) return;
  }
}

std::string scratchRoot() {
  return (std::filesystem::temp_directory_path() / ("trelvio-bench-transport-" + std::to_string(getpid()))).string();
}

// The client layer, started once before any benchmark as the client starts it.
bool startClientLayer() {
  std::filesystem::create_directories(scratchRoot());
  setenv("TRELVIO_PROFILE_ROOT", scratchRoot().c_str(), 1);
  // Notes the log module leaves in the current folder go with the scratch folder.
  std::filesystem::current_path(scratchRoot());
  vosHookStore<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE, [] { return uint32_t{10000000}; });
  if (Process_StartUp("TrelvioUI") != 0) return false;
  // A user's level of 3: the reader's INFO line per notification is not what is measured.
  DDM_SetLevel(DDM_LEVEL_ERROR);
  return true;
}

// One notification link in the service table, the receive task awake on it.
int clientNotificationLink() {
  static const int sender = [] {
    const Link link = hostLink();
    Process_SaveConnect(link.client, MARK_CSDK, CONNECT_TYPE_ASYNC);
    VOS_EvWrite(Support_ReceiveTaskId(), 1);
    return link.server;
  }();
  return sender;
}

void BM_OursNotifications(benchmark::State& state) {
  const int sender = clientNotificationLink();
  if (sender < 0) {
    state.SkipWithError("no notification link");
    return;
  }
  for (auto _ : state) {
    std::thread producer([&] { sendNotifications(sender, kBatch); });
    for (int i = 0; i < kBatch; ++i) {
      uint32_t type = 0, show = 0;
      char text[256];
      if (Process_UrgentEventProcess(&type, text, &show) != 0 || type != UIURGENT_TYPE_B0001) {
        state.SkipWithError("wrong event");
        break;
      }
    }
    producer.join();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// The plain form: a thread polls the link, receives each packet into a heap copy and
// queues it under a std::mutex; the reader takes them off.
class MutexQueueReceiver {
 public:
  explicit MutexQueueReceiver(int fd) : fd_(fd) {
    thread_ = std::thread([this] { run(); });
  }
  ~MutexQueueReceiver() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    for (char* p : queue_) std::free(p);
  }
  char* take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty(); });
    char* p = queue_.front();
    queue_.pop_front();
    return p;
  }

 private:
  void run() {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, -1) != 1) return;
      char head[kHead];
      if (!recvAll(fd_, head, sizeof head)) return;
      uint32_t length = 0;
      std::memcpy(&length, head + 20, 4);
      length = ntohl(length);
      char* copy = static_cast<char*>(std::malloc(kHead + length + 1));
      std::memcpy(copy, head, kHead);
      if (!recvAll(fd_, copy + kHead, length)) {
        std::free(copy);
        return;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(copy);
      }
      ready_.notify_one();
    }
  }

  int fd_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<char*> queue_;
};

void BM_PeerNotifications(benchmark::State& state) {
  const Link link = hostLink();
  MutexQueueReceiver receiver(link.client);
  for (auto _ : state) {
    std::thread producer([&] { sendNotifications(link.server, kBatch); });
    for (int i = 0; i < kBatch; ++i) {
      char* packet = receiver.take();
      uint32_t code = 0;
      std::memcpy(&code, packet + 16, 4);
      benchmark::DoNotOptimize(code);
      std::free(packet);
    }
    producer.join();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  ::close(link.server);
}

BENCHMARK(BM_OursRoundTrip)->Name("vos/roundtrip")->Arg(32)->Arg(11560)->Arg(36996);
BENCHMARK(BM_PeerRoundTrip)->Name("peer/roundtrip")->Arg(32)->Arg(11560)->Arg(36996);
BENCHMARK(BM_OursNotifications)->Name("vos/notifications")->UseRealTime();
BENCHMARK(BM_PeerNotifications)->Name("peer/notifications")->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!startClientLayer()) {
    std::fprintf(stderr, "the client layer did not start\n");
    return 1;
  }
  const int rc = trelvio::bench::runWithRatios(argc, argv, 1.2);
  std::printf("notifications: goal a rate of at least 0.8 x the peer's, a time ratio of at most 1.25 x\n");
  std::error_code ec;
  std::filesystem::remove_all(scratchRoot(), ec);
  std::fflush(stdout);
  std::_Exit(rc);  // the client's tasks still run
}
