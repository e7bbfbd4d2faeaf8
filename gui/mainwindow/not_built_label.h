// The one line a stand-in dialog shows.
#pragma once

#include <QString>

class QWidget;

void addNotBuiltLabel(QWidget* dialog, const QString& name);
