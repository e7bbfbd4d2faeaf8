#include "option_settings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "language_setting.h"
#include "startup_value_store.h"
#include "system_profile.h"
#include "ui_context.h"
#include "ui_local_services.h"

OptionValues OptionSettings::read() {
  SystemProfile* profile = SystemProfile::getInstance();
  OptionValues values;
  values.startUp = profile->getAutoBoot() != 0;
  values.blockConnection = profile->getServerCheck() != 0;
  values.versionCheck = profile->getVersionCheck() != 0;
  values.languageId = profile->getLanguageId();
  return values;
}

void OptionSettings::store(const OptionValues& values) {
  SystemProfile* profile = SystemProfile::getInstance();
  profile->setLanguageId(values.languageId);
  profile->setServerCheck(values.blockConnection ? 1 : 0);
  profile->setAutoBoot(values.startUp ? 1 : 0);
  profile->setVersionCheck(values.versionCheck ? 1 : 0);
}

LanguageChoice OptionSettings::languageChoice(const QString& appPath, int languageId) {
  LanguageChoice choice;
  if (languageId < 0) return choice;
  const QString wanted = QString::number(languageId);
  for (const LanguageListEntry& entry : Util_ReadLanguageList(appPath)) {
    if (entry.shownName.isEmpty()) continue;
    choice.names.append(entry.shownName);
    if (entry.folderName == wanted) choice.current = choice.names.size() - 1;
  }
  return choice;
}

int OptionSettings::languageIdFor(const QString& appPath, const QString& shownName) {
  int languageId = 0;
  for (const LanguageListEntry& entry : Util_ReadLanguageList(appPath)) {
    if (entry.shownName == shownName) languageId = entry.folderName.toInt();
  }
  return languageId;
}

void OptionSettings::applyStartUp(bool checked) {
  switch (UIContext::getInstance()->getSystemType()) {
    case 0: {
      const QString program = QCoreApplication::applicationFilePath();
      const QString name = QFileInfo(program).completeBaseName();
      if (checked) {
        StartupValueStore::write(name, QString(program).replace(QLatin1Char('/'), QLatin1Char('\\')));
      } else {
        StartupValueStore::remove(name);
      }
      break;
    }
    case 1:
      break;
    default:
      Process_SetAutoStart(checked ? 1 : 0);
      break;
  }
}
