// The lumorel program itself, stopped with SIGTERM while clients hold it
// in every way they can: it must close its controls and be gone within two
// seconds whatever they do. And ending by itself once its last page has
// gone, where it was asked to.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/host_announcement.h"
#include "host/host_test_util.h"
#include "host/socket_test_util.h"

extern char** environ;

namespace lumorel {
namespace {

using std::chrono::milliseconds;

constexpr char kToken[] = "process-token-0123456789";
constexpr milliseconds kExitBound{2000};

// Where a started lumorel's standard output goes.
enum class Output { kPipe, kTerminal };

// A running lumorel with its own home, stopped (and waited for) when the
// object goes if the test did not.
class HostProcess {
 public:
  // Started with `extra` after the usual arguments, and `extraEnv`
  // ("NAME=value") after the usual environment, its output to `output`.
  explicit HostProcess(const std::vector<std::string>& extra = {},
                       const std::vector<std::string>& extraEnv = {},
                       Output output = Output::kPipe) {
    int out[2];
    if (output == Output::kPipe) {
      if (::pipe2(out, O_CLOEXEC) != 0) return;
    } else {
      // The reading end a terminal's master, the writing end its slave.
      out[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (out[0] < 0 || ::grantpt(out[0]) != 0 || ::unlockpt(out[0]) != 0) return;
      out[1] = ::open(::ptsname(out[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (out[1] < 0) return;
    }
    const std::string err = home_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0) env.push_back(entry);
    }
    env.push_back("HOME=" + home_.path());
    env.push_back("XDG_CONFIG_HOME=" + home_.makeFolder("config"));
    env.push_back("XDG_RUNTIME_DIR=" + home_.makeFolder("run"));
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {LUMOREL_HOST_BINARY, "--port", "0", "--no-browser",
                                     "--token", kToken};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    readPort(out[0]);
    ::close(out[0]);
  }
  ~HostProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // The port it printed; 0 when it printed none within ten seconds.
  uint16_t port() const { return port_; }
  // The line it printed.
  const std::string& printed() const { return line_; }

  // Sends SIGTERM and waits at most `wait` for the process to end; its
  // wait status, or nullopt when it was still there (it is then killed).
  std::optional<int> terminate(milliseconds wait, long long& tookMs) {
    const auto begin = SteadyClock::now();
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Polls the child's end; the figure is read to the poll's period.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (SteadyClock::now() - begin > wait) {
        tookMs = millisSince(begin);
        return std::nullopt;
      }
      ::usleep(5000);
    }
    tookMs = millisSince(begin);
    pid_ = -1;
    return status;
  }

  // Waits at most `wait` for the process to end by itself; its wait status,
  // or nullopt when it is still running.
  std::optional<int> waitForExit(milliseconds wait, long long& tookMs) {
    const auto begin = SteadyClock::now();
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (SteadyClock::now() - begin > wait) {
        tookMs = millisSince(begin);
        return std::nullopt;
      }
      ::usleep(5000);
    }
    tookMs = millisSince(begin);
    pid_ = -1;
    return status;
  }

  bool running() const {
    int status = 0;
    return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
  }

  std::string errors() const { return readFile(home_ / "stderr"); }
  // Its HOME.
  const TempFolder& home() const { return home_; }

 private:
  void readPort(int fd) {
    std::string line;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && SteadyClock::now() < deadline) {
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      line.append(buffer, static_cast<std::size_t>(got));
    }
    // "http://NAME:PORT/...", and "\r\n" from a terminal.
    line_ = line.substr(0, line.find_first_of("\r\n"));
    const std::size_t colon = line_.find(':', 7);
    if (colon != std::string::npos)
      port_ = static_cast<uint16_t>(std::atoi(line_.c_str() + colon + 1));
  }

