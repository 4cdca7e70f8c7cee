// What the host gives someone who does not hold its secret (another user of
// the machine, a web page in the user's browser), and what it gives a page
// that asks for files beyond the pictures its control listed.
#include <sys/stat.h>
#include <unistd.h>

#include "host/host_proof.h"
#include "host/host_test_util.h"
#include "platform/posix/digests.h"
#include "test_support/loopback_http_server.h"

namespace lumorel {
namespace {


std::string header(const HostAnswer& answer, const std::string& name) {
  auto it = answer.headers.find(name);
  return it == answer.headers.end() ? "" : it->second;
}

class SecretTest : public HostTest {
 protected:
  void SetUp() override {
    pages_.write("main.htm", "<html><head></head><body>main</body></html>");
    start();
  }
  // What a browser sends to the pages' own name: its "Host", and then
  // `more` (a "Cookie" header, say).
  httplib::Headers named(httplib::Headers more = {}) {
    more.emplace("Host", pagesHost());
    return more;
  }
  // "Cookie" headers as a browser sends them, to the pages' own name.
  httplib::Headers withCookie(const std::string& cookie) { return named({{"Cookie", cookie}}); }
};

TEST_F(SecretTest, TheFirstVisitTradesTheTokenForACookieThatOpensEveryRoute) {
  HostAnswer first = get("/lm:main?token=" + std::string(kTestToken), named());
  EXPECT_EQ(first.status, 303);
  EXPECT_EQ(header(first, "Location"), "/lm:main");
  const std::string setCookie = header(first, "Set-Cookie");
  ASSERT_EQ(setCookie.rfind("__Host-lumorel=", 0), 0u) << setCookie;
  for (const char* attribute : {"; Secure", "; HttpOnly", "; SameSite=Strict", "; Path=/"})
    EXPECT_NE(setCookie.find(attribute), std::string::npos) << setCookie;
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  EXPECT_EQ(cookie.find(kTestToken), std::string::npos) << "the cookie is not the token";

  // With the cookie: pages, the bridge, controls and their streams.
  HostAnswer page = get("/lm:main", withCookie(cookie));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body.find(kTestToken), std::string::npos);
  EXPECT_EQ(get("/.lumorel/bridge.js", withCookie("a=b; " + cookie)).status, 200);
  HostAnswer made = post("/.lumorel/controls", "", withCookie(cookie));
  ASSERT_EQ(made.status, 200);
  EXPECT_EQ(post(controlPath(made.json["id"], "/call"),
                 R"({"member":"Version","kind":"get","args":[]})", withCookie(cookie))
                .status,
            200);
}

// The desktop opens the browser on a file of the user's that sends it on to
// the address: a navigation from another site, let in only with the token
// and only as a page the browser shows.
TEST_F(SecretTest, ANavigationFromAnotherSiteGetsInWithTheTokenAndGoesOnFromThisOrigin) {
  const httplib::Headers navigation = {{"Sec-Fetch-Site", "cross-site"},
                                       {"Sec-Fetch-Mode", "navigate"},
                                       {"Sec-Fetch-Dest", "document"}};
  HostAnswer launched =
      get("/lm:main?x=</script>&token=" + std::string(kTestToken), named(navigation));
  EXPECT_EQ(launched.status, 200);
  const std::string setCookie = header(launched, "Set-Cookie");
  ASSERT_EQ(setCookie.rfind("__Host-lumorel=", 0), 0u) << setCookie;
  EXPECT_NE(launched.body.find(R"(location.replace("/lm:main?x=\u003c/script>");)"),
            std::string::npos) << launched.body;
  EXPECT_EQ(launched.body.find(kTestToken), std::string::npos);
  EXPECT_EQ(header(launched, "Referrer-Policy"), "no-referrer");
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  EXPECT_EQ(get("/lm:main", named({{"Cookie", cookie}, {"Sec-Fetch-Site", "same-origin"}})).status,
            200);

  struct Case {
    const char* name;
    std::string target;
    httplib::Headers headers;
  };
  const std::string token = "token=" + std::string(kTestToken);
  const Case refused[] = {
      {"no token", "/lm:main", navigation},
      {"a wrong token", "/lm:main?token=wrong", navigation},
      {"a picture", "/lm:main?" + token,
       {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "no-cors"}, {"Sec-Fetch-Dest", "image"}}},
      {"a frame", "/lm:main?" + token,
       {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "iframe"}}},
      {"not a page", "/.lumorel/bridge.js?" + token, navigation},
  };
  for (const Case& c : refused) {
    HostAnswer answer = get(c.target, named(c.headers));
    EXPECT_EQ(answer.status, 403) << c.name;
    EXPECT_EQ(header(answer, "Set-Cookie"), "") << c.name;
  }
}

