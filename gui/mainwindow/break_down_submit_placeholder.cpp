#include "break_down_submit.h"

#include "not_built_label.h"

BreakDownSubmit::BreakDownSubmit(QWidget* parent) : basewidget(parent) { addNotBuiltLabel(this, QStringLiteral("BreakDownSubmit")); }
