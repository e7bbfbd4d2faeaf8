// Writes the fuzz targets' seed corpus: for each target a few valid inputs, built from the
// packets and records the peers send (with the stand-ins' own encoders, apart from the
// client's), so a run starts from answers the decoders take and mutates from there.
//
//   fuzz_seed_gen DIR           writes DIR/<target>/<seed> (the folder is made afresh)
//   fuzz_seed_gen --check DIR   fails when DIR differs from what it would write
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

#include "fuzz_inputs.h"
#include "peer_byte_order.h"
#include "peer_packet.h"
#include "stub_service.h"

namespace {

using trelvio::peers::Body;
using trelvio::peers::Bytes;
using trelvio::peers::PacketHead;
namespace peers = trelvio::peers;

// target -> seed name -> bytes
using Corpus = std::map<std::string, std::map<std::string, Bytes>>;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes packet(uint32_t src, uint32_t dest, uint32_t type, uint32_t module, uint32_t code, const Bytes& body = {}) {
  PacketHead head;
  head.srcMark = src;
  head.destMark = dest;
  head.connectType = type;
  head.module = module;
  head.code = code;
  return peers::buildPacket(head, body);
}

// An answer on the request link, as the service core sends it.
Bytes answer(uint32_t module, uint32_t code, const Bytes& body = {}) {
  return packet(peers::kMarkCsdk, peers::kMarkUi, peers::kConnectSync, module, code, body);
}

template <typename Request>
Bytes picked(Request request, const Bytes& stream) {
  return Bytes{static_cast<uint8_t>(request)} + stream;
}

Bytes text(const std::string& value) { return Bytes(value.begin(), value.end()); }

void sslAuthSeeds(std::map<std::string, Bytes>& seeds) {
  using R = FuzzSslAuthRequest;
  const uint32_t kAuth = peers::kModuleAuth;
  seeds["login-success"] =
      picked(R::Login, answer(kAuth, 0x20000, Body(32).be32(16, 1).be32(24, 1).be16(28, 1).be16(30, 7)));
  seeds["login-expired"] = picked(R::Login, answer(kAuth, 0x30007, Body(32).be32(24, 1)));
  seeds["plugin-login"] =
      picked(R::PluginLogin,
             answer(kAuth, 0x20000,
                    Body(1096).be32(0, 1).be32(4, 2).text(8, 64, "session-token").text(72, 1024, "welcome alice")));
  seeds["dynamic-code"] = picked(R::DynamicCode, answer(kAuth, 0x30006, Body(32).be32(16, 1)));
  seeds["pwd-policy"] = picked(
      R::PwdModify, answer(peers::kModuleAuth, 0x40003,
                           Body(28).be32(0, 8).be32(4, 32).be32(8, 1).be32(12, 1).be32(16, 1).be32(20, 1).be32(24, 1)));
  seeds["pwd-changed"] = picked(R::PwdModify, answer(kAuth, 0x40000));
  seeds["cert-list"] = picked(R::CertInfo, answer(kAuth, 0x20000,
                                                  Body(36996)
                                                      .text(0, 1024, "CN=alice")
                                                      .text(1024, 1024, "CN=alice-backup")
                                                      .text(32768, 132, "alice")
                                                      .text(32900, 132, "alice backup")
                                                      .le32(36992, 2)));
}

void gatewaySeeds(std::map<std::string, Bytes>& seeds) {
  using R = FuzzGatewayRequest;
  const uint32_t kPref = peers::kModulePref;
  seeds["first-connect"] = picked(R::SitePref, answer(kPref, 0x10000,
                                                      Body(412)
                                                          .be32(0, 1)
                                                          .be32(8, 3u << 16 | 0)
                                                          .be32(12, 3u << 16 | 22)
                                                          .text(16, 128, "gw1.example.test")
                                                          .be32(144, 443)
                                                          .be32(148, 12)
                                                          .be32(152, 1)
                                                          .text(156, 256, "https://vpn.example.test/update")));
  seeds["first-connect-proxy"] = picked(R::SitePref, answer(kPref, 0x1000c));
  Body sites(16 * 140);
  sites.text(0, 128, "gw1.example.test").le32(128, 443).le32(132, 12).le32(136, 1);
  sites.text(140, 128, "gw2.example.test").le32(268, 8443).le32(272, 40).le32(276, 0);
  seeds["all-sites"] = picked(R::AllSiteInfo, answer(kPref, 0x10002, sites));
  seeds["link-select"] = picked(
      R::LinkSelect, answer(kPref, 0x10004, Body(136).be32(0, 1).text(4, 128, "gw2.example.test").be32(132, 8443)));
  seeds["link-select-fail"] = picked(R::LinkSelect, answer(kPref, 0x10005, Body(136)));
  seeds["host-check"] = picked(R::HostCheck, answer(peers::kModuleEps, 0x50000));
  seeds["cache-clear"] = picked(R::CacheClear, answer(peers::kModuleEps, 0x50002));
  seeds["tunnel-start"] = picked(R::CnemStart, answer(peers::kModuleCnem, 0x70000));
  seeds["tunnel-stop"] = picked(R::CnemStop, answer(peers::kModuleCnem, 0x70004));
}

// A session record at `at` of a body.
void session(Body& body, size_t at, uint32_t linkType, const std::string& name) {
  body.be32(at, linkType).be32(at + 4, 1).be32(at + 8, 0);
  body.text(at + 12, 144, "vpn.example.test").text(at + 156, 133, name).text(at + 289, 256, "alice");
  body.text(at + 545, 128, "secret");
}

void configSeeds(std::map<std::string, Bytes>& seeds) {
  using R = FuzzConfigRequest;
  const uint32_t kCfm = peers::kModuleCfm;
  Body config(11560);
  config.text(0, 16, "Trelvio").text(16, 32, "3.0.3.21").text(32, 16, "true");
  config.le32(68, 1).be32(76, 2052).text(88, 136, "office.ini").be32(224, 3);
  config.text(228, 128, "proxy.example.test").be32(356, 8080).text(360, 256, "proxyuser").text(616, 128, "proxypass");
  session(config, 744, 1, "office.ini");
  session(config, 744 + 676, 2, "branch.ini");
  seeds["sysconfig-read"] = picked(R::SysConfigRead, answer(kCfm, 0xD0002, config));
  seeds["sysconfig-write"] = picked(R::SysConfigWrite, answer(kCfm, 0xD0000));
  seeds["session-write"] = picked(R::SessionWrite, answer(kCfm, 0xD0004));
  Body one(676);
  session(one, 0, 1, "office.ini");
  seeds["session-read"] = picked(R::SessionRead, answer(kCfm, 0xD0006, one));
  seeds["ssl-profile-write"] = picked(R::SslProfileWrite, answer(kCfm, 0xD0009));
  Body ssl(3320);
  ssl.be32(0, 1).text(12, 256, "Office").text(401, 128, "vpn.example.test").be32(532, 443).be32(536, 12);
  ssl.be32(544, 1).be32(548, 1).be32(552, 2).be32(556, 0);
  ssl.text(560, 128, "gw1.example.test").be32(688, 443).be32(692, 12).be32(696, 1);
  ssl.text(700, 128, "gw2.example.test").be32(828, 8443).be32(832, 40).be32(836, 0);
  seeds["ssl-profile-read"] = picked(R::SslProfileRead, answer(kCfm, 0xD000B, ssl));
  Body ipsec(2732);
  ipsec.be32(0, 2).text(8, 256, "Branch").text(264, 128, "lns.example.test").be32(392, 1).be32(396, 1);
  ipsec.text(400, 256, "presharedkey").text(656, 128, "tunnel").be32(784, 1).be32(920, 1).be32(988, 2);
  ipsec.be32(992, 0x0A000000).be32(996, 0xFF000000).be32(1000, 0xC0A80100).be32(1004, 0xFFFFFF00);
  ipsec.text(1504, 128, "ipsec.example.test").be32(1632, 1).be32(2680, 2).be32(2728, 3600);
  seeds["ipsec-profile-read"] = picked(R::IpsecProfileRead, answer(kCfm, 0xD000F, ipsec));
  seeds["profile-delete"] = picked(R::ProfileDelete, answer(kCfm, 0xD0018));
  seeds["profile-input"] = picked(R::ProfileInput, answer(kCfm, 0xD0011, Body(4).be32(0, 1)));
  seeds["profile-output"] = picked(R::ProfileOutput, answer(kCfm, 0xD0014));
  seeds["link-type"] = picked(R::ProfileSpecifyLink, answer(kCfm, 0xD0016, Body(4).be32(0, 2)));
  seeds["link-type-unknown"] = picked(R::ProfileSpecifyLink, answer(kCfm, 0xD0016, Body(4).be32(0, 5)));
}

Bytes ipsecStatus(uint32_t code) { return answer(peers::kModuleIpsec, code); }

void logoutSeeds(std::map<std::string, Bytes>& seeds) {
  using R = FuzzLogoutRequest;
  seeds["ssl"] = picked(R::Ssl, answer(peers::kModuleAuth, 0xA0000));
  seeds["ssl-past-status"] = picked(R::Ssl, ipsecStatus(0x80005) + answer(peers::kModuleAuth, 0xA0000));
  seeds["ipsec"] = picked(R::Ipsec, answer(peers::kModuleIpsec, 0xA0001));
  seeds["ipsec-past-notice"] =
      picked(R::Ipsec, ipsecStatus(0x80006) + ipsecStatus(0x80000) + answer(peers::kModuleIpsec, 0xA0000));
}

void ipsecSeeds(std::map<std::string, Bytes>& seeds) {
  seeds["connected"] = ipsecStatus(0x80000) + ipsecStatus(0x80006) + ipsecStatus(0x8002f);
  seeds["failed-step"] = ipsecStatus(0x80000) + ipsecStatus(0x80003);
  seeds["other-kind"] = ipsecStatus(0x80000) + answer(peers::kModuleAuth, 0x20000);
}

Bytes controlAnswer(uint32_t code, const Bytes& body = {}) {
  return packet(peers::kMarkRpc, peers::kMarkUi, peers::kConnectAsync, peers::kModulePref, code, body);
}

void portSeeds(std::map<std::string, Bytes>& seeds) {
  seeds["core-port"] = controlAnswer(peers::kCodeCorePort, Body(4).be32(0, 40123));
  seeds["refused"] = controlAnswer(0x10007);
}

Bytes notification(uint32_t module, uint32_t code, const Bytes& body = {}) {
  return packet(peers::kMarkCsdk, peers::kMarkUi, peers::kConnectAsync, module, code, body);
}

void packetReceiverSeeds(std::map<std::string, Bytes>& seeds) {
  seeds["notifications"] = notification(1, 0xB0000) + notification(1, 0xB0002) +
                           notification(peers::kModuleIpsec, 0x80006) + notification(1, 0xB0004);
  seeds["urgent-with-body"] = notification(1, 0xB0003, text("virtual adapter failed"));
  // A body at the limit, so runs reach the largest packets the receiver takes.
  seeds["body-at-limit"] = notification(1, 0xB0001, Bytes(64 * 1024, 'x'));
}

Bytes pluginEvent(uint32_t code, const Bytes& body = {}) {
  return packet(peers::kMarkPlugin, peers::kMarkUi, peers::kConnectAsync, peers::kModulePref, code, body);
}

void pluginSeeds(std::map<std::string, Bytes>& seeds) {
  const Bytes login = Body(768).text(0, 384, "alice").text(384, 128, "secret").text(512, 256, "123456");
  seeds["login"] = pluginEvent(1, login);
  seeds["session"] = pluginEvent(3) + pluginEvent(5) + pluginEvent(6) + pluginEvent(4) + pluginEvent(2);
  seeds["info-and-unknown"] = pluginEvent(9) + pluginEvent(42, text("?")) +
                              packet(peers::kMarkPlugin, peers::kMarkCsdk, peers::kConnectAsync, 1, 1);
}

void updateStartSeeds(std::map<std::string, Bytes>& seeds) {
  Body record(809);
  record.text(0, 260, "C:\\Program Files\\Trelvio\\TrelvioUpdate.exe;");
  record.text(260, 260, "C:\\Users\\alice\\AppData\\Local\\Temp\\TrelvioSetup.exe");
  record.text(520, 256, "https://vpn.example.test/update/TrelvioSetup.exe");
  record.text(776, 32, "alice");
  seeds["record"] = record;
  Body pluginStart = record;
  seeds["record-plugin-start"] = pluginStart.raw(808, {'Y'});
}

void textSeeds(Corpus& corpus) {
  corpus["fuzz_ini"]["sysconfig"] =
      text("[GLOBAL]\r\nClientLogLevel=2\r\nLanguage = \"2052\"\r\n; note\r\n[s]\r\nk=v\r\n");
  corpus["fuzz_ini"]["no-section"] = text("a=1\nClientLogLevel=0\n\n[GLOBAL]\n");
  corpus["fuzz_codeconv"]["utf8"] = text("Trelvio \xe4\xb8\xad\xe6\x96\x87 profile");
  corpus["fuzz_codeconv"]["gbk"] = Bytes{0x20, 0xD6, 0xD0, 0xCE, 0xC4, 'a', 0x81, 0x40, 0xFE, 0x4F};
  const std::string servers = "http=proxy.example.test:8080;https=proxy.example.test:8443";
  const std::string bypass = "<local>";
  const std::string pac = "http://wpad.example.test/wpad.dat";
  Bytes blob(12, 0);
  blob[0] = 0x46;
  blob[4] = 7;
  blob[8] = 2 | 4;  // a manual proxy and a script
  for (const std::string* field : {&servers, &bypass, &pac}) {
    Bytes length(4, 0);
    peers::putLe32(length.data(), static_cast<uint32_t>(field->size()));
    blob = blob + length + text(*field);
  }
  corpus["fuzz_proxy_blob"]["manual-and-pac"] = blob;
  corpus["fuzz_proxy_blob"]["server-list"] = text("proxy.example.test:3128");
  corpus["fuzz_systime_text"]["time"] = text("2026-12-27 01:36:27");
  corpus["fuzz_print"]["mixed"] = text("width %d and %s with %x");
  corpus["fuzz_scan"]["mixed"] = text("12 abc 0x1f 3.5");
  // Operation triples: allocations, frees, a double free, an overwritten tag, a reference.
  corpus["fuzz_dlm"]["operations"] = Bytes{0, 0, 64, 1, 1, 0, 3, 0, 200, 4, 0, 0, 5, 1, 0, 6, 0, 0, 7, 0, 0, 2, 0, 16};
}

Corpus buildCorpus() {
  Corpus corpus;
  sslAuthSeeds(corpus["fuzz_ssl_auth_answer"]);
  gatewaySeeds(corpus["fuzz_gateway_answer"]);
  configSeeds(corpus["fuzz_config_answer"]);
  logoutSeeds(corpus["fuzz_logout_answer"]);
  ipsecSeeds(corpus["fuzz_ipsec_status"]);
  portSeeds(corpus["fuzz_port_answer"]);
  packetReceiverSeeds(corpus["fuzz_packet_receiver"]);
  pluginSeeds(corpus["fuzz_plugin_packet"]);
  updateStartSeeds(corpus["fuzz_update_start"]);
  textSeeds(corpus);
  return corpus;
}

bool readFile(const std::filesystem::path& path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int write(const std::filesystem::path& root, const Corpus& corpus) {
  std::error_code ec;
  for (const auto& [target, seeds] : corpus) {
    const std::filesystem::path folder = root / target;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    for (const auto& [name, bytes] : seeds) {
      std::ofstream out(folder / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
        return 1;
      }
    }
  }
  return 0;
}

int check(const std::filesystem::path& root, const Corpus& corpus) {
  int differences = 0;
  std::error_code ec;
  for (const auto& [target, seeds] : corpus) {
    for (const auto& [name, bytes] : seeds) {
      Bytes found;
      if (!readFile(root / target / name, found) || found != bytes) {
        std::fprintf(stderr, "%s/%s is missing or differs\n", target.c_str(), name.c_str());
        ++differences;
      }
    }
    for (const auto& entry : std::filesystem::directory_iterator(root / target, ec)) {
      if (seeds.count(entry.path().filename().string()) == 0) {
        std::fprintf(stderr, "%s is not a seed of ours\n", entry.path().c_str());
        ++differences;
      }
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    if (corpus.count(entry.path().filename().string()) == 0) {
      std::fprintf(stderr, "%s names no target\n", entry.path().c_str());
      ++differences;
    }
  }
  if (differences != 0) std::fprintf(stderr, "regenerate with the regen_fuzz_seeds target\n");
  return differences == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool checking = argc == 3 && std::string(argv[1]) == "--check";
  if (!checking && argc != 2) {
    std::fprintf(stderr, "usage: %s [--check] DIR\n", argv[0]);
    return 2;
  }
  const Corpus corpus = buildCorpus();
  return checking ? check(argv[2], corpus) : write(argv[1], corpus);
}