// Browsers send the cookies of 127.0.0.1 to every port of it, and let a
// page of any port set them: there, only the token counts. The pages'
// own name keeps the cookie to this host.
TEST_F(SecretTest, TheCookieCountsOnlyUnderThePagesOwnNameAndOnlyOnce) {
  HostAnswer first = get("/lm:main?token=" + std::string(kTestToken), named());
  const std::string setCookie = header(first, "Set-Cookie");
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  ASSERT_FALSE(cookie.empty());
  EXPECT_EQ(get("/lm:main", withCookie(cookie)).status, 200);

  // The bare address: the cookie is worth nothing there, the token is.
  const httplib::Headers bare = {{"Cookie", cookie}};
  EXPECT_EQ(get("/lm:main", bare).status, 403);
  EXPECT_EQ(post("/.lumorel/controls", "", bare).status, 403);
  EXPECT_EQ(get("/lm:main", headers()).status, 200);
  // The address with the token at the bare address goes on, token and all,
  // to the pages' name, where the visit is traded for the cookie.
  HostAnswer moved = get("/lm:keys?token=" + std::string(kTestToken), bare);
  EXPECT_EQ(moved.status, 307);
  EXPECT_EQ(header(moved, "Location"),
            server_->origin() + "/lm:keys?token=" + std::string(kTestToken));
  EXPECT_EQ(header(moved, "Set-Cookie"), "");
  EXPECT_EQ(get("/lm:keys?token=wrong", bare).status, 403);

  // A cookie of the name planted beside the real one (by a page that set one
  // with a longer path, say) shuts the browser out rather than letting a
  // stranger's value decide.
  for (const std::string& two : {cookie + "; __Host-lumorel=planted",
                                  "__Host-lumorel=planted; " + cookie, cookie + "; " + cookie}) {
    EXPECT_EQ(get("/lm:main", withCookie(two)).status, 403) << two;
    EXPECT_EQ(post("/.lumorel/controls", "", withCookie(two)).status, 403) << two;
  }

  // Any other name is a page of another site that rebound it to loopback.
  for (const std::string& host :
       {"localhost:" + std::to_string(port()), "lumorel-0000000000000000.localhost:" +
                                                   std::to_string(port()),
        pagesHost() + "0", std::string("127.0.0.1")}) {
    EXPECT_EQ(get("/lm:main", {{"Host", host}, {"Cookie", cookie}}).status, 403) << host;
    EXPECT_EQ(get("/lm:main", {{"Host", host}, {"X-Lumorel-Token", kTestToken}}).status, 403)
        << host;
  }
  // A page of another origin, whatever it sends.
  httplib::Headers foreign = withCookie(cookie);
  foreign.emplace("Origin", "http://127.0.0.1:" + std::to_string(port()));
  EXPECT_EQ(post("/.lumorel/controls", "", foreign).status, 403);
}

TEST_F(SecretTest, WithoutTheSecretEveryRouteIsRefusedAndTheRefusalTellsHowToGetIn) {
  const std::string oldName = "lumorel-" + std::to_string(port()) + "=" + std::string(kTestToken);
  const std::string wrongValue = "__Host-lumorel=guess";
  const std::string id = create();
  for (const httplib::Headers& h :
       {httplib::Headers{}, named(), withCookie(oldName), withCookie(wrongValue),
        httplib::Headers{{"X-Lumorel-Token", "wrong"}}, named({{"X-Lumorel-Token", "wrong"}})}) {
    for (const std::string& path :
         {std::string("/lm:main"), std::string("/lm:main?token=wrong"),
          std::string("/.lumorel/bridge.js"), pictureRoute("/etc/passwd"),
          controlPath(id, "/events"), controlPath(id, "/folders?path=/"),
          std::string("/.lumorel/controls/events"),
          std::string("/lm:&save=/tmp/x.jpg&src=http://127.0.0.1:1/x.jpg")}) {
      HostAnswer answer = get(path, h);
      EXPECT_EQ(answer.status, 403) << path;
      EXPECT_EQ(answer.body.find(kTestToken), std::string::npos) << path;
      EXPECT_NE(answer.body.find("lumorel"), std::string::npos) << path << ": " << answer.body;
      EXPECT_EQ(header(answer, "Set-Cookie"), "") << path;
    }
    EXPECT_EQ(post("/.lumorel/controls", "", h).status, 403);
    EXPECT_EQ(post(controlPath(id, "/call"), R"({"member":"Version","kind":"get"})", h).status,
              403);
  }
  EXPECT_EQ(server_->registry().size(), 1u) << "no control was made";
}

