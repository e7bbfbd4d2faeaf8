// Stands in for the system profile until it is built in full: the style flag the dialog
// base class reads.
#include "system_profile.h"

struct SystemProfile::Private {
  QString styleFlag;
};

SystemProfile* SystemProfile::getInstance() {
  static SystemProfile* const instance = new SystemProfile;
  return instance;
}

SystemProfile::SystemProfile() : d_(new Private) {}

QString SystemProfile::getStyleFlag() const { return d_->styleFlag; }
void SystemProfile::setStyleFlag(const QString& flag) { d_->styleFlag = flag; }
