#include "host/host_announcement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <regex>

#include <nlohmann/json.hpp>

#include "platform/posix/preference_paths.h"
#include "platform/posix/private_folder.h"
#include "platform/posix/unique_fd.h"

namespace lumorel {
namespace {

constexpr std::size_t kMaxSize = 4096;
// At most this many announcements are read from a folder: more than a user
// could run, and a bound on what a full folder costs a reader.
constexpr std::size_t kMaxAnnouncements = 64;

// The announcement file of the process `pid`.
std::string announcementFileName(pid_t pid) { return "host-" + std::to_string(pid) + ".json"; }

std::optional<std::string> readAll(int folderFd, const std::string& name) {
  UniqueFd file(openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  struct stat st {};
  // Someone else's file, or one others may read or change, is not trusted.
  if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0 || st.st_size > static_cast<off_t>(kMaxSize))
    return std::nullopt;
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(file.get(), text.data() + got, text.size() - got);
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return text;
}

// The number `name` of `parsed` when it is a whole number in [1, max]; 0
// otherwise.
uint64_t positiveField(const nlohmann::json& parsed, const char* name, uint64_t max) {
  auto it = parsed.find(name);
  if (it == parsed.end()) return 0;
  if (it->is_number_unsigned()) {
    const uint64_t value = it->get<uint64_t>();
    return value <= max ? value : 0;
  }
  if (it->is_number_integer()) {
    const int64_t value = it->get<int64_t>();
    return value > 0 && static_cast<uint64_t>(value) <= max ? static_cast<uint64_t>(value) : 0;
  }
  return 0;
}

// The announcement in the file `name` of the folder `folderFd`; nullopt
// when it is not the user's own and private or does not read as one.
std::optional<AnnouncedHost> readOne(int folderFd, const std::string& name) {
  std::optional<std::string> text = readAll(folderFd, name);
  if (!text) return std::nullopt;
  nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  auto address = parsed.find("address");
  auto token = parsed.find("token");
  if (address == parsed.end() || !address->is_string() || token == parsed.end() ||
      !token->is_string())
    return std::nullopt;
  const std::string value = address->get<std::string>();
  if (!isHostOrigin(value)) return std::nullopt;
  return AnnouncedHost{.address = value,
                       .token = token->get<std::string>(),
                       .pid = static_cast<pid_t>(positiveField(parsed, "pid", INT_MAX)),
                       .started = positiveField(parsed, "started", UINT64_MAX),
                       .file = name,
                       .text = *text};
}

}  // namespace

bool isAnnouncementFileName(std::string_view name) {
  if (name == kOlderAnnouncementFileName) return true;
  constexpr std::string_view kPrefix = "host-", kSuffix = ".json";
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix))
    return false;
  const std::string_view digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (digits.size() > 10 || digits.front() == '0') return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<uint64_t> processStartTime(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  char buffer[1024];
  std::size_t got = 0;
  while (got < sizeof buffer) {
    const ssize_t n = ::read(file.get(), buffer + got, sizeof buffer - got);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses,
  // so the fields are counted from the last ')'. The state is field 3, the
  // start time field 22.
  const std::string_view text(buffer, got);
  const std::size_t close = text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(close + 1);
  std::string_view fields[20];
  for (std::string_view& field : fields) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const std::size_t end = rest.find(' ');
    field = rest.substr(0, end);
    if (field.empty()) return std::nullopt;
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  if (fields[0] == "Z" || fields[0] == "X" || fields[0] == "x") return std::nullopt;
  uint64_t started = 0;
  const std::string_view start = fields[19];
  const auto [end, error] = std::from_chars(start.data(), start.data() + start.size(), started);
  if (error != std::errc() || end != start.data() + start.size()) return std::nullopt;
  return started;
}

bool announcerRuns(const AnnouncedHost& host) {
  if (host.pid <= 0 || host.started == 0) return false;
  const std::optional<uint64_t> started = processStartTime(host.pid);
  return started && *started == host.started;
}

std::string announcementFolder() {
  return valueFileFolder(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), geteuid());
}

