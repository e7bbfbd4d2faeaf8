// Counting semaphores of the stand-in: a count word that waiters sleep on.
#include "win32_semaphore.h"

#include "win32_semaphore_object.h"

using namespace win32_standin;

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
  // A start count of zero is allowed. These bounds keep the count at or below the maximum from the
  // start, which the check in post builds on.
  if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (name != nullptr && *name != '\0') {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  SemaphoreObject* object = ObjectPool<SemaphoreObject>::take();
  object->reset(initialCount, maximumCount);
  HANDLE handle = handleInsert(object);
  if (handle == nullptr) {
    // No handle owns the object, so one reference is taken and dropped to send it back through
    // recycle to its pool instead of deleting it.
    object->addRef();
    object->release();
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
  auto* object = handleLookupAs<SemaphoreObject>(semaphore, ObjectKind::Semaphore);
  return object != nullptr ? object->post(releaseCount, previousCount) : FALSE;
}
