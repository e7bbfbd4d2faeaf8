// Threads of the stand-in: host threads with a Win32 face.
#include "win32_thread.h"

#include <limits.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "win32_errors.h"
#include "win32_handle_table.h"

namespace win32_standin {
namespace {

using Clock = std::chrono::steady_clock;

class ThreadObject final : public KernelObject {
 public:
  ThreadObject() : KernelObject(ObjectKind::Thread) {}

  void start(LPTHREAD_START_ROUTINE routine, LPVOID parameter) {
    routine_ = routine;
    parameter_ = parameter;
  }

  DWORD wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> guard(lock_);
    auto ended = [this] { return finished_; };
    if (milliseconds == INFINITE) {
      done_.wait(guard, ended);
    } else if (!done_.wait_for(guard, std::chrono::milliseconds(milliseconds), ended)) {
      return WAIT_TIMEOUT;
    }
    return WAIT_OBJECT_0;
  }

  void markRunning(DWORD id) {
    std::lock_guard<std::mutex> guard(lock_);
    id_ = id;
    started_ = true;
    done_.notify_all();
  }
  DWORD waitStarted() {
    std::unique_lock<std::mutex> guard(lock_);
    done_.wait(guard, [this] { return started_; });
    return id_;
  }
  void markFinished(DWORD code) {
    std::lock_guard<std::mutex> guard(lock_);
    exitCode_ = code;
    finished_ = true;
    done_.notify_all();
  }
  DWORD exitCode() {
    std::lock_guard<std::mutex> guard(lock_);
    return finished_ ? exitCode_ : STILL_ACTIVE;
  }
  DWORD id() {
    std::lock_guard<std::mutex> guard(lock_);
    return id_;
  }

  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
  LPTHREAD_START_ROUTINE routine_ = nullptr;
  LPVOID parameter_ = nullptr;

 protected:
  void recycle() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      started_ = finished_ = false;
      id_ = 0;
      exitCode_ = 0;
    }
    routine_ = nullptr;
    parameter_ = nullptr;
    priority.store(THREAD_PRIORITY_NORMAL);
    ObjectPool<ThreadObject>::put(this);
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  bool started_ = false;
  bool finished_ = false;
  DWORD id_ = 0;
  DWORD exitCode_ = 0;
};

// The calling thread's own object: made by CreateThread, or on first need for threads
// the stand-in did not start (the main thread, std::thread). The thread holds one
// reference until it ends.
struct CurrentThread {
  ThreadObject* object = nullptr;
  ~CurrentThread() {
    if (object != nullptr) {
      abandonOwnedMutexes();
      object->markFinished(0);
      object->release();
    }
  }
};
thread_local CurrentThread t_current;

ThreadObject* currentThreadObject() {
  if (t_current.object == nullptr) {
    ThreadObject* object = ObjectPool<ThreadObject>::take();
    object->addRef();
    object->markRunning(GetCurrentThreadId());
    t_current.object = object;
  }
  return t_current.object;
}

const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

ThreadObject* threadFromHandle(HANDLE thread) {
  if (thread == kCurrentThreadPseudo) return currentThreadObject();
  return handleLookupAs<ThreadObject>(thread, ObjectKind::Thread);
}

void* threadMain(void* argument) {
  auto* object = static_cast<ThreadObject*>(argument);
  t_current.object = object;  // the reference CreateThread took for this thread
  object->markRunning(GetCurrentThreadId());
  const DWORD code = object->routine_(object->parameter_);
  t_current.object = nullptr;
  // Mutexes the thread still owns are abandoned before its handle is signalled.
  abandonOwnedMutexes();
  object->markFinished(code);
  object->release();
  return nullptr;
}

bool validPriority(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      return false;
  }
}

}  // namespace
}  // namespace win32_standin

using namespace win32_standin;

namespace {
thread_local DWORD t_threadId = 0;  // constant-initialised: no guard on the lock path
}  // namespace

DWORD WINAPI GetCurrentThreadId() {
  if (t_threadId == 0) t_threadId = static_cast<DWORD>(::syscall(SYS_gettid));
  return t_threadId;
}

HANDLE WINAPI GetCurrentThread() { return kCurrentThreadPseudo; }

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                           DWORD flags, LPDWORD threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((flags & CREATE_SUSPENDED) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  ThreadObject* object = ObjectPool<ThreadObject>::take();
  object->start(start, parameter);
  HANDLE handle = handleInsert(object);
  if (handle == nullptr) {
    object->addRef();
    object->release();
    return nullptr;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
    size_t size = stackSize < minimum ? minimum : stackSize;
    size = (size + page - 1) / page * page;
    pthread_attr_setstacksize(&attributes, size);
  }
  object->addRef();  // the thread's own reference
  pthread_t thread;
  const int rc = pthread_create(&thread, &attributes, &threadMain, object);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    object->release();
    CloseHandle(handle);
    SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD id = object->waitStarted();
  if (threadId != nullptr) *threadId = id;
  return handle;
}

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
  ThreadObject* object = threadFromHandle(thread);
  if (object == nullptr) return FALSE;
  if (!validPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  object->priority.store(priority);
  return TRUE;
}

int WINAPI GetThreadPriority(HANDLE thread) {
  ThreadObject* object = threadFromHandle(thread);
  return object != nullptr ? object->priority.load() : THREAD_PRIORITY_ERROR_RETURN;
}

DWORD WINAPI GetThreadId(HANDLE thread) {
  ThreadObject* object = threadFromHandle(thread);
  return object != nullptr ? object->id() : 0;
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  ThreadObject* object = threadFromHandle(thread);
  if (object == nullptr) return FALSE;
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = object->exitCode();
  return TRUE;
}

DWORD WINAPI SuspendThread(HANDLE thread) {
  if (threadFromHandle(thread) != nullptr) SetLastError(ERROR_NOT_SUPPORTED);
  return static_cast<DWORD>(-1);
}

DWORD WINAPI ResumeThread(HANDLE thread) {
  if (threadFromHandle(thread) != nullptr) SetLastError(ERROR_NOT_SUPPORTED);
  return static_cast<DWORD>(-1);
}

BOOL WINAPI TerminateThread(HANDLE thread, DWORD) {
  if (threadFromHandle(thread) != nullptr) SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

VOID WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}
