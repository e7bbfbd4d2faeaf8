#include "ini_file.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vos_file.h"
#include "vos_print.h"
#include "vos_string.h"
#include "xkr_mem.h"

namespace {

char g_path[INI_PATH_MAX];
char* g_buffer = nullptr;
uint32_t g_length = 0;

constexpr uint32_t kLineTextMax = INI_LINE_TEXT_SIZE - 1;
constexpr uint32_t kNumberSize = 64;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isBreak(char c) { return c == '\r' || c == '\n'; }
bool isQuote(char c) { return c == '"' || c == '\''; }
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool hasLineBreak(const char* text) { return text != nullptr && std::strpbrk(text, "\r\n") != nullptr; }

// One line of the loaded buffer, as the walks see it.
struct Line {
  uint32_t kind;
  char text[INI_LINE_TEXT_SIZE];
  const char* start;
  const char* contentEnd;
  const char* end;
  const char* next;
};

bool readLine(const char* at, Line& line) {
  const char* bufferEnd = g_buffer + g_length;
  if (g_buffer == nullptr || at >= bufferEnd) return false;
  line.start = at;
  line.kind = Ini_ParseLine(at, static_cast<uint32_t>(bufferEnd - at), line.text, &line.contentEnd, &line.end,
                            &line.next);
  return true;
}

// The section name of a section line's text: "]" dropped, blanks trimmed after "[".
char* sectionName(char* text) {
  const size_t length = std::strlen(text);
  text[length - 1] = '\0';
  return Ini_Trim(text + 1);
}

// Writes the pieces of the new file in order; false when it cannot be written whole.
struct Piece {
  const char* bytes;
  size_t length;
};

bool writeFile(const char* mode, const Piece* pieces, size_t count) {
  char canonical[MAX_PATH];
  if (std::strlen(g_path) >= 261 || !PathCanonicalizeA(canonical, g_path)) return false;
  FILE* file = nullptr;
  if (VOS_OpenFile(canonical, &file, mode) != VOS_OK || file == nullptr) return false;
  bool whole = true;
  for (size_t i = 0; i < count; ++i) {
    if (pieces[i].length != 0 &&
        VOS_WriteFile(file, pieces[i].bytes, static_cast<uint32_t>(pieces[i].length)) != VOS_OK) {
      whole = false;
    }
  }
  if (VOS_CloseFile(file) != VOS_OK) whole = false;
  return whole;
}

uint32_t reloadAfterWrite() {
  char path[INI_PATH_MAX];
  std::memcpy(path, g_path, sizeof path);
  Ini_Load(path);
  return 1;
}

}  // namespace

uint32_t Ini_Load(const char* path) {
  Ini_Unload();
  if (path == nullptr || std::strlen(path) >= INI_PATH_MAX) return 1;
  // Whole paths compare: "a.ini" after "a.ini.bak" is another file.
  if (std::strcmp(path, g_path) != 0) {
    std::memset(g_path, 0, sizeof g_path);
    std::memcpy(g_path, path, std::strlen(path));
  }
  FILE* file = nullptr;
  if (VOS_OpenFile(g_path, &file, "rb") != VOS_OK || file == nullptr) return 1;
  uint32_t ignored = 0;
  uint32_t size = 0;
  if (VOS_Seek(file, VOS_SEEK_END, 0, &ignored) != VOS_OK || VOS_Seek(file, VOS_SEEK_CUR, 0, &size) != VOS_OK ||
      size == UINT32_MAX) {
    VOS_CloseFile(file);
    return 1;
  }
  char* buffer = static_cast<char*>(VOS_Malloc(0, size + 1));
  if (buffer == nullptr) {
    VOS_CloseFile(file);
    return 1;
  }
  std::memset(buffer, 0, static_cast<size_t>(size) + 1);
  if (VOS_Seek(file, VOS_SEEK_SET, 0, &ignored) != VOS_OK) {
    // The block is released: a failed load leaves nothing loaded.
    VOS_Free(buffer);
    VOS_CloseFile(file);
    return 1;
  }
  uint32_t read = 0;
  VOS_ReadFile(file, buffer, size, &read);
  VOS_CloseFile(file);
  g_buffer = buffer;
  g_length = read;
  return 0;
}

void Ini_Unload() {
  if (g_buffer != nullptr) VOS_Free(g_buffer);
  g_buffer = nullptr;
  g_length = 0;
}

