#include "host_system.h"

#include <QOperatingSystemVersion>
#include <QSystemTrayIcon>
#include <QVariant>
#include <QWidget>

#include <optional>

#include "host_system_testing.h"

namespace {
std::optional<bool> g_windows;
std::optional<bool> g_trayAvailable;
// Marks a window this module minimised in place of hiding it.
constexpr char kMinimisedForHiding[] = "trelvioMinimisedForHiding";
}  // namespace

void hostSystemTestingSetWindows(std::optional<bool> windows) { g_windows = windows; }
void hostSystemTestingSetTrayAvailable(std::optional<bool> available) { g_trayAvailable = available; }

bool isWindowsHost() {
  if (g_windows) return *g_windows;
  return QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
}

void Util_HideMainWindow(QWidget* window) {
  if (window == nullptr) return;
  const bool trayAvailable = g_trayAvailable ? *g_trayAvailable : QSystemTrayIcon::isSystemTrayAvailable();
  if (trayAvailable) {
    window->setProperty(kMinimisedForHiding, false);
    window->hide();
    return;
  }
  window->setProperty(kMinimisedForHiding, true);
  window->showMinimized();
}

bool Util_IsMainWindowHidden(const QWidget* window) {
  if (window == nullptr) return false;
  if (window->isHidden()) return true;
  return window->property(kMinimisedForHiding).toBool() && window->isMinimized();
}