// A program of the user's asks the address it found in an announcement to
// prove the token before it sends the token: that one request is answered
// to anyone, at either name, and tells nothing but the proof.
TEST_F(SecretTest, AChallengeIsAnsweredWithoutTheSecretAndNothingElseIs) {
  const std::string challenge = newChallenge();
  ASSERT_TRUE(isChallenge(challenge));
  const std::string body = nlohmann::json{{"challenge", challenge}}.dump();
  for (const httplib::Headers& h : {httplib::Headers{}, named()}) {
    HostAnswer answer = post(kProofPath, body, h);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.json["proof"], proofOf(kTestToken, challenge));
    EXPECT_EQ(answer.body.find(kTestToken), std::string::npos);
    EXPECT_EQ(header(answer, "Set-Cookie"), "");
  }
  // The proof is of the challenge, and of no other use of the token.
  const std::string other = newChallenge();
  EXPECT_NE(other, challenge);
  EXPECT_NE(proofOf(kTestToken, other), proofOf(kTestToken, challenge));
  EXPECT_NE(proofOf(kTestToken, challenge), hmacSha256Hex(kTestToken, challenge));
  EXPECT_NE(proofOf("another-token", challenge), proofOf(kTestToken, challenge));

  struct Case {
    const char* what;
    std::string method, path, body;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"upper-case digits", "POST", kProofPath,
       nlohmann::json{{"challenge", std::string(64, 'A')}}.dump(), {}, 400},
      {"one digit short", "POST", kProofPath,
       nlohmann::json{{"challenge", challenge.substr(1)}}.dump(), {}, 400},
      {"one digit more", "POST", kProofPath,
       nlohmann::json{{"challenge", challenge + "0"}}.dump(), {}, 400},
      {"not hex", "POST", kProofPath, nlohmann::json{{"challenge", std::string(64, 'g')}}.dump(),
       {}, 400},
      {"a number", "POST", kProofPath, R"({"challenge": 5})", {}, 400},
      {"not JSON", "POST", kProofPath, challenge, {}, 400},
      {"a long body", "POST", kProofPath,
       nlohmann::json{{"challenge", challenge}, {"more", std::string(100, 'x')}}.dump(), {}, 413},
      {"another method", "GET", kProofPath, "", {}, 403},
      {"a query", "POST", std::string(kProofPath) + "?challenge=" + challenge, body, {}, 403},
      {"another path", "POST", std::string(kProofPath) + "/", body, {}, 403},
      {"another case", "POST", "/.lumorel/PROOF", body, {}, 403},
      {"another name", "POST", kProofPath, body,
       {{"Host", "localhost:" + std::to_string(port())}}, 403},
      {"a page of another origin", "POST", kProofPath, body,
       named({{"Origin", "http://evil.example"}}), 403},
  };
  for (const Case& c : cases) {
    HostAnswer answer = c.method == "GET" ? get(c.path, c.headers) : post(c.path, c.body, c.headers);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
    EXPECT_EQ(answer.body.find(kTestToken), std::string::npos) << c.what;
    EXPECT_EQ(answer.body.find("proof\""), std::string::npos) << c.what << ": " << answer.body;
  }
  EXPECT_EQ(server_->registry().size(), 0u) << "no control was made";
}

TEST_F(SecretTest, TheRelayWritesNothingForAStranger) {
  LoopbackHttpServer web;
  web.answer("/x.jpg", HttpAnswer{.body = "\xFF\xD8\xFF planted"});
  const std::string target = pictures_ / "planted.jpg";
  const std::string relay = "/lm:&save=" + target + "&src=" + web.url("/x.jpg");
  EXPECT_EQ(get(relay, {}).status, 403);
  EXPECT_EQ(web.requests(), 0);
  EXPECT_EQ(readFile(target), "<missing>");
  // The user's own page may.
  EXPECT_EQ(get(relay).status, 200);
  EXPECT_EQ(readFile(target), "\xFF\xD8\xFF planted");
}

// A link's query that names "save" again, put into a relay address as it
// stands, must not choose the file: the address is refused with its reason.
TEST_F(SecretTest, ARelayAddressThatNamesSaveTwiceIsRefusedAndFetchesNothing) {
  LoopbackHttpServer web;
  web.answer("/x.jpg", HttpAnswer{.body = "\xFF\xD8\xFF planted"});
  const std::string chosen = pictures_ / "a.jpg";
  const std::string planted = pictures_ / "planted.jpg";
  HostAnswer answer = get("/lm:&save=" + chosen + "&src=" + web.url("/x.jpg") + "?&save=" +
                          planted + "&z=/a.jpg");
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.json.value("error", ""), "the address names \"save\" more than once");
  EXPECT_EQ(web.requests(), 0);
  EXPECT_EQ(readFile(chosen), "<missing>");
  EXPECT_EQ(readFile(planted), "<missing>");
}

