// What the dialogs put on their input fields: the three validators that restrict what may be
// typed or pasted, and the red border that marks a refused field.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// At most 127 characters, none of them a CJK ideograph (U+4E00 to U+9FA5).
void Util_SetNoChineseValidator(QLineEdit* edit);
// At most 127 characters of letters, digits and !@#$%^&*()<>?~_:
void Util_SetPasswordValidator(QLineEdit* edit);
// At most 127 letters, digits, dots, underscores and CJK ideographs.
void Util_SetConnectNameValidator(QLineEdit* edit);

// Sets a text that an edit made longer than `limit` bytes of UTF-8 back to fit, by removing
// what was just typed before the cursor (an input method may commit more than one
// character). Connected to the field's textEdited.
void Util_KeepUtf8Length(QLineEdit* edit, int limit);

// The red border; the text (the reason the caller looked up) is not shown.
void Util_SetErrorBorderStyle(QWidget* widget, const QString& text = QString());
// Takes the border off again: the empty style sheet.
void Util_SetNormalBorderStyle(QWidget* widget);
