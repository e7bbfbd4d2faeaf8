// Every message box of the client runs through here, the ones the static QMessageBox
// functions would show included, so tests can record and answer each one
// (box_runner_testing.h).
#pragma once

#include <QMessageBox>
#include <QString>

// Runs the box modally; exec()'s result. `tag` and `tipCode` are those of the caller
// (the place that shows it, the code a tip to the browser plugin would carry).
int Box_Exec(QMessageBox& box, const QString& tag = QString(), quint32 tipCode = 0xFFFFFFFFu);

// What QMessageBox::information, ::warning, ::critical and ::question do, through Box_Exec.
QMessageBox::StandardButton Box_Show(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                     const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