uint32_t Ini_ParseLine(const char* start, uint32_t left, char* text, const char** contentEnd, const char** lineEnd,
                       const char** nextStart) {
  const char* end = start;
  const char* limit = start + left;
  while (end < limit && *end != '\0' && !isBreak(*end)) ++end;
  const char* next = end;
  if (next < limit && *next == '\0') {
    ++next;
  } else {
    for (int breaks = 0; breaks < 2 && next < limit && isBreak(*next); ++breaks) ++next;
  }
  if (lineEnd != nullptr) *lineEnd = end;
  if (nextStart != nullptr) *nextStart = next;

  const char* first = start;
  while (first < end && (isBlank(*first) || isQuote(*first))) ++first;
  if (first == end) {
    if (contentEnd != nullptr) *contentEnd = first;
    if (text != nullptr) text[0] = '\0';
    return INI_LINE_EMPTY;
  }
  const char* last = end - 1;
  while (isBlank(*last) || isQuote(*last)) --last;
  size_t trailingBlanks = 0;
  for (const char* p = last + 1; p < end; ++p) {
    if (isBlank(*p)) ++trailingBlanks;
  }
  const char* textEnd = end - trailingBlanks;
  if (contentEnd != nullptr) *contentEnd = textEnd;
  const size_t length = static_cast<size_t>(textEnd - first);
  if (length > kLineTextMax) return INI_LINE_UNUSABLE;
  if (text == nullptr) return INI_LINE_UNUSABLE;
  std::memcpy(text, first, length);
  text[length] = '\0';
  if (text[0] == '[' && text[length - 1] == ']' && length >= 2) return INI_LINE_SECTION;
  return std::strchr(text, '=') != nullptr ? INI_LINE_KEY : INI_LINE_UNUSABLE;
}

char* Ini_Trim(char* text) {
  if (text == nullptr) return nullptr;
  char* first = text;
  while (isBlank(*first)) ++first;
  size_t length = std::strlen(first);
  while (length > 0 && isBlank(first[length - 1])) --length;
  std::memmove(text, first, length);
  text[length] = '\0';
  return text;
}

int32_t Ini_StrCaseCmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 1;
  for (;; ++a, ++b) {
    const char x = foldAscii(*a);
    const char y = foldAscii(*b);
    if (x != y) return static_cast<unsigned char>(x) - static_cast<unsigned char>(y);
    if (x == '\0') return 0;
  }
}

void Ini_SplitKeyValue(char* text, char** key, char** value) {
  if (text == nullptr || key == nullptr || value == nullptr) return;
  char* equals = std::strchr(text, '=');
  if (equals == nullptr) return;
  *equals = '\0';
  *key = Ini_Trim(text);
  *value = Ini_Trim(equals + 1);
}

uint32_t Ini_GetString(const char* section, const char* key, char* buffer, uint32_t size, const char* defaultText) {
  if (g_buffer == nullptr || key == nullptr) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  }
  bool entered = false;
  Line line;
  for (const char* at = g_buffer; readLine(at, line); at = line.next) {
    if (line.kind == INI_LINE_SECTION) {
      if (entered || section == nullptr) break;
      entered = Ini_StrCaseCmp(sectionName(line.text), section) == 0;
    } else if (line.kind == INI_LINE_KEY) {
      if (section == nullptr) entered = true;
      if (!entered) continue;
      char* name = nullptr;
      char* value = nullptr;
      Ini_SplitKeyValue(line.text, &name, &value);
      if (Ini_StrCaseCmp(name, key) != 0) continue;
      if (value[0] == '\0') break;
      if (buffer == nullptr) return 1;
      if (size > 0) {
        const size_t length = std::min<size_t>(std::strlen(value), size - 1);
        std::memcpy(buffer, value, length);
        buffer[length] = '\0';
      }
      return 1;
    }
  }
  if (buffer == nullptr || size == 0) return 0;
  if (defaultText == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  const size_t length = std::min<size_t>(std::strlen(defaultText), size - 1);
  std::memmove(buffer, defaultText, length);
  buffer[length] = '\0';
  return 0;
}

uint32_t Ini_GetStringUnquoted(const char* section, const char* key, char* buffer, uint32_t size,
                               const char* defaultText) {
  const uint32_t found = Ini_GetString(section, key, buffer, size, defaultText);
  if (found == 1 && buffer != nullptr) {
    const size_t length = std::strlen(buffer);
    if (length >= 2 && isQuote(buffer[0]) && buffer[length - 1] == buffer[0]) {
      std::memmove(buffer, buffer + 1, length - 2);
      buffer[length - 2] = '\0';
    }
  }
  return found;
}

int32_t Ini_GetInt(const char* section, const char* key, int32_t defaultValue) {
  char text[kNumberSize];
  if (Ini_GetString(section, key, text, sizeof text, nullptr) != 1) return defaultValue;
  // Base detection: decimal, "0x" hexadecimal, a leading 0 octal.
  char* end = nullptr;
  return VOS_strtol(text, &end, 0);
}

