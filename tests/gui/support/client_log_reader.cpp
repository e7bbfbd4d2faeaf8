#include "client_log_reader.h"

#include <filesystem>
#include <system_error>

#include "ddm_log.h"
#include "ddm_log_testing.h"
#include "test_env.h"
#include "vos_host_path.h"

namespace trelvio::guitest {

void captureClientLog() {
  static const std::string folder = trelvio::test::freshDir("client-log");
  ddmTestingReset();
  DDM_LogInit();
  DDM_SetLogDir(folder.c_str());
  DDM_SetLevel(DDM_LEVEL_DEBUG);
}

std::string clientLogText() {
  std::string all;
  std::error_code ec;
  const std::string folder = vosHostPath(DDM_GetLogFolder().c_str());
  for (const auto& file : std::filesystem::directory_iterator(folder, ec)) {
    all += trelvio::test::readFile(file.path().string());
  }
  return all;
}

bool clientLogHas(const std::string& line) { return clientLogText().find(line) != std::string::npos; }

}  // namespace trelvio::guitest
