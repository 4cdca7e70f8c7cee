// The menu relay: its message framing, how it finds the host (the
// announcement of a running host that proves its token, or of one it
// started), and the whole relay between a browser's pipes and a host on
// loopback, or something else listening where a host was announced.
#include "host/menu_relay/menu_relay.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <future>

#include "host/host_announcement.h"
#include "host/host_proof.h"
#include "host/host_test_util.h"
#include "host/menu_relay/host_client.h"
#include "host/menu_relay/host_starter.h"
#include "host/menu_relay/native_messages.h"
#include "platform/posix/private_folder.h"
#include "test_support/halting_http_server.h"
#include "test_support/temp_folder.h"

extern char** environ;

namespace lumorel {
namespace {

struct Pipe {
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read = UniqueFd(fds[0]);
      write = UniqueFd(fds[1]);
    }
  }
  UniqueFd read, write;
};

TEST(NativeMessagesTest, MessagesGoWholeAndOversizedOrCutOnesAreRefused) {
  Pipe pipe;
  ASSERT_TRUE(writeNativeMessage(pipe.write.get(), R"({"a":"é"})"));
  ASSERT_TRUE(writeNativeMessage(pipe.write.get(), ""));
  EXPECT_EQ(readNativeMessage(pipe.read.get()), std::optional<std::string>(R"({"a":"é"})"));
  EXPECT_EQ(readNativeMessage(pipe.read.get()), std::optional<std::string>(""));
  EXPECT_FALSE(writeNativeMessage(pipe.write.get(), std::string(kMaxOutgoingMessage + 1, 'x')));

  const uint32_t huge = kMaxIncomingMessage + 1;
  ASSERT_EQ(::write(pipe.write.get(), &huge, sizeof huge), 4);
  EXPECT_EQ(readNativeMessage(pipe.read.get()), std::nullopt) << "longer than any snapshot";

  const uint32_t ten = 10;
  ASSERT_EQ(::write(pipe.write.get(), &ten, sizeof ten), 4);
  ASSERT_EQ(::write(pipe.write.get(), "abc", 3), 3);
  pipe.write = UniqueFd();
  EXPECT_EQ(readNativeMessage(pipe.read.get()), std::nullopt) << "cut short";
}

TEST(HostAnnouncementTest, OnlyItsUsersPrivateFileIsBelievedAndItGoesWithItsHost) {
  TempFolder temp;
  const std::string folder = temp / "run/lumorel";
  ::mkdir((temp / "run").c_str(), 0700);
  std::string error;
  {
    std::optional<HostAnnouncement> announced = HostAnnouncement::write(folder, "http://lumorel-0123456789abcdef.localhost:4714", "tok12345", error);
    ASSERT_TRUE(announced) << error;
    const std::string file = folder + "/host-" + std::to_string(::getpid()) + ".json";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::optional<AnnouncedHost> read = readAnnouncement(folder);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->address, "http://lumorel-0123456789abcdef.localhost:4714");
    EXPECT_EQ(read->token, "tok12345");
    // It names the process that wrote it, which runs.
    EXPECT_EQ(read->pid, ::getpid());
    EXPECT_EQ(std::optional<uint64_t>(read->started), processStartTime(::getpid()));
    EXPECT_TRUE(announcerRuns(*read));

    // A file others could have written is not believed.
    ::chmod(file.c_str(), 0644);
    EXPECT_FALSE(readAnnouncement(folder));
    ::chmod(file.c_str(), 0600);
  }
  EXPECT_FALSE(readAnnouncement(folder)) << "gone with its host";

  // A second host announces itself while the first runs: the first one's
  // end leaves the second's announcement.
  std::optional<HostAnnouncement> first = HostAnnouncement::write(folder, "http://127.0.0.1:1000", "first123", error);
  std::optional<HostAnnouncement> second = HostAnnouncement::write(folder, "http://127.0.0.1:2000", "second12", error);
  ASSERT_TRUE(first && second);
  first.reset();
  std::optional<AnnouncedHost> left = readAnnouncement(folder);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->token, "second12");
}

