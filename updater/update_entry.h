// The updater's entry: the argument test, the platform and log start, the update window.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The process exit code. argv[0] carries the argument the service composed:
// "<installer path>;<text>;<text>;<flag>".
int Update_Main(int argc, char** argv);

// The platform library and the log process name; 0 when both were set up.
int32_t Update_Init();

// The flag: the text after the last ";" (the whole text without one), read as UTF-8.
QString Update_FlagOf(const QByteArray& argument);
// The installer text: what lies before the last ";" (the whole text without one).
QString Update_InstallerTextOf(const QByteArray& argument);
// A text for a log line: control characters as \xNN, so no text forges a line of its own.
QString Update_LogSafe(const QString& text);
