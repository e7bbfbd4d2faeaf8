// Internal to the stand-in: the file object behind a CreateFileA handle.
#pragma once

#include "win32_handle_table.h"

namespace win32_standin {

class FileObject final : public KernelObject {
 public:
  FileObject() : KernelObject(ObjectKind::File) {}

  int descriptor = -1;  // the host's, never 0 to 2; closed with the last reference
  bool inheritable = false;

 protected:
  void recycle() override;
};

// The file object a handle names with one more reference (the caller releases it), so
// its descriptor stays open while used; null (ERROR_INVALID_HANDLE) for any other handle.
FileObject* fileObjectTake(HANDLE handle);

}  // namespace win32_standin
