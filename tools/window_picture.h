// The README's pictures of single windows: shown, given time to paint, grabbed from the
// screen as it shows them, saved as PNG, hidden again.
#pragma once

#include <QString>

class QWidget;

bool saveWindowPicture(QWidget& window, const QString& path);
