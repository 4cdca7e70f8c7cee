/*
 * Tests the offline routes against a host with a real OfflineStore filled from a local test web
 * site. SetUp keeps one copy of a page that has one picture present and one missing, following
 * links one level deep. It waits for the store to go idle before the host starts, so the counts
 * are final. The tests check the list's fields, the sandboxed kept page and the bridge in the
 * listing page. They also check that removal needs the token and what a host without a store
 * answers.
 */
#include "host/offline_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "host/host_test_util.h"
#include "platform/posix/offline_store.h"
#include "platform/posix/web_site_test_util.h"

namespace lumorel {
namespace {

// A host with an offline store that holds one copy of a small site's page:
// its title, one picture kept and one that is missing.
class OfflineRoutesTest : public HostTest {
 protected:
  void SetUp() override {
    site_.page("/index.html",
               "<title>Holiday &amp; more</title><img src=one.png><img src=missing.png>");
    site_.file("/one.png", "one", "image/png");
    std::string error;
    // The store lives under the temporary cache folder and logs into log_; on failure error tells
    // why, and the assertion prints it.
    offline_ = OfflineStore::open(cache_ / "offline", log_, {}, error);
    ASSERT_TRUE(offline_) << error;
    url_ = site_.url("/index.html");
    SubscriptionInfo info;
    // Follows links one level from the page, so its pictures are fetched as part of the copy.
    info.updateFlags = kSubscriptionInfoRecurse;
    info.recurseLevels = 1;
    ASSERT_TRUE(offline_->createSubscription(url_, "", kCreateSubscriptionNoUi,
                                             kSubscriptionTypeUrl, info));
    ASSERT_TRUE(offline_->updateSubscription(url_));
    // The update runs in the background; the test goes on only once the store reports idle within
    // the 30000 it is given.
    ASSERT_TRUE(offline_->waitForIdle(30000));
    // Hands the store to the host before start(), so the routes are added with this store rather
    // than a null one.
    offlineStore_ = offline_.get();
    start();
  }
  // The routes use the store: the host stops before it goes.
  void TearDown() override { server_->stop(); }

  // Sends a DELETE with the given headers and gives its status, or -1 when no answer came.
  int remove(const std::string& path, const httplib::Headers& h) {
    httplib::Client client("127.0.0.1", port());
    auto result = client.Delete(path, h);
    return result ? result->status : -1;
  }

  TestWebSite site_;
  TempFolder cache_;
  std::ostringstream log_;
  std::unique_ptr<OfflineStore> offline_;
  std::string url_;
};

TEST_F(OfflineRoutesTest, TheListTellsWhatEachCopyKeptAndWhatFailed) {
  HostAnswer list = get("/.lumorel/offline-copies");
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.json["available"], true);
  ASSERT_EQ(list.json["copies"].size(), 1u) << list.body;
  const nlohmann::json& copy = list.json["copies"][0];
  // A copy's id is the last component of its subscription folder's path.
  const std::string id = std::filesystem::path(offline_->subscriptionFolder(url_)).filename();
  EXPECT_EQ(copy["id"], id);
  EXPECT_EQ(copy["url"], url_);
  // The "&amp;" in the page's title is decoded to "&" in the list.
  EXPECT_EQ(copy["title"], "Holiday & more");
  // One picture kept; the missing one is counted only under failures, with its address.
  EXPECT_EQ(copy["pictures"], 1);
  EXPECT_EQ(copy["pages"], 1);
  EXPECT_GT(copy["keptAt"].get<int64_t>(), 0);
  EXPECT_EQ(copy["updating"], false);
  EXPECT_EQ(copy["folder"], offline_->subscriptionFolder(url_) + "/copy/");
  ASSERT_EQ(copy["failures"].size(), 1u);
  EXPECT_EQ(copy["failures"][0]["address"], site_.url("/missing.png"));

  // The kept page, as bytes from the web: sandboxed, never sniffed.
  HostAnswer page = get(copy["page"].get<std::string>());
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Holiday &amp; more"), std::string::npos);
  EXPECT_EQ(page.headers.find("Content-Security-Policy")->second, "sandbox");
  EXPECT_EQ(page.headers.find("X-Content-Type-Options")->second, "nosniff");

  // The page that lists them carries the bridge, as every page of the host.
  HostAnswer listing = get(kOfflineCopiesPage);
  EXPECT_EQ(listing.status, 200);
  EXPECT_NE(listing.body.find("<script src=\"/.lumorel/bridge.js\"></script>"), std::string::npos);
}

TEST_F(OfflineRoutesTest, ACopyIsRemovedByItsIdOnlyWithTheSecret) {
  const std::string id = std::filesystem::path(offline_->subscriptionFolder(url_)).filename();
  const std::string path = "/.lumorel/offline-copies/" + id;
  // With an empty token, the checks only assert that the request did not succeed, leaving the
  // exact refusal status to the server's pre-routing handler.
  EXPECT_NE(remove(path, headers("")), 204) << "a stranger removes nothing";
  EXPECT_NE(get("/.lumorel/offline-copies", headers("")).status, 200);
  EXPECT_NE(get(path + "/page", headers("")).status, 200);
  ASSERT_TRUE(std::filesystem::exists(offline_->subscriptionFolder(url_)));

  EXPECT_EQ(remove(path, headers()), 204);
  EXPECT_FALSE(std::filesystem::exists(offline_->subscriptionFolder(url_)));
  EXPECT_EQ(get("/.lumorel/offline-copies").json["copies"].size(), 0u);
  EXPECT_EQ(remove(path, headers()), 404) << "gone already";
  EXPECT_EQ(get(path + "/page").status, 404);
  // An encoded path that tries to climb out of the store's folder is not a 16-hex id and answers
  // 404.
  EXPECT_EQ(remove("/.lumorel/offline-copies/..%2F..%2Fx", headers()), 404);
}

// A host whose user has no cache folder, so no store.
using OfflineRoutesWithoutAStoreTest = HostTest;

TEST_F(OfflineRoutesWithoutAStoreTest, SayThereIsNone) {
  start();
  HostAnswer list = get("/.lumorel/offline-copies");
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.json["available"], false);
  EXPECT_EQ(list.json["copies"].size(), 0u);
  // Without a store, a well-formed id still answers 404.
  EXPECT_EQ(get("/.lumorel/offline-copies/0123456789abcdef/page").status, 404);
}

}  // namespace
}  // namespace lumorel
