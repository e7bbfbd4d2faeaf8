#include "language_setting.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include "ui_context.h"
#include "util_log.h"

namespace {

constexpr int kFallbackLanguage = 2052;

QString languageFile(int languageId) {
  return QStringLiteral("language/") + QString::number(languageId) + QStringLiteral("/l_UILabel.ini");
}

// A key as QSettings spells it: no leading or trailing "/", no empty parts.
QString normalizedKey(const QString& key) {
  return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

}  // namespace

struct LanguageSetting::Private {
  int languageId = 0;
  QString appFolder;
  QSettings* settings = nullptr;
  GlobalText globalText;
  // Every text of the file under its key with and without the leading "/": a lookup never
  // reaches the settings object and, for a key written as callers write it, builds no text.
  QHash<QString, QString> texts;
};

LanguageSetting* LanguageSetting::getInstance() {
  static LanguageSetting* const instance = new LanguageSetting;
  return instance;
}

LanguageSetting::LanguageSetting() : d_(new Private) {}

LanguageSetting::~LanguageSetting() {
  delete d_->settings;
  delete d_;
}

bool LanguageSetting::init(int languageId, const QString& appFolder) {
  delete d_->settings;
  d_->settings = nullptr;
  d_->languageId = languageId;
  d_->appFolder = appFolder;

  QString relative = languageFile(languageId);
  const QString wanted = appFolder + relative;
  if (QFileInfo(wanted).isFile()) {
    Util_WriteLog(0, 1, QStringLiteral("[Initialize language setting][") + wanted +
                            QStringLiteral("   languageSetting file is exit!]"));
  } else {
    Util_WriteLog(0, 1, QStringLiteral("[Initialize language setting][") + wanted +
                            QStringLiteral("   languageSetting file not exist]"));
    relative = languageFile(kFallbackLanguage);
    const QString fallback = appFolder + relative;
    if (!QFileInfo(fallback).isFile()) {
      Util_WriteLog(0, 1, QStringLiteral("[Initialize language setting][") + fallback +
                              QStringLiteral("    languageSetting file2 not exist]"));
    }
  }

  d_->settings = new QSettings(appFolder + relative, QSettings::IniFormat);
  d_->settings->setIniCodec("UTF_8");
  d_->texts.clear();
  const QStringList keys = d_->settings->allKeys();
  for (const QString& key : keys) {
    const QString text = d_->settings->value(key).toString();
    d_->texts.insert(key, text);
    d_->texts.insert(QLatin1Char('/') + key, text);
  }

  GlobalText& g = d_->globalText;
  g.APPLICATION_NAME = getText(QStringLiteral("/GLOBAL/APPLICATION_NAME"));
  g.NOTICE = getText(QStringLiteral("/GLOBAL/NOTICE"));
  g.ERROR = getText(QStringLiteral("/GLOBAL/ERROR"));
  g.WARNING = getText(QStringLiteral("/GLOBAL/WARNING"));
  g.OK = getText(QStringLiteral("/GLOBAL/OK"));
  g.CANCEL = getText(QStringLiteral("/GLOBAL/CANCEL"));
  g.SAVEAS = getText(QStringLiteral("/GLOBAL/SAVEAS"));
  g.OPENAS = getText(QStringLiteral("/GLOBAL/OPENAS"));
  g.OVERTIMEERROR = getText(QStringLiteral("/GLOBAL/OVERTIMEERROR"));
  return true;
}

QString LanguageSetting::getText(const QString& key) const {
  if (key.isEmpty()) return QString();
  const auto found = d_->texts.constFind(key);
  if (found != d_->texts.constEnd()) return found.value();
  // Other spellings QSettings takes for the same key ("//A//B/", "A/B/").
  return d_->texts.value(normalizedKey(key));
}

GlobalText LanguageSetting::getGlobalText() const { return d_->globalText; }

int LanguageSetting::getLanguageId() const { return d_->languageId; }

void LanguageSetting::setLanguageId(int languageId) { d_->languageId = languageId; }

void LanguageSetting::setGlobalText(const GlobalText& text) { d_->globalText = text; }

QVector<LanguageListEntry> Util_ReadLanguageList(const QString& appPath) {
  QVector<LanguageListEntry> list;
  const QFileInfoList entries = QDir(appPath + QStringLiteral("language")).entryInfoList();
  if (entries.isEmpty()) return list;
  const QSettings names(appPath + QStringLiteral("language/language.ini"), QSettings::IniFormat);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    const QString display = names.value(name).toString();
    list.append({name, display.mid(display.lastIndexOf(QLatin1Char('-')) + 1)});
  }
  return list;
}

bool Util_GetLanguageList(int languageId) {
  const QString wanted = QString::number(languageId);
  for (const LanguageListEntry& entry : Util_ReadLanguageList(UIContext::getInstance()->getAppPath())) {
    if (entry.folderName == QLatin1String(".") || entry.folderName == QLatin1String("..")) continue;
    if (!entry.shownName.isEmpty() && entry.folderName == wanted) return true;
  }
  return false;
}
