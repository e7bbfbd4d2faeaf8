#include "stub_status_feed.h"

#include <utility>

namespace trelvio::peers {

namespace {
constexpr std::chrono::milliseconds kWatchStep{5};
}

StatusStep StatusStep::status(uint32_t code, std::chrono::milliseconds delay, Bytes body) {
  return StatusStep{Kind::Status, code, delay, std::move(body)};
}

StatusStep StatusStep::close(std::chrono::milliseconds delay) { return StatusStep{Kind::Close, 0, delay, {}}; }

StatusStep StatusStep::reset(std::chrono::milliseconds delay) { return StatusStep{Kind::Reset, 0, delay, {}}; }

StatusFeed::StatusFeed(StubService& service, uint32_t module, uint32_t code, std::vector<StatusStep> steps,
                       uint32_t statusModule, size_t nth)
    : service_(service), module_(module), code_(code), steps_(std::move(steps)), statusModule_(statusModule),
      nth_(nth) {}

StatusFeed::~StatusFeed() { stop(); }

StatusFeed& StatusFeed::thenRepeat(uint32_t code, std::chrono::milliseconds gap, size_t limit) {
  repeatCode_ = code;
  repeatGap_ = gap;
  repeatLimit_ = limit;
  return *this;
}

void StatusFeed::start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { run(); });
}

void StatusFeed::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool StatusFeed::waitFinished(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, wait, [this] { return finished_ || stopping_; });
}

bool StatusFeed::pause(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !changed_.wait_for(lock, wait, [this] { return stopping_; });
}

size_t StatusFeed::requestsSeen() const {
  size_t n = 0;
  for (const Received& r : service_.receivedOn(Link::Request)) {
    const PacketHead head = r.head();
    n += head.module == module_ && head.code == code_;
  }
  return n;
}

bool StatusFeed::sendStatus(uint32_t code, const Bytes& body) {
  const PacketHead head{kMarkCsdk, kMarkUi, kConnectSync, statusModule_, code, static_cast<uint32_t>(body.size())};
  if (!service_.sendPacket(Link::Request, head, body)) return false;
  ++sent_;
  return true;
}

void StatusFeed::run() {
  while (requestsSeen() < nth_) {
    if (!pause(kWatchStep)) return;
  }
  for (const StatusStep& step : steps_) {
    if (!pause(step.delay)) return;
    switch (step.kind) {
      case StatusStep::Kind::Status:
        if (!sendStatus(step.code, step.body)) return;
        break;
      case StatusStep::Kind::Close: service_.closeLink(Link::Request); break;
      case StatusStep::Kind::Reset: service_.resetLink(Link::Request); break;
    }
  }
  // Endless progress, until the client goes or the count is reached.
  for (size_t i = 0; i < repeatLimit_; ++i) {
    if (!pause(repeatGap_)) return;
    if (service_.openLinks(Link::Request) == 0 || !sendStatus(repeatCode_, {})) break;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

}  // namespace trelvio::peers
