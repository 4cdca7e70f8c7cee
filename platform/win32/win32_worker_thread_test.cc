#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/worker_thread.h"

namespace lumorel {
namespace {

// A manual-reset event the test and a body share; it outlives either.
class Event {
 public:
  Event() : handle_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() { CloseHandle(handle_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void set() { SetEvent(handle_); }
  HANDLE handle() const { return handle_; }
  bool waitFor(DWORD ms) { return WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0; }

 private:
  HANDLE handle_;
};

constexpr DWORD kLongWaitMs = 10000;

TEST(Win32WorkerThread, RunsTheBodyAtTheAskedPriorityAndChangesIt) {
  struct Case {
    ThreadPriority priority;
    int win32;
  } cases[] = {
      {ThreadPriority::kLowest, THREAD_PRIORITY_LOWEST},
      {ThreadPriority::kNormal, THREAD_PRIORITY_NORMAL},
      {ThreadPriority::kAboveNormal, THREAD_PRIORITY_ABOVE_NORMAL},
      {ThreadPriority::kHighest, THREAD_PRIORITY_HIGHEST},
  };
  for (const Case& c : cases) {
    auto atStart = std::make_shared<std::atomic<int>>(-100);
    auto afterChange = std::make_shared<std::atomic<int>>(-100);
    auto started = std::make_shared<Event>();
    auto changed = std::make_shared<Event>();
    auto worker = ThreadFactory::system().start(
        [=] {
          atStart->store(GetThreadPriority(GetCurrentThread()));
          started->set();
          changed->waitFor(kLongWaitMs);
          afterChange->store(GetThreadPriority(GetCurrentThread()));
        },
        c.priority);
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(started->waitFor(kLongWaitMs));
    EXPECT_EQ(atStart->load(), c.win32) << "from the body's first instruction";
    const bool toLowest = c.priority != ThreadPriority::kLowest;
    worker->setPriority(toLowest ? ThreadPriority::kLowest : ThreadPriority::kHighest);
    changed->set();
    ASSERT_TRUE(worker->waitFor(kLongWaitMs));
    EXPECT_EQ(afterChange->load(), toLowest ? THREAD_PRIORITY_LOWEST : THREAD_PRIORITY_HIGHEST);
    worker->setPriority(ThreadPriority::kNormal);  // an ended thread: no effect, no failure
  }
}

TEST(Win32WorkerThread, WaitsWithATimeLimitAndTellsTheEnd) {
  auto go = std::make_shared<Event>();
  auto worker = ThreadFactory::system().start([go] { go->waitFor(INFINITE); },
                                              ThreadPriority::kAboveNormal);
  ASSERT_NE(worker, nullptr);
  EXPECT_FALSE(worker->hasEnded());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(worker->waitFor(50));
  // Measured with the performance counter: the tick count moves in steps of
  // 16 ms, and later still under Wine when its server is busy. A wait may end
  // up to a step early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50 - 16));
  EXPECT_FALSE(worker->hasEnded());
  go->set();
  EXPECT_TRUE(worker->waitFor(kLongWaitMs));
  EXPECT_TRUE(worker->hasEnded());
  EXPECT_TRUE(worker->waitFor(0));
}

// The body's captures are let go before the end is told.
TEST(Win32WorkerThread, ReleasesTheBodyBeforeItCountsAsEnded) {
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  auto worker = ThreadFactory::system().start([held] {}, ThreadPriority::kNormal);
  held.reset();
  ASSERT_NE(worker, nullptr);
  ASSERT_TRUE(worker->waitFor(kLongWaitMs));
  EXPECT_TRUE(watch.expired());
}

TEST(Win32WorkerThread, AHandleDroppedWhileTheThreadRunsLetsItFinish) {
  auto go = std::make_shared<Event>();
  auto finished = std::make_shared<Event>();
  {
    auto worker = ThreadFactory::system().start(
        [go, finished] {
          go->waitFor(INFINITE);
          finished->set();
        },
        ThreadPriority::kNormal);
    ASSERT_NE(worker, nullptr);
  }
  go->set();
  EXPECT_TRUE(finished->waitFor(kLongWaitMs));
}

// COM frees a module as soon as it says it may, while a thread it started
// (the list freer) may still run: the thread holds its module until it ends.
TEST(Win32WorkerThread, AThreadKeepsItsModuleLoadedUntilItEnds) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  ASSERT_TRUE(n > 0 && n < MAX_PATH);
  std::wstring probe(path, n);
  probe = probe.substr(0, probe.find_last_of(L'\\') + 1) + L"thread_module_probe.dll";
  HMODULE module = LoadLibraryW(probe.c_str());
  ASSERT_NE(module, nullptr) << "thread_module_probe.dll is built beside this program";
  using Start = BOOL (*)(HANDLE, HANDLE*);
  // Through void*: FARPROC and the export's own type are unrelated function types.
  auto start =
      reinterpret_cast<Start>(reinterpret_cast<void*>(GetProcAddress(module, "startProbeThread")));
  ASSERT_NE(start, nullptr);

  Event go;
  HANDLE thread = nullptr;
  ASSERT_TRUE(start(go.handle(), &thread));
  FreeLibrary(module);
  EXPECT_EQ(GetModuleHandleW(probe.c_str()), module) << "unloaded under a running thread";
  go.set();
  ASSERT_EQ(WaitForSingleObject(thread, kLongWaitMs), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(GetModuleHandleW(probe.c_str()), nullptr) << "the ended thread still holds it";
}

TEST(Win32Clock, SleepsItsTimeAndTicksWithTheSystem) {
  Clock& clock = Clock::system();
  const auto start = std::chrono::steady_clock::now();
  clock.sleep(40);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40 - 16));
  // The tick count is the system's own, and it moves on.
  const uint32_t before = clock.tickCount();
  EXPECT_LE(GetTickCount() - before, 16u) << "the system's own tick count";
  uint32_t now = before;
  for (int i = 0; i < 5000 && now == before; ++i) {
    clock.sleep(1);  // until the next step of the tick count
    now = clock.tickCount();
  }
  EXPECT_NE(now, before) << "the tick count never moved";
}

}  // namespace
}  // namespace lumorel
