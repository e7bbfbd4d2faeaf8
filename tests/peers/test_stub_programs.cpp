// ctest-labels: host-only
// The program forms of the stand-ins, as the Windows leg's tests will run them beside Wine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "posix_program.h"
#include "raw_client.h"
#include "test_env.h"

namespace {

using trelvio::test::Program;

uint16_t portAfter(const std::string& line, const std::string& prefix) {
  EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
  return static_cast<uint16_t>(std::stoul(line.substr(prefix.size())));
}

TEST(StubServiceProgram, ServesAScriptFileAndPrintsWhatItReceives) {
  const std::string dir = trelvio::test::freshDir("program");
  trelvio::test::writeFile(dir + "/script.txt", "answer 3 8 0xA0000\n");
  Program service({TRELVIO_STUB_SERVICE, "--control-port", "0", "--script", dir + "/script.txt", "--print-packets"});
  const uint16_t controlPort = portAfter(service.line(), "control-port ");
  const uint16_t corePort = portAfter(service.line(), "core-port ");

  const int control = rawnet::connectTo(controlPort);
  ASSERT_TRUE(rawnet::sendAll(control, rawnet::packet(2, 1, 2, 1, 0x10006, rawnet::Bytes(292, 0))));
  const rawnet::ReadOutcome port = rawnet::readPacket(control, 3000);
  ASSERT_EQ(port.bytes.size(), 28u);
  EXPECT_EQ(rawnet::be32(port.bytes.data() + 24), corePort);
  EXPECT_EQ(service.line().substr(0, 21), "recv control 00000002");

  const int request = rawnet::connectTo(corePort);
  ASSERT_TRUE(rawnet::sendAll(request, rawnet::packet(2, 4, 1, 1, 0x10006)));
  EXPECT_EQ(service.line(), "recv request " + std::string("000000020000000400000001000000010001000600000000"));
  ASSERT_TRUE(rawnet::sendAll(request, rawnet::packet(2, 4, 1, 3, 8)));
  EXPECT_EQ(rawnet::be32(rawnet::readPacket(request, 3000).bytes.data() + 16), 0xA0000u);
  service.line();

  service.say("notify 0xB0004");
  EXPECT_EQ(service.line(), "error no notification link");
  service.say("quit");
  EXPECT_EQ(service.stop(), 0);
  ::close(request);
  ::close(control);
}

TEST(StubServiceProgram, TakesTheConfigurationSeedAsScriptLines) {
  const std::string dir = trelvio::test::freshDir("program");
  trelvio::test::writeFile(dir + "/seed.txt", "config language 1033\nconfig log-level 2\nsession 0 profile a.ini\n");
  Program service({TRELVIO_STUB_SERVICE, "--control-port", "0", "--script", dir + "/seed.txt"});
  service.line();
  const uint16_t corePort = portAfter(service.line(), "core-port ");
  EXPECT_EQ(trelvio::test::readFile(trelvio::test::tempRoot() + "/profile/AppData/Roaming/Trelvio/sysconfig.ini"),
            "[GLOBAL]\nClientLogLevel=2\n[ADVANCED]\nClientLanguageID=1033\n");

  const int request = rawnet::connectTo(corePort);
  ASSERT_TRUE(rawnet::sendAll(request, rawnet::packet(2, 4, 1, 1, 0x10006)));
  service.say("session 1 profile b.ini");
  service.say("dance");  // lines are taken in order: its error says the seed line is in
  std::string line;
  do {
    line = service.line();
  } while (!line.empty() && line.rfind("error", 0) != 0);
  EXPECT_EQ(line, "error unknown line: dance");
  ASSERT_TRUE(rawnet::sendAll(request, rawnet::packet(2, 4, 1, 9, 2)));
  const rawnet::ReadOutcome answer = rawnet::readPacket(request, 3000);
  ASSERT_EQ(answer.bytes.size(), 24u + 11560u);
  EXPECT_EQ(rawnet::be32(answer.bytes.data() + 24 + 76), 1033u);
  EXPECT_STREQ(reinterpret_cast<const char*>(answer.bytes.data() + 24 + 744 + 156), "a.ini");
  EXPECT_STREQ(reinterpret_cast<const char*>(answer.bytes.data() + 24 + 744 + 676 + 156), "b.ini");
  service.say("quit");
  EXPECT_EQ(service.stop(), 0);
  ::close(request);
}

TEST(StubServiceProgram, PrintsOnlyTheHeadsOfWhatItReceivesUnlessAsked) {
  Program service({TRELVIO_STUB_SERVICE, "--control-port", "0"});
  portAfter(service.line(), "control-port ");
  const uint16_t corePort = portAfter(service.line(), "core-port ");
  const int request = rawnet::connectTo(corePort);
  ASSERT_TRUE(rawnet::sendAll(request, rawnet::packet(2, 4, 1, 1, 0x10006)));
  EXPECT_EQ(service.line(), "recv request module 1 code 0x10006 length 0");
  // A login's body holds the password: only its length shows.
  const std::string password = "hunter2";
  ASSERT_TRUE(rawnet::sendAll(request, rawnet::packet(2, 4, 1, 3, 5, rawnet::Bytes(password.begin(), password.end()))));
  EXPECT_EQ(service.line(), "recv request module 3 code 0x5 length 7");
  service.say("quit");
  EXPECT_EQ(service.stop(), 0);
  ::close(request);
}

TEST(StubServiceProgram, RefusesBadArgumentsAndScripts) {
  const std::string dir = trelvio::test::freshDir("program");
  trelvio::test::writeFile(dir + "/bad.txt", "answer 3\n");
  EXPECT_EQ(Program({TRELVIO_STUB_SERVICE, "--control-port", "70000"}).stop(), 2);
  EXPECT_EQ(Program({TRELVIO_STUB_SERVICE, "--script", dir + "/bad.txt"}).stop(), 2);
}

TEST(StubPluginProgram, SendsTheLoginAndPrintsWhatTheClientSends) {
  uint16_t port = 0;
  const int listener = rawnet::listenAny(&port);
  Program plugin({TRELVIO_STUB_PLUGIN, "--port", std::to_string(port)});
  const int client = rawnet::acceptWithin(listener, 3000);
  ASSERT_GE(client, 0);
  EXPECT_EQ(plugin.line(), "connected");
  plugin.say("login dave second 4242");
  const rawnet::ReadOutcome login = rawnet::readUpTo(client, 24 + 768, 3000);
  ASSERT_EQ(login.bytes.size(), 24u + 768u);
  EXPECT_STREQ(reinterpret_cast<const char*>(login.bytes.data() + 24 + 512), "4242");

  ASSERT_TRUE(rawnet::sendAll(client, rawnet::packet(2, 3, 2, 1, 8)));
  EXPECT_EQ(plugin.line(), "logout");
  ::close(client);
  EXPECT_EQ(plugin.line(), "closed");
  EXPECT_EQ(plugin.stop(), 0);
  ::close(listener);
}

}  // namespace
