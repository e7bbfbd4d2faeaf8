#include "stub_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "peer_byte_order.h"
#include "stub_updater_start.h"

namespace trelvio::peers {

namespace {

// The loop looks at its clock at least this often even when nothing happens.
constexpr std::chrono::milliseconds kIdleWait{200};

}  // namespace

const char* linkName(Link link) {
  switch (link) {
    case Link::Control: return "control";
    case Link::Request: return "request";
    case Link::Notification: return "notification";
    case Link::Unknown: return "unknown";
  }
  return "?";
}

PacketHead Received::head() const {
  uint8_t padded[kHeadSize] = {};
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), kHeadSize)), padded);
  return decodeHead(padded);
}

void Body::grow(size_t end) {
  if (bytes_.size() < end) bytes_.resize(end, 0);
}
Body& Body::size(size_t n) {
  bytes_.resize(n, 0);
  return *this;
}
Body& Body::be32(size_t offset, uint32_t value) {
  grow(offset + 4);
  putBe32(bytes_.data() + offset, value);
  return *this;
}
Body& Body::be16(size_t offset, uint16_t value) {
  grow(offset + 2);
  putBe16(bytes_.data() + offset, value);
  return *this;
}
Body& Body::le32(size_t offset, uint32_t value) {
  grow(offset + 4);
  putLe32(bytes_.data() + offset, value);
  return *this;
}
Body& Body::text(size_t offset, size_t width, const std::string& value) {
  putText(bytes_, offset, width, value);
  return *this;
}
Body& Body::raw(size_t offset, const Bytes& value) {
  grow(offset + value.size());
  std::copy(value.begin(), value.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  return *this;
}

Reply Reply::answer(uint32_t code, Bytes body) {
  Reply r;
  r.code = code;
  r.body = std::move(body);
  return r;
}
Reply Reply::corePort() {
  Reply r;
  r.code = kCodeCorePort;
  r.carriesCorePort = true;
  return r;
}
Reply Reply::silence() {
  Reply r;
  r.action = Action::Silence;
  return r;
}
Reply Reply::close() {
  Reply r;
  r.action = Action::Close;
  return r;
}
Reply Reply::reset() {
  Reply r;
  r.action = Action::Reset;
  return r;
}

StubService::StubService() : portReply_(Reply::corePort()) {}

StubService::~StubService() { stop(); }

bool StubService::start(const Config& config) {
  if (thread_.joinable()) return false;
  config_ = config;
  controlListener_ = listenLoopback(config.controlPort, &controlPort_);
  coreListener_ = listenLoopback(config.corePort, &corePort_);
  if (!controlListener_.valid() || !coreListener_.valid() || ::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    controlListener_.close();
    coreListener_.close();
    return false;
  }
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void StubService::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
  connections_.clear();
  controlListener_.close();
  coreListener_.close();
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
  wakePipe_[0] = wakePipe_[1] = -1;
}

void StubService::wake() {
  if (wakePipe_[1] >= 0) {
    const uint8_t b = 1;
    (void)!::write(wakePipe_[1], &b, 1);
  }
}

void StubService::setPortReply(Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  portReply_ = std::move(reply);
}

bool StubService::script(uint32_t module, uint32_t code, Reply reply) {
  if (module == kModulePref && code == kCodeUpdateStart) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  script_[{module, code}].push_back(std::move(reply));
  return true;
}

void StubService::clearScript() {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.clear();
}

bool StubService::seedConfig(const StoredConfig& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  ConfigStore store;
  if (!store.seed(config) || !store.writeIni()) return false;
  configStore_ = std::move(store);
  return true;
}

bool StubService::seedProfile(const std::string& fileName, uint32_t linkType, const Bytes& wireRecord) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!configStore_) configStore_.emplace();
  return configStore_->seedProfile(fileName, linkType, wireRecord);
}

bool StubService::hasProfile(const std::string& fileName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return configStore_ && configStore_->hasProfile(fileName);
}

