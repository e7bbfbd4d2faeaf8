// The version comparison with the gateway: the major part decides, the minor part only
// when the major parts are equal.
#include <gtest/gtest.h>

#include "client_log_capture.h"
#include "ui_update.h"

namespace {

struct VersionCase {
  uint32_t gatewayMajor;
  uint32_t gatewayMinor;
  uint32_t update;
  const char* line;
};

}  // namespace

TEST(UpdateVersion, GatewayNewerOnlyWhenItsVersionIsHigher) {
  ClientLogCapture log;
  // The client is 3.0.3.21: 0x30000 and 0x30015.
  const VersionCase cases[] = {
      {0x30000, 0x30016, 1, "[Process update][LS:00030015 < 00030016,need to update]"},
      {0x30000, 0x30015, 0, "[Process update][not need update]"},
      {0x20000, 0x90000, 0, "[Process update][MS:local version is 00030000 ,gateway version is 00020000.]"},
      {0x40000, 0, 1, "[Process update][MS:00030000 < 00040000, need to update]"},
      {0x30000, 0, 0, "[Process update][LS:local version is 00030015 ,gateway version is 00000000.]"},
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(c.update, Process_Update(c.gatewayMajor, c.gatewayMinor)) << std::hex << c.gatewayMajor << " " << c.gatewayMinor;
    EXPECT_TRUE(log.contains(c.line)) << c.line;
  }
  EXPECT_TRUE(log.contains("[Process update][21]"));
}
