#include "host/options.h"

#include <gtest/gtest.h>

namespace lumorel {
namespace {

TEST(Options, TheCommandLineAsUsersWriteIt) {
  std::string error;
  std::optional<HostOptions> none = parseOptions({}, error);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->port, 4714);
  EXPECT_TRUE(none->openBrowser);
  EXPECT_EQ(none->url, "lm:main");
  EXPECT_TRUE(none->token.empty());
  // Started in a terminal, the host serves until it is stopped; started for
  // a page (--detach), it ends with its pages.
  EXPECT_FALSE(none->exitWithPages);
  EXPECT_TRUE(parseOptions({"--detach", "lm:utils"}, error)->exitWithPages);

  std::optional<HostOptions> all = parseOptions(
      {"--port", "0", "--token", "abcdefgh12", "--no-browser", "--pages", "/p", "LM:keys"}, error);
  ASSERT_TRUE(all) << error;
  EXPECT_EQ(all->port, 0);
  EXPECT_EQ(all->token, "abcdefgh12");
  EXPECT_FALSE(all->openBrowser);
  EXPECT_EQ(all->pagesFolder, "/p");
  EXPECT_EQ(all->url, "LM:keys");
  // Without a browser of its own the host serves until it is stopped,
  // unless told to end with its pages; the order does not matter.
  EXPECT_FALSE(all->exitWithPages);
  EXPECT_TRUE(parseOptions({"--no-browser", "--exit-with-pages"}, error)->exitWithPages);
  EXPECT_TRUE(parseOptions({"--exit-with-pages", "--no-browser"}, error)->exitWithPages);
  // Every host announces itself; the option once needed for it is still
  // taken.
  EXPECT_TRUE(parseOptions({"--announce", "--no-browser"}, error));
  EXPECT_FALSE(none->randomSeed);
  EXPECT_EQ(parseOptions({"--random-seed", "4294967295"}, error)->randomSeed, 4294967295u);
  EXPECT_FALSE(none->pageGrace);
  EXPECT_EQ(parseOptions({"--page-grace", "1"}, error)->pageGrace, std::chrono::milliseconds(1));
  EXPECT_EQ(parseOptions({"--page-grace", "3600000"}, error)->pageGrace,
            std::chrono::milliseconds(3600000));
  EXPECT_EQ(none->firstPageWait, std::chrono::milliseconds(60000));
  EXPECT_EQ(parseOptions({"--first-page-wait", "250"}, error)->firstPageWait,
            std::chrono::milliseconds(250));
  EXPECT_FALSE(none->detach);
  EXPECT_TRUE(parseOptions({"--detach", "lm:utils"}, error)->detach);
  EXPECT_TRUE(parseOptions({"--help"}, error)->help);
  EXPECT_TRUE(parseOptions({"--version"}, error)->version);
}

TEST(Options, InstallUninstallAndHandingOffToARunningLumorel) {
  std::string error;
  EXPECT_EQ(parseOptions({}, error)->command, HostCommand::kServe);
  EXPECT_EQ(parseOptions({"install"}, error)->command, HostCommand::kInstall);
  EXPECT_EQ(parseOptions({"uninstall"}, error)->command, HostCommand::kUninstall);
  EXPECT_EQ(parseOptions({"stop"}, error)->command, HostCommand::kStop);
  // Started as the desktop starts it, Lumorel hands its address to one
  // already running; any option that asks for a host of its own starts one.
  struct Case {
    std::vector<std::string> args;
    bool handOff;
  };
  const Case cases[] = {
      {{}, true},
      {{"lm:keys"}, true},
      {{"--exit-with-pages", "lm:utils"}, true},
      {{"--no-browser"}, false},
      {{"--port", "4714"}, false},
      {{"--token", "abcdefgh12"}, false},
      {{"--pages", "/p"}, false},
  };
  for (const Case& c : cases) {
    std::optional<HostOptions> options = parseOptions(c.args, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->handOff, c.handOff) << (c.args.empty() ? "no arguments" : c.args[0]);
  }
}

TEST(Options, MistakesAreNamed) {
  const std::vector<std::vector<std::string>> bad = {
      {"--port"},           {"--port", "65536"}, {"--port", "x"},     {"--token", "short"},
      {"--token", "has space in it"}, {"--bogus"}, {"http://x/"},     {"lm:a", "lm:b"},
      {"--random-seed"},    {"--random-seed", "-1"}, {"--random-seed", "4294967296"},
      {"--random-seed", "7x"}, {"install", "lm:main"}, {"uninstall", "--no-browser"},
      {"--page-grace"},     {"--page-grace", "0"}, {"--page-grace", "3600001"},
      {"--first-page-wait"}, {"--first-page-wait", "0"}, {"stop", "lm:main"},
      {"--page-grace", "-5"}, {"--page-grace", "2s"},
      {"lm:main", "install"},
  };
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(parseOptions(args, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

// What xdg-open hands Lumorel for an "lm:" link on any web page: pages
// open, a relay (which would fetch, and may save into a file) does not.
TEST(Options, FromOutsideOnlyPagesOpen) {
  struct Case {
    std::string url;
    bool openable;
  };
  const Case cases[] = {
      {"lm:main", true},
      {"lm:utils?x=1&save=/tmp/a.png", true},  // the plain form: a page name
      {"LM:keys", true},
      {"lm:&rsrc=mainimg&2=0&1=", true},
      {"lm:&rsrc=mainimg&2=1&1=http://h/p.htm%3F%26save%3D%252Ftmp%252Fa.png", true},
      {"lm:&save=%2Fhome%2Fuser%2Fpwn6.png&src=http://h/a.png", false},
      {"lm:&src=http://h/a.png&save=%2Fhome%2Fuser%2Fpwn6.png", false},
      {"lm:&src=http://h/a.png", false},
      {"lm:&save=%2Fhome%2Fuser%2Fpwn6.png", false},
      {"lm:&rsrc=keys&xSAVE=a.png&SRC=http://h/a.png", false},
      {"lm:&rsrc=mainimg&2=1&1=http://h/p.htm?&src=http://h/a.png&save=%2Ftmp%2Fa.png", false},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(openableFromOutside(c.url, error), c.openable) << c.url;
    EXPECT_EQ(error.empty(), c.openable) << c.url;
    // The command line refuses what may not be opened, before anything
    // runs, serves or is handed to a running Lumorel.
    std::string parseError;
    std::optional<HostOptions> options = parseOptions({"--detach", c.url}, parseError);
    EXPECT_EQ(options.has_value(), c.openable) << c.url;
    if (options) {
      EXPECT_EQ(options->url, c.url);
    } else {
      EXPECT_EQ(parseError, error);
    }
  }
}

TEST(Options, TheServedAddressKeepsTheUrlReadable) {
  const std::string origin = "http://lumorel-0123456789abcdef.localhost:4714";
  EXPECT_EQ(servedAddress(origin, "lm:main", "f00d"), origin + "/lm:main?token=f00d");
  EXPECT_EQ(servedAddress(origin, "lm:&rsrc=mainimg&2=0&1=", "t"),
            origin + "/lm:&rsrc=mainimg&2=0&1=?token=t");
  EXPECT_EQ(servedAddress(origin, "lm:a b#c\xe9", "t"), origin + "/lm:a%20b%23c%E9?token=t");
  EXPECT_EQ(servedAddress(origin, "lm:x?a=1", "t"), origin + "/lm:x?a=1&token=t");
  // A token given on the command line stays one parameter.
  EXPECT_EQ(servedAddress(origin, "lm:main", "a&b c%+"), origin + "/lm:main?token=a%26b%20c%25%2B");
  // Without a token (the line printed where it is kept): the page alone.
  EXPECT_EQ(servedAddress(origin, "lm:x?a=1", ""), origin + "/lm:x?a=1");
  EXPECT_EQ(randomToken().size(), 32u);
  EXPECT_NE(randomToken(), randomToken());
}

}  // namespace
}  // namespace lumorel
