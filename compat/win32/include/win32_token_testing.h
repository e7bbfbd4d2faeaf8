// Test seam: the stand-in answers token requests as it would for a standard user even when
// the tests run as root, so the path of an unreadable token can be tested.
#pragma once

void win32TestingCallAsStandardUser(bool standard);
