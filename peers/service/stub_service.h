// The stand-in for the background service: its control endpoint, which announces the port
// of its core, and the core, which answers requests on the request link from a script and
// sends notifications on the notification link. It records every packet it receives and
// offers fault knobs (short bodies, oversized lengths, stalls, late answers, stray packets,
// close and reset) for the tests of the client's transport. Once seeded, a configuration
// store answers the configuration requests the script does not.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "peer_packet.h"
#include "peer_socket.h"
#include "stub_config_store.h"

namespace trelvio::peers {

// Which link a packet came in on. A core link is Unknown until its hello names its type.
enum class Link { Control, Request, Notification, Unknown };
const char* linkName(Link link);

// Builds a record body: zero bytes with the words and texts a record names at their offsets.
class Body {
 public:
  Body() = default;
  explicit Body(size_t size) : bytes_(size, 0) {}
  Body& size(size_t n);
  Body& be32(size_t offset, uint32_t value);
  Body& be16(size_t offset, uint16_t value);
  Body& le32(size_t offset, uint32_t value);  // a word that travels as stored
  Body& text(size_t offset, size_t width, const std::string& value);
  Body& raw(size_t offset, const Bytes& value);
  const Bytes& bytes() const { return bytes_; }
  operator const Bytes&() const { return bytes_; }

 private:
  void grow(size_t end);
  Bytes bytes_;
};

// What the service does with one request (or the port request).
struct Reply {
  enum class Action { Answer, Silence, Close, Reset };
  enum class After { Stay, Close, Reset };
  struct Stray {
    uint32_t code;
    Bytes body;
  };

  Action action = Action::Answer;
  uint32_t code = 0;
  Bytes body;
  bool carriesCorePort = false;            // body: the core's port, big-endian
  std::optional<uint32_t> announcedLength;  // head's length word instead of the body's size
  std::chrono::milliseconds delay{0};       // late answer
  size_t stallAfter = 0;                    // send this many bytes, then wait stallFor
  std::chrono::milliseconds stallFor{0};
  std::chrono::milliseconds trickle{0};     // one byte at a time, this far apart
  std::optional<size_t> cutAfter;           // only this many bytes of the packet are sent
  std::vector<Stray> strayBefore;           // packets sent on the link before the answer
  After after = After::Stay;

  static Reply answer(uint32_t code, Bytes body = {});
  static Reply corePort();  // 0x10008 with the core's port
  static Reply silence();
  static Reply close();
  static Reply reset();

  Reply& length(uint32_t announced) { announcedLength = announced; return *this; }
  Reply& late(std::chrono::milliseconds wait) { delay = wait; return *this; }
  Reply& stall(size_t bytes, std::chrono::milliseconds wait) { stallAfter = bytes; stallFor = wait; return *this; }
  Reply& trickled(std::chrono::milliseconds gap) { trickle = gap; return *this; }
  Reply& cut(size_t bytes) { cutAfter = bytes; return *this; }
  Reply& stray(uint32_t strayCode, Bytes strayBody = {}) { strayBefore.push_back({strayCode, std::move(strayBody)}); return *this; }
  Reply& thenClose() { after = After::Close; return *this; }
  Reply& thenReset() { after = After::Reset; return *this; }
};

struct Received {
  Link link;
  Bytes bytes;  // head and body as they arrived
  // The head's words; those a packet cut short did not bring read as 0.
  PacketHead head() const;
};

class StubService {
 public:
  struct Config {
    uint16_t controlPort = 29191;  // 0: an ephemeral port, for tests running side by side
    uint16_t corePort = 0;
  };

  // The largest request body the service takes; a longer announcement closes the link.
  static constexpr size_t kMaxRequestBody = 1 << 20;

  StubService();
  ~StubService();
  StubService(const StubService&) = delete;
  StubService& operator=(const StubService&) = delete;

  // Binds both endpoints and starts serving; false when a port could not be bound.
  bool start(const Config& config);
  bool start() { return start(Config{}); }
  void stop();

  uint16_t controlPort() const { return controlPort_; }
  uint16_t corePort() const { return corePort_; }

  // The answer to the port request (0x10006 on the control endpoint); default corePort().
  void setPortReply(Reply reply);

