// The service's side of a login that is answered by status messages: once the client's
// request (module, code) has arrived on the request link, a feed sends its steps there one
// after the other, each after its own delay: a status packet (of any code, so also one of
// another kind, or with a body), an orderly close or a reset of the link. After the steps
// it may go on sending one status without end, bounded in count, until it is stopped or
// the client closes the link. Without further steps the service stays silent.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "stub_service.h"

namespace trelvio::peers {

struct StatusStep {
  enum class Kind { Status, Close, Reset };
  Kind kind = Kind::Status;
  uint32_t code = 0;
  std::chrono::milliseconds delay{0};  // from the previous step (the first: from the request)
  Bytes body;

  static StatusStep status(uint32_t code, std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                           Bytes body = {});
  static StatusStep close(std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  static StatusStep reset(std::chrono::milliseconds delay = std::chrono::milliseconds(0));
};

class StatusFeed {
 public:
  // Watches `service` for the `nth` request (module, code) on the request link (1: the
  // first); the statuses go out as {core, client, sync, statusModule, code}.
  StatusFeed(StubService& service, uint32_t module, uint32_t code, std::vector<StatusStep> steps,
             uint32_t statusModule, size_t nth = 1);
  ~StatusFeed();
  StatusFeed(const StatusFeed&) = delete;
  StatusFeed& operator=(const StatusFeed&) = delete;

  // After the steps: `code` every `gap`, at most `limit` times.
  StatusFeed& thenRepeat(uint32_t code, std::chrono::milliseconds gap, size_t limit);
  // Starts watching; the feed runs in a thread of its own until its steps are through.
  void start();
  // Ends the feed where it is (also what the destructor does).
  void stop();
  // The statuses sent so far (closes and resets not counted).
  size_t sent() const { return sent_.load(); }
  // Waits until the steps (and the repeats) are through or the feed stopped.
  bool waitFinished(std::chrono::milliseconds wait);

 private:
  void run();
  bool pause(std::chrono::milliseconds wait);  // false when stopped meanwhile
  bool sendStatus(uint32_t code, const Bytes& body);
  size_t requestsSeen() const;

  StubService& service_;
  uint32_t module_;
  uint32_t code_;
  std::vector<StatusStep> steps_;
  uint32_t statusModule_;
  size_t nth_;
  uint32_t repeatCode_ = 0;
  std::chrono::milliseconds repeatGap_{0};
  size_t repeatLimit_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool finished_ = false;
  std::atomic<size_t> sent_{0};
  std::thread thread_;
};

}  // namespace trelvio::peers
