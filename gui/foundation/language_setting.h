// The language texts: the current language's file below the program's folder
// ("language/<id>/l_UILabel.ini", UTF-8 INI), read once into memory at init, and the nine
// captions of the message boxes.
#pragma once

#include <QHash>
#include <QString>
#include <QVector>

class QSettings;

struct GlobalText {
  QString APPLICATION_NAME;
  QString NOTICE;
  QString ERROR;
  QString WARNING;
  QString OK;
  QString CANCEL;
  QString SAVEAS;
  QString OPENAS;
  QString OVERTIMEERROR;
};

class LanguageSetting {
 public:
  // The one instance, created on first use and never destroyed.
  static LanguageSetting* getInstance();
  virtual ~LanguageSetting();
  LanguageSetting(const LanguageSetting&) = delete;
  LanguageSetting& operator=(const LanguageSetting&) = delete;

  // Opens the file of `languageId` below `appFolder` (ending with "/"), falling back to
  // 2052's; the identifier is kept as asked. Always true.
  bool init(int languageId, const QString& appFolder);
  // The text of "/SECTION/KEY" (the leading "/" optional); "" for a missing key.
  QString getText(const QString& key) const;
  GlobalText getGlobalText() const;
  int getLanguageId() const;
  void setLanguageId(int languageId);
  void setGlobalText(const GlobalText& text);

 private:
  LanguageSetting();
  struct Private;
  Private* d_;
};

// One entry of the program's "language" folder and the name "language/language.ini" shows
// for it: the text after the last "-" of its value ("" when the file does not name it).
struct LanguageListEntry {
  QString folderName;
  QString shownName;
};
// Every entry of the folder ("." and ".." too), in the folder's order (by name, ignoring
// case); empty without the folder. The list file is read without a codec, so its non-ASCII
// texts stand escaped in it.
QVector<LanguageListEntry> Util_ReadLanguageList(const QString& appPath);

// True when "language/<id>" exists below the program's folder and "language/language.ini"
// lists it with a display text whose part after the last "-" is not empty.
bool Util_GetLanguageList(int languageId);
