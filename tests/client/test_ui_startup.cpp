// The client layer's start-up: the level from the user's configuration file, the queues and
// the tasks. Each start-up runs in a process of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "own_process.h"
#include "ui_client_state.h"
#include "ui_folders.h"
#include "ui_startup.h"
#include "vos_cputick.h"
#include "vos_hook.h"

namespace {

// The host path of "<application data>\Trelvio\sysconfig.ini".
std::string configFile() {
  char appData[UI_PATH_SIZE] = {0};
  EXPECT_EQ(0u, Process_GetAppDataPath(appData));
#ifdef _WIN32
  const std::string folder = std::string(appData) + "\\Trelvio";
  const std::string file = folder + "\\sysconfig.ini";
#else
  const std::string folder = std::string(appData) + "/Trelvio";
  const std::string file = folder + "/sysconfig.ini";
#endif
  std::filesystem::create_directories(folder);
  return file;
}

void startUp() {
  // The CPU tick's base from its provider slot, not from a second of calibration.
  vosHookStore<VosCpuTickBaseProvider>(VOS_HOOK_CPUTICK_RATE, [] { return uint32_t{10000000}; });
  ASSERT_EQ(0u, Process_StartUp("TrelvioUI"));
}

bool logHas(const std::string& text) { return trelvio::test::clientLogText().find(text) != std::string::npos; }

TEST(ClientStartUp, BringsUpTheQueuesAndTasks) {
  TRELVIO_IN_OWN_PROCESS({
    startUp();
    for (const char* name : {"SEND", "FAST"}) {
      VosQueueId id = 0;
      ASSERT_EQ(VOS_QueIdGet(name, &id), VOS_OK) << name;
      uint32_t length = 0;
      ASSERT_EQ(VOS_QueMaxNumGet(id, &length), VOS_OK);
      EXPECT_EQ(length, 4096u) << name;
    }
    EXPECT_NE(Support_ReceiveTaskId(), Support_SendTaskId());
    EXPECT_EQ(Support_ExitFlag().load(), 0u);
    EXPECT_TRUE(logHas("[UI initialize logfile][Get sysconfig.ini path is "));
    EXPECT_TRUE(logHas("\\Trelvio\\sysconfig.ini]"));
  });
}

TEST(ClientStartUp, LevelThreeLogsErrorsOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "the configuration file lies in the one Windows profile all test processes share";
#endif
  TRELVIO_IN_OWN_PROCESS({
    trelvio::test::writeFile(configFile(), "[GLOBAL]\r\nClientLogLevel=3\r\n");
    startUp();
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_WARN, "a warning after the start-up");
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "an error after the start-up");
    EXPECT_TRUE(logHas("an error after the start-up"));
    EXPECT_FALSE(logHas("a warning after the start-up"));
    EXPECT_FALSE(logHas("Set log level is"));  // an INFO line itself
  });
}

TEST(ClientStartUp, UnknownLevelOrNoFileKeepsTheLogsOwnLevel) {
#ifdef _WIN32
  GTEST_SKIP() << "the configuration file lies in the one Windows profile all test processes share";
#endif
  for (const char* fileText : {"[GLOBAL]\nClientLogLevel=7\n", "[GLOBAL]\nClientLogLevel=-1\n", ""}) {
    SCOPED_TRACE(fileText);
    TRELVIO_IN_OWN_PROCESS({
      if (fileText[0] != '\0') trelvio::test::writeFile(configFile(), fileText);
      startUp();
      DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "an info line after the start-up");
      EXPECT_TRUE(logHas("[UI initialize logfile][Set log level is 1]"));
      EXPECT_TRUE(logHas("an info line after the start-up"));
    });
  }
}

}  // namespace
