#include "form_table.h"

#include <QLabel>
#include <QWidget>

QStringList formTableMismatches(QWidget* root, const QVector<FormEntry>& table) {
  QStringList problems;
  // findChildren walks depth first, each parent's children in creation order.
  const QList<QWidget*> all = root->findChildren<QWidget*>();
  int lastIndex = -1;
  for (const FormEntry& entry : table) {
    const QList<QWidget*> named = root->findChildren<QWidget*>(entry.name);
    if (named.size() != 1) {
      problems << QStringLiteral("%1: %2 widgets of that name").arg(entry.name).arg(named.size());
      continue;
    }
    QWidget* widget = named.first();
    const QString cls = QString::fromLatin1(widget->metaObject()->className());
    if (cls != QLatin1String(entry.className)) problems << QStringLiteral("%1: class %2").arg(entry.name, cls);
    const QString parent = widget->parentWidget() != nullptr ? widget->parentWidget()->objectName() : QString();
    if (parent != entry.parent) problems << QStringLiteral("%1: parent %2").arg(entry.name, parent);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      const QString buddy = label->buddy() != nullptr ? label->buddy()->objectName() : QString();
      if (buddy != entry.buddy) problems << QStringLiteral("%1: buddy %2").arg(entry.name, buddy);
    }
    if (widget->accessibleName() != entry.accessibleName) {
      problems << QStringLiteral("%1: accessible name %2").arg(entry.name, widget->accessibleName());
    }
    const int index = all.indexOf(widget);
    if (index < lastIndex) problems << QStringLiteral("%1: created before the entry above it").arg(entry.name);
    lastIndex = index;
  }
  return problems;
}

QStringList tabFocusChain(QWidget* root) {
  QStringList names;
  for (QWidget* widget = root->nextInFocusChain(); widget != nullptr && widget != root;
       widget = widget->nextInFocusChain()) {
    if ((widget->focusPolicy() & Qt::TabFocus) != 0) names << widget->objectName();
  }
  return names;
}
