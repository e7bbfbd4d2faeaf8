// The picture files beside the program: a name from shared_constants.h joined to the image
// folder of the UI state, which the start-up sets to the program's folder, so a start from
// another working folder finds them too.
#pragma once

#include <QString>

QString Util_ImageFilePath(const char* relativeName);
