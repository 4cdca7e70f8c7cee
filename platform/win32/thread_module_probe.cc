// A DLL for the worker-thread tests: it starts one of the platform's worker
// threads from inside a module that the test loads and frees, as COM loads
// and frees LMCntl.dll.
#include <windows.h>

#include "platform/worker_thread.h"

// Starts a thread that waits for `go`, then ends. `*thread` receives a handle
// to the thread itself, signalled once it has fully ended.
extern "C" __declspec(dllexport) BOOL startProbeThread(HANDLE go, HANDLE* thread) {
  HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!started) return FALSE;
  *thread = nullptr;
  auto worker = lumorel::ThreadFactory::system().start(
      [go, thread, started] {
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), thread,
                        SYNCHRONIZE, FALSE, 0);
        SetEvent(started);
        WaitForSingleObject(go, INFINITE);
      },
      lumorel::ThreadPriority::kNormal);
  const bool ok = worker && WaitForSingleObject(started, 10000) == WAIT_OBJECT_0;
  CloseHandle(started);
  return ok && *thread != nullptr;
}
