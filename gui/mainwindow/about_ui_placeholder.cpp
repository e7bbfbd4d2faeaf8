#include "about_ui.h"

#include "not_built_label.h"

AboutUI::AboutUI(QWidget* parent) : basewidget(parent) { addNotBuiltLabel(this, QStringLiteral("AboutUI")); }
