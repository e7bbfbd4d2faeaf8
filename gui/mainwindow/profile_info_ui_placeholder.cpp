#include "profile_info_ui.h"

#include "not_built_label.h"

ProfileInfoUI::ProfileInfoUI(QWidget* parent) : basewidget(parent) { addNotBuiltLabel(this, QStringLiteral("ProfileInfoUI")); }
