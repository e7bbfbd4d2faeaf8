// Notices that need no answer: the bubble, and a language text shown the way the service's
// announcement asks (an error box, a bubble, or only the log line).
#pragma once

#include <QString>

enum ShowStyleType : int {
  SHOW_STYLE_ERROR_BOX = 1,
  SHOW_STYLE_BUBBLE = 2,
};

// The notification bubble with the text.
void Util_ShowBubble(const QString& text);

// Logs the key's text; then, by `showType`, an error box (shown in every start mode: no
// caller tag), a bubble, or nothing more.
void Util_ShowStyle(int showType, const QString& key);
