// The three fields of the browser plugin's login event on their way from the plugin thread
// to the GUI thread. They ride in the signal by value; every copy keeps them in a wiping
// holder, so the copies a queued connection makes are wiped when they go too.
#pragma once

#include <QMetaType>

#include "secret_record.h"
#include "ui_plugin_records.h"

struct PluginLoginText {
  char UserName[384];
  char Password[128];
  char VerifyCode[256];
};

class PluginLoginFields {
 public:
  PluginLoginFields() = default;
  PluginLoginFields(const PluginLoginFields& other);
  PluginLoginFields& operator=(const PluginLoginFields& other);

  // Each field of the event read up to its first zero and never past its own length; a
  // field without a terminator gives an empty text.
  static PluginLoginFields fromEvent(const UIPLUGIN_LOGIN_S& event);

  const PluginLoginText& get() const { return text_.get(); }

 private:
  SecretRecord<PluginLoginText> text_;
};

Q_DECLARE_METATYPE(PluginLoginFields)
