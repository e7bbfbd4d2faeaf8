#include "option_set_ui.h"

#include "not_built_label.h"

OptionSetUI::OptionSetUI(QWidget* parent) : basewidget(parent) { addNotBuiltLabel(this, QStringLiteral("OptionSetUI")); }
