#include "ui_config_request.h"

#include <cstring>
#include <vector>

#include "ddm_log.h"
#include "ui_config_order.h"
#include "ui_msg_code.h"
#include "ui_msg_head.h"
#include "ui_record_io.h"
#include "ui_request.h"
#include "ui_transport.h"
#include "vos_bounds.h"
#include "vos_codeconv.h"
#include "vos_string.h"
#include "xkr_mem.h"

namespace {

// Request codes of the CFM family.
enum CfmRequestCode : uint32_t {
  CFM_SYSCONFIG_WRITE = 1,
  CFM_SYSCONFIG_READ = 2,
  CFM_SESSION_WRITE = 3,
  CFM_SESSION_READ = 4,
  CFM_SSL_PROFILE_WRITE = 5,
  CFM_SSL_PROFILE_READ = 6,
  CFM_IPSEC_PROFILE_WRITE = 7,
  CFM_IPSEC_PROFILE_READ = 8,
  CFM_PROFILE_INPUT = 9,
  CFM_PROFILE_OUTPUT = 10,
  CFM_PROFILE_SPECIFY_LINK = 11,
  CFM_PROFILE_DELETE = 12,
};

// Answer codes the requests act on.
enum CfmAnswerCode : uint32_t {
  CFM_ANSWER_SYSCONFIG_WRITE_SUCCESS = 0xD0000,
  CFM_ANSWER_SYSCONFIG_READ_SUCCESS = 0xD0002,
  CFM_ANSWER_SESSION_WRITE_SUCCESS = 0xD0004,
  CFM_ANSWER_SESSION_READ_SUCCESS = 0xD0006,
  CFM_ANSWER_SSL_WRITE_SUCCESS = 0xD0009,
  CFM_ANSWER_SSL_READ_SUCCESS = 0xD000B,
  CFM_ANSWER_IPSEC_WRITE_SUCCESS = 0xD000D,
  CFM_ANSWER_IPSEC_READ_SUCCESS = 0xD000F,
  CFM_ANSWER_INPUT_SUCCESS = 0xD0011,
  CFM_ANSWER_OUTPUT_SUCCESS = 0xD0014,
  CFM_ANSWER_SPECIFY_SUCCESS = 0xD0016,
  CFM_ANSWER_SPECIFY_FAIL = 0xD0017,
  CFM_ANSWER_DELETE_SUCCESS = 0xD0018,
};

// The log texts of one request function: the common course's, and its own start line
// (none when null) and finish line (which takes the answer code).
struct CfmLines {
  UiRequestLines request;
  const char* start;
  const char* finish;
};

// A UTF-8 text converted to GBK, freed with its owner.
class GbkText {
 public:
  GbkText() = default;
  ~GbkText() {
    if (text_ != nullptr) VOS_Free(text_);
  }
  GbkText(const GbkText&) = delete;
  GbkText& operator=(const GbkText&) = delete;

  // False when GBK cannot hold the text (an empty text included); logs `failure` with it.
  bool convert(const char* utf8, uint32_t length, const char* failure) {
    if (VOS_Utf8ToGbk(utf8, length, &text_, &length_) != 0) {
      DDM_LogWrite(DDM_MODULE_CFM, DDM_LEVEL_ERROR, failure, utf8);
      return false;
    }
    return true;
  }
  bool convert(const char* utf8, const char* failure) { return convert(utf8, textLength(utf8), failure); }

  const char* text() const { return text_; }
  uint32_t length() const { return length_; }

  static uint32_t textLength(const char* text) {
    const size_t length = std::strlen(text);
    return length < UINT32_MAX ? static_cast<uint32_t>(length) : UINT32_MAX - 1;
  }

 private:
  char* text_ = nullptr;
  uint32_t length_ = 0;
};

void logNull(const char* line) { DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s", line); }

void logStart(const CfmLines& lines) {
  if (lines.start != nullptr) DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, "%s", lines.start);
}

// Sends CFM `code` with `length` body bytes from `body` and waits for the answer.
uint32_t runCfm(const CfmLines& lines, uint32_t code, const void* body, uint32_t length, bool secret,
                UiAnswer& answer) {
  UiRequestBody request;
  request.fill = body;
  request.fillLength = length;
  request.bodyLength = length;
  request.secret = secret;
  return Support_RunRequest(lines.request, UIMSG_MODULE_CFM, code, request, Support_RequestTimeoutMs(), answer);
}

bool inTable(const UiAnswer& answer) { return Support_RetCodeInTable(RetMsgFamily::CFM, answer.code()); }

// Copies the key that `keyCode` selects, logs the finish line; the request's result.
uint32_t finish(const CfmLines& lines, const UiAnswer& answer, char* key, uint32_t keyCode) {
  Support_CopyRetMsgKey(RetMsgFamily::CFM, keyCode, key);
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_INFO, lines.finish, answer.code());
  return 0;
}

