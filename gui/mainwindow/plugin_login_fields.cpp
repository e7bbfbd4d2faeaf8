#include "plugin_login_fields.h"

#include <cstring>

namespace {

template <size_t N, size_t M>
void copyTerminated(char (&target)[N], const char (&source)[M]) {
  static_assert(N >= M, "the target holds the source field");
  const size_t length = strnlen(source, M);
  std::memset(target, 0, N);
  if (length < M) std::memcpy(target, source, length);
}

}  // namespace

PluginLoginFields::PluginLoginFields(const PluginLoginFields& other) {
  std::memcpy(&text_.get(), &other.text_.get(), sizeof(PluginLoginText));
}

PluginLoginFields& PluginLoginFields::operator=(const PluginLoginFields& other) {
  if (this != &other) std::memcpy(&text_.get(), &other.text_.get(), sizeof(PluginLoginText));
  return *this;
}

PluginLoginFields PluginLoginFields::fromEvent(const UIPLUGIN_LOGIN_S& event) {
  PluginLoginFields fields;
  PluginLoginText& text = fields.text_.get();
  copyTerminated(text.UserName, event.szUserName);
  copyTerminated(text.Password, event.szSecond);
  copyTerminated(text.VerifyCode, event.szVerifyCode);
  return fields;
}
