// The stand-in service's program (a Linux program) run beside the test on either leg: on
// the Windows leg Wine starts it as a host process. Its ports are chosen here, since its
// output can only be read from a file; it is stopped by signal through a shell, which
// Wine can also start.
#pragma once

#include <winsock2.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "test_env.h"
#include "test_process.h"
#include "vos_socket.h"

namespace stub_program {

// A loopback port nothing listens on at the moment.
inline uint16_t freePort() {
  static const int started = VOS_SocketLibInit();  // Windows Sockets, once per process
  (void)started;
  const VosSocket s = VOS_Socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  VOS_Bind(s, reinterpret_cast<sockaddr*>(&address), static_cast<int>(sizeof address));
  int length = static_cast<int>(sizeof address);
  VOS_Getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  VOS_CloseSocket(s);
  return ntohs(address.sin_port);
}

// A new folder for the program's files, as the host names it: on the host below the
// test's own folder. Under Wine that folder lies in the Windows profile, and its removal at
// the end of a scenario was seen to spin once the host program's folder had been in it, so
// there it is a folder of its own in the host's TMPDIR (Wine passes the variable on),
// unique to the process; the program's stop removes it.
inline std::string programFolder() {
#ifdef _WIN32
  static int counter = 0;
  const char* temporary = std::getenv("TMPDIR");
  const std::string folder = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                             "/trelvio-stub-program-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(counter++);
  std::filesystem::create_directories("Z:" + folder);
  return folder;
#else
  return trelvio::test::freshDir("stub-program");
#endif
}

class StubServiceProgram {
 public:
  // `folder`: a host folder for the script, the output and the process number (see
  // programFolder). `prefix` goes before the program on its command line (another user,
  // say).
  StubServiceProgram(const std::string& program, const std::string& folder, const std::string& script,
                     const std::string& prefix = "")
      : program_(program), folder_(folder), prefix_(prefix) {
    if (!script.empty()) std::ofstream(view(folder + "/script.txt")) << script;
    hasScript_ = !script.empty();
  }
  ~StubServiceProgram() { stop(); }

  // Starts the program and waits until it listens. The ports are free when chosen but may
  // be taken before the program binds them: then it tries again with others.
  bool start() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      controlPort_ = freePort();
      corePort_ = freePort();
      // The program dies with its time limit's process, however that ends (a test process
      // killed, Wine terminating the shell), so none outlives its test.
      std::string command = "echo $$ > " + folder_ + "/pid; exec /usr/bin/timeout 60 " + prefix_ +
                            " /usr/bin/setpriv --pdeathsig KILL " + program_ +
                            " --control-port " + std::to_string(controlPort_) + " --core-port " +
                            std::to_string(corePort_);
      if (hasScript_) command += " --script " + folder_ + "/script.txt";
      command += " --print-packets";  // the tests read whole packets from the output
      command += " > " + folder_ + "/out 2>&1";
      shell_ = std::make_unique<trelvio::test::ChildProcess>(shellPath(), std::vector<std::string>{"-c", command});
      if (!shell_->running()) return false;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < end) {
        const std::string out = output();
        if (out.find("core-port " + std::to_string(corePort_)) != std::string::npos) return true;
        if (out.find("cannot listen") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      stop(false);
    }
    return false;
  }

  uint16_t controlPort() const { return controlPort_; }
  uint16_t corePort() const { return corePort_; }

  // Waits until the program prints `text`, at most `wait`.
  bool waitOutput(const std::string& text, std::chrono::milliseconds wait = std::chrono::seconds(5)) const {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (output().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  std::string output() const {
    std::ifstream in(view(folder_ + "/out"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  // Ends the program through a shell (under Wine a host process cannot be waited for); the
  // last stop also removes the folder.
  void stop(bool last = true) {
    if (!shell_) return;
    std::string command = "kill -TERM $(cat " + folder_ + "/pid)";
    if (last) command += "; rm -rf " + folder_;
    trelvio::test::ChildProcess stopper(shellPath(), {"-c", command});
    stopper.wait();
    shell_.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(last ? 0 : 50));
  }
  // How this program names a host path.
  static std::string view(const std::string& hostPath) {
#ifdef _WIN32
    return "Z:" + hostPath;
#else
    return hostPath;
#endif
  }
  static std::string shellPath() { return view("/bin/sh"); }

  std::string program_;
  std::string folder_;
  std::string prefix_;
  bool hasScript_ = false;
  uint16_t controlPort_ = 0;
  uint16_t corePort_ = 0;
  std::unique_ptr<trelvio::test::ChildProcess> shell_;
};

}  // namespace stub_program
