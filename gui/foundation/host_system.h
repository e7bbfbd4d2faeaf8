// What the GUI asks of the desktop it runs on: whether it is Windows, and whether a tray
// host is there to keep a hidden main window reachable.
#pragma once

class QWidget;

// True on Windows (asked of QOperatingSystemVersion; a test may override it).
bool isWindowsHost();

// Hides the main window, or minimises it when no tray host is there, so that the user can
// always reach it again. Every hiding of the main window goes through here.
void Util_HideMainWindow(QWidget* window);
// True when the window is hidden or was minimised by Util_HideMainWindow.
bool Util_IsMainWindowHidden(const QWidget* window);
