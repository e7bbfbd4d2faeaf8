// What the updater's test variant does instead of showing its result box, set from the
// environment before anything is shown. The shipped program has no such setting.
//   TRELVIO_TEST_RECORD             file to which each box is appended, one JSON object a
//                                   line: icon, title, text, buttons, flags, parent
//   TRELVIO_TEST_BOX_ANSWERS        the boxes' answers in turn, comma-separated: a button
//                                   index, "close" or "real"; the last repeats; none: 0
//   TRELVIO_TEST_INSTALLER_LIMIT_MS how long the installer may run
#pragma once

void UpdateTestVariant_Install();
