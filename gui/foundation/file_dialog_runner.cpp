#include "file_dialog_runner.h"

#include <QFileDialog>

#include "file_dialog_runner_testing.h"

namespace {

FileDialogAnswerer& answererSlot() {
  static FileDialogAnswerer answerer;
  return answerer;
}

std::optional<QString> answered(FileDialogRecord::Kind kind, QWidget* parent, const QString& caption,
                                const QString& folder, const QString& filter) {
  const FileDialogAnswerer& answerer = answererSlot();
  if (!answerer) return std::nullopt;
  FileDialogRecord record;
  record.kind = kind;
  record.parent = parent;
  record.caption = caption;
  record.folder = folder;
  record.filter = filter;
  return answerer(record);
}

}  // namespace

void uiFileDialogTestingSetAnswerer(FileDialogAnswerer answerer) { answererSlot() = std::move(answerer); }

QString FileDialog_GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter) {
  if (auto path = answered(FileDialogRecord::Open, parent, caption, folder, filter)) return *path;
  return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString FileDialog_GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter) {
  if (auto path = answered(FileDialogRecord::Save, parent, caption, folder, filter)) return *path;
  return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

QString FileDialog_GetExistingDirectory(QWidget* parent, const QString& caption, const QString& folder) {
  if (auto path = answered(FileDialogRecord::Directory, parent, caption, folder, QString())) return *path;
  return QFileDialog::getExistingDirectory(parent, caption, folder);
}
