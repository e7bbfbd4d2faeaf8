// Key coverage of the language files: every key the programs look up has a text in every
// language, read the way the programs read the files.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTextCodec>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "key_literals.h"
#include "ui_msg_code.h"

namespace {

const QString kLanguageDir = QStringLiteral(TRELVIO_LANGUAGE_DIR);
const char* const kLanguages[] = {"1033", "2052"};

// Keys of other INI files that the programs read with the same "/SECTION/KEY" form: the new
// client's version file, not a language file.
const std::set<std::string> kOtherFileKeys = {"/GLOBAL/ClientVersion"};

std::vector<std::string> readKeyList() {
  std::ifstream in(TRELVIO_KEY_LIST);
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) {
      keys.push_back(line);
    }
  }
  return keys;
}

const std::vector<std::string>& keyList() {
  static const std::vector<std::string> keys = readKeyList();
  return keys;
}

std::set<std::string> keySet() { return {keyList().begin(), keyList().end()}; }

// The language file of one language, opened as the GUI opens it: INI format, codec "UTF_8".
std::unique_ptr<QSettings> openLabels(const char* language) {
  auto settings = std::make_unique<QSettings>(kLanguageDir + "/" + language + "/l_UILabel.ini", QSettings::IniFormat);
  settings->setIniCodec("UTF_8");
  return settings;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    text += "\n  " + item;
  }
  return text;
}

TEST(LanguageKeyList, IsWellFormedAndUnique) {
  ASSERT_FALSE(keyList().empty()) << "no key list at " << TRELVIO_KEY_LIST;
  std::vector<std::string> bad;
  for (const std::string& key : keyList()) {
    KeyLiteralScan scan;
    classifyLiteral("keys.txt", key, {}, scan);
    if (scan.keys.size() != 1 || key[0] != '/') {
      bad.push_back(key);
    }
  }
  EXPECT_TRUE(bad.empty()) << "not in the form /SECTION/KEY:" << joined(bad);
  EXPECT_EQ(keySet().size(), keyList().size()) << "a key is listed twice";
}

TEST(LanguageFiles, EveryListedKeyHasATextInEveryLanguage) {
  // The GUI names the codec "UTF_8"; a name Qt did not know would leave the files read as Latin-1.
  ASSERT_NE(QTextCodec::codecForName("UTF_8"), nullptr);
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    auto labels = openLabels(language);
    ASSERT_EQ(labels->status(), QSettings::NoError);
    std::vector<std::string> empty;
    for (const std::string& key : keyList()) {
      // toString() of an unquoted value with a comma is "": QSettings made it a list.
      if (labels->value(QString::fromStdString(key)).toString().isEmpty()) {
        empty.push_back(key);
      }
    }
    EXPECT_TRUE(empty.empty()) << empty.size() << " keys without a text:" << joined(empty);
  }
}

TEST(LanguageFiles, HoldOnlyListedKeys) {
  const std::set<std::string> listed = keySet();
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    std::vector<std::string> unlisted;
    for (const QString& key : openLabels(language)->allKeys()) {
      if (listed.count("/" + key.toStdString()) == 0) {
        unlisted.push_back(key.toStdString());
      }
    }
    EXPECT_TRUE(unlisted.empty()) << "keys missing from the key list:" << joined(unlisted);
  }
}

TEST(LanguageFiles, AreValidUtf8) {
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    QFile file(kLanguageDir + "/" + language + "/l_UILabel.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTextCodec::ConverterState state;
    const QByteArray bytes = file.readAll();
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    EXPECT_EQ(state.invalidChars, 0);
  }
  // The Chinese file's captions really decode to Chinese.
  const QString ok = openLabels("2052")->value("/GLOBAL/OK").toString();
  ASSERT_FALSE(ok.isEmpty());
  EXPECT_TRUE(ok.at(0).unicode() >= 0x4E00 && ok.at(0).unicode() <= 0x9FA5) << ok.toStdString();
}

// Texts in which every "0" is replaced by a number: a second "0" would be replaced as well.
TEST(LanguageFiles, NumberPlaceholdersHoldExactlyOneZero) {
  const char* const keys[] = {"/UI_LOGINKEY/UI_LOGINKEY_MATURITY", "/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_MINLEN",
                              "/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_MAXLEN", "/UI_CHANGEPWD/UI_CHANGEPWD_LABEL_COMPLEXITY"};
  for (const char* language : kLanguages) {
    auto labels = openLabels(language);
    for (const char* key : keys) {
      EXPECT_EQ(labels->value(key).toString().count('0'), 1) << language << " " << key;
    }
  }
}

// The list of languages is read without a codec: plain ASCII, other characters as "\x" escapes,
// one key per language folder whose display text (after its last "-") is not empty.
TEST(LanguageList, NamesEveryLanguageFolderWithADisplayText) {
  QFile file(kLanguageDir + "/language.ini");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  for (const char byte : file.readAll()) {
    ASSERT_GE(static_cast<unsigned char>(byte), 0x09) << "a control byte in language.ini";
    ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << "a non-ASCII byte in language.ini";
  }
  QSettings list(kLanguageDir + "/language.ini", QSettings::IniFormat);
  QStringList listed = list.childKeys();
  listed.sort();
  EXPECT_EQ(listed, QStringList({"1033", "2052"}));
  for (const char* language : kLanguages) {
    const QString display = list.value(language).toString();
    EXPECT_FALSE(display.mid(display.lastIndexOf('-') + 1).isEmpty()) << language;
    EXPECT_TRUE(QFile::exists(kLanguageDir + "/" + language + "/l_UILabel.ini")) << language;
  }
  EXPECT_EQ(list.value("2052").toString(), QString::fromUtf8("简体中文"));
}