// The same with the answer's own key.
uint32_t finish(const CfmLines& lines, const UiAnswer& answer, char* key) {
  return finish(lines, answer, key, answer.code());
}

// The answer's big-endian first word; 0 when the body does not hold one.
uint32_t firstWord(const UiAnswer& answer) {
  uint32_t word = 0;
  Support_BodyBe32(answer.body(), answer.bodyLength(), 0, &word);
  return word;
}

// Takes the answer body into the caller's record (at most `recordSize` bytes) in host order.
// The bytes that arrived are converted in a scratch copy, so only words that came whole are
// turned and no byte of the caller's is ever taken into a word; then they replace the
// caller's. The receive-side converter logs a count out of range itself.
void takeRecord(const UiAnswer& answer, void* record, uint32_t recordSize,
                uint32_t (*toHost)(void* record, size_t length)) {
  alignas(8) unsigned char scratch[sizeof(UISYSCONFIG_S)];
  static_assert(sizeof scratch >= sizeof(UISSL_PROFILE_S) && sizeof scratch >= sizeof(UIIPSEC_PROFILE_S) &&
                    sizeof scratch >= sizeof(UISESSION_S),
                "the scratch holds every record");
  const uint32_t size = recordSize < sizeof scratch ? recordSize : static_cast<uint32_t>(sizeof scratch);
  const uint32_t held = Support_BodyCopy(answer.body(), answer.bodyLength(), 0, scratch, size);
  toHost(scratch, held);
  if (held != 0) std::memcpy(record, scratch, held);
  VOS_memset_s(scratch, sizeof scratch, 0, held);  // passwords and keys
}

const CfmLines kSysConfigReadLines = {
    {"[Cfm system config read]", "[Cfm system config read][login connect fd get failed!]", "[Cfm system config read][ui sync send failed!]"},
    "[Cfm system config read][ui read system config start!]",
    "[Cfm system config read][ui read system config finish, message code is 0x%x]",
};
const CfmLines kSysConfigWriteLines = {
    {"[Cfm system config write]", "[Cfm system config write][ui get fd failed!]", "[Cfm system config write][ui sync send failed!]"},
    "[Cfm system config write][ui write system config start!]",
    "[Cfm system config write][ui write system config finish, message code is 0x%x]",
};
const CfmLines kSessionWriteLines = {
    {"[Cfm system config write session]", "[Cfm system config write session][ui get fd failed!]", "[Cfm system config write session][ui sync send failed!]"},
    "[Cfm system config write session][ui write system config start!]",
    "[Cfm system config write session][ui write system config finish, message code is 0x%x]",
};
const CfmLines kSessionReadLines = {
    {"[Cfm system config read session]", "[Cfm system config read session][login connect fd get failed!]", "[Cfm system config read session][ui sync send failed!]"},
    "[Cfm system config read session][ui read session start!]",
    "[Cfm system config read session][ui read session finish, message code is 0x%x]",
};
const CfmLines kProfileWriteLines = {
    {"[Cfm profile write]", "[Cfm profile write][ui get connect fd failed!]", "[Cfm profile write][profile wirte failed]"},
    nullptr,
    "[Cfm profile write][ui write profile finish, message code is 0x%x]",
};
const CfmLines kProfileReadLines = {
    {"[Cfm profile read]", "[Cfm profile read][ui get connect fd failed!]", "[Cfm profile read][profile read failed]"},
    nullptr,
    "[Cfm profile read][ui read profile finish, meaasge code is 0x%x]",
};
const CfmLines kProfileDeleteLines = {
    {"[Cfm profile delete]", "[Cfm profile delete][ui get connect fd failed!]", "[Cfm profile delete][profile delete failed]"},
    nullptr,
    "[Cfm profile delete][UI delete profile finish, message code is 0x%x]",
};
const CfmLines kProfileInputLines = {
    {"[Cfm profile input]", "[Cfm profile input][ui get connect fd failed!]", "[Cfm profile input][profile input failed]"},
    nullptr,
    "[Cfm profile input][ui input profile finish, message code is 0x%x]",
};
const CfmLines kProfileOutputLines = {
    {"[Cfm profile output]", "[Cfm profile output][ui get connect fd failed!]", "[Cfm profile output][profile output failed]"},
    nullptr,
    "[Cfm profile output][ui output profile finish, message code is 0x%x]",
};
const CfmLines kProfileSpecifyLines = {
    {"[Cfm profile specify link]", "[Cfm profile specify link][ui get connect fd failed!]", "[Cfm profile specify link][profile linktype get failed]"},
    nullptr,
    "[Cfm profile specify link][ui get specify profile finish, meaasge code is 0x%x]",
};

