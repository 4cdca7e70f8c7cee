/*
 * Parses the host's command line into HostOptions, checks the lm: address it may carry, and builds
 * the texts the host prints or opens: the usage, a random token and the served address.
 * parseOptions walks the arguments once; a local lambda takes an option's value and moves the
 * index past it. The first bad argument stops parsing, with error set and nullopt returned. After
 * the loop it derives exitWithPages and handOff from what was given. openableFromOutside is also
 * the check for any address given on the command line.
 */
#include "host/options.h"

#include <charconv>
#include <random>

#include "protocol/page_request.h"

namespace lumorel {
namespace {

// An hour: a page gone for longer is gone.
constexpr uint32_t kMaxPageGraceMs = 3600000;

// Accepts 8 to 128 characters of ASCII letters, digits, '-' and '_': "abc" fails on length, "abcd
// efgh" on the space.
bool validToken(const std::string& token) {
  if (token.size() < 8 || token.size() > 128) return false;
  for (char c : token) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// True when the address starts with "lm:" in any case, so "LM:main" passes and "lm" is too short.
bool isLmUrl(const std::string& url) {
  return url.size() >= 3 && (url[0] == 'l' || url[0] == 'L') && (url[1] == 'm' || url[1] == 'M') &&
         url[2] == ':';
}

}  // namespace

std::optional<HostOptions> parseOptions(const std::vector<std::string>& args,
                                        std::string& error) {
  HostOptions options;
  bool urlGiven = false;
  bool exitWithPagesGiven = false;
  bool ownHost = false;  // --port, --token or --pages: a host of its own
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Returns the next argument and advances i so the loop does not read it again as an option.
    // With nothing left it sets error and returns null.
    auto value = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size()) {
        error = std::string(name) + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--no-browser") {
      options.openBrowser = false;
    } else if (arg == "--exit-with-pages") {
      exitWithPagesGiven = true;
    } else if (arg == "--detach") {
      options.detach = true;
    } else if (arg == "--announce") {
      // Every host announces itself now; the option stays for the scripts
      // that give it.
    } else if (arg == "--port") {
      const std::string* text = value("--port");
      if (!text) return std::nullopt;
      unsigned port = 0;
      // Rejects a sign, trailing text such as "80x", and values over 65535, which an unsigned can
      // hold but a port cannot; 0 is kept, and the usage text says it picks a free port.
      auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), port);
      if (ec != std::errc() || end != text->data() + text->size() || port > 65535) {
        error = "--port needs a number from 0 to 65535, not \"" + *text + "\"";
        return std::nullopt;
      }
      options.port = static_cast<uint16_t>(port);
      ownHost = true;
    } else if (arg == "--random-seed") {
      const std::string* text = value("--random-seed");
      if (!text) return std::nullopt;
      uint32_t seed = 0;
      // Anything that does not fit 32 bits, such as "4294967296", fails in from_chars with an
      // out-of-range error.
      auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), seed);
      if (ec != std::errc() || end != text->data() + text->size()) {
        error = "--random-seed needs a number from 0 to 4294967295, not \"" + *text + "\"";
        return std::nullopt;
      }
      options.randomSeed = seed;
    } else if (arg == "--page-grace" || arg == "--first-page-wait") {
      // One branch serves both options; the name actually given goes into the error. With 1 to
      // 3600000 allowed, 0 and 3600001 are both refused.
      const std::string* text = value(arg.c_str());
      if (!text) return std::nullopt;
      uint32_t ms = 0;
      auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), ms);
      if (ec != std::errc() || end != text->data() + text->size() || ms < 1 ||
          ms > kMaxPageGraceMs) {
        error = arg + " needs a number of milliseconds from 1 to " +
                std::to_string(kMaxPageGraceMs) + ", not \"" + *text + "\"";
        return std::nullopt;
      }
      if (arg == "--page-grace") {
        options.pageGrace = std::chrono::milliseconds(ms);
      } else {
        options.firstPageWait = std::chrono::milliseconds(ms);
      }
    } else if (arg == "--token") {
      const std::string* text = value("--token");
      if (!text) return std::nullopt;
      if (!validToken(*text)) {
        error = "--token needs 8 to 128 letters, digits, '-' or '_'";
        return std::nullopt;
      }
      options.token = *text;
      ownHost = true;
    } else if (arg == "--pages") {
      const std::string* text = value("--pages");
      if (!text) return std::nullopt;
      options.pagesFolder = *text;
      ownHost = true;
    } else if (!arg.empty() && arg[0] == '-') {
      error = "unknown option " + arg + " (see --help)";
      return std::nullopt;
    } else if (arg == "install" || arg == "uninstall" || arg == "stop") {
      // A command must be the only argument: "install --port 1" is refused.
      if (args.size() != 1) {
        error = arg + " takes nothing else: lumorel " + arg;
        return std::nullopt;
      }
      options.command = arg == "install"     ? HostCommand::kInstall
                        : arg == "uninstall" ? HostCommand::kUninstall
                                             : HostCommand::kStop;
    } else {
      // A second address is refused, even if the first was valid.
      if (urlGiven) {
        error = "only one address may be given";
        return std::nullopt;
      }
      if (!isLmUrl(arg)) {
        error = "the address must be an lm: URL, such as lm:main, not \"" + arg + "\"";
        return std::nullopt;
      }
      // Refused when the address would use the relay; openableFromOutside sets error itself.
      if (!openableFromOutside(arg, error)) return std::nullopt;
      options.url = arg;
      urlGiven = true;
    }
  }
  // A host started for a page (by the desktop, in the background) is not
  // needed once its pages have gone; one started in a terminal, or by a
  // script, serves until it is stopped.
  options.exitWithPages = exitWithPagesGiven || options.detach;
  // With --no-browser or any own-host option there is no hand-off, so this host serves the address
  // itself.
  options.handOff = options.openBrowser && !ownHost;
  return options;
}