  // Adds a reply for requests (module, code) on the request link. Each request takes the
  // next reply; the last one keeps answering. Requests without a reply get no answer. The
  // update start is never answered: scripting it returns false.
  bool script(uint32_t module, uint32_t code, Reply reply);
  void clearScript();

  // Starts the configuration store with `config` (or replaces what it holds) and writes
  // sysconfig.ini. From then on it answers CFM 1, 2 and 3 unless the script has a reply for
  // the request. False when the seed does not fit the record or the file cannot be written.
  bool seedConfig(const StoredConfig& config);
  // What the store holds now; none before it was seeded.
  std::optional<StoredConfig> storedConfig() const;
  // A connection profile in the store (see ConfigStore::seedProfile); an empty
  // configuration store is made first when none was seeded. False when it does not fit.
  bool seedProfile(const std::string& fileName, uint32_t linkType, const Bytes& wireRecord);
  bool hasProfile(const std::string& fileName) const;
  // The stored record in wire form; empty for no such profile.
  Bytes profileRecord(const std::string& fileName) const;

  // Sends a notification {core, client, async, module, code} on the notification link.
  bool notify(uint32_t code, const Bytes& body = {}, uint32_t module = kModulePref);
  // Sends a packet with the given head (its length word as given) on the latest link of a kind.
  bool sendPacket(Link link, const PacketHead& head, const Bytes& body);
  // Sends bytes as they are (part of a head, a stray packet) on the latest link of a kind.
  bool sendRaw(Link link, const Bytes& bytes);
  // Ends the latest link of a kind in order (FIN) or with a reset (RST).
  bool closeLink(Link link);
  bool resetLink(Link link);

  // Every packet received so far, in arrival order.
  std::vector<Received> received() const;
  std::vector<Received> receivedOn(Link link) const;
  // Waits until at least `count` packets arrived on `link`; false at the deadline.
  bool waitReceived(Link link, size_t count, std::chrono::milliseconds wait) const;
  // Waits until `count` links of a kind are open (or, with open = false, were ended by the client).
  bool waitLinks(Link link, size_t count, std::chrono::milliseconds wait) const;
  bool waitClosedByClient(Link link, size_t count, std::chrono::milliseconds wait) const;
  size_t openLinks(Link link) const;

  // Called in the service's thread for each packet received (the program form prints them).
  void setOnPacket(std::function<void(const Received&)> onPacket);
  // Whether an update start on the control link starts the updater (default: yes).
  void setStartsUpdater(bool starts);

 private:
  struct Step {
    Clock::time_point due;
    Bytes bytes;
    Reply::After action = Reply::After::Stay;
    size_t sent = 0;  // bytes the system took so far
  };
  struct Connection {
    Socket socket;
    bool control = false;
    Link link = Link::Unknown;
    Bytes input;
    std::deque<Step> output;
    bool ended = false;
    bool blocked = false;  // the system took no more output: wait for room
  };

  void run();
  void acceptFrom(int listener, bool control);
  void readFrom(Connection& conn);
  void takePacket(Connection& conn, const Bytes& bytes);
  void answer(Connection& conn, const PacketHead& request, const Bytes& body);
  void queueReply(Connection& conn, const Reply& reply, PacketHead head);
  void runDueSteps(Connection& conn);
  static bool waitsToWrite(const Connection& conn);
  void endConnection(Connection& conn, bool byClient);
  Connection* latest(Link link);
  void wake();

  Config config_;
  uint16_t controlPort_ = 0;
  uint16_t corePort_ = 0;
  Socket controlListener_;
  Socket coreListener_;
  int wakePipe_[2] = {-1, -1};
  std::thread thread_;
  bool stopping_ = false;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::unique_ptr<Connection>> connections_;
  Reply portReply_;
  std::map<std::pair<uint32_t, uint32_t>, std::deque<Reply>> script_;
  std::optional<ConfigStore> configStore_;
  std::vector<Received> received_;
  std::map<Link, size_t> closedByClient_;
  std::function<void(const Received&)> onPacket_;
  bool startsUpdater_ = true;
};

}  // namespace trelvio::peers