  TempFolder home_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string line_;
};

// What holds the host when SIGTERM comes; kept until the process is gone.
struct Holders {
  std::vector<std::unique_ptr<RawClient>> clients;
  std::unique_ptr<SilentServer> web;
  std::unique_ptr<EventReader> stream;
};

std::string head(uint16_t port, const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nX-Lumorel-Token: " + kToken + "\r\n\r\n";
}

void trickler(uint16_t port, Holders& h) {
  h.clients.push_back(std::make_unique<RawClient>(port));
  // A byte a second: each read comes long before any per-read time-out.
  h.clients.back()->trickle(head(port, "/lm:main"), milliseconds(1000));
  ASSERT_TRUE(h.clients.back()->waitForTrickled(2, milliseconds(10000)));
}

void relay(uint16_t port, Holders& h) {
  h.web = std::make_unique<SilentServer>();
  h.clients.push_back(std::make_unique<RawClient>(port));
  ASSERT_TRUE(h.clients.back()->send(head(port, "/lm:&src=" + h.web->url())));
  ASSERT_GE(h.web->waitForConnection(1, milliseconds(10000)), 0) << "the relay never fetched";
}

void eventStream(uint16_t port, Holders& h) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  auto created = client.Post("/.lumorel/controls", {{"X-Lumorel-Token", kToken}}, "",
                             "application/json");
  ASSERT_TRUE(created && created->status == 200);
  std::string error;
  const std::string id = parseScriptJson(created->body, error).value_or(nullptr).value("id", "");
  ASSERT_FALSE(id.empty());
  h.stream = std::make_unique<EventReader>(port, "/.lumorel/controls/" + id + "/events", kToken);
}

void idleConnections(uint16_t port, Holders& h) {
  for (int i = 0; i < 300; ++i) {
    h.clients.push_back(std::make_unique<RawClient>(port));
    if (i % 2 == 1) {
      ASSERT_TRUE(h.clients.back()->send("GET /lm:main HTTP/1.1\r\n"));
    }
  }
  // Connections are taken in the order they came: once a page is answered,
  // the host holds every idle one (or has dropped it).
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  auto page = client.Get("/lm:main", {{"X-Lumorel-Token", kToken}});
  ASSERT_TRUE(page && page->status == 200) << httplib::to_string(page.error());
}

TEST(HostProcess, SigtermEndsTheProgramWithinTwoSecondsWhateverClientsDo) {
  using Setup = std::function<void(uint16_t, Holders&)>;
  struct Case {
    const char* name;
    std::vector<Setup> setups;
  } cases[] = {
      {"no client", {}},
      {"a request head a byte a second", {trickler}},
      {"a relay from a web server that never answers", {relay}},
      {"an open event stream", {eventStream}},
      {"three hundred idle connections", {idleConnections}},
      {"all of them at once", {trickler, relay, eventStream, idleConnections}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostProcess host;
    ASSERT_NE(host.port(), 0) << host.errors();
    Holders holders;
    for (const Setup& setup : c.setups) {
      setup(host.port(), holders);
      if (::testing::Test::HasFatalFailure()) return;
    }
    long long took = 0;
    std::optional<int> status = host.terminate(kExitBound, took);
    std::printf("[ measured ] %s: gone %lld ms after SIGTERM\n", c.name, took);
    ASSERT_TRUE(status.has_value()) << "still running after " << took << " ms";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    // It stopped by closing everything, not by giving up on busy threads.
    EXPECT_EQ(host.errors().find("leaving without them"), std::string::npos) << host.errors();
  }
}

// A browser's shared event stream: what a browser's events worker holds
// while a page of it lives. `id` names it to the host.
struct PageStream {
  std::unique_ptr<EventReader> reader;
  std::string id;
};

PageStream pageStream(uint16_t port) {
  PageStream page;
  page.reader = std::make_unique<EventReader>(port, "/.lumorel/controls/events", kToken);
  std::optional<SentEvent> first = page.reader->next("stream");
  if (first) page.id = first->data.value("stream", "");
  if (page.id.empty()) page.reader.reset();
  return page;
}

// The status of a POST to the host at `port`; -1 when none came.
int postStatus(uint16_t port, const std::string& path, const std::string& body,
               std::string* answer = nullptr) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  auto result = client.Post(path, {{"X-Lumorel-Token", kToken}}, body, "application/json");
  if (!result) return -1;
  if (answer) *answer = result->body;
  return result->status;
}

// Waits at most ten seconds until the host at `port` has noticed that the
// shared stream `id` has ended (its client went): a change to it is then
// refused as one to no stream.
bool streamForgotten(uint16_t port, const std::string& id) {
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  int status = 0;
  while ((status = postStatus(port, "/.lumorel/controls/events/" + id, "{}")) == 200 &&
         SteadyClock::now() < deadline)
    ::usleep(10000);
  return status == 404;
}

