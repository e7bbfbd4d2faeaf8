// System message texts of the stand-in.
#include "win32_message.h"

#include <cstdlib>
#include <cstring>

#include "win32_errors.h"

namespace {

struct MessageText {
  DWORD code;
  const char* text;
};

// The texts carry no line break; FormatMessageA adds it and counts it in the length. A code added
// here is found without further changes.
const MessageText kTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_BAD_LENGTH, "The program issued a command but the command length is incorrect."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_NO_TOKEN, "An attempt was made to reference a token that does not exist."},
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
};

const char* findText(DWORD code) {
  for (const MessageText& entry : kTexts) {
    if (entry.code == code) return entry.text;
  }
  // Null means an unknown code, which FormatMessageA reports as ERROR_MR_MID_NOT_FOUND.
  return nullptr;
}

}  // namespace

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
  // A request for zero bytes gets one, so null can only mean that memory ran out.
  void* block = (flags & LMEM_ZEROINIT) != 0 ? std::calloc(1, bytes == 0 ? 1 : bytes) : std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
  // Null is accepted, as free() ignores it. The null returned below is Win32's sign of success.
  std::free(memory);
  return nullptr;
}

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, va_list*) {
  // Only the built-in system table can be the source, so the system flag is required and a
  // caller's own string or module is refused.
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // Needed in both modes: with FORMAT_MESSAGE_ALLOCATE_BUFFER it is really the address of the
  // pointer that receives the new block.
  if (buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* base = findText(messageId);
  if (base == nullptr) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  // System texts end with a line break, as on Win32.
  const size_t length = std::strlen(base) + 2;
  char* out;
  if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
    // In this mode size is a minimum. "Access is denied." has 17 characters, so length is 19 and
    // 20 bytes are needed: size 0 allocates 20, size 64 allocates 64.
    const size_t room = length + 1 > size ? length + 1 : size;
    // The block passes to the caller, who frees it with LocalFree. On failure LocalAlloc has
    // already set the last error.
    out = static_cast<char*>(LocalAlloc(LMEM_FIXED, room));
    if (out == nullptr) return 0;
    *reinterpret_cast<LPSTR*>(buffer) = out;
  } else {
    // The terminator must fit too: for that same text 20 bytes are enough, while 19 are refused
    // with nothing written.
    if (size < length + 1) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    out = buffer;
  }
  std::memcpy(out, base, length - 2);
  // Three bytes: the line break and the terminator. The returned length leaves the terminator out.
  std::memcpy(out + length - 2, "\r\n", 3);
  return static_cast<DWORD>(length);
}