Bytes StubService::profileRecord(const std::string& fileName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return configStore_ ? configStore_->profileRecord(fileName) : Bytes{};
}

std::optional<StoredConfig> StubService::storedConfig() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!configStore_) return std::nullopt;
  return configStore_->contents();
}

StubService::Connection* StubService::latest(Link link) {
  for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
    if (!(*it)->ended && (*it)->link == link) return it->get();
  }
  return nullptr;
}

bool StubService::notify(uint32_t code, const Bytes& body, uint32_t module) {
  PacketHead head{kMarkCsdk, kMarkUi, kConnectAsync, module, code, static_cast<uint32_t>(body.size())};
  return sendPacket(Link::Notification, head, body);
}

bool StubService::sendPacket(Link link, const PacketHead& head, const Bytes& body) {
  Bytes bytes(kHeadSize);
  encodeHead(head, bytes.data());
  bytes.insert(bytes.end(), body.begin(), body.end());
  return sendRaw(link, bytes);
}

bool StubService::sendRaw(Link link, const Bytes& bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Connection* conn = latest(link);
    if (conn == nullptr) return false;
    conn->output.push_back(Step{Clock::now(), bytes, Reply::After::Stay});
  }
  wake();
  return true;
}

bool StubService::closeLink(Link link) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Connection* conn = latest(link);
    if (conn == nullptr) return false;
    conn->output.push_back(Step{Clock::now(), {}, Reply::After::Close});
  }
  wake();
  return true;
}

bool StubService::resetLink(Link link) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Connection* conn = latest(link);
    if (conn == nullptr) return false;
    conn->output.push_back(Step{Clock::now(), {}, Reply::After::Reset});
  }
  wake();
  return true;
}

std::vector<Received> StubService::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<Received> StubService::receivedOn(Link link) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Received> out;
  for (const Received& r : received_) {
    if (r.link == link) out.push_back(r);
  }
  return out;
}

bool StubService::waitReceived(Link link, size_t count, std::chrono::milliseconds wait) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, wait, [&] {
    return static_cast<size_t>(std::count_if(received_.begin(), received_.end(),
                                             [&](const Received& r) { return r.link == link; })) >= count;
  });
}

size_t StubService::openLinks(Link link) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(), [&](const auto& c) {
    return !c->ended && c->link == link;
  }));
}

bool StubService::waitLinks(Link link, size_t count, std::chrono::milliseconds wait) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, wait, [&] {
    return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(), [&](const auto& c) {
             return !c->ended && c->link == link;
           })) >= count;
  });
}

bool StubService::waitClosedByClient(Link link, size_t count, std::chrono::milliseconds wait) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, wait, [&] {
    auto it = closedByClient_.find(link);
    return it != closedByClient_.end() && it->second >= count;
  });
}

void StubService::setOnPacket(std::function<void(const Received&)> onPacket) {
  std::lock_guard<std::mutex> lock(mutex_);
  onPacket_ = std::move(onPacket);
}

void StubService::setStartsUpdater(bool starts) {
  std::lock_guard<std::mutex> lock(mutex_);
  startsUpdater_ = starts;
}

