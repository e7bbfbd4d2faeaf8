#include "ui_context.h"

#include <atomic>
#include <cstring>

#include "record_text.h"
#include "system_profile.h"

struct UIContext::Private {
  int systemType = 0;
  QString imagePath;
  QString appPath;
  QString userDataPath;
  bool modifyPwdEnable = false;
  int linkType = 0;
  QString connectName;
  bool offline = true;
  int authKind = 0;
  bool loginState = false;
  bool ipsecAutoLoginFlag = false;
  bool newProfileFlag = false;
  int cacheClearFlag = 0;
  UIGATEWAY_ENTRY_S selectedGateway{};
  bool latestVersion = true;
  int startMode = 0;
  PluginInfo pluginInfo{};
  // Written by the event threads or read by them.
  std::atomic<int> pluginState{0};
  std::atomic<bool> userLogoutFlag{false};
  std::atomic<bool> cnemStarted{false};
};

UIContext* UIContext::getInstance() {
  static UIContext* const instance = new UIContext;
  return instance;
}

UIContext::UIContext() : d_(new Private) {}
UIContext::~UIContext() { delete d_; }

bool UIContext::init() { return SystemProfile::getInstance()->init(); }

void UIContext::setSystemType(int type) { d_->systemType = type; }
int UIContext::getSystemType() const { return d_->systemType; }
void UIContext::setImagePath(const QString& path) { d_->imagePath = path; }
QString UIContext::getImagePath() const { return d_->imagePath; }
void UIContext::setAppPath(const QString& path) { d_->appPath = path; }
QString UIContext::getAppPath() const { return d_->appPath; }
void UIContext::setUserDataPath(const QString& path) { d_->userDataPath = path; }
QString UIContext::getUserDataPath() const { return d_->userDataPath; }
void UIContext::setModifyPwdEnable(bool enable) { d_->modifyPwdEnable = enable; }
bool UIContext::getModifyPwdEnable() const { return d_->modifyPwdEnable; }
void UIContext::setLinkType(int type) { d_->linkType = type; }
int UIContext::getLinkType() const { return d_->linkType; }
void UIContext::setConnectName(const QString& name) { d_->connectName = name; }
QString UIContext::getConnectName() const { return d_->connectName; }
void UIContext::setOffline(bool offline) { d_->offline = offline; }
bool UIContext::getOffline() const { return d_->offline; }
void UIContext::setAuthKind(int kind) { d_->authKind = kind; }
int UIContext::getAuthKind() const { return d_->authKind; }
void UIContext::setLoginState(bool loggedIn) { d_->loginState = loggedIn; }
bool UIContext::getLoginState() const { return d_->loginState; }
void UIContext::setIpsecAutoLoginFlag(bool flag) { d_->ipsecAutoLoginFlag = flag; }
bool UIContext::getIpsecAutoLoginFlag() const { return d_->ipsecAutoLoginFlag; }
void UIContext::setNewProfileFlag(bool flag) { d_->newProfileFlag = flag; }
bool UIContext::getNewProfileFlag() const { return d_->newProfileFlag; }
void UIContext::setCacheClearFlag(int flag) { d_->cacheClearFlag = flag; }
int UIContext::getCacheClearFlag() const { return d_->cacheClearFlag; }
void UIContext::setLatestVersion(bool latest) { d_->latestVersion = latest; }
bool UIContext::getLatestVersion() const { return d_->latestVersion; }
void UIContext::setStartMode(int mode) { d_->startMode = mode; }
int UIContext::getStartMode() const { return d_->startMode; }
void UIContext::setPluginState(int state) { d_->pluginState = state; }
int UIContext::getPluginState() const { return d_->pluginState; }
void UIContext::setUserLogoutFlag(bool flag) { d_->userLogoutFlag = flag; }
bool UIContext::getUserLogoutFlag() const { return d_->userLogoutFlag; }
void UIContext::setCnemStarted(bool started) { d_->cnemStarted = started; }
bool UIContext::getCnemStarted() const { return d_->cnemStarted; }

void UIContext::setLoginArgs(const PluginInfo& info) {
  PluginInfo& to = d_->pluginInfo;
  recordCopyText(to.BrowserPath, sizeof to.BrowserPath - 1, info.BrowserPath);
  recordCopyText(to.LoginAddr, sizeof to.LoginAddr - 1, info.LoginAddr);
  recordCopyText(to.UserName, sizeof to.UserName - 1, info.UserName);
  recordCopyText(to.Password, sizeof to.Password - 1, info.Password);
  recordCopyText(to.Option, sizeof to.Option - 1, info.Option);
  recordCopyText(to.ProxyHost, sizeof to.ProxyHost - 1, info.ProxyHost);
  to.BrowserLanguage = info.BrowserLanguage;
  to.LoginRetFirst = info.LoginRetFirst;
  to.LoginRetSecond = info.LoginRetSecond;
  to.iProxyPort = info.iProxyPort;
}

PluginInfo* UIContext::getPluginInfo() { return &d_->pluginInfo; }

void UIContext::setSitePrefReturn(const UIGATEWAY_ENTRY_S& gateway) {
  UIGATEWAY_ENTRY_S& to = d_->selectedGateway;
  to.Port = gateway.Port;
  to.Delay = gateway.Delay;
  to.Flag = gateway.Flag;
  recordCopyText(to.Address, sizeof to.Address - 1, gateway.Address);
}

UIGATEWAY_ENTRY_S* UIContext::getFirstConnectConf() { return &d_->selectedGateway; }
