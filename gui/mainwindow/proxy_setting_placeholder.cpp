#include "proxy_setting.h"

#include "not_built_label.h"

ProxySetting::ProxySetting(QWidget* parent) : basewidget(parent) { addNotBuiltLabel(this, QStringLiteral("ProxySetting")); }
