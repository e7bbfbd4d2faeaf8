// ctest-labels: host-only
// The program forms of the stand-ins, as the Windows leg's tests will run them beside Wine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "raw_client.h"
#include "test_env.h"

namespace {

// A program with a pipe to its standard input and one from its standard output.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // A test that dies must not leave its program holding the test's output open.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
  }

  void say(const std::string& line) { ASSERT_TRUE(::write(input_, (line + "\n").data(), line.size() + 1) > 0); }

  // The next output line, or "" when none came within `ms`.
  std::string line(int ms = 3000) {
    for (;;) {
      const size_t nl = buffered_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffered_.substr(0, nl);
        buffered_.erase(0, nl + 1);
        return l;
      }
      pollfd p{output_, POLLIN, 0};
      char c = 0;
      if (::poll(&p, 1, ms) != 1 || ::read(output_, &c, 1) != 1) return "";
      buffered_.push_back(c);
    }
  }

  int stop() {
    ::close(input_);
    input_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  std::string buffered_;
};

uint16_t portAfter(const std::string& line, const std::string& prefix) {
  EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
  return static_cast<uint16_t>(std::stoul(line.substr(prefix.size())));
}

TEST(StubServiceProgram, ServesAScriptFileAndPrintsWhatItReceives) {
  const std::string dir = trelvio::test::freshDir("program");
  trelvio::test::writeFile(dir + "/script.txt", "answer 3 8 0xA0000\n");
  Program service({TRELVIO_STUB_SERVICE, "--control-port", "0", "--script", dir + "/script.txt"});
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
