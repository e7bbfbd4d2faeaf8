// What the options dialog shows and applies, without its widgets: the four options of the
// system configuration, the language list with the configured language, the language a
// shown name stands for, and where the start-with-system choice goes by system type.
#pragma once

#include <QString>
#include <QStringList>

struct OptionValues {
  bool startUp = false;          // AutoBoot
  bool blockConnection = false;  // ServerCheck
  bool versionCheck = false;
  int languageId = 0;
};

struct LanguageChoice {
  QStringList names;  // the shown names, in the folder's order
  int current = -1;   // the entry of the configured language, -1 when none is
};

class OptionSettings {
 public:
  // The options as the record in memory holds them (any value but 0 is on).
  static OptionValues read();
  // Into the record in memory only (1 on, 0 off); `save` sends it.
  static void store(const OptionValues& values);

  // The entries of `appPath` + "language" that the list file names with a shown name; none
  // for a negative identifier.
  static LanguageChoice languageChoice(const QString& appPath, int languageId);
  // The identifier of the last entry whose shown name is `shownName` (its folder name as a
  // decimal number, 0 when it is none); 0 when no entry matches.
  static int languageIdFor(const QString& appPath, const QString& shownName);

  // System type 0: writes (checked) or removes the start-up value of this program; type 2:
  // the service client's start-with-system setting; type 1: nothing.
  static void applyStartUp(bool checked);
};
