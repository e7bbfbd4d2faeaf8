// Points the log at a fresh folder with every level on, and reads back what was written.
#pragma once

#include <filesystem>
#include <string>

#include "ddm_log.h"
#include "ddm_log_testing.h"
#include "test_env.h"

class ClientLogCapture {
 public:
  ClientLogCapture() : folder_(trelvio::test::freshDir("client-log")) {
    ddmTestingReset();
    DDM_LogInit();
    DDM_SetLogDir(folder_.c_str());
    DDM_SetLevel(DDM_LEVEL_DEBUG);
  }
  ~ClientLogCapture() { ddmTestingReset(); }
  ClientLogCapture(const ClientLogCapture&) = delete;
  ClientLogCapture& operator=(const ClientLogCapture&) = delete;

  std::string text() const {
    std::string all;
    for (const auto& file : std::filesystem::directory_iterator(folder_)) {
      all += trelvio::test::readFile(file.path().string());
    }
    return all;
  }
  bool contains(const std::string& line) const { return text().find(line) != std::string::npos; }

 private:
  std::string folder_;
};