bool openableFromOutside(const std::string& url, std::string& error) {
  // Only an address whose parsed page request names the relay is refused; every other address is
  // accepted with error untouched.
  if (!parsePageRequest(url).namesRelay) return true;
  error = "refused \"" + url +
          "\": it downloads from the web and may write a file, which only Lumorel's own "
          "pages may ask; from outside, Lumorel opens its pages only, such as lm:main";
  return false;
}

// The options listed here must stay in step with the ones parseOptions accepts.
std::string usageText() {
  return "Usage: lumorel [--port N] [--token T] [--no-browser] [--exit-with-pages]\n"
         "               [--pages DIR] [--random-seed N] [--detach]\n"
         "               [--page-grace MS] [--first-page-wait MS]\n"
         "               [lm-URL]\n"
         "       lumorel install\n"
         "       lumorel uninstall\n"
         "       lumorel stop\n"
         "\n"
         "Serves Lumorel's pages to the browser on this machine and opens the\n"
         "browser on lm-URL (lm:main when none is given). When Lumorel already runs\n"
         "for this user, the address opens in it instead (not with --no-browser,\n"
         "--port, --token or --pages, which start a Lumorel of their own). Every\n"
         "Lumorel tells this user's other programs where it is, in a file only this\n"
         "user can read: the browser's context menu, a second start, stop and\n"
         "uninstall find it there.\n"
         "\n"
         "  install       put Lumorel into your desktop's menu (Lumorel 1.4, Lumorel\n"
         "                Tools, Lumorel Uninstall), make it open lm: addresses, and\n"
         "                set up the browser extension's folder; your folders only\n"
         "  uninstall     take all of that out again, with your Lumorel settings\n"
         "                (not while Lumorel runs)\n"
         "  stop          ask every Lumorel running for you to end, and wait until\n"
         "                it has\n"
         "  --port N      listen on 127.0.0.1 port N (default 4714; 0 picks a free one)\n"
         "  --token T     the token the pages must give (default: a new random one)\n"
         "  --no-browser  print the address only, do not open a browser. The address\n"
         "                carries its token only when printed to a terminal\n"
         "  --exit-with-pages\n"
         "                end a few seconds after the last page has closed, or when\n"
         "                no page has come within the first page's wait (the default\n"
         "                with --detach)\n"
         "  --pages DIR   serve the page set in the folder DIR instead of the one built\n"
         "                in: NAME.htm is the page NAME, NAME.formatted.htm the page\n"
         "                NAME that takes the URL's inserts, any other file is served\n"
         "                by its whole name (pictures)\n"
         "  --detach      return once the pages are served, and serve on in the\n"
         "                background (as the desktop's menu entries start Lumorel)\n"
         "  --random-seed N\n"
         "                start the random source at N, so that shuffles and random\n"
         "                jumps replay the same way (for tests)\n"
         "  --page-grace MS\n"
         "                how long, in milliseconds, a page may be gone before its\n"
         "                control is closed and, where Lumorel ends with its pages,\n"
         "                before it ends (default 5000; shorter for tests)\n"
         "  --first-page-wait MS\n"
         "                how long, in milliseconds, a Lumorel that ends with its\n"
         "                pages waits for the first one (default 60000)\n"
         "  --help        show this text\n"
         "  --version     show the version\n"
         "\n"
         "Started in a terminal, or with --no-browser, Lumorel serves until Ctrl-C\n"
         "or lumorel stop. Started with --detach, as the desktop's menu entries and\n"
         "lm: links start it, it ends a few seconds after its last page has closed\n"
         "(Exit in the main window, or every window closed), and a minute after it\n"
         "started when no page came at all.\n";
}

// 32 hex digits, each drawn from std::random_device and reduced modulo 16. The result always
// passes validToken, since it has 32 characters, all digits or lowercase letters.
std::string randomToken() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device random;
  std::string token;
  for (int i = 0; i < 32; ++i) token.push_back(kDigits[random() % 16]);
  return token;
}

std::string servedAddress(const std::string& origin, const std::string& url,
                          const std::string& token) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Escapes controls, space, bytes from 0x7F up and characters not allowed in addresses. '#' is
  // escaped too, so no fragment cuts the token off. Inside the token, '&', '%' and '+' are also
  // escaped, as they would split or change the query value.
  auto escaped = [](unsigned char c, bool inToken) {
    return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '#' ||
           c == '{' || c == '}' || c == '|' || c == '\\' || c == '^' ||
           (inToken && (c == '&' || c == '%' || c == '+'));
  };
  std::string address = origin + "/";
  auto append = [&](const std::string& text, bool inToken) {
    for (unsigned char c : text) {
      if (escaped(c, inToken)) {
        address.push_back('%');
        // High nibble, then low nibble: space 0x20 becomes "%20", byte 0xC3 becomes "%C3".
        address.push_back(kHex[c >> 4]);
        address.push_back(kHex[c & 0xF]);
      } else {
        address.push_back(static_cast<char>(c));
      }
    }
  };
  append(url, false);
  // With an empty token, the address gets no query part added.
  if (token.empty()) return address;
  address.append(url.find('?') == std::string::npos ? "?token=" : "&token=");
  append(token, true);
  return address;
}

}  // namespace lumorel