// What a profile's link type selects.
struct ProfileKind {
  uint32_t writeCode;
  uint32_t readCode;
  uint32_t recordSize;
};
constexpr ProfileKind kSslProfile = {CFM_SSL_PROFILE_WRITE, CFM_SSL_PROFILE_READ, sizeof(UISSL_PROFILE_S)};
constexpr ProfileKind kIpsecProfile = {CFM_IPSEC_PROFILE_WRITE, CFM_IPSEC_PROFILE_READ, sizeof(UIIPSEC_PROFILE_S)};

// Null for a type that names no profile record.
const ProfileKind* profileKind(LINK_TYPE linkType) {
  if (linkType == LINK_TYPE_SSL) return &kSslProfile;
  if (linkType == LINK_TYPE_IPSEC) return &kIpsecProfile;
  return nullptr;
}

union ProfileCopy {
  UISSL_PROFILE_S ssl;
  UIIPSEC_PROFILE_S ipsec;
};

bool isProfileLinkType(uint32_t linkType) { return linkType == LINK_TYPE_SSL || linkType == LINK_TYPE_IPSEC; }

// A request whose body is one GBK text without its terminator (delete, import, link type).
// The link is looked up before the text is converted, so a missing link is reported first.
uint32_t runGbkTextRequest(const CfmLines& lines, uint32_t code, const char* utf8, const char* gbkFailure,
                           UiAnswer& answer) {
  if (Support_RequestLink(lines.request) == static_cast<VosSocket>(-1)) return 1;
  GbkText gbk;
  if (!gbk.convert(utf8, gbkFailure)) return 1;
  return runCfm(lines, code, gbk.text(), gbk.length(), false, answer);
}

}  // namespace

uint32_t Cfm_SystemConfigRead(char* key, uint32_t* done, UISYSCONFIG_S* config) {
  if (key == nullptr || done == nullptr || config == nullptr) {
    logNull("[Cfm system config read][invalid parameter!]");
    return 1;
  }
  logStart(kSysConfigReadLines);
  UiAnswer answer;
  if (runCfm(kSysConfigReadLines, CFM_SYSCONFIG_READ, nullptr, 0, false, answer) != 0) return 1;
  *done = 0;
  if (inTable(answer) && answer.code() == CFM_ANSWER_SYSCONFIG_READ_SUCCESS) {
    takeRecord(answer, config, sizeof *config, Support_SysConfigNtohWithin);
    *done = 1;
  }
  return finish(kSysConfigReadLines, answer, key);
}

uint32_t Cfm_SystemConfigWrite(const UISYSCONFIG_S* config, char* key, uint32_t* done) {
  if (config == nullptr || key == nullptr || done == nullptr) {
    logNull("[Cfm system config write][invalid parameter!]");
    return 1;
  }
  logStart(kSysConfigWriteLines);
  UISYSCONFIG_S copy;
  std::memcpy(&copy, config, sizeof copy);
  Support_SysConfigHton(&copy);
  UiAnswer answer;
  const uint32_t sent = runCfm(kSysConfigWriteLines, CFM_SYSCONFIG_WRITE, &copy, sizeof copy, true, answer);
  VOS_memset_s(&copy, sizeof copy, 0, sizeof copy);  // it held the passwords
  if (sent != 0) return 1;
  if (inTable(answer) && answer.code() == CFM_ANSWER_SYSCONFIG_WRITE_SUCCESS) *done = 1;
  return finish(kSysConfigWriteLines, answer, key);
}

