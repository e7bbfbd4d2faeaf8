// Stands in for the UI state until it is built in full: the members the language texts,
// the log and the boxes read.
#include <atomic>

#include "ui_context.h"

struct UIContext::Private {
  QString imagePath;
  QString appPath;
  std::atomic<int> startMode{0};
  std::atomic<int> pluginState{0};
};

UIContext* UIContext::getInstance() {
  static UIContext* const instance = new UIContext;
  return instance;
}

UIContext::UIContext() : d_(new Private) {}
UIContext::~UIContext() { delete d_; }

void UIContext::setImagePath(const QString& path) { d_->imagePath = path; }
QString UIContext::getImagePath() const { return d_->imagePath; }
void UIContext::setAppPath(const QString& path) { d_->appPath = path; }
QString UIContext::getAppPath() const { return d_->appPath; }
void UIContext::setStartMode(int mode) { d_->startMode = mode; }
int UIContext::getStartMode() const { return d_->startMode; }
void UIContext::setPluginState(int state) { d_->pluginState = state; }
int UIContext::getPluginState() const { return d_->pluginState; }
