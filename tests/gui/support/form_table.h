// Checks a dialog's widget tree against a table: each named widget with its class, its Qt
// parent, its buddy and accessible name, and the creation order (the order of the table).
// The dialogs' form tests share it.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

struct FormEntry {
  QString name;
  const char* className;
  QString parent;  // the object name of its Qt parent
  QString buddy;   // labels only; empty for none
  QString accessibleName;
};

// The mismatches, one line each; empty when the tree matches the table.
QStringList formTableMismatches(QWidget* root, const QVector<FormEntry>& table);

// The object names along the focus chain from `root`, widgets that take Tab focus only.
QStringList tabFocusChain(QWidget* root);