bool isHostOrigin(const std::string& origin) {
  static const std::regex kOrigin(
      R"(^http://(127\.0\.0\.1|lumorel-[0-9a-f]{16}\.localhost):[0-9]{1,5}$)");
  return std::regex_match(origin, kOrigin);
}

std::optional<HostAnnouncement> HostAnnouncement::write(const std::string& folder,
                                                        const std::string& origin,
                                                        const std::string& token,
                                                        std::string& error) {
  UniqueFd dir = openPrivateFolderMakingParents(folder);
  if (!dir.valid()) {
    error = "cannot use the folder " + folder;
    return std::nullopt;
  }
  const std::optional<uint64_t> started = processStartTime(getpid());
  if (!started) {
    error = "cannot read this process's start time";
    return std::nullopt;
  }
  const std::string text = nlohmann::json{{"address", origin},
                                          {"token", token},
                                          {"pid", static_cast<int64_t>(getpid())},
                                          {"started", *started}}
                               .dump();
  // Written whole under another name, then renamed over a file that a
  // process of the same id left: a reader never sees half an announcement.
  const std::string file = announcementFileName(getpid());
  const std::string partial = file + ".partial";
  if (!replaceFile(dir.get(), file.c_str(), partial.c_str(), text)) {
    error = "cannot write " + folder + "/" + file;
    return std::nullopt;
  }
  return HostAnnouncement(folder, file, text);
}

HostAnnouncement::HostAnnouncement(HostAnnouncement&& other) noexcept
    : folder_(std::exchange(other.folder_, std::string())),
      file_(std::move(other.file_)),
      text_(std::move(other.text_)) {}

HostAnnouncement& HostAnnouncement::operator=(HostAnnouncement&& other) noexcept {
  if (this != &other) {
    withdraw();
    folder_ = std::exchange(other.folder_, std::string());
    file_ = std::move(other.file_);
    text_ = std::move(other.text_);
  }
  return *this;
}

HostAnnouncement::~HostAnnouncement() { withdraw(); }

void HostAnnouncement::withdraw() {
  if (folder_.empty()) return;
  UniqueFd dir = openPrivateFolder(folder_);
  if (!dir.valid()) return;
  std::optional<std::string> now = readAll(dir.get(), file_);
  if (now && *now == text_) unlinkat(dir.get(), file_.c_str(), 0);
  folder_.clear();
}

std::vector<AnnouncedHost> readAnnouncements(const std::string& folder) {
  std::vector<AnnouncedHost> hosts;
  UniqueFd dir = openPrivateFolder(folder);
  if (!dir.valid()) return hosts;
  // The listing gets a descriptor of its own, which closedir closes.
  DIR* listing = fdopendir(::dup(dir.get()));
  if (!listing) return hosts;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    if (isAnnouncementFileName(entry->d_name)) names.emplace_back(entry->d_name);
    if (names.size() == kMaxAnnouncements) break;
  }
  closedir(listing);
  for (const std::string& name : names) {
    std::optional<AnnouncedHost> host = readOne(dir.get(), name);
    if (host) hosts.push_back(std::move(*host));
  }
  // The latest started first; an older host's file, which tells no start,
  // last.
  std::stable_sort(hosts.begin(), hosts.end(), [](const AnnouncedHost& a, const AnnouncedHost& b) {
    return a.started > b.started;
  });
  return hosts;
}

std::optional<AnnouncedHost> readAnnouncement(const std::string& folder) {
  std::vector<AnnouncedHost> hosts = readAnnouncements(folder);
  if (hosts.empty()) return std::nullopt;
  return std::move(hosts.front());
}

void removeStaleAnnouncement(const std::string& folder, const AnnouncedHost& stale) {
  if (!isAnnouncementFileName(stale.file)) return;
  UniqueFd dir = openPrivateFolder(folder);
  if (!dir.valid()) return;
  // Every announcement names its own process, so no new one reads the same.
  std::optional<std::string> now = readAll(dir.get(), stale.file);
  if (now && *now == stale.text) unlinkat(dir.get(), stale.file.c_str(), 0);
}

}  // namespace lumorel
