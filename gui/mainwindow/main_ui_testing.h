// Test seams of the main window: what ends the process at the end of the orderly exit
// (default: exit(0)), and a recorder that sees each tray message as it is shown.
#pragma once

#include <QString>

#include <functional>

void mainUiTestingSetExit(std::function<void(int)> endProcess);
// Title, text, icon (QSystemTrayIcon::MessageIcon) and duration in ms; empty: none.
void mainUiTestingSetTrayMessage(std::function<void(const QString&, const QString&, int, int)> record);
