// The style sheet of the drop-down lists that pick a connection or a gateway: one look on
// Windows, another elsewhere, where only the colour of the row under the pointer differs
// between the lists.
#pragma once

#include <QString>

// `hoverColor` is a style-sheet colour such as "rgb(219, 255, 255)"; Windows ignores it.
QString Util_ComboStyleSheet(const char* hoverColor);
