/*
 * Tidies a Windows path purely as text, without looking at the disk: the root is split off, "."
 * and ".." are folded out of the remaining parts, and these are joined again with single
 * backslashes. The result is built apart and copied last, so a failure leaves the destination as
 * it was.
 */
#include "win32_shlwapi.h"

#include <cstring>
#include <string>
#include <vector>

#include "win32_errors.h"

BOOL PathCanonicalizeA(LPSTR destination, LPCSTR path) {
  if (destination == nullptr || path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string text(path);
  // The root part ("C:\", "\" or "\\server") is never climbed past.
  size_t rootLength = 0;
  if (text.size() >= 2 && text[1] == ':') rootLength = text.size() >= 3 && text[2] == '\\' ? 3 : 2;
  else if (text.compare(0, 2, "\\\\") == 0) rootLength = 2;
  else if (!text.empty() && text[0] == '\\') rootLength = 1;
  std::string root = text.substr(0, rootLength);
  std::vector<std::string> parts;
  std::string part;
  const bool trailing = text.size() > rootLength && text.back() == '\\';
  // The loop runs one step past the end to close the last part. "C:\a\.\b\..\c" leaves the parts a
  // and c, giving "C:\a\c".
  for (size_t i = rootLength; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\\') {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (part != "." && !part.empty()) {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += text[i];
    }
  }
  std::string result = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) result += '\\';
    result += parts[i];
  }
  if (trailing && !parts.empty()) result += '\\';
  if (result.empty()) result = "\\";
  if (result.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  std::memcpy(destination, result.c_str(), result.size() + 1);
  return TRUE;
}