TEST(LanguageKeyList, HoldsEveryKeyOfTheServiceClientsTables) {
  const std::set<std::string> listed = keySet();
  const RetMsgFamily families[] = {RetMsgFamily::PREF, RetMsgFamily::AUTH,  RetMsgFamily::AUTH_NORMAL,
                                   RetMsgFamily::EPS,  RetMsgFamily::CNEM,  RetMsgFamily::IPSEC,
                                   RetMsgFamily::LOGOUT, RetMsgFamily::CFM};
  std::vector<std::string> missing;
  size_t walked = 0;
  for (const RetMsgFamily family : families) {
    // One past the end gives the fallback key.
    for (uint32_t index = 0; index <= Support_RetKeyTableSize(family); ++index) {
      const std::string key = Support_GetRetMsgKey(family, index);
      if (key.empty()) {
        continue;  // a slot without a key shows an empty text
      }
      ++walked;
      if (listed.count(key) == 0) {
        missing.push_back(key);
      }
    }
  }
  EXPECT_GT(walked, 100u);
  EXPECT_TRUE(missing.empty()) << "answer keys missing from the key list:" << joined(missing);
}

TEST(LanguageKeyList, HoldsEveryKeyOfTheSourcesAndForms) {
  const std::set<std::string> listed = keySet();
  const std::filesystem::path source(TRELVIO_SOURCE_DIR);
  const KeyLiteralScan scan = scanKeyLiterals({source / "gui", source / "updater"}, listed);
  std::vector<std::string> unlisted;
  for (const KeyLiteral& literal : scan.keys) {
    const std::string key = withLeadingSlash(literal.text);
    if (listed.count(key) == 0 && kOtherFileKeys.count(key) == 0) {
      unlisted.push_back(literal.text + "  (" + literal.file + ")");
    }
  }
  EXPECT_TRUE(unlisted.empty()) << "keys used but not listed:" << joined(unlisted);
  std::vector<std::string> glued;
  for (const KeyLiteral& literal : scan.fragments) {
    glued.push_back(literal.text + "  (" + literal.file + ")");
  }
  EXPECT_TRUE(glued.empty()) << "keys are written in full, never glued together:" << joined(glued);
}

// The scan itself: what counts as a key, a glued fragment, or neither.
TEST(KeyLiteralScan, TellsKeysFromFragments) {
  const std::set<std::string> listed = {"/UI_MAIN/UI_MAIN_CN_DIR", "/GLOBAL/OK"};
  const std::string source = R"cpp(
    // "/UI_MAIN/UI_MAIN_IN_A_COMMENT" is no use of a key.
    /* "/UI_MAIN/" neither */
    text = getText("/UI_MAIN/UI_MAIN_CN_DIR") + getText("UI_MAIN/UI_MAIN_OLD_CLIENT_OPEN");
    glued = QString("/UI_PROFILEINFO/UI_PROFILEINFO_") + item;
    section = QString("/UI_MAIN/") + key;
    bare = "UI_MAIN_CN_DIR";
    caption = "OK";
    quote = '"';
    raw = R"x(/RETURN_CFM_MSGCODE/CFM_MSGCODE_PROFILE_IS_EXIST)x";
    path = "image/ICON32.ico";
  )cpp";
  KeyLiteralScan scan;
  for (const std::string& literal : cppStringLiterals(source)) {
    classifyLiteral("snippet", literal, listed, scan);
  }
  std::vector<std::string> keys, fragments;
  for (const KeyLiteral& k : scan.keys) keys.push_back(k.text);
  for (const KeyLiteral& f : scan.fragments) fragments.push_back(f.text);
  EXPECT_EQ(keys, (std::vector<std::string>{"/UI_MAIN/UI_MAIN_CN_DIR", "UI_MAIN/UI_MAIN_OLD_CLIENT_OPEN",
                                            "/RETURN_CFM_MSGCODE/CFM_MSGCODE_PROFILE_IS_EXIST"}));
  EXPECT_EQ(fragments, (std::vector<std::string>{"/UI_PROFILEINFO/UI_PROFILEINFO_", "/UI_MAIN/", "UI_MAIN_CN_DIR"}));

  KeyLiteralScan formScan;
  for (const std::string& text :
       formStrings(R"(<property name="text"><string notr="true">/UI_ABOUT/UI_ABOUT_TITLE</string></property>)")) {
    classifyLiteral("form", text, listed, formScan);
  }
  ASSERT_EQ(formScan.keys.size(), 1u);
  EXPECT_EQ(formScan.keys[0].text, "/UI_ABOUT/UI_ABOUT_TITLE");
}

}  // namespace