// Waits until each host at `ports` has counted its grace out `rounds` times
// over by its own clock. A control that no event connection carries counts
// as no page, and the host drops it once it has gone unconnected for the
// grace; each round makes one on every host and waits (at most ten seconds)
// until every host has dropped it. False when a host kept one, or could not
// make one.
bool outlastGrace(const std::vector<uint16_t>& ports, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::string> ids;
    for (uint16_t port : ports) {
      std::string answer, error;
      if (postStatus(port, "/.lumorel/controls", "", &answer) != 200) return false;
      ids.push_back(parseScriptJson(answer, error).value_or(nullptr).value("id", ""));
      if (ids.back().empty()) return false;
    }
    // Asked for its folders, a live control says that no folder prompt is
    // open (403); one that is gone is not found (404).
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    for (std::size_t i = 0; i < ports.size(); ++i) {
      httplib::Client client("127.0.0.1", ports[i]);
      const std::string path = "/.lumorel/controls/" + ids[i] + "/folders";
      while (true) {
        auto result = client.Get(path, {{"X-Lumorel-Token", kToken}});
        if (!result || (result->status != 403 && result->status != 404)) return false;
        if (result->status == 404) break;
        if (SteadyClock::now() > deadline) return false;
        ::usleep(10000);
      }
    }
  }
  return true;
}

TEST(HostProcess, EndsOnceTheLastPageHasGoneOnlyWhereAskedTo) {
  // A short grace for pages. The host looks at its pages every 250 ms: one
  // that wrongly ended would be gone within its grace and two looks (one to
  // see the pages gone, one to see the grace over) of whatever it noticed,
  // and three graces outlast that.
  const milliseconds grace{500};
  const int kOutlast = 3;
  const std::string graceMs = std::to_string(grace.count());
  HostProcess ending({"--exit-with-pages", "--page-grace", graceMs});
  HostProcess serving({"--page-grace", graceMs});  // --no-browser alone, as scripts start it
  ASSERT_NE(ending.port(), 0) << ending.errors();
  ASSERT_NE(serving.port(), 0) << serving.errors();

  // No page has come yet: the user may still be opening the address.
  ASSERT_TRUE(outlastGrace({ending.port(), serving.port()}, kOutlast));
  ASSERT_TRUE(ending.running()) << ending.errors();
  ASSERT_EQ(postStatus(ending.port(), "/.lumorel/controls", ""), 200) << "it serves on";

  // One page goes while another stays.
  PageStream first = pageStream(ending.port());
  PageStream second = pageStream(ending.port());
  PageStream scripted = pageStream(serving.port());
  ASSERT_TRUE(first.reader && second.reader && scripted.reader);
  // Each reader ends at the host's next write, within a second: the two
  // end side by side.
  std::thread closing([&] { scripted.reader.reset(); });
  first.reader.reset();
  closing.join();
  ASSERT_TRUE(streamForgotten(ending.port(), first.id)) << ending.errors();
  ASSERT_TRUE(streamForgotten(serving.port(), scripted.id)) << serving.errors();
  ASSERT_TRUE(outlastGrace({ending.port(), serving.port()}, kOutlast));
  ASSERT_TRUE(ending.running()) << ending.errors();
  ASSERT_EQ(postStatus(ending.port(), "/.lumorel/controls", ""), 200) << "it serves on";

  // The last page goes: the host ends after its grace, the clean way.
  const auto gone = SteadyClock::now();
  second.reader.reset();
  long long waited = 0;
  std::optional<int> status = ending.waitForExit(milliseconds(10000) + grace, waited);
  const long long took = millisSince(gone);
  std::printf("[ measured ] gone %lld ms after its last page\n", took);
  ASSERT_TRUE(status.has_value()) << "still running after " << took << " ms; " << ending.errors();
  EXPECT_GE(took, grace.count());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_NE(ending.errors().find("the last page has closed"), std::string::npos) << ending.errors();
  EXPECT_EQ(ending.errors().find("leaving without them"), std::string::npos) << ending.errors();

  // Started without a browser of its own, the host serves on.
  EXPECT_TRUE(serving.running()) << serving.errors();
  httplib::Client client("127.0.0.1", serving.port());
  auto page = client.Get("/lm:main", {{"X-Lumorel-Token", kToken}});
  ASSERT_TRUE(page && page->status == 200);
}

