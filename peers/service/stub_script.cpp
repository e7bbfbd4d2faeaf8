#include "stub_script.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace trelvio::peers {

namespace {

// Splits on blanks; "double quoted" words keep their blanks.
std::vector<std::string> tokenize(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : line) {
    if (quoted) {
      if (c == '"') quoted = false;
      else word.push_back(c);
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

class Reader {
 public:
  explicit Reader(std::vector<std::string> words) : words_(std::move(words)) {}
  bool done() const { return at_ >= words_.size(); }
  const std::string& peek() const { return words_[at_]; }
  bool word(std::string& out) {
    if (done()) return fail("missing word");
    out = words_[at_++];
    return true;
  }
  bool number(uint64_t& out) {
    std::string w;
    if (!word(w)) return false;
    char* end = nullptr;
    out = std::strtoull(w.c_str(), &end, 0);
    if (w.empty() || *end != '\0' || w[0] == '-') return fail("not a number: " + w);
    return true;
  }
  bool u32(uint32_t& out) {
    uint64_t v = 0;
    if (!number(v)) return false;
    if (v > 0xFFFFFFFFu) return fail("number too large");
    out = static_cast<uint32_t>(v);
    return true;
  }
  bool fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  std::vector<std::string> words_;
  size_t at_ = 0;
  std::string error_;
};

bool parseHex(const std::string& text, Bytes& out) {
  if (text.size() % 2 != 0) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

constexpr size_t kMaxScriptBody = StubService::kMaxRequestBody;

// One body item or fault knob; false when the word is neither (or its arguments are bad).
bool readItem(Reader& in, Body& body, Reply& reply) {
  std::string what;
  if (!in.word(what)) return false;
  uint64_t offset = 0, value = 0;
  auto offsetOk = [&](uint64_t extra) {
    return (extra <= kMaxScriptBody && offset <= kMaxScriptBody - extra) || in.fail("offset too large");
  };
  if (what == "size") {
    if (!in.number(value)) return false;
    if (value > kMaxScriptBody) return in.fail("size too large");
    body.size(static_cast<size_t>(value));
  } else if (what == "be32" || what == "le32" || what == "be16") {
    if (!in.number(offset) || !in.number(value) || !offsetOk(4)) return false;
    if (what == "be32") body.be32(offset, static_cast<uint32_t>(value));
    if (what == "le32") body.le32(offset, static_cast<uint32_t>(value));
    if (what == "be16") body.be16(offset, static_cast<uint16_t>(value));
  } else if (what == "text") {
    uint64_t width = 0;
    std::string text;
    if (!in.number(offset) || !in.number(width) || !in.word(text) || !offsetOk(width)) return false;
    body.text(offset, static_cast<size_t>(width), text);
  } else if (what == "hex") {
    std::string text;
    Bytes bytes;
    if (!in.number(offset) || !in.word(text) || !offsetOk(text.size() / 2)) return false;
    if (!parseHex(text, bytes)) return in.fail("bad hex: " + text);
    body.raw(offset, bytes);
  } else if (what == "length") {
    uint32_t n = 0;
    if (!in.u32(n)) return false;
    reply.length(n);
  } else if (what == "delay") {
    if (!in.number(value)) return false;
    reply.late(std::chrono::milliseconds(value));
  } else if (what == "stall") {
    uint64_t ms = 0;
    if (!in.number(value) || !in.number(ms)) return false;
    reply.stall(static_cast<size_t>(value), std::chrono::milliseconds(ms));
  } else if (what == "cut") {
    if (!in.number(value)) return false;
    reply.cut(static_cast<size_t>(value));
  } else if (what == "trickle") {
    if (!in.number(value)) return false;
    reply.trickled(std::chrono::milliseconds(value));
  } else if (what == "stray") {
    uint32_t code = 0;
    if (!in.u32(code)) return false;
    reply.stray(code);
  } else if (what == "then") {
    std::string how;
    if (!in.word(how)) return false;
    if (how == "close") reply.thenClose();
    else if (how == "reset") reply.thenReset();
    else return in.fail("then close or then reset, not " + how);
  } else {
    return in.fail("unknown item: " + what);
  }
  return true;
}

// A reply: "silence", "close", "reset", "core-port", or an answer code with items.
bool readReply(Reader& in, Reply& reply) {
  const std::string& first = in.peek();
  std::string ignored;
  if (first == "silence" || first == "close" || first == "reset" || first == "core-port") {
    in.word(ignored);
    if (ignored == "silence") reply = Reply::silence();
    if (ignored == "close") reply = Reply::close();
    if (ignored == "reset") reply = Reply::reset();
    if (ignored == "core-port") reply = Reply::corePort();
    return in.done() || in.fail("nothing may follow " + ignored);
  }
  uint32_t code = 0;
  if (!in.u32(code)) return false;
  reply = Reply::answer(code);
  Body body;
  while (!in.done()) {
    if (!readItem(in, body, reply)) return false;
  }
  reply.body = body.bytes();
  return true;
}

bool readLink(Reader& in, Link& link) {
  std::string name;
  if (!in.word(name)) return false;
  for (Link l : {Link::Control, Link::Request, Link::Notification}) {
    if (name == linkName(l)) {
      link = l;
      return true;
    }
  }
  return in.fail("unknown link: " + name);
}

// A text value: a word (bytes as written) or "hex HEX" for bytes a line cannot hold.
bool readTextValue(Reader& in, std::string& out) {
  if (!in.word(out)) return false;
  if (out != "hex") return true;
  std::string hex;
  Bytes bytes;
  if (!in.word(hex) || !parseHex(hex, bytes)) return in.fail("bad hex: " + hex);
  out.assign(bytes.begin(), bytes.end());
  return true;
}

// "config [FIELD VALUE]": one field of the stored configuration.
bool readConfigField(Reader& in, StoredConfig& c) {
  if (in.done()) return true;
  std::string field;
  in.word(field);
  const std::pair<const char*, uint32_t*> numbers[] = {
      {"spare", &c.spare},           {"version-check", &c.versionCheck}, {"auto-boot", &c.autoBoot},
      {"language", &c.languageId},   {"server-check", &c.serverCheck},   {"show-log", &c.showLogflag},
      {"proxy-type", &c.proxyType},  {"proxy-port", &c.proxyPort},       {"log-level", &c.clientLogLevel}};
  const std::pair<const char*, std::string*> texts[] = {
      {"name", &c.clientName},           {"version", &c.clientVersion},         {"style", &c.styleFlag},
      {"last-access", &c.lastAccessSession}, {"proxy-address", &c.proxyAddress}, {"proxy-account", &c.proxyAccount},
      {"proxy-password", &c.proxyPassword}};
  for (const auto& [name, value] : numbers) {
    if (field == name) return in.u32(*value);
  }
  for (const auto& [name, value] : texts) {
    if (field == name) return readTextValue(in, *value);
  }
  return in.fail("unknown configuration field: " + field);
}

// "session N FIELD VALUE": one field of session slot N.
bool readSessionField(Reader& in, StoredConfig& c) {
  uint32_t slot = 0;
  std::string field;
  if (!in.u32(slot) || !in.word(field)) return false;
  if (slot >= kSessionCount) return in.fail("session slot 0 to 15");
  if (c.sessions.size() <= slot) c.sessions.resize(slot + 1);
  StoredSession& s = c.sessions[slot];
  const std::pair<const char*, uint32_t*> numbers[] = {
      {"type", &s.connectionType}, {"rem-pwd", &s.remPwd}, {"auto-login", &s.autoLogin}};
  const std::pair<const char*, std::string*> texts[] = {
      {"address", &s.lastLoginAddr}, {"profile", &s.profileName}, {"user", &s.userName}, {"password", &s.password}};
  for (const auto& [name, value] : numbers) {
    if (field == name) return in.u32(*value);
  }
  for (const auto& [name, value] : texts) {
    if (field == name) return readTextValue(in, *value);
  }
  return in.fail("unknown session field: " + field);
}

}  // namespace

bool applyScriptLine(StubService& service, const std::string& line, std::string* error, bool* quit) {
  Reader in(tokenize(line));
  if (in.done()) return true;
  std::string verb;
  in.word(verb);
  bool ok = false;
  if (verb == "port-answer") {
    Reply reply;
    ok = !in.done() ? readReply(in, reply) : in.fail("port-answer needs a reply");
    if (ok) service.setPortReply(reply);
  } else if (verb == "answer") {
    uint32_t module = 0, code = 0;
    Reply reply;
    ok = in.u32(module) && in.u32(code) && (!in.done() ? readReply(in, reply) : in.fail("answer needs a reply"));
    if (ok && !service.script(module, code, reply)) ok = in.fail("the update start is never answered");
  } else if (verb == "notify") {
    uint32_t code = 0;
    uint64_t module = kModulePref;
    Body body;
    Reply unused;
    ok = in.u32(code);
    while (ok && !in.done()) {
      if (in.peek() == "module") {
        std::string skip;
        ok = in.word(skip) && in.number(module);
      } else {
        ok = readItem(in, body, unused);
      }
    }
    if (ok && !service.notify(code, body.bytes(), static_cast<uint32_t>(module))) ok = in.fail("no notification link");
  } else if (verb == "send") {
    Link link = Link::Notification;
    std::string hex;
    Bytes bytes;
    ok = readLink(in, link) && in.word(hex) && (parseHex(hex, bytes) || in.fail("bad hex: " + hex));
    if (ok && !service.sendRaw(link, bytes)) ok = in.fail("no such link");
  } else if (verb == "close" || verb == "reset") {
    Link link = Link::Notification;
    ok = readLink(in, link);
    if (ok && !(verb == "close" ? service.closeLink(link) : service.resetLink(link))) ok = in.fail("no such link");
  } else if (verb == "config" || verb == "session") {
    StoredConfig config = service.storedConfig().value_or(StoredConfig{});
    ok = (verb == "config" ? readConfigField(in, config) : readSessionField(in, config)) &&
         (in.done() || in.fail("nothing may follow the value")) &&
         (service.seedConfig(config) || in.fail("the value does not fit its field, or sysconfig.ini cannot be written"));
  } else if (verb == "profile") {
    // "profile NAME TYPE BODY...": a connection profile's record in wire form.
    std::string name;
    uint32_t type = 0;
    Body body;
    Reply unused;
    ok = readTextValue(in, name) && in.u32(type);
    while (ok && !in.done()) ok = readItem(in, body, unused);
    if (ok && !service.seedProfile(name, type, body.bytes())) {
      ok = in.fail("type 1 needs 3320 bytes, type 2 2732 (use size N)");
    }
  } else if (verb == "quit") {
    if (quit != nullptr) *quit = true;
    ok = true;
  } else {
    ok = in.fail("unknown line: " + verb);
  }
  if (!ok && error != nullptr) *error = in.error();
  return ok;
}

bool loadScriptFile(StubService& service, const std::string& path, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    if (error != nullptr) *error = "cannot read " + path;
    return false;
  }
  std::string line, why;
  for (int number = 1; std::getline(file, line); ++number) {
    if (!applyScriptLine(service, line, &why)) {
      if (error != nullptr) *error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace trelvio::peers
