// The updater's one way of running a message box, so tests can record and answer the
// result box (update_box_runner_testing.h). The client's box runner lives with the GUI,
// which the updater does not link.
#pragma once

#include <QMessageBox>

// Runs the box modally; exec()'s result.
int UpdateBox_Exec(QMessageBox& box);
