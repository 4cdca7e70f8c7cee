// Where a running host tells the user's other programs (the browser's menu
// relay, a second start of the program) its address and token: a file only
// its user can read, in the user's private runtime folder. A host killed
// before it could take the file away leaves it behind, and by then another
// user may listen on its port: so the file also names the process that
// wrote it, and a reader believes it only while that process runs and what
// listens at the address proves it holds the token (see host_proof.h).
#ifndef LUMOREL_HOST_HOST_ANNOUNCEMENT_H_
#define LUMOREL_HOST_HOST_ANNOUNCEMENT_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumorel {

// Each host's announcement is a file of its own in the folder,
// "host-<process id>.json", so that every running host is found, however it
// was started. An older host wrote the one file "host.json"; it is read too.
inline constexpr char kOlderAnnouncementFileName[] = "host.json";

// True for the name of an announcement file (either form).
bool isAnnouncementFileName(std::string_view name);

struct AnnouncedHost {
  // The pages' origin, "http://lumorel-<hex>.localhost:PORT" (or, from an
  // older host, "http://127.0.0.1:PORT"); always served on 127.0.0.1.
  std::string address;
  std::string token;
  // The process that announced it: its id and its start time (in clock
  // ticks since boot, as the kernel tells), which an id taken again by a
  // later process does not share. 0: not told (an older host's file).
  pid_t pid = 0;
  uint64_t started = 0;
  // The file's name in its folder and its text as read, to take away only
  // this announcement.
  std::string file;
  std::string text;
};

// The announcement's folder for this user, from the environment (see
// valueFileFolder).
std::string announcementFolder();

// True when `origin` reads as the origin of a host: see AnnouncedHost.
bool isHostOrigin(const std::string& origin);

// The start time of the process `pid` (see AnnouncedHost::started); nullopt
// when no such process runs (a zombie has ended: its ports are free).
std::optional<uint64_t> processStartTime(pid_t pid);

// True when the process that wrote the announcement `host` still runs: one
// with its id and its start time.
bool announcerRuns(const AnnouncedHost& host);

// Writes the announcement of the host at `origin` with `token`, and this
// process's id and start time, into `folder` (made private if missing) and
// removes it again when destroyed.
class HostAnnouncement {
 public:
  // nullopt, with `error`, when the file cannot be written.
  static std::optional<HostAnnouncement> write(const std::string& folder, const std::string& origin,
                                               const std::string& token, std::string& error);
  ~HostAnnouncement();
  HostAnnouncement(HostAnnouncement&& other) noexcept;
  HostAnnouncement& operator=(HostAnnouncement&& other) noexcept;
  HostAnnouncement(const HostAnnouncement&) = delete;
  HostAnnouncement& operator=(const HostAnnouncement&) = delete;

 private:
  HostAnnouncement(std::string folder, std::string file, std::string text)
      : folder_(std::move(folder)), file_(std::move(file)), text_(std::move(text)) {}
  // Removes the file if it is still this announcement.
  void withdraw();
  std::string folder_;  // empty once moved from
  std::string file_;    // its name in the folder
  std::string text_;    // what was written
};

// The hosts announced in `folder`, the latest started first; files that
// are not the user's own and private, or do not read as an announcement,
// are left out. Whether each announcer still runs is the caller's to ask.
std::vector<AnnouncedHost> readAnnouncements(const std::string& folder);

// The latest started of readAnnouncements(folder); nullopt when there is
// none.
std::optional<AnnouncedHost> readAnnouncement(const std::string& folder);

// Removes the announcement in `folder` when it is still the one `stale`
// was read from: a host that announced itself since keeps its file.
void removeStaleAnnouncement(const std::string& folder, const AnnouncedHost& stale);

}  // namespace lumorel

#endif  // LUMOREL_HOST_HOST_ANNOUNCEMENT_H_
