// The INI reader on arbitrary bytes: line parsing over the raw input, then the whole
// file loaded and searched the way the client reads its settings.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ini_file.h"

namespace {

void removeScratch();

// In the current folder (the target's work folder), one name per process.
const std::string& scratchPath() {
  static const std::string path = "fuzz-ini-" + std::to_string(getpid()) + ".ini";
  static const bool cleanedAtExit = (std::atexit(removeScratch), true);
  (void)cleanedAtExit;
  return path;
}

void removeScratch() { std::remove(scratchPath().c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  for (const char* at = text; at < text + size;) {
    char line[INI_LINE_TEXT_SIZE];
    const char* contentEnd = nullptr;
    const char* lineEnd = nullptr;
    const char* next = nullptr;
    Ini_ParseLine(at, static_cast<uint32_t>(text + size - at), line, &contentEnd, &lineEnd, &next);
    if (next <= at || next > text + size || lineEnd < at || lineEnd > next) __builtin_trap();
    at = next;
  }

  std::FILE* file = std::fopen(scratchPath().c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  if (Ini_Load(scratchPath().c_str()) != 0) return 0;
  char value[64];
  Ini_GetString("GLOBAL", "ClientLogLevel", value, sizeof value, "1");
  Ini_GetStringUnquoted(nullptr, "a", value, sizeof value, nullptr);
  Ini_GetStringUnquoted("s", "k", value, 2, "default");
  Ini_GetInt("GLOBAL", "ClientLogLevel", 1);
  Ini_GetDouble("x", "y", 0.5);
  IniSectionPos pos;
  Ini_FindSection("GLOBAL", &pos);
  Ini_FindSection(nullptr, &pos);
  // The writer on the same bytes: replace or insert, then delete, each reloading.
  Ini_SetString("GLOBAL", "ClientLogLevel", "2");
  Ini_SetString(nullptr, "a", nullptr);
  Ini_SetString("s", "k", "v");
  Ini_Unload();
  return 0;
}