void StubService::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    std::vector<pollfd> fds;
    fds.push_back({wakePipe_[0], POLLIN, 0});
    fds.push_back({controlListener_.fd(), POLLIN, 0});
    fds.push_back({coreListener_.fd(), POLLIN, 0});
    Clock::time_point next = Clock::now() + kIdleWait;
    for (const auto& conn : connections_) {
      const bool blocked = waitsToWrite(*conn);
      fds.push_back({conn->socket.fd(), static_cast<short>(blocked ? POLLIN | POLLOUT : POLLIN), 0});
      if (!conn->output.empty() && !blocked) next = std::min(next, conn->output.front().due);
    }
    const auto waitMs = std::max<int64_t>(
        0, std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count());
    lock.unlock();
    const int rc = ::poll(fds.data(), fds.size(), static_cast<int>(waitMs));
    lock.lock();
    if (stopping_) break;
    if (rc < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) {
      uint8_t drain[64];
      while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[1].revents != 0) acceptFrom(controlListener_.fd(), true);
    if (fds[2].revents != 0) acceptFrom(coreListener_.fd(), false);
    // Connections accepted just now were not polled: only the first ones have revents.
    const size_t polled = fds.size() - 3;
    for (size_t i = 0; i < polled && i < connections_.size(); ++i) {
      if (fds[i + 3].revents != 0 && !connections_[i]->ended) readFrom(*connections_[i]);
    }
    for (auto& conn : connections_) {
      if (!conn->ended) runDueSteps(*conn);
    }
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [](const auto& c) { return c->ended; }),
                       connections_.end());
    changed_.notify_all();
  }
}

void StubService::acceptFrom(int listener, bool control) {
  Socket s = acceptLink(listener);
  if (!s.valid()) return;
  auto conn = std::make_unique<Connection>();
  conn->socket = std::move(s);
  conn->control = control;
  conn->link = control ? Link::Control : Link::Unknown;
  connections_.push_back(std::move(conn));
}

void StubService::readFrom(Connection& conn) {
  uint8_t chunk[16384];
  const ssize_t n = ::recv(conn.socket.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    // What arrived of an unfinished packet is kept too, so tests can see a client cut short.
    if (!conn.input.empty()) {
      received_.push_back(Received{conn.link, conn.input});
      conn.input.clear();
    }
    endConnection(conn, true);
    return;
  }
  conn.input.insert(conn.input.end(), chunk, chunk + n);
  while (conn.input.size() >= kHeadSize && !conn.ended) {
    const PacketHead head = decodeHead(conn.input.data());
    if (head.length > kMaxRequestBody) {
      takePacket(conn, Bytes(conn.input.begin(), conn.input.begin() + kHeadSize));
      endConnection(conn, false);
      return;
    }
    const size_t total = kHeadSize + head.length;
    if (conn.input.size() < total) break;
    Bytes packet(conn.input.begin(), conn.input.begin() + static_cast<std::ptrdiff_t>(total));
    conn.input.erase(conn.input.begin(), conn.input.begin() + static_cast<std::ptrdiff_t>(total));
    takePacket(conn, packet);
  }
}

void StubService::takePacket(Connection& conn, const Bytes& bytes) {
  const PacketHead head = decodeHead(bytes.data());
  // A core link is named by its hello: {client, core, type, PREF, 0x10006, no body}.
  if (!conn.control && conn.link == Link::Unknown && head.module == kModulePref && head.code == kCodeHello &&
      head.length == 0) {
    if (head.connectType == kConnectSync) conn.link = Link::Request;
    if (head.connectType == kConnectAsync) conn.link = Link::Notification;
  }
  received_.push_back(Received{conn.link, bytes});
  if (onPacket_) onPacket_(received_.back());
  if (bytes.size() == kHeadSize + head.length) answer(conn, head, Bytes(bytes.begin() + kHeadSize, bytes.end()));
}

void StubService::answer(Connection& conn, const PacketHead& request, const Bytes& body) {
  if (request.module == kModulePref && request.code == kCodeUpdateStart) {
    UpdateStartRecord record;
    if (conn.link == Link::Control && startsUpdater_ && readUpdateStartRecord(body, &record)) startUpdater(record);
    return;
  }
  if (conn.link == Link::Control) {
    if (request.module == kModulePref && request.code == kCodeHello) {
      queueReply(conn, portReply_, PacketHead{kMarkRpc, kMarkUi, kConnectAsync, kModulePref, 0, 0});
    }
    return;
  }
  if (conn.link != Link::Request || request.code == kCodeHello) return;
  const PacketHead answerHead{kMarkCsdk, kMarkUi, kConnectSync, request.module, 0, 0};
  auto it = script_.find({request.module, request.code});
  if (it == script_.end() || it->second.empty()) {
    if (request.module != kModuleCfm || !configStore_) return;
    if (std::optional<ConfigStore::Answer> stored = configStore_->answer(request.code, body)) {
      queueReply(conn, Reply::answer(stored->code, std::move(stored->body)), answerHead);
    }
    return;
  }
  const Reply reply = it->second.front();
  if (it->second.size() > 1) it->second.pop_front();
  queueReply(conn, reply, answerHead);
}

