// The client's copy of the system configuration the background service keeps: options,
// proxy, and the sessions of up to 16 connections. Read from the service by `init`, written
// back whole by `save`, one session at a time by `writeSession`. A plain singleton, never
// destroyed; used from the GUI thread.
//
// The record is allocated once with the singleton and never moves, so a pointer from
// `getConfig` or `getSession` stays valid (its contents change with the next `init`). Until
// a read brought the configuration every getter reads zeros, and `save` refuses to write the
// zeroed record over the service's.
//
// Session profile names and the last-access name are bytes in one encoding both ways:
// the local 8-bit code page on Windows (system type 0), GBK elsewhere, the code page in
// which the service client sends them.
#pragma once

#include <QString>

#include "ui_config_records.h"

class SystemProfile {
 public:
  static SystemProfile* getInstance();
  SystemProfile(const SystemProfile&) = delete;
  SystemProfile& operator=(const SystemProfile&) = delete;

  // Reads the configuration from the service into the record. False when the request got no
  // answer; true when an answer came, even one that is not the configuration. Either failure
  // keeps the record as it was (zeros before the first successful read).
  bool init();
  // Writes the whole record to the service; false, with a warning box, when the record was
  // never read, the service refused or did not answer.
  bool save();
  // Whether the record holds the service's configuration.
  bool isLoaded() const;

  // Copies a whole record into place and counts it as read; a null record is ignored.
  void setConfig(const UISYSCONFIG_S* config);
  UISYSCONFIG_S* getConfig();

  QString getClientName() const;
  void setClientName(const QString& name);
  QString getClientVersion() const;
  void setClientVersion(const QString& version);
  QString getStyleFlag() const;
  void setStyleFlag(const QString& flag);
  int getReserved() const;
  void setReserved(int value);
  int getVersionCheck() const;
  void setVersionCheck(int check);
  int getAutoBoot() const;
  void setAutoBoot(int autoBoot);
  int getLanguageId() const;
  void setLanguageId(int languageId);
  int getServerCheck() const;
  void setServerCheck(int check);
  int getShowLogflag() const;
  void setShowLogflag(int flag);
  QString getLastAccessSession() const;
  void setLastAccessSession(const QString& profileName);
  int getProxyType() const;
  void setProxyType(int type);
  QString getProxyAddress() const;
  void setProxyAddress(const QString& address);
  int getProxyPort() const;
  void setProxyPort(int port);
  QString getProxyAccount() const;
  void setProxyAccount(const QString& account);
  QString getProxyPassword() const;
  void setProxyPassword(const QString& password);

  // Index 0 to 15 of the used session whose profile name equals `profileName` exactly, or -1.
  int getSessionIndex(const QString& profileName) const;
  UISESSION_S* getSession(const QString& profileName);
  // Copies `source` into the session of `profileName`: the three words as they are, each
  // text bounded by its field less one byte. 0 when copied; non-zero, with nothing changed,
  // when there is no such session.
  int setSession(const UISESSION_S& source, const QString& profileName);
  // Writes one session to the service; with `convertName` its UTF-8 profile name travels in
  // GBK. True once an answer arrived (a refusal is not shown); false, with a warning box,
  // when none did.
  static bool writeSession(const UISESSION_S& session, bool convertName);

 private:
  SystemProfile();
  struct Private;
  Private* d_;
};
