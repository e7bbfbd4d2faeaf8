// Test seam of the update window: how long the installer may run before it is ended.
#pragma once

constexpr int kUpdateInstallerLimitMs = 30 * 60 * 1000;

// 0 or less restores the default.
void updateTestingSetInstallerLimit(int milliseconds);
