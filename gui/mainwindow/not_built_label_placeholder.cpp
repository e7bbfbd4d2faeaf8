#include "not_built_label.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

void addNotBuiltLabel(QWidget* dialog, const QString& name) {
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(new QLabel(name + QStringLiteral(" is not built yet."), dialog));
}