uint32_t Cfm_SystemConfigWriteSession(const UISESSION_S* session, uint32_t convertName, char* key, uint32_t* done) {
  if (session == nullptr || key == nullptr || done == nullptr) {
    logNull("[Cfm system config write session][invalid parameter!]");
    return 1;
  }
  logStart(kSessionWriteLines);
  if (Support_RequestLink(kSessionWriteLines.request) == static_cast<VosSocket>(-1)) return 1;
  UISESSION_S copy;
  std::memcpy(&copy, session, sizeof copy);
  if (convertName != 0) {
    // The field need not be terminated: convert (and log) only what lies inside it.
    char name[UISESSION_PROFILE_NAME_LEN + 1] = {};
    std::memcpy(name, session->ProfileName, UISESSION_PROFILE_NAME_LEN);
    GbkText gbk;
    if (!gbk.convert(name, GbkText::textLength(name), "[cfm sysConfig writeSession][Utf8toGBK failed][%s]")) {
      VOS_memset_s(&copy, sizeof copy, 0, sizeof copy);
      return 1;
    }
    vosNameFieldSet(copy.ProfileName, sizeof copy.ProfileName, gbk.text());
  }
  Support_SessionHton(&copy);
  UiAnswer answer;
  const uint32_t sent = runCfm(kSessionWriteLines, CFM_SESSION_WRITE, &copy, sizeof copy, true, answer);
  VOS_memset_s(&copy, sizeof copy, 0, sizeof copy);  // it held the password
  if (sent != 0) return 1;
  if (inTable(answer) && answer.code() == CFM_ANSWER_SESSION_WRITE_SUCCESS) *done = 1;
  return finish(kSessionWriteLines, answer, key);
}

uint32_t Cfm_SystemConfigReadSession(const char* profileName, char* key, uint32_t* done, UISESSION_S* session) {
  if (key == nullptr || done == nullptr || session == nullptr) {
    logNull("[Cfm system config read session][invalid parameter!]");
    return 1;
  }
  logStart(kSessionReadLines);
  const uint32_t nameLength = profileName != nullptr ? GbkText::textLength(profileName) : 0;
  UiAnswer answer;
  if (runCfm(kSessionReadLines, CFM_SESSION_READ, profileName, nameLength, false, answer) != 0) return 1;
  *done = 0;
  if (inTable(answer) && answer.code() == CFM_ANSWER_SESSION_READ_SUCCESS) {
    takeRecord(answer, session, sizeof *session, Support_SessionNtohWithin);
    *done = 1;
  }
  return finish(kSessionReadLines, answer, key);
}

uint32_t Cfm_ProfileWrite(const char* profileName, LINK_TYPE linkType, const void* profile, char* key,
                          uint32_t* done) {
  if (profileName == nullptr || profile == nullptr || key == nullptr || done == nullptr) {
    logNull("[Cfm profile write][input null pointer]");
    return 1;
  }
  if (Support_RequestLink(kProfileWriteLines.request) == static_cast<VosSocket>(-1)) return 1;
  GbkText gbk;
  if (!gbk.convert(profileName, "[Cfm profile write][utf8toGBK failed][%s]")) return 1;
  const ProfileKind* kind = profileKind(linkType);
  if (kind == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s", "[Cfm profile write][profile type is invalid]");
    return 1;
  }
  // The record in network order, then the GBK name.
  std::vector<char> body(kind->recordSize + gbk.length());
  ProfileCopy copy;
  std::memcpy(&copy, profile, kind->recordSize);
  if (linkType == LINK_TYPE_SSL) {
    Support_SslProfileHton(&copy.ssl);
  } else {
    Support_IpsecProfileHton(&copy.ipsec);
  }
  std::memcpy(body.data(), &copy, kind->recordSize);
  VOS_memset_s(&copy, sizeof copy, 0, sizeof copy);  // it held the keys
  std::memcpy(body.data() + kind->recordSize, gbk.text(), gbk.length());
  UiAnswer answer;
  const uint32_t sent = runCfm(kProfileWriteLines, kind->writeCode, body.data(),
                               static_cast<uint32_t>(body.size()), true, answer);
  VOS_memset_s(body.data(), body.size(), 0, body.size());
  if (sent != 0) return 1;
  if (inTable(answer) &&
      (answer.code() == CFM_ANSWER_SSL_WRITE_SUCCESS || answer.code() == CFM_ANSWER_IPSEC_WRITE_SUCCESS)) {
    *done = 1;
  }
  return finish(kProfileWriteLines, answer, key);
}

uint32_t Cfm_ProfileRead(const char* profileName, LINK_TYPE linkType, void* profile, char* key, uint32_t* done) {
  if (profileName == nullptr || profile == nullptr || key == nullptr || done == nullptr) {
    logNull("[Cfm profile read][input null Pointer\r\n]");
    return 1;
  }
  if (Support_RequestLink(kProfileReadLines.request) == static_cast<VosSocket>(-1)) return 1;
  GbkText gbk;
  if (!gbk.convert(profileName, "[Cfm profile read][utf8toGBK failed][%s]")) return 1;
  const ProfileKind* kind = profileKind(linkType);
  if (kind == nullptr) {
    DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "%s", "[Cfm profile read][profile type is invalid\r\n]");
    return 1;
  }
  UiAnswer answer;
  if (runCfm(kProfileReadLines, kind->readCode, gbk.text(), gbk.length(), false, answer) != 0) return 1;
  if (inTable(answer)) {
    if (answer.code() == CFM_ANSWER_SSL_READ_SUCCESS || answer.code() == CFM_ANSWER_IPSEC_READ_SUCCESS) *done = 1;
    // Whatever the code, the body goes into the record; a refused count leaves it partly
    // converted, as the converter logs.
    takeRecord(answer, profile, kind->recordSize,
               linkType == LINK_TYPE_SSL ? Support_SslProfileNtohWithin : Support_IpsecProfileNtohWithin);
  }
  return finish(kProfileReadLines, answer, key);
}

