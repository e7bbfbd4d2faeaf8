// The service client end to end, without a window: the stand-in service program runs beside
// this process on the real control endpoint (127.0.0.1:29191), and the client layer starts
// up, performs the handshake, sends two SSL logins (the first accepted, the second refused
// as expired) and closes its links. Until the GUI exists this is what `scripts/run` runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui_handshake.h"
#include "ui_msg_code.h"
#include "ui_ssl_auth.h"
#include "ui_startup.h"

namespace {

// The stand-in's script: its answers to the two logins (module 3, code 5).
constexpr char kScript[] =
    "answer 3 5 0x20000 size 32 be32 16 1\n"
    "answer 3 5 0x30007 size 32\n";

struct Service {
  pid_t pid = -1;
  FILE* output = nullptr;
};

// Starts the stand-in service program with its script and waits for its "control-port" line.
bool startService(Service* service) {
  // In the temporary folder the caller names (TMPDIR), like any temporary file.
  const char* temporary = std::getenv("TMPDIR");
  std::string scriptName = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
  scriptName += "/trelvio-demo-script-XXXXXX";
  char* scriptPath = scriptName.data();
  const int scriptFile = ::mkstemp(scriptPath);
  if (scriptFile < 0) return false;
  const bool written = ::write(scriptFile, kScript, sizeof kScript - 1) == static_cast<ssize_t>(sizeof kScript - 1);
  ::close(scriptFile);
  int fromChild[2];
  if (!written || ::pipe(fromChild) != 0) {
    ::unlink(scriptPath);
    return false;
  }
  service->pid = ::fork();
  if (service->pid == 0) {
    const int nothing = ::open("/dev/null", O_RDONLY);  // the user's input stays with the demo
    if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
    ::dup2(fromChild[1], STDOUT_FILENO);
    ::close(fromChild[0]);
    ::execl(TRELVIO_STUB_SERVICE_PATH, TRELVIO_STUB_SERVICE_PATH, "--control-port", "29191", "--script", scriptPath,
            static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(fromChild[1]);
  bool listening = false;
  service->output = service->pid > 0 ? ::fdopen(fromChild[0], "r") : nullptr;
  char line[256];
  while (!listening && service->output != nullptr && std::fgets(line, sizeof line, service->output) != nullptr) {
    if (std::strncmp(line, "error", 5) == 0) break;
    listening = std::strncmp(line, "control-port ", 13) == 0;
  }
  ::unlink(scriptPath);  // read before the ports are announced
  return listening;
}

void stopService(Service* service) {
  if (service->pid <= 0) return;
  ::kill(service->pid, SIGTERM);
  ::waitpid(service->pid, nullptr, 0);
  if (service->output != nullptr) std::fclose(service->output);
}

UISSL_LOGIN_INFO_S loginOf(const char* user) {
  UISSL_LOGIN_INFO_S info{};
  info.uiLoginType = 1;
  info.uiLanguageType = 1;
  std::snprintf(info.szGatewayAddr, sizeof info.szGatewayAddr, "%s", "vpn.example.com");
  std::snprintf(info.szUserName, sizeof info.szUserName, "%s", user);
  std::snprintf(info.szPassword, sizeof info.szPassword, "%s", "demo-password");
  std::snprintf(info.szConnName, sizeof info.szConnName, "%s", "Head office");
  return info;
}

void login(const char* user) {
  const UISSL_LOGIN_INFO_S info = loginOf(user);
  char key[UIMSG_KEY_BUFFER_SIZE] = {};
  uint32_t result = 0;
  UISSL_LOGIN_RET_S answer{};
  const uint32_t sent = Process_SslLogin(&info, key, &result, &answer);
  std::printf("SSL login of %s: %s, result %u, host check %u, message key \"%s\"\n", user,
              sent == 0 ? "answered" : "no answer", result, answer.uiHostCheck, key);
}

}  // namespace

int main() {
  std::printf("Trelvio service client demonstration\n");
  Service service;
  if (!startService(&service)) {
    std::printf("the stand-in service could not start on 127.0.0.1:29191 (is the port taken?)\n");
    stopService(&service);
    return 1;
  }
  std::printf("stand-in service listening on 127.0.0.1:29191\n");
  if (Process_StartUp("TrelvioUI") != 0) {
    std::printf("the client layer did not start\n");
    stopService(&service);
    return 1;
  }
  std::printf("client layer started: platform, log, queues SEND and FAST, tasks RECV and SEND\n");
  char key[UIMSG_KEY_BUFFER_SIZE] = {};
  uint32_t state = 0;
  const uint32_t connected = Process_MainSocketConnectRPC(key, &state);
  std::printf("handshake: result %u, state %u%s%s\n", connected, state, key[0] != '\0' ? ", key " : "", key);
  int status = connected == 0 && state == UI_CONNECT_STATE_CONNECTED ? 0 : 1;
  if (status == 0) {
    login("alice");
    login("bob");
  }
  Process_CloseAllSockets();
  std::printf("links closed\n");
  stopService(&service);
  return status;
}
