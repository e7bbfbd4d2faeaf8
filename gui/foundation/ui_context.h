// The process-wide UI state: the system type, the folders, the start mode, the current
// connection and its login state, the flags one window sets and another reads, the gateway
// picked for the current login, and the browser plugin's start values and login fields.
// A plain singleton, created on first use and never destroyed (event threads may still read
// it while the process exits).
//
// The plugin state, the user-logout flag and the tunnel-started flag are read and written
// across threads; everything else, `PluginInfo`'s login fields included, belongs to the GUI
// thread.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

#include "ui_gateway_entry.h"

// The browser plugin's start values and the fields of its last login event, 3,216 bytes;
// other windows copy fields of it into messages to the plugin at these offsets.
struct PluginInfo {
  char BrowserPath[1024];  // the browser program (start argument 2)
  char LoginAddr[144];     // a host, optionally ":" and a port (start argument 3)
  char UserName[384];      // of the plugin's login event
  char Password[128];      // of the plugin's login event; a secret
  char Option[16];         // start argument 4; "-nu" turns the update download off
  int32_t BrowserLanguage;  // start argument 5: 1 English, 2 Chinese
  uint32_t LoginRetFirst;   // the last plugin login answer: two words and two texts
  uint32_t LoginRetSecond;
  char LoginRetText[64];
  char LoginRetMessage[1024];
  char VerifyCode[256];  // of the plugin's login event; a secret
  char ProxyHost[128];   // "NoProxy", or a scheme and a host joined by ":"
  int32_t iProxyPort;
  uint8_t Reserved[32];
};
static_assert(sizeof(PluginInfo) == 3216, "the plugin record is 3,216 bytes");
static_assert(offsetof(PluginInfo, LoginAddr) == 1024 && offsetof(PluginInfo, UserName) == 1168 &&
                  offsetof(PluginInfo, Password) == 1552 && offsetof(PluginInfo, Option) == 1680 &&
                  offsetof(PluginInfo, BrowserLanguage) == 1696 && offsetof(PluginInfo, LoginRetFirst) == 1700 &&
                  offsetof(PluginInfo, LoginRetSecond) == 1704 && offsetof(PluginInfo, LoginRetText) == 1708 &&
                  offsetof(PluginInfo, LoginRetMessage) == 1772 && offsetof(PluginInfo, VerifyCode) == 2796 &&
                  offsetof(PluginInfo, ProxyHost) == 3052 && offsetof(PluginInfo, iProxyPort) == 3180 &&
                  offsetof(PluginInfo, Reserved) == 3184,
              "plugin record fields");

class UIContext {
 public:
  static UIContext* getInstance();
  virtual ~UIContext();
  UIContext(const UIContext&) = delete;
  UIContext& operator=(const UIContext&) = delete;

  // Reads the system configuration from the service; false when it could not be requested.
  bool init();

  void setSystemType(int type);  // 0 Windows, 1 Linux, 2 a third desktop system
  int getSystemType() const;
  void setImagePath(const QString& path);
  QString getImagePath() const;
  void setAppPath(const QString& path);  // the program's folder and "/"
  QString getAppPath() const;
  void setUserDataPath(const QString& path);
  QString getUserDataPath() const;
  void setModifyPwdEnable(bool enable);
  bool getModifyPwdEnable() const;
  void setLinkType(int type);  // LINK_TYPE of the current connection, 0 none yet
  int getLinkType() const;
  void setConnectName(const QString& name);
  QString getConnectName() const;
  void setOffline(bool offline);
  bool getOffline() const;
  void setAuthKind(int kind);  // 0 user and password, 1 certificate, 2 certificate and password
  int getAuthKind() const;
  void setLoginState(bool loggedIn);
  bool getLoginState() const;
  void setIpsecAutoLoginFlag(bool flag);
  bool getIpsecAutoLoginFlag() const;
  void setNewProfileFlag(bool flag);
  bool getNewProfileFlag() const;
  void setCacheClearFlag(int flag);
  int getCacheClearFlag() const;
  void setLatestVersion(bool latest);
  bool getLatestVersion() const;
  void setStartMode(int mode);  // 0 normal start, 1 started by the browser plugin
  int getStartMode() const;
  void setPluginState(int state);  // type of the plugin's last event; any thread
  int getPluginState() const;
  void setUserLogoutFlag(bool flag);  // any thread
  bool getUserLogoutFlag() const;
  void setCnemStarted(bool started);  // any thread
  bool getCnemStarted() const;

  // Copies the start values, each text bounded by its field less one byte (a longer text
  // leaves the field empty); the answer texts, the verification code and the reserved bytes
  // are not copied.
  void setLoginArgs(const PluginInfo& info);
  PluginInfo* getPluginInfo();

  // The best gateway the service picked for the current SSL login: port, delay and flag as
  // they are, at most 127 bytes of the address.
  void setSitePrefReturn(const UIGATEWAY_ENTRY_S& gateway);
  UIGATEWAY_ENTRY_S* getFirstConnectConf();  // never null

 private:
  UIContext();
  struct Private;
  Private* d_;
};