uint32_t Cfm_ProfileDelete(const char* profileName, char* key, uint32_t* done) {
  if (profileName == nullptr || key == nullptr || done == nullptr) {
    logNull("[Cfm profile delete][input null pointer\r\n]");
    return 1;
  }
  UiAnswer answer;
  if (runGbkTextRequest(kProfileDeleteLines, CFM_PROFILE_DELETE, profileName,
                        "[Cfm profile delete][utf8toGBK failed][%s]", answer) != 0) {
    return 1;
  }
  if (inTable(answer) && answer.code() == CFM_ANSWER_DELETE_SUCCESS) *done = 1;
  return finish(kProfileDeleteLines, answer, key);
}

uint32_t Cfm_ProfileInput(const char* filePath, LINK_TYPE* linkType, char* key, uint32_t* done) {
  if (filePath == nullptr || linkType == nullptr || key == nullptr || done == nullptr) {
    logNull("[Cfm profile input][input null pointer]");
    return 1;
  }
  UiAnswer answer;
  if (runGbkTextRequest(kProfileInputLines, CFM_PROFILE_INPUT, filePath, "[Cfm profile input][utf8toGBK failed][%s]",
                        answer) != 0) {
    return 1;
  }
  if (inTable(answer) && answer.code() == CFM_ANSWER_INPUT_SUCCESS) {
    const uint32_t type = firstWord(answer);
    *linkType = static_cast<LINK_TYPE>(type);
    if (isProfileLinkType(type)) *done = 1;
  }
  return finish(kProfileInputLines, answer, key);
}

uint32_t Cfm_ProfileOutput(const char* destPath, const char* profileName, char* key, uint32_t* done) {
  if (destPath == nullptr || profileName == nullptr || key == nullptr || done == nullptr) {
    logNull("[Cfm profile output][input null pointer\r\n]");
    return 1;
  }
  if (Support_RequestLink(kProfileOutputLines.request) == static_cast<VosSocket>(-1)) return 1;
  GbkText gbkPath;
  GbkText gbkName;
  if (!gbkPath.convert(destPath, "[Cfm profile output][utf8toGBK failed][%s]") ||
      !gbkName.convert(profileName, "[Cfm profile output][utf8toGBK failed][%s]")) {
    return 1;
  }
  UIPROFILE_EXPORT_S body = {};
  vosNameFieldSet(body.ProfileName, sizeof body.ProfileName, gbkName.text());
  vosNameFieldSet(body.DestPath, sizeof body.DestPath, gbkPath.text());
  UiAnswer answer;
  if (runCfm(kProfileOutputLines, CFM_PROFILE_OUTPUT, &body, sizeof body, false, answer) != 0) return 1;
  if (inTable(answer) && answer.code() == CFM_ANSWER_OUTPUT_SUCCESS) *done = 1;
  return finish(kProfileOutputLines, answer, key);
}

uint32_t Cfm_ProfileSpecifyLink(const char* profileName, LINK_TYPE* linkType, char* key, uint32_t* done) {
  if (profileName == nullptr || linkType == nullptr || key == nullptr || done == nullptr) {
    logNull("[Cfm profile specify link][input null pointer]");
    return 1;
  }
  UiAnswer answer;
  if (runGbkTextRequest(kProfileSpecifyLines, CFM_PROFILE_SPECIFY_LINK, profileName,
                        "[Cfm profile specify link][utf8toGBK failed][%s]", answer) != 0) {
    return 1;
  }
  if (!inTable(answer)) return finish(kProfileSpecifyLines, answer, key);
  const uint32_t type = firstWord(answer);
  *linkType = static_cast<LINK_TYPE>(type);
  if (!isProfileLinkType(type)) return finish(kProfileSpecifyLines, answer, key, CFM_ANSWER_SPECIFY_FAIL);
  if (answer.code() == CFM_ANSWER_SPECIFY_SUCCESS) *done = 1;
  return finish(kProfileSpecifyLines, answer, key);
}
