// A program folder with language files written by the test: "language/<id>/l_UILabel.ini"
// (UTF-8) and "language/language.ini".
#pragma once

#include <QString>

namespace trelvio::guitest {

// A fresh folder, ending with "/".
QString freshAppFolder();
// Writes `text` to `appFolder` + `relativePath`, making the folders on the way.
void writeAppFile(const QString& appFolder, const QString& relativePath, const QByteArray& text);
// A language file whose GLOBAL captions are "<name>-<id>" (APPLICATION_NAME-2052, OK-2052, ...).
QByteArray captionsFile(int languageId);
// A language file with a text for every key of the key list, each text the key itself
// ("/SECTION/KEY"). A text the shipped English file writes with a "0" for a number gets
// " 0 (10)" after the key, so a replacement that stops at the first "0" shows.
QByteArray keyNamingLanguageFile();
// The text keyNamingLanguageFile() gives `key`.
QString keyNamingText(const QString& key);

}  // namespace trelvio::guitest