// Starts `sleep`, and `end`s it: reaped, or left a zombie (ended, its
// ports free, but its id still taken) until `reap`.
class SleepingProcess {
 public:
  SleepingProcess() {
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
    if (posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    if (pid_ > 0) started_ = processStartTime(pid_).value_or(0);
  }
  ~SleepingProcess() { reap(); }
  SleepingProcess(const SleepingProcess&) = delete;
  SleepingProcess& operator=(const SleepingProcess&) = delete;

  pid_t pid() const { return pid_; }
  uint64_t started() const { return started_; }
  // Kills it and waits until it has ended, leaving its zombie.
  void end() {
    ::kill(pid_, SIGKILL);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }
  void reap() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  uint64_t started_ = 0;
};

// Writes `announcement` as the announcement file `name` of `folder`, by
// default the one file an older host wrote.
void writeAnnouncementFile(const std::string& folder, const nlohmann::json& announcement,
                           const std::string& name = kOlderAnnouncementFileName) {
  UniqueFd dir = openPrivateFolderMakingParents(folder);
  ASSERT_TRUE(dir.valid()) << folder;
  ASSERT_TRUE(replaceFile(dir.get(), name.c_str(), (name + ".test").c_str(), announcement.dump()));
}

TEST(HostAnnouncementTest, EveryHostsFileIsReadTheLatestStartedFirst) {
  TempFolder temp;
  const std::string folder = temp / "run/lumorel";
  auto host = [](int port, uint64_t started) {
    nlohmann::json file = {{"address", "http://127.0.0.1:" + std::to_string(port)},
                           {"token", "tok12345"}, {"pid", port}};
    if (started) file["started"] = started;
    return file;
  };
  writeAnnouncementFile(folder, host(100, 5), "host-100.json");
  writeAnnouncementFile(folder, host(200, 9), "host-200.json");
  writeAnnouncementFile(folder, host(300, 0));  // an older host's, which tells no start
  // Names of no announcement, whatever they hold.
  for (const char* other : {"host-abc.json", "host-0300.json", "host-.json", "host-300.json.partial",
                            "other.json", "host-12345678901.json"})
    writeAnnouncementFile(folder, host(400, 99), other);
  std::vector<std::string> files;
  for (const AnnouncedHost& read : readAnnouncements(folder)) files.push_back(read.file);
  EXPECT_EQ(files, (std::vector<std::string>{"host-200.json", "host-100.json", "host.json"}));
  ASSERT_TRUE(readAnnouncement(folder));
  EXPECT_EQ(readAnnouncement(folder)->file, "host-200.json");
}

TEST(HostAnnouncementTest, AnAnnouncementIsStaleOnceItsProcessHasEnded) {
  TempFolder temp;
  SleepingProcess sleeping, zombie;
  ASSERT_GT(sleeping.pid(), 0);
  ASSERT_GT(zombie.pid(), 0);
  ASSERT_NE(sleeping.started(), 0u);
  const uint64_t ownStart = processStartTime(::getpid()).value_or(0);
  ASSERT_NE(ownStart, 0u);
  zombie.end();
  EXPECT_EQ(processStartTime(zombie.pid()), std::nullopt) << "a zombie runs no more";

  struct Case {
    const char* what;
    nlohmann::json process;  // the announcement's "pid" and "started"
    bool runs;
  } cases[] = {
      {"its process", {{"pid", sleeping.pid()}, {"started", sleeping.started()}}, true},
      {"this process", {{"pid", ::getpid()}, {"started", ownStart}}, true},
      {"another process under its id", {{"pid", ::getpid()}, {"started", ownStart + 1}}, false},
      {"its process ended, not yet reaped", {{"pid", zombie.pid()}, {"started", zombie.started()}},
       false},
      {"no start time (an older host's)", {{"pid", sleeping.pid()}}, false},
      {"no process", nlohmann::json::object(), false},
      {"a negative id", {{"pid", -1}, {"started", ownStart}}, false},
      {"an id as text", {{"pid", std::to_string(::getpid())}, {"started", ownStart}}, false},
  };
  const std::string folder = temp / "run/lumorel";
  for (const Case& c : cases) {
    nlohmann::json file = {{"address", "http://lumorel-0123456789abcdef.localhost:4714"},
                           {"token", "tok12345"}};
    file.update(c.process);
    writeAnnouncementFile(folder, file);
    std::optional<AnnouncedHost> read = readAnnouncement(folder);
    ASSERT_TRUE(read) << c.what;
    EXPECT_EQ(announcerRuns(*read), c.runs) << c.what;
  }

  // Its process reaped: the same.
  const pid_t gone = sleeping.pid();
  sleeping.reap();
  writeAnnouncementFile(folder, {{"address", "http://127.0.0.1:4714"}, {"token", "tok12345"},
                                 {"pid", gone}, {"started", sleeping.started()}});
  std::optional<AnnouncedHost> read = readAnnouncement(folder);
  ASSERT_TRUE(read);
  EXPECT_FALSE(announcerRuns(*read));
}

TEST(HostAnnouncementTest, AStaleAnnouncementGoesOnlyWhileItIsTheSame) {
  TempFolder temp;
  const std::string folder = temp / "run/lumorel";
  for (const std::string name : {"host-1.json", "host.json"}) {
    SCOPED_TRACE(name);
    const nlohmann::json stale = {{"address", "http://127.0.0.1:4714"}, {"token", "stale123"},
                                  {"pid", 1}, {"started", 1}};
    writeAnnouncementFile(folder, stale, name);
    std::optional<AnnouncedHost> read = readAnnouncement(folder);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->file, name);

    // A host of that id announced itself after the stale file was read: its
    // file stays.
    nlohmann::json fresh = stale;
    fresh["token"] = "fresh123";
    fresh["started"] = 2;
    writeAnnouncementFile(folder, fresh, name);
    removeStaleAnnouncement(folder, *read);
    std::optional<AnnouncedHost> left = readAnnouncement(folder);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->token, "fresh123");

