// lumorel: serves Lumorel's pages to the browser of this machine and runs one
// EnumImg per page. See --help.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "catalogue/random.h"
#include "host/browser_launch.h"
#include "host/desktop/desktop_install.h"
#include "host/folder_page_store.h"
#include "host/host_announcement.h"
#include "host/host_server.h"
#include "host/last_page_watch.h"
#include "host/menu_relay/host_client.h"
#include "host/options.h"
#include "host/reported_preferences.h"
#include "pages/store/built_in_pages.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/posix/curl_url_fetcher.h"
#include "platform/posix/offline_store.h"
#include "platform/preference_backend.h"
#include "platform/worker_thread.h"

namespace lumorel {
namespace {

// Opens the browser on `address` through the launch page, so that the
// token stays off every command line; without a runtime folder for the
// page, the printed address is what the user opens, when it carries the
// token (`printed`).
void openBrowser(const std::string& address, bool printed) {
  std::string error;
  const std::optional<std::string> page = writeLaunchPage(announcementFolder(), address, error);
  if (!page) {
    std::cerr << "lumorel: " << error
              << (printed ? "; open the address above in a browser\n"
                          : "; start lumorel in a terminal to see the address to open\n");
    return;
  }
  openInBrowser(*page, *page);
}

// When Lumorel already runs for this user, opens `url` in it and returns
// true; false when none has proved it runs.
bool handToRunningHost(const std::string& url) {
  const std::optional<AnnouncedHost> running = runningHost(announcementFolder());
  if (!running) return false;
  std::string error;
  const std::optional<std::string> page =
      writeLaunchPage(announcementFolder(), servedAddress(running->address, url, running->token),
                      error);
  if (!page) {
    std::cerr << "lumorel: " << error << "\n";
    return false;
  }
  if (!startBrowser(*page)) {
    std::cerr << "lumorel: xdg-open is not installed; open " << *page << " in a browser\n";
    return true;
  }
  std::cerr << "lumorel: Lumorel is already running (" << running->address << "); opened " << url
            << " in it\n";
  return true;
}

// Moves the program into the background: the caller's process waits until
// the program serves (or has failed) and ends with 0 (or 1); the program
// goes on in a session of its own. In the program, the descriptor to call
// servingNow() with.
int detachFromCaller() {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid > 0) {
    ::close(ready[1]);
    char byte = 0;
    ssize_t got;
    while ((got = ::read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    std::_Exit(got == 1 ? 0 : 1);
  }
  ::close(ready[0]);
  ::setsid();
  const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nothing >= 0) {
    ::dup2(nothing, STDIN_FILENO);
    ::close(nothing);
  }
  return ready[1];
}

// Tells the waiting caller that the program serves.
void servingNow(int ready) {
  if (ready < 0) return;
  const char byte = 1;
  while (::write(ready, &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(ready);
}

// Says which Lumorels run: one line per host.
void tellRunning(const std::vector<AnnouncedHost>& hosts, const char* what) {
  for (const AnnouncedHost& host : hosts)
    std::cerr << "lumorel: Lumorel is running (process " << host.pid << ", " << host.address
              << ")" << what << "\n";
}

// lumorel stop: asks every Lumorel of this user to end, as Ctrl-C does, and
// waits until each has.
int stopRunning() {
  std::vector<AnnouncedHost> hosts = runningHosts(announcementFolder());
  if (hosts.empty()) {
    std::cout << "Lumorel is not running\n";
    return 0;
  }
  for (const AnnouncedHost& host : hosts) {
    // The announcement names the process and its start time: a process that
    // took its id since is not this host, and is left alone.
    if (announcerRuns(host) && ::kill(host.pid, SIGTERM) != 0 && errno != ESRCH)
      std::cerr << "lumorel: cannot signal process " << host.pid << ": " << std::strerror(errno)
                << "\n";
  }
  // A host ends within its serving bound of the signal; the wait is a guard.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<AnnouncedHost> left = hosts;
  while (true) {
    std::erase_if(left, [](const AnnouncedHost& host) { return !announcerRuns(host); });
    if (left.empty() || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (const AnnouncedHost& host : hosts) {
    const bool ended = std::none_of(left.begin(), left.end(), [&](const AnnouncedHost& l) {
      return l.pid == host.pid;
    });
    if (ended) std::cout << "ended Lumorel (process " << host.pid << ", " << host.address << ")\n";
  }
  if (left.empty()) return 0;
  tellRunning(left, " and did not end within 10 seconds");
  return 1;
}

// lumorel install and lumorel uninstall.
int installOrUninstall(HostCommand command) {
  std::string error;
  const std::optional<InstallPlaces> places = installPlacesFromEnvironment(error);
  if (!places) {
    std::cerr << "lumorel: " << error << "\n";
    return 1;
  }
  if (command == HostCommand::kInstall) return installForUser(*places, std::cout) ? 0 : 1;
  // A running Lumorel would write its settings again as it ends.
  const std::vector<AnnouncedHost> running = runningHosts(announcementFolder());
  if (!running.empty()) {
    tellRunning(running, "");
    std::cerr << "lumorel: end it with lumorel stop (or Exit in its main window), then run "
                 "lumorel uninstall again\n";
    return 1;
  }
  return uninstallForUser(*places, std::cout) ? 0 : 1;
}

// How long the serving threads may take to end once the controls are
// closed and every connection is dropped; they normally end at once.
constexpr std::chrono::milliseconds kServingEndBound{1500};

// Leaves the process when it is still here `bound` after the guard was
// made: a serving thread kept busy (by a handler that does not heed the
// dropped connection) must not keep the host alive once its controls are
// closed. Nothing is left to save by then.
class ExitGuard {
 public:
  explicit ExitGuard(std::chrono::milliseconds bound)
      : thread_([this, bound] {
          std::unique_lock<std::mutex> lock(mu_);
          if (wake_.wait_for(lock, bound, [this] { return done_; })) return;
          std::fprintf(stderr, "lumorel: connections still busy; leaving without them\n");
          std::_Exit(0);
        }) {}
  ~ExitGuard() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;

 private:
  std::mutex mu_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

// The store of the offline copies ScrapeUrl makes, in the user's cache.
// Null, said once, when it cannot be made: ScrapeUrl then does nothing, as
// on a system without a subscription manager.
std::unique_ptr<OfflineStore> openOfflineStore() {
  const std::string folder =
      OfflineStore::defaultFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  if (folder.empty()) {
    std::cerr << "lumorel: neither XDG_CACHE_HOME nor HOME is an absolute path; web pages "
                 "are not copied for offline use\n";
    return nullptr;
  }
  std::string error;
  std::unique_ptr<OfflineStore> store = OfflineStore::open(folder, std::cerr, {}, error);
  if (!store) std::cerr << "lumorel: " << error << "; web pages are not copied for offline use\n";
  return store;
}

// How often the main thread looks whether any page is still connected.
constexpr std::chrono::milliseconds kPagePeriod{250};

// Waits for SIGINT or SIGTERM in `signals` (blocked in every thread); with
// a `watch`, also ends the wait once the pages have gone for its grace.
void waitForEnd(const sigset_t& signals, ControlRegistry& registry, LastPageWatch* watch) {
  if (!watch) {
    int signal = 0;
    sigwait(&signals, &signal);
    return;
  }
  const timespec period{0, std::chrono::nanoseconds(kPagePeriod).count()};
  while (true) {
    if (sigtimedwait(&signals, nullptr, &period) >= 0) return;
    // The period passed (or another signal came): look at the pages.
    if (watch->shouldEnd(registry.pagesConnected(), std::chrono::steady_clock::now())) {
      std::fprintf(stderr, watch->pageCame() ? "lumorel: the last page has closed; ending\n"
                                             : "lumorel: no page came; ending\n");
      return;
    }
  }
}

int run(const std::vector<std::string>& args) {
  std::string error;
  std::optional<HostOptions> options = parseOptions(args, error);
  if (!options) {
    std::cerr << "lumorel: " << error << "\n";
    return 2;
  }
  if (options->help) {
    std::cout << usageText();
    return 0;
  }
  if (options->version) {
    std::cout << "Lumorel 1.4\n";
    return 0;
  }
  if (options->command == HostCommand::kStop) return stopRunning();
  if (options->command != HostCommand::kServe) return installOrUninstall(options->command);
  if (options->handOff && handToRunningHost(options->url)) return 0;
  // Before any thread is made: fork copies only the calling one.
  int ready = -1;
  if (options->detach && (ready = detachFromCaller()) < 0) {
    std::cerr << "lumorel: cannot start in the background\n";
    return 1;
  }

  // SIGINT and SIGTERM are taken by this thread alone, with sigwait, so
  // every thread made from here on leaves them alone.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  if (options->randomSeed) seedRandom(*options->randomSeed);

  const PageStore* pages = &builtInPages();
  std::unique_ptr<PageStore> folderPages;
  if (!options->pagesFolder.empty()) {
    folderPages = FolderPageStore::load(FileSystem::system(), options->pagesFolder, error);
    if (!folderPages) {
      std::cerr << "lumorel: " << error << "\n";
      return 1;
    }
    pages = folderPages.get();
  }
  CurlUrlFetcher fetcher;
  ReportedPreferences preferences(PreferenceBackend::system(), std::cerr);
  // Made before the server, so it goes after every control that uses it.
  std::unique_ptr<OfflineStore> offlineStore = openOfflineStore();
  HostConfig config{
      .port = options->port,
      .token = options->token.empty() ? randomToken() : options->token,
      .pages = pages,
      .fetcher = &fetcher,
      .session = SessionEnv{FileSystem::system(), Clock::system(), ThreadFactory::system(),
                            preferences, kWorkerWaitMs, offlineStore.get()},
      .offlineStore = offlineStore.get(),
  };
  if (options->pageGrace) config.grace = *options->pageGrace;
  std::optional<HostServer> server(std::in_place, config);
  if (!server->bind(error) && options->handOff) {
    // The usual port is taken (by another user's Lumorel, say): any free
    // port serves as well, since the announcement says where this one is.
    config.port = 0;
    server.emplace(config);
    if (server->bind(error))
      std::cerr << "lumorel: port " << kDefaultPort << " is taken; serving on port "
                << server->port() << "\n";
  }
  if (server->port() == 0) {
    std::cerr << "lumorel: " << error << "\n";
    return 1;
  }
  server->start();
  // Announced before the address is printed (a program that started this
  // one reads the announcement once the line has come) and before the
  // browser opens: an address handed on from then on finds this Lumorel.
  const std::optional<HostAnnouncement> announcement =
      HostAnnouncement::write(announcementFolder(), server->origin(), config.token, error);
  if (!announcement)
    std::cerr << "lumorel: " << error
              << "; the browser's context menu, lumorel stop and uninstall will not find this "
                 "Lumorel\n";
  const std::string address = servedAddress(server->origin(), options->url, config.token);
  // The token goes only to a terminal the user watches: output that is
  // kept (a desktop's log, from a menu entry with --detach, or any file or
  // pipe) gets the address without it.
  const bool printToken = !options->detach && ::isatty(STDOUT_FILENO) == 1;
  std::cout << (printToken ? address : servedAddress(server->origin(), options->url, ""))
            << std::endl;
  if (!printToken && !options->openBrowser && options->token.empty() && !announcement)
    std::cerr << "lumorel: the address's token is printed only to a terminal; give one with "
                 "--token\n";
  if (options->openBrowser) openBrowser(address, printToken);
  servingNow(ready);

  // Started for a page, the host ends once the user has closed its last
  // page (a page that comes back within the grace keeps it), or when no
  // page came at all; the same clean end as on SIGTERM follows.
  std::optional<LastPageWatch> watch;
  if (options->exitWithPages) watch.emplace(config.grace, options->firstPageWait);
  waitForEnd(stopSignals, server->registry(), watch ? &*watch : nullptr);
  // Every control closed and destroyed, its worker waited for; then the
  // connections, which stop() drops, have a bounded time to end.
  server->registry().closeAll();
  ExitGuard guard(kServingEndBound);
  server->stop();
  return 0;
}

}  // namespace
}  // namespace lumorel

int main(int argc, char** argv) {
  return lumorel::run(std::vector<std::string>(argv + 1, argv + argc));
}
