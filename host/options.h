// The command line of lumorel.
#ifndef LUMOREL_HOST_OPTIONS_H_
#define LUMOREL_HOST_OPTIONS_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumorel {

inline constexpr uint16_t kDefaultPort = 4714;
inline constexpr uint32_t kDefaultFirstPageWaitMs = 60000;

// What the program is asked to do.
enum class HostCommand {
  kServe,      // serve the pages (the default)
  kInstall,    // "install": put Lumorel into the user's desktop
  kUninstall,  // "uninstall": take it out again, with the user's settings
  kStop,       // "stop": ask every Lumorel running for this user to end
};

struct HostOptions {
  HostCommand command = HostCommand::kServe;
  uint16_t port = kDefaultPort;
  std::string token;  // empty: a random one
  bool openBrowser = true;
  // End once every page has closed, or when none came (see LastPageWatch):
  // with --exit-with-pages, and by default for a host started for a page
  // (--detach). A host started in a terminal serves until it is stopped.
  bool exitWithPages = false;
  std::string pagesFolder;  // empty: the page set compiled in
  std::string url = "lm:main";
  // Hand the address to a Lumorel already running for this user, when one
  // is, instead of starting another: as a desktop program started from the
  // menu or for an "lm:" address. Only without --no-browser, --port,
  // --token and --pages, which ask for a host of their own.
  bool handOff = true;
  // Serve in the background: the program returns once the pages are
  // served, as a desktop's launcher expects of what it starts.
  bool detach = false;
  // Seeds the engine's random source, so that a shuffle and the random jumps
  // replay the same way from run to run (for tests); nullopt: seeded by time.
  std::optional<uint32_t> randomSeed;
  // How long a page may be gone before its controls are closed and, where
  // the host ends with its pages, before it ends (HostConfig::grace);
  // nullopt: the host's own. Shortened by tests, which would otherwise wait
  // out the full grace.
  std::optional<std::chrono::milliseconds> pageGrace;
  // How long a host that ends with its pages waits for its first page
  // before it ends all the same (a browser that never loaded it).
  std::chrono::milliseconds firstPageWait{kDefaultFirstPageWaitMs};
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program's name. nullopt, with a message
// in `error`, for an unknown option, a missing or bad value, or an address
// that is not an "lm:" URL or may not be opened from outside
// (openableFromOutside).
std::optional<HostOptions> parseOptions(const std::vector<std::string>& args,
                                        std::string& error);

// Whether the "lm:" URL `url` may be opened when it comes from outside
// Lumorel's own pages: from the command line, which is also what the
// desktop runs for an "lm:" link on any web page (and what is handed on to
// a Lumorel already running). A page may be opened. A relay URL, one that
// names "save" or "src" (as only Lumorel's own pages build them), may not:
// it would fetch a web address and write a file that the user never chose.
// False, with the reason in `error`, for a relay URL.
bool openableFromOutside(const std::string& url, std::string& error);

// The text of --help.
std::string usageText();

// A new random token (hex digits).
std::string randomToken();

// `url` (an "lm:" URL) as the address the user opens at `origin` (the
// host's, "http://NAME:PORT"): the origin and "/" followed by the URL, with
// bytes that may not stand in an address percent-encoded, and the parameter
// "token" with `token`, which the host trades for its cookie on that first
// visit; without the parameter when `token` is empty.
std::string servedAddress(const std::string& origin, const std::string& url,
                          const std::string& token);

}  // namespace lumorel

#endif  // LUMOREL_HOST_OPTIONS_H_
