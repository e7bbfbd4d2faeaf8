// Test seam of the file-dialog runner: an answerer sees what the dialog would ask and gives
// the chosen path ("" for a cancel), or std::nullopt to run the dialog for real.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

struct FileDialogRecord {
  enum Kind { Open, Save, Directory };
  Kind kind = Open;
  QPointer<QWidget> parent;
  QString caption;
  QString folder;
  QString filter;
};

using FileDialogAnswerer = std::function<std::optional<QString>(const FileDialogRecord&)>;

// An empty answerer restores the real dialogs.
void uiFileDialogTestingSetAnswerer(FileDialogAnswerer answerer);
