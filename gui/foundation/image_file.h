// The picture files beside the program: a name from shared_constants.h joined to the image
// folder of the UI state, which the start-up sets to the program's folder, so a start from
// another working folder finds them too.
#pragma once

#include <QString>

QString Util_ImageFilePath(const char* relativeName);

class QWidget;
// The customised background picture in place of a form's banner or logo: when
// IMAGE_BACKGROUND exists below the image folder, the widget's style sheet names it (the
// same path the test looked at). False, with the widget untouched, when it does not exist.
bool Util_SetCustomBackground(QWidget* widget);
