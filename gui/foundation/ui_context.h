// The process-wide UI state: folders, start mode and the browser plugin's last event type.
// A plain singleton, created on first use and never destroyed (threads may still read it
// while the process exits).
#pragma once

#include <QString>

class UIContext {
 public:
  static UIContext* getInstance();
  virtual ~UIContext();
  UIContext(const UIContext&) = delete;
  UIContext& operator=(const UIContext&) = delete;

  void setImagePath(const QString& path);
  QString getImagePath() const;
  void setAppPath(const QString& path);
  QString getAppPath() const;
  void setStartMode(int mode);
  int getStartMode() const;
  void setPluginState(int state);
  int getPluginState() const;

 private:
  UIContext();
  struct Private;
  Private* d_;
};
