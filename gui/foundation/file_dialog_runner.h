// Every file dialog of the client runs through here (the static QFileDialog functions'
// equivalents), so tests can record and answer each one (file_dialog_runner_testing.h).
#pragma once

#include <QString>

class QWidget;

QString FileDialog_GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter);
QString FileDialog_GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter);
QString FileDialog_GetExistingDirectory(QWidget* parent, const QString& caption, const QString& folder);