double Ini_GetDouble(const char* section, const char* key, double defaultValue) {
  char text[kNumberSize];
  if (Ini_GetString(section, key, text, sizeof text, nullptr) != 1) return defaultValue;
  double value = 0;
  if (VOS_StrToDouble(text, &value) != 0) return 0;
  // Truncated toward zero to a whole 32-bit number.
  if (!(value < 2147483647.0)) return value != value ? 0 : 2147483647.0;
  if (value <= -2147483648.0) return -2147483648.0;
  return static_cast<double>(static_cast<int32_t>(value));
}

uint32_t Ini_FindSection(const char* section, IniSectionPos* pos) {
  if (pos == nullptr) return 0;
  std::memset(pos, 0, sizeof *pos);
  bool found = false;
  Line line;
  for (const char* at = g_buffer; readLine(at, line); at = line.next) {
    pos->afterWalk = line.next;
    if (line.kind == INI_LINE_SECTION) {
      if (found || section == nullptr) break;
      if (Ini_StrCaseCmp(sectionName(line.text), section) == 0) {
        found = true;
        pos->start = line.start;
        pos->headEnd = line.contentEnd;
        pos->body = line.next;
        pos->end = line.next;
      }
      continue;
    }
    if (!found && section == nullptr && line.kind == INI_LINE_KEY) {
      found = true;
      pos->start = line.start;
      pos->headEnd = line.start;
      pos->body = line.start;
    }
    if (found && (line.kind == INI_LINE_EMPTY || line.kind == INI_LINE_KEY)) pos->end = line.next;
  }
  return found ? 1 : 0;
}

uint32_t Ini_SetString(const char* section, const char* key, const char* value) {
  if (g_buffer == nullptr || key == nullptr) return 0;
  // A line break in any of the three would write keys or sections of its own.
  if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) return 0;
  IniSectionPos pos;
  const char* bufferEnd = g_buffer + g_length;
  // A file whose last line has no line break gets one before anything is added after it.
  const bool needsBreak = g_length > 0 && !isBreak(bufferEnd[-1]);

  if (Ini_FindSection(section, &pos) == 0) {
    if (value == nullptr || section == nullptr) return 0;
    const bool global = std::strncmp(section, "GLOBAL", std::strlen(section)) == 0;
    char text[3 * INI_LINE_TEXT_SIZE];
    if (VOS_snprintf_s(text, sizeof text, sizeof text - 1, global ? "%s[%s]\n%s = %s\n" : "%s\n[%s]\n%s = %s\n",
                       needsBreak ? "\n" : "", section, key, value) < 0) {
      return 0;
    }
    const Piece pieces[] = {{text, std::strlen(text)}};
    if (!writeFile("ab", pieces, 1)) return 0;
    return reloadAfterWrite();
  }

  Line line;
  for (const char* at = pos.body; at < bufferEnd && readLine(at, line); at = line.next) {
    if (line.kind == INI_LINE_SECTION) break;
    if (line.kind != INI_LINE_KEY) continue;
    char* name = nullptr;
    char* old = nullptr;
    Ini_SplitKeyValue(line.text, &name, &old);
    if (Ini_StrCaseCmp(name, key) != 0) continue;
    char text[2 * INI_LINE_TEXT_SIZE];
    text[0] = '\0';
    if (value != nullptr && VOS_snprintf_s(text, sizeof text, sizeof text - 1, "%s = %s", key, value) < 0) return 0;
    const char* rest = value != nullptr ? line.end : line.next;
    const Piece pieces[] = {{g_buffer, static_cast<size_t>(line.start - g_buffer)},
                            {text, std::strlen(text)},
                            {rest, static_cast<size_t>(bufferEnd - rest)}};
    if (!writeFile("wb", pieces, 3)) return 0;
    return reloadAfterWrite();
  }

  if (value == nullptr) return 0;
  char text[2 * INI_LINE_TEXT_SIZE];
  const bool breakFirst = pos.end > g_buffer && !isBreak(pos.end[-1]);
  if (VOS_snprintf_s(text, sizeof text, sizeof text - 1, "%s%s = %s\n", breakFirst ? "\n" : "", key, value) < 0) {
    return 0;
  }
  const Piece pieces[] = {{g_buffer, static_cast<size_t>(pos.end - g_buffer)},
                          {text, std::strlen(text)},
                          {pos.end, static_cast<size_t>(bufferEnd - pos.end)}};
  if (!writeFile("wb", pieces, 3)) return 0;
  return reloadAfterWrite();
}

uint32_t Ini_SetInt(const char* section, const char* key, int32_t value, uint32_t base) {
  char text[kNumberSize];
  const char* format = base == 8 ? "0%o" : base == 16 ? "0x%x" : "%d";
  if (VOS_snprintf_s(text, sizeof text, sizeof text - 1, format, value) < 0) return 0;
  return Ini_SetString(section, key, text);
}
