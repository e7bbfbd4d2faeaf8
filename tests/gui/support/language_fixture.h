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

}  // namespace trelvio::guitest
