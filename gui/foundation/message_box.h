// The three message boxes every window uses, and the tip that stands in for a warning or an
// error when the browser plugin started the client.
#pragma once

#include <QString>

// Question icon, WARNING caption, buttons OK (accept) and CANCEL (reject); true only when
// OK was clicked.
bool Util_QuestionBox(const QString& text);
// Warning icon, WARNING caption, one OK button. With a non-empty caller tag in plugin start
// mode the text goes to the plugin as a tip with `tipCode` instead.
void Util_WarningBox(const QString& text, const QString& tag, quint32 tipCode);
// The same with the critical icon and the ERROR caption.
void Util_ErrorBox(const QString& text, const QString& tag, quint32 tipCode);
// Sends the text (UTF-8, at most 1023 bytes, else empty) and the code to the plugin, under
// the type of the plugin's last event.
void Util_SendTipToPlugin(const QString& text, quint32 tipCode);