// Output that is not a terminal is kept (a desktop's log, where a menu
// entry's --detach sends it; a file; a program's pipe): the token is printed
// only to a terminal the user watches.
TEST(HostProcess, AHostStartedForAPageEndsWhenNoneComes) {
  const milliseconds wait{300};
  const auto begin = SteadyClock::now();
  HostProcess host({"--exit-with-pages", "--first-page-wait", std::to_string(wait.count())});
  ASSERT_NE(host.port(), 0) << host.errors();
  long long waited = 0;
  std::optional<int> status = host.waitForExit(milliseconds(10000) + wait, waited);
  ASSERT_TRUE(status.has_value()) << "still running; " << host.errors();
  EXPECT_GE(millisSince(begin), wait.count());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_NE(host.errors().find("no page came"), std::string::npos) << host.errors();
}

TEST(HostProcess, TheTokenIsPrintedOnlyToATerminal) {
  struct Case {
    const char* what;
    Output output;
    bool detach;
    bool token;
  } cases[] = {
      {"to a pipe", Output::kPipe, false, false},
      {"to a terminal", Output::kTerminal, false, true},
      {"to a terminal, detached", Output::kTerminal, true, false},
      {"to a pipe, detached", Output::kPipe, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> extra = {"--announce"};
    if (c.detach) extra.push_back("--detach");
    HostProcess host(extra, {}, c.output);
    ASSERT_NE(host.port(), 0) << host.errors();
    const std::string line = host.printed();
    EXPECT_EQ(line.rfind("http://lumorel-", 0), 0u) << line;
    const std::string page = "/lm:main";
    if (c.token) {
      EXPECT_EQ(line.substr(line.find(page)), page + "?token=" + kToken) << line;
    } else {
      EXPECT_EQ(line.substr(line.find(page)), page) << line;
      EXPECT_EQ(host.errors().find(kToken), std::string::npos) << host.errors();
    }

    // The announcement names the process that serves.
    const std::string folder = host.home() / "run/lumorel";
    std::optional<AnnouncedHost> announced = readAnnouncement(folder);
    ASSERT_TRUE(announced);
    EXPECT_TRUE(announcerRuns(*announced));
    if (!c.detach) {
      long long took = 0;
      EXPECT_TRUE(host.terminate(kExitBound, took).has_value());
      EXPECT_FALSE(readAnnouncement(folder)) << "withdrawn as the host ends";
      continue;
    }
    // Detached, the program went on in a process of its own; the one
    // started has ended.
    long long took = 0;
    ASSERT_TRUE(host.waitForExit(kExitBound, took).has_value());
    ASSERT_EQ(::kill(announced->pid, SIGTERM), 0);
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    while (announcerRuns(*announced) && SteadyClock::now() < deadline) ::usleep(5000);
    EXPECT_FALSE(announcerRuns(*announced)) << "still running";
  }
}

TEST(HostProcess, KeepsOfflineCopiesInTheUsersCacheOrSaysOnceItCannot) {
  HostProcess host;
  ASSERT_NE(host.port(), 0) << host.errors();
  struct stat st {};
  ASSERT_EQ(::stat((host.home() / ".cache/lumorel/offline").c_str(), &st), 0) << host.errors();
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A cache where no folder can be made: said once, and the host serves on.
  HostProcess without({}, {"XDG_CACHE_HOME=/dev/null/cache"});
  ASSERT_NE(without.port(), 0) << without.errors();
  httplib::Client client("127.0.0.1", without.port());
  client.set_read_timeout(30, 0);
  auto page = client.Get("/lm:main", {{"X-Lumorel-Token", kToken}});
  ASSERT_TRUE(page && page->status == 200);
  const std::string errors = without.errors();
  const std::string said = "web pages are not copied for offline use";
  const std::size_t first = errors.find(said);
  ASSERT_NE(first, std::string::npos) << errors;
  EXPECT_EQ(errors.find(said, first + 1), std::string::npos) << "said once: " << errors;
  EXPECT_NE(errors.find("/dev/null/cache/lumorel/offline"), std::string::npos) << errors;
}

}  // namespace
}  // namespace lumorel
