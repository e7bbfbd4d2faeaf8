// The main window's tray messages: the client name as title, the information icon, shown
// for 10 s.
#pragma once

#include <QString>

class QSystemTrayIcon;

void Util_ShowTrayMessage(QSystemTrayIcon* tray, const QString& text);