    writeAnnouncementFile(folder, stale, name);
    removeStaleAnnouncement(folder, *read);
    EXPECT_EQ(readFile(folder + "/" + name), "<missing>");
  }
}

// A server on loopback that records every request it receives. As
// `proves` says, it holds `token` and proves it, as a host does, or forges
// an answer, as whoever took a dead host's port would; its menu route
// answers `page`.
class LoopbackServer {
 public:
  struct Received {
    std::string method, target, body;
    httplib::Headers headers;
  };

  LoopbackServer(bool proves, std::string token, std::string page)
      : proves_(proves), token_(std::move(token)), page_(std::move(page)) {
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        received_.push_back({req.method, req.target, req.body, req.headers});
      }
      answer(req, res);
    };
    server_.new_task_queue = [] { return new httplib::ThreadPool(1); };
    server_.Get(".*", record);
    server_.Post(".*", record);
    server_.Put(".*", record);
    server_.Delete(".*", record);
    server_.Options(".*", record);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LoopbackServer() {
    const int sock = server_.halt();
    thread_.join();
    if (sock >= 0) ::close(sock);
  }

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Received> received() {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
  }

 private:
  void answer(const httplib::Request& req, httplib::Response& res) {
    if (req.path == kProofPath) {
      const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
      const std::string challenge =
          body.is_object() && body.value("challenge", nlohmann::json()).is_string()
              ? body["challenge"].get<std::string>()
              : "";
      const std::string proof =
          proves_ && isChallenge(challenge) ? proofOf(token_, challenge) : std::string(64, '0');
      res.set_content(nlohmann::json{{"proof", proof}}.dump(), "application/json");
    } else if (req.path == "/.lumorel/menu") {
      res.set_content(nlohmann::json{{"id", "0123456789abcdef"}, {"page", page_}}.dump(),
                      "application/json");
    } else {
      res.status = 404;
    }
  }

  const bool proves_;
  const std::string token_, page_;
  HaltingHttpServer server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<Received> received_;
};

