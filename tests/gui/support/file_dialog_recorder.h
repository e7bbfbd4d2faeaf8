// Records every file dialog asked for while it lives and answers each with the same path.
#pragma once

#include <QVector>

#include "file_dialog_runner_testing.h"

class FileDialogRecorder {
 public:
  explicit FileDialogRecorder(QString answer) : answer_(std::move(answer)) {
    uiFileDialogTestingSetAnswerer([this](const FileDialogRecord& record) -> std::optional<QString> {
      dialogs.append(record);
      return answer_;
    });
  }
  ~FileDialogRecorder() { uiFileDialogTestingSetAnswerer(nullptr); }
  FileDialogRecorder(const FileDialogRecorder&) = delete;
  FileDialogRecorder& operator=(const FileDialogRecorder&) = delete;

  QVector<FileDialogRecord> dialogs;

 private:
  QString answer_;
};
