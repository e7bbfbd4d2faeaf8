// What the test variant of a program (its own sources and file name, built into a test
// product folder) does instead of showing boxes and file dialogs, set from the environment
// by its main before anything is shown. The shipped programs have no such setting.
//   TRELVIO_TEST_RECORD        file to which each box and file dialog is appended, one JSON
//                              object a line
//   TRELVIO_TEST_BOX_ANSWERS   the boxes' answers in turn, comma-separated: a button index,
//                              "close" or "real" (shown for real); the last repeats; none: close
//   TRELVIO_TEST_FILE_ANSWER   the path every file dialog answers ("" a cancel)
//   TRELVIO_TEST_TIMEOUT_MS    the service client's answer waits
#pragma once

void TestVariant_Install();