// The relay between a browser's pipes and the host of HostTest.
class MenuRelayTest : public HostTest {
 protected:
  void SetUp() override {
    start();
    ::mkdir((run_ / "run").c_str(), 0700);
    places_ = {run_ / "run/lumorel", "/nonexistent/lumorel"};
  }

  void announce() {
    announcement_.reset();  // the same host's announcement again: the old one goes first
    std::string error;
    announcement_ = HostAnnouncement::write(places_.announcementFolder, server_->origin(), kTestToken, error);
    ASSERT_TRUE(announcement_) << error;
  }

  // Starts the relay on its own thread with the browser's pipes.
  void startRelay() {
    relayed_ = std::async(std::launch::async, [this] {
      return runMenuRelay(toRelay_.read.get(), fromRelay_.write.get(), places_);
    });
  }

  void send(const nlohmann::json& message) {
    ASSERT_TRUE(writeNativeMessage(toRelay_.write.get(), message.dump()));
  }

  nlohmann::json receive() {
    std::optional<std::string> text = readNativeMessage(fromRelay_.read.get());
    return text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  }

  TempFolder run_;
  RelayPlaces places_;
  std::optional<HostAnnouncement> announcement_;
  Pipe toRelay_, fromRelay_;
  std::future<int> relayed_;
};

const nlohmann::json kSnapshot = {
    {"page", "lm_links"},
    {"tab", 3},
    {"document", {{"url", "http://example.com/"}, {"title", "Ex"}, {"links", {"http://example.com/a.jpg"}}}}};