void StubService::queueReply(Connection& conn, const Reply& reply, PacketHead head) {
  Clock::time_point at = Clock::now() + reply.delay;
  switch (reply.action) {
    case Reply::Action::Silence: return;
    case Reply::Action::Close: conn.output.push_back(Step{at, {}, Reply::After::Close}); return;
    case Reply::Action::Reset: conn.output.push_back(Step{at, {}, Reply::After::Reset}); return;
    case Reply::Action::Answer: break;
  }
  for (const Reply::Stray& stray : reply.strayBefore) {
    PacketHead strayHead = head;
    strayHead.code = stray.code;
    conn.output.push_back(Step{at, buildPacket(strayHead, stray.body), Reply::After::Stay});
  }
  Bytes body = reply.body;
  if (reply.carriesCorePort) {
    body.assign(4, 0);
    putBe32(body.data(), corePort_);
  }
  head.code = reply.code;
  Bytes bytes = buildPacket(head, body);
  if (reply.announcedLength) putBe32(bytes.data() + 20, *reply.announcedLength);
  if (reply.cutAfter && *reply.cutAfter < bytes.size()) bytes.resize(*reply.cutAfter);
  if (reply.trickle.count() > 0) {
    for (uint8_t b : bytes) {
      conn.output.push_back(Step{at, Bytes{b}, Reply::After::Stay});
      at += reply.trickle;
    }
  } else if (reply.stallAfter > 0 && reply.stallAfter < bytes.size()) {
    conn.output.push_back(Step{at, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(reply.stallAfter)),
                               Reply::After::Stay});
    at += reply.stallFor;
    conn.output.push_back(Step{at, Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(reply.stallAfter), bytes.end()),
                               Reply::After::Stay});
  } else {
    conn.output.push_back(Step{at, std::move(bytes), Reply::After::Stay});
  }
  if (reply.after != Reply::After::Stay) conn.output.push_back(Step{at, {}, reply.after});
}

// Sends never block the service: what the system does not take now waits for room, so a
// client that stops reading holds up only its own link.
void StubService::runDueSteps(Connection& conn) {
  while (!conn.output.empty() && conn.output.front().due <= Clock::now()) {
    Step& step = conn.output.front();
    while (step.sent < step.bytes.size()) {
      const ssize_t n = ::send(conn.socket.fd(), step.bytes.data() + step.sent, step.bytes.size() - step.sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        step.sent += static_cast<size_t>(n);
        conn.blocked = false;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        conn.blocked = true;
        return;
      } else {
        endConnection(conn, true);
        return;
      }
    }
    const Reply::After action = step.action;
    conn.output.pop_front();
    if (action == Reply::After::Close) {
      ::shutdown(conn.socket.fd(), SHUT_RDWR);
      endConnection(conn, false);
      return;
    }
    if (action == Reply::After::Reset) {
      conn.socket.reset();
      endConnection(conn, false);
      return;
    }
  }
}

bool StubService::waitsToWrite(const Connection& conn) { return conn.blocked && !conn.output.empty(); }

void StubService::endConnection(Connection& conn, bool byClient) {
  if (conn.ended) return;
  conn.ended = true;
  conn.output.clear();
  if (byClient) ++closedByClient_[conn.link];
  conn.socket.close();
}

}  // namespace trelvio::peers
