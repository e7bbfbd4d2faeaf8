// The value that starts the client with Windows: a string under the current user's Run key,
// named after the program, holding its path with back slashes. On Windows it is written
// through Qt's native settings; on the Linux host through the stand-in registry, because
// native settings there would make a file named after the key in the working folder.
#pragma once

#include <QString>

class StartupValueStore {
 public:
  static const char* const RUN_KEY;  // "HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run"

  // Writes `path` (quoted, so a path with blanks names one program) under `name`; false,
  // with a WARN log line, when the registry refused it.
  static bool write(const QString& name, const QString& path);
  // Removes the value; true when it is gone (also when it was never there).
  static bool remove(const QString& name);
  // The stored text, "" when there is none.
  static QString read(const QString& name);
};
