// The client's copy of the system configuration the background service keeps.
#pragma once

#include <QString>

class SystemProfile {
 public:
  static SystemProfile* getInstance();
  SystemProfile(const SystemProfile&) = delete;
  SystemProfile& operator=(const SystemProfile&) = delete;

  QString getStyleFlag() const;
  void setStyleFlag(const QString& flag);

 private:
  SystemProfile();
  struct Private;
  Private* d_;
};
