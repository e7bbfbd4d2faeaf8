// A small reader and writer of INI text files: one loaded file per process, no lock
// (used from one thread at start-up).
#pragma once

#include <cstdint>

enum IniLineClass : uint32_t {
  INI_LINE_UNUSABLE = 1,  // over 1023 characters, or neither a section line nor holding "="
  INI_LINE_EMPTY = 2,
  INI_LINE_SECTION = 3,
  INI_LINE_KEY = 4,
};

constexpr uint32_t INI_PATH_MAX = 260;   // with the terminating zero
constexpr uint32_t INI_LINE_TEXT_SIZE = 1024;

// Where a section lies in the loaded buffer.
struct IniSectionPos {
  const char* start;     // the section line (or the first key line before any section)
  const char* headEnd;   // end of the section line's text
  const char* body;      // first line after the section line
  const char* end;       // after the section's last empty, section or key line: where a key is inserted
  const char* afterWalk; // after the line that ended the walk
};

uint32_t Ini_Load(const char* path);
void Ini_Unload();
uint32_t Ini_GetString(const char* section, const char* key, char* buffer, uint32_t size, const char* defaultText);
uint32_t Ini_GetStringUnquoted(const char* section, const char* key, char* buffer, uint32_t size,
                               const char* defaultText);
int32_t Ini_GetInt(const char* section, const char* key, int32_t defaultValue);
double Ini_GetDouble(const char* section, const char* key, double defaultValue);
// Writes (or, with a null value, deletes) a key and reloads the file: 1 written, else 0.
// Section, key and value must hold no CR or LF. A null section writes only where keys
// before the first section exist already (there is no section line to add for it).
uint32_t Ini_SetString(const char* section, const char* key, const char* value);
uint32_t Ini_SetInt(const char* section, const char* key, int32_t value, uint32_t base);

uint32_t Ini_ParseLine(const char* start, uint32_t left, char* text, const char** contentEnd, const char** lineEnd,
                       const char** nextStart);
uint32_t Ini_FindSection(const char* section, IniSectionPos* pos);
char* Ini_Trim(char* text);
int32_t Ini_StrCaseCmp(const char* a, const char* b);
void Ini_SplitKeyValue(char* text, char** key, char** value);
