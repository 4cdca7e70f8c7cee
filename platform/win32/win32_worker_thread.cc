#include <windows.h>

#include <functional>

#include "platform/worker_thread.h"

namespace lumorel {
namespace {

int win32Priority(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::kLowest:
      return THREAD_PRIORITY_LOWEST;
    case ThreadPriority::kNormal:
      return THREAD_PRIORITY_NORMAL;
    case ThreadPriority::kAboveNormal:
      return THREAD_PRIORITY_ABOVE_NORMAL;
    case ThreadPriority::kHighest:
      return THREAD_PRIORITY_HIGHEST;
  }
  return THREAD_PRIORITY_NORMAL;
}

// What a new thread is handed: its body, and a reference on the module its
// code lives in. COM unloads a module once it says it may (at
// CoFreeUnusedLibraries, at CoUninitialize), and a thread that outlives the
// objects that started it, such as the list freer, must not have its code
// unmapped under it: the thread lets go of the module only as it ends.
struct ThreadStart {
  std::function<void()> body;
  HMODULE module;
};

// The body is freed when it returns, before the thread's handle is signalled,
// so whatever the body holds is let go before anyone is told that it has
// ended.
DWORD WINAPI runBody(void* parameter) {
  auto* start = static_cast<ThreadStart*>(parameter);
  const HMODULE module = start->module;
  start->body();
  delete start;
  if (module) FreeLibraryAndExitThread(module, 0);
  return 0;
}

// A counted reference on the module that holds this code (the program, or a
// DLL), taken on behalf of the thread about to start.
HMODULE referenceOwnModule() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&runBody), &module)) {
    return nullptr;
  }
  return module;
}

// The thread's own handle is the only shared state: it is signalled when the
// thread ends, and closing it leaves the thread running.
class Win32WorkerThread final : public WorkerThread {
 public:
  explicit Win32WorkerThread(HANDLE thread) : thread_(thread) {}
  ~Win32WorkerThread() override { CloseHandle(thread_); }

  Win32WorkerThread(const Win32WorkerThread&) = delete;
  Win32WorkerThread& operator=(const Win32WorkerThread&) = delete;

  void setPriority(ThreadPriority priority) override {
    // Best effort: a thread that has ended or refuses keeps what it has.
    SetThreadPriority(thread_, win32Priority(priority));
  }

  bool waitFor(uint32_t ms) override { return WaitForSingleObject(thread_, ms) == WAIT_OBJECT_0; }

  bool hasEnded() const override { return WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0; }

 private:
  const HANDLE thread_;
};

// Threads are made suspended, given their priority and only then let run, so
// the body never runs at the wrong priority.
class Win32ThreadFactory final : public ThreadFactory {
 public:
  std::unique_ptr<WorkerThread> start(std::function<void()> body,
                                      ThreadPriority priority) override {
    // The reference is taken here, before the thread exists, so the module
    // cannot go between the start and the thread's first instruction.
    auto owned = std::make_unique<ThreadStart>(ThreadStart{std::move(body), referenceOwnModule()});
    HANDLE thread = CreateThread(nullptr, 0, &runBody, owned.get(), CREATE_SUSPENDED, nullptr);
    if (!thread) {
      if (owned->module) FreeLibrary(owned->module);
      return nullptr;
    }
    owned.release();  // the thread's own now
    SetThreadPriority(thread, win32Priority(priority));
    ResumeThread(thread);
    return std::make_unique<Win32WorkerThread>(thread);
  }
};

}  // namespace

ThreadFactory& ThreadFactory::system() {
  static Win32ThreadFactory* factory = new Win32ThreadFactory;
  return *factory;
}

}  // namespace lumorel