class PictureRouteTest : public HostTest {
 protected:
  void SetUp() override {
    start();
    id_ = create();
    stream_ = events(id_);
  }
  void scan(const std::string& folder, int recursive = 0) {
    value(id_, "SetParentDir", "method",
          dumpScriptJson(nlohmann::json::array({carriedText(folder), recursive, 0})));
    ASSERT_TRUE(stream_->next("OnLoadDone"));
  }
  std::string id_;
  std::unique_ptr<EventReader> stream_;
};

TEST_F(PictureRouteTest, AnAddressHandedInByScriptIsNeverServedAsAFile) {
  const std::string secret = pictures_.write("private/id_rsa", "KEY");
  value(id_, "AddUrlImage", "method", dumpScriptJson(nlohmann::json::array({"file://" + secret})));
  EXPECT_EQ(value(id_, "CurrentName"), "file://" + secret);
  EXPECT_EQ(get(pictureRoute(secret)).status, 404);
  // Nor as a bare path.
  value(id_, "AddUrlImage", "method", dumpScriptJson(nlohmann::json::array({secret})));
  EXPECT_EQ(value(id_, "NextName"), secret);
  EXPECT_EQ(get(pictureRoute(secret)).status, 404);
}

TEST_F(PictureRouteTest, AFolderReplacedByALinkAfterTheHandOutServesNothingFromThere) {
  const std::string shown = pictures_.write("album/a.gif", std::string(kGif, sizeof kGif - 1));
  pictures_.write("private/a.gif", "SECRET");
  scan(pictures_ / "album/");
  EXPECT_EQ(value(id_, "CurrentName"), "file://" + shown);
  EXPECT_EQ(get(pictureRoute(shown)).status, 200);

  ASSERT_EQ(::rename((pictures_ / "album").c_str(), (pictures_ / "gone").c_str()), 0);
  ASSERT_EQ(::symlink((pictures_ / "private").c_str(), (pictures_ / "album").c_str()), 0);
  HostAnswer answer = get(pictureRoute(shown));
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.body.find("SECRET"), std::string::npos);

  // The same name holding another file than the one handed out.
  ASSERT_EQ(::unlink((pictures_ / "album").c_str()), 0);
  pictures_.write("album/a.gif", "OTHER");
  EXPECT_EQ(get(pictureRoute(shown)).status, 404);
}

TEST_F(PictureRouteTest, AFolderReachedThroughALinkStillShowsItsPictures) {
  const std::string real = pictures_.write("real/a.jpg", "\xFF\xD8\xFF jpeg");
  ASSERT_EQ(::symlink((pictures_ / "real").c_str(), (pictures_ / "linked").c_str()), 0);
  scan(pictures_ / "linked/");
  const std::string path = pictures_ / "linked/a.jpg";
  EXPECT_EQ(value(id_, "CurrentName"), "file://" + path);
  HostAnswer answer = get(pictureRoute(path));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, readFile(real));
}

TEST_F(PictureRouteTest, APictureIsTypedByItsBytesAndNeverRunsAsAPage) {
  struct Case {
    std::string name, bytes, type;
  } cases[] = {
      {"page.jpg", "<html><script>alert(1)</script>", "application/octet-stream"},
      {"photo.gif", std::string(kGif, sizeof kGif - 1), "image/gif"},
      {"photo.png", "\x89PNG\r\n\x1A\n....", "image/png"},
      {"photo.bmp", "BM....", "image/bmp"},
      {"photo.jpeg", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"vector.jpg", "<svg onload=alert(1)>", "application/octet-stream"},
  };
  for (const Case& c : cases) pictures_.write(c.name, c.bytes);
  scan(pictures_.path());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string current = value(id_, "CurrentName").get<std::string>();
    const std::string path = current.substr(std::string("file://").size());
    const Case* c = nullptr;
    for (const Case& k : cases)
      if (path == pictures_ / k.name) c = &k;
    ASSERT_NE(c, nullptr) << current;
    HostAnswer answer = get(pictureRoute(path));
    EXPECT_EQ(answer.status, 200) << c->name;
    EXPECT_EQ(answer.contentType, c->type) << c->name;
    EXPECT_EQ(header(answer, "Content-Security-Policy"), "sandbox") << c->name;
    EXPECT_EQ(header(answer, "X-Content-Type-Options"), "nosniff") << c->name;
    value(id_, "Next", "method");
  }
}

}  // namespace
}  // namespace lumorel