TEST_F(MenuRelayTest, TheAnnouncedHostTakesTheSnapshotAndItsNavigationsComeBack) {
  announce();
  startRelay();
  send({{"snapshot", kSnapshot}});
  nlohmann::json opened = receive();
  ASSERT_TRUE(opened.contains("open")) << opened.dump();
  const std::string address = opened["open"];
  EXPECT_EQ(opened["host"], server_->origin());
  const std::string prefix = server_->origin() + "/lm:lm_links?token=" + kTestToken + "#menu=";
  ASSERT_EQ(address.substr(0, prefix.size()), prefix);
  const std::string id = address.substr(prefix.size());
  EXPECT_EQ(get("/.lumorel/menu/" + id).json["document"]["title"], "Ex");

  ASSERT_EQ(post("/.lumorel/menu/" + id + "/navigate", R"({"url": "http://example.com/a.jpg"})").status,
            200);
  EXPECT_EQ(receive(), (nlohmann::json{{"navigate", "http://example.com/a.jpg"}}));

  // The browser lets the relay go: it ends.
  toRelay_.write = UniqueFd();
  ASSERT_EQ(relayed_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(relayed_.get(), 0);
}

TEST_F(MenuRelayTest, WhatGoesWrongIsToldToTheBrowser) {
  struct Case {
    const char* what;
    bool announced;
    nlohmann::json message;
    const char* told;
  } cases[] = {
      {"no snapshot", true, {{"page", "lm_links"}}, "the browser sent no snapshot"},
      {"a snapshot the host refuses", true, {{"snapshot", {{"page", "main"}}}},
       "Lumorel did not take the page"},
      {"no host, and none can be started", false, {{"snapshot", kSnapshot}},
       "Lumorel could not be started"},
  };
  for (const Case& c : cases) {
    Pipe in, out;
    toRelay_ = std::move(in);
    fromRelay_ = std::move(out);
    if (c.announced) announce();
    else announcement_.reset();
    startRelay();
    send(c.message);
    nlohmann::json told = receive();
    ASSERT_TRUE(told.contains("error")) << c.what << ": " << told.dump();
    EXPECT_NE(told["error"].get<std::string>().find(c.told), std::string::npos) << c.what;
    ASSERT_EQ(relayed_.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.what;
    EXPECT_EQ(relayed_.get(), 1) << c.what;
  }
}

}  // namespace
}  // namespace lumorel

namespace lumorel {
namespace {

// What a browser's page holds that must reach only the user's own host.
const nlohmann::json kPrivateSnapshot = {
    {"page", "lm_links"},
    {"tab", 3},
    {"document",
     {{"url", "http://example.com/inbox?session=private-query"},
      {"title", "Private title"},
      {"links", {"http://example.com/private-link.jpg"}}}}};

// True when `text` holds the token or anything of kPrivateSnapshot.
bool leaks(const std::string& text, const std::string& token) {
  for (const char* secret : {"private-query", "Private title", "private-link"})
    if (text.find(secret) != std::string::npos) return true;
  return text.find(token) != std::string::npos;
}

TEST_F(MenuRelayTest, WhoeverListensWhereAHostWasAnnouncedGetsNeitherTokenNorSnapshot) {
  constexpr char kStaleToken[] = "stale-token-0123456789";
  SleepingProcess died;
  ASSERT_GT(died.pid(), 0);
  died.reap();
  const uint64_t ownStart = processStartTime(::getpid()).value_or(0);
  struct Case {
    const char* what;
    pid_t pid;
    uint64_t started;
    // What reaches the server: nothing, or the challenge alone.
    bool challenged;
  } cases[] = {
      {"the announcing host has died", died.pid(), died.started(), false},
      {"the announcing process runs, but something else holds the port", ::getpid(), ownStart,
       true},
  };
  for (const Case& c : cases) {
    // A second start of the program asks runningHost; the relay goes on to
    // start a host of its own (which cannot start here).
    for (const bool relay : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (relay ? ", to the relay" : ", to a second start"));
      LoopbackServer squatter(false, "", "@evil.example/steal");
      ASSERT_GT(squatter.port(), 0);
      writeAnnouncementFile(
          places_.announcementFolder,
          {{"address", "http://lumorel-0123456789abcdef.localhost:" + std::to_string(squatter.port())},
           {"token", kStaleToken},
           {"pid", c.pid},
           {"started", c.started}});
      if (relay) {
        Pipe in, out;
        toRelay_ = std::move(in);
        fromRelay_ = std::move(out);
        startRelay();
        send({{"snapshot", kPrivateSnapshot}});
        const nlohmann::json told = receive();
        ASSERT_TRUE(told.contains("error")) << told.dump();
        EXPECT_NE(told["error"].get<std::string>().find("Lumorel could not be started"),
                  std::string::npos)
            << told.dump();
        ASSERT_EQ(relayed_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(relayed_.get(), 1);
      } else {
        EXPECT_FALSE(runningHost(places_.announcementFolder));
      }
      EXPECT_EQ(readFile(places_.announcementFolder + "/host.json"), "<missing>")
          << "the stale announcement is removed";

      const std::vector<LoopbackServer::Received> received = squatter.received();
      ASSERT_EQ(received.size(), c.challenged ? 1u : 0u);
      for (const LoopbackServer::Received& r : received) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, kProofPath);
        EXPECT_FALSE(leaks(r.target, kStaleToken) || leaks(r.body, kStaleToken)) << r.body;
        for (const auto& [name, value] : r.headers)
          EXPECT_FALSE(leaks(value, kStaleToken)) << name << ": " << value;
        const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
        EXPECT_TRUE(body.is_object() && body.size() == 1 &&
                    isChallenge(body.value("challenge", "")))
            << r.body;
      }
    }
  }
}

TEST_F(MenuRelayTest, TheBrowserIsToldToOpenOnlyAPageOfTheHostsOwn) {
  struct Case {
    const char* page;  // the host's answer
    bool opened;
  } cases[] = {
      {"/lm:lm_links#menu=0123456789abcdef", true},
      {"/lm:x?a=1#menu=0123456789abcdef", true},
      {"@evil.example/steal", false},
      {"//evil.example", false},
      {"http://evil", false},
      {"/lm:x\n", false},
      {"/lm:x\t", false},
      {"/lm:x\\evil.example", false},
      {"/lm:x@evil.example/steal", false},
      {"/lm:x//evil.example", false},
      {"/lm:a b", false},
      {"/lm:x\x7f", false},
      {"lm:main", false},
      {"/lmx:main", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    LoopbackServer host(true, kTestToken, c.page);
    std::string error;
    announcement_.reset();
    announcement_ = HostAnnouncement::write(places_.announcementFolder, host.origin(), kTestToken, error);
    ASSERT_TRUE(announcement_) << error;
    Pipe in, out;
    toRelay_ = std::move(in);
    fromRelay_ = std::move(out);
    startRelay();
    send({{"snapshot", kSnapshot}});
    const nlohmann::json told = receive();
    if (c.opened) {
      ASSERT_TRUE(told.contains("open")) << told.dump();
      const std::string page = c.page;
      const std::size_t hash = page.find('#');
      const std::string query = page.find('?') == std::string::npos ? "?token=" : "&token=";
      EXPECT_EQ(told["open"], host.origin() + page.substr(0, hash) + query + kTestToken +
                                  page.substr(hash));
      EXPECT_EQ(told["host"], host.origin());
    } else {
      EXPECT_FALSE(told.contains("open")) << told.dump();
      ASSERT_TRUE(told.contains("error")) << told.dump();
      EXPECT_NE(told["error"].get<std::string>().find("not one of its pages"), std::string::npos);
    }
    // The browser lets the relay go (it may be following the page's events).
    toRelay_.write = UniqueFd();
    ASSERT_EQ(relayed_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(relayed_.get(), c.opened ? 0 : 1);
  }
}

// Sets environment variables for the processes the test starts, and puts
// the old values back.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, old] : saved_) {
      if (old) ::setenv(name.c_str(), old->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(HostStarterTest, TheStartedHostIsFoundThroughItsAnnouncement) {
  TempFolder home;
  ScopedEnvironment environment({{"HOME", home.path()},
                                 {"XDG_CONFIG_HOME", home.makeFolder("config")},
                                 {"XDG_CACHE_HOME", home.makeFolder("cache")},
                                 {"XDG_RUNTIME_DIR", home.makeFolder("run")}});
  ::chmod((home / "run").c_str(), 0700);
  const std::string folder = home / "run/lumorel";
  std::string error;
  std::optional<AnnouncedHost> host = startHost(LUMOREL_HOST_BINARY, folder, error);
  ASSERT_TRUE(host) << error;
  EXPECT_TRUE(announcerRuns(*host));
  EXPECT_EQ(host->address.rfind("http://lumorel-", 0), 0u) << host->address;
  EXPECT_EQ(askForProof(*host), HostProof::kProved);
  EXPECT_EQ(postToHost(*host, "/.lumorel/menu", kSnapshot.dump()).status, 200);
  // A token of its own, which no other host proves.
  AnnouncedHost other = *host;
  other.token = "another-token-0123456789";
  EXPECT_EQ(askForProof(other), HostProof::kRefuted);

  // It is the starter's child; its end takes the announcement away.
  ASSERT_EQ(::kill(host->pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(host->pid, &status, 0), host->pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(readAnnouncement(folder));

  struct Case {
    const char* binary;
    const char* error;
  } cases[] = {
      {"/nonexistent/lumorel", "cannot start"},
      {"/bin/true", "did not start serving"},
      // A line, but no announcement.
      {"/bin/echo", "did not announce itself"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(startHost(c.binary, folder, error)) << c.binary;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.binary << ": " << error;
  }
}

}  // namespace
}  // namespace lumorel
