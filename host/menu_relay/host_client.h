// The requests of the user's programs (the menu relay, a second start of
// the program) to a running host: first the proof that it is the host
// announced, then the rest with the host's token.
#ifndef LUMOREL_HOST_MENU_RELAY_HOST_CLIENT_H_
#define LUMOREL_HOST_MENU_RELAY_HOST_CLIENT_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host_announcement.h"

namespace lumorel {

struct RelayAnswer {
  long status = 0;  // 0: the host could not be reached
  std::string body;
};

// POSTs `json` to `path` of `host`; gives up after a few seconds.
RelayAnswer postToHost(const AnnouncedHost& host, const std::string& path, const std::string& json);

// What the address of an announced host answered to a challenge.
enum class HostProof {
  kProved,       // the proof of its token
  kRefuted,      // anything else: not the host announced
  kUnreachable,  // nothing: no connection, or no answer in time
};

// Sends a new challenge, and nothing else, to `host` and checks its proof
// (see host_proof.h).
HostProof askForProof(const AnnouncedHost& host);

// The latest started of the hosts announced in `folder` whose process is
// seen running and whose address has proved the token; nullopt when there
// is none, and nothing was sent to any but a challenge. The announcement of
// a process that has ended (a host killed before it could take it away), or
// whose address answers without the proof (another program on the port),
// is removed, unless it changed meanwhile; one whose running process does
// not answer in time stays.
std::optional<AnnouncedHost> runningHost(const std::string& folder);

// Every host announced in `folder` whose process runs, the latest started
// first, without asking any of them anything; the announcements of ended
// processes are removed.
std::vector<AnnouncedHost> runningHosts(const std::string& folder);

// Reads the server-sent events of `path` of `host`, calling `onEvent` with
// each event's name and data, until the stream ends, `stop` says so (asked
// about once a second) or the host cannot be reached. False when the
// stream could not be opened.
bool followHostEvents(const AnnouncedHost& host, const std::string& path,
                      const std::function<void(const std::string& event, const std::string& data)>& onEvent,
                      const std::function<bool()>& stop);

}  // namespace lumorel

#endif  // LUMOREL_HOST_MENU_RELAY_HOST_CLIENT_H_
