#include "change_pwd.h"

#include "not_built_label.h"

ChangePwd::ChangePwd(QWidget* parent) : basewidget(parent) { addNotBuiltLabel(this, QStringLiteral("ChangePwd")); }
