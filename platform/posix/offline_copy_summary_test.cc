#include "platform/posix/offline_copy_summary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/posix/unique_fd.h"
#include "test_support/temp_folder.h"

namespace lumorel {
namespace {

TEST(HtmlTitle, TakesTheFirstTitleElementAsTheUserReadsIt) {
  const struct {
    const char* html;
    const char* title;
  } cases[] = {
      {"<html><head><title>Holiday</title>", "Holiday"},
      {"<TITLE lang=en>\n  Two\t words \r\n</Title>", "Two words"},
      {"<title>Tom &amp; Jerry &lt;3 &quot;x&quot; &#39;y&apos;</title>",
       "Tom & Jerry <3 \"x\" 'y'"},
      {"<title>&nbsp;&copy; kept as written</title>", "&nbsp;&copy; kept as written"},
      {"<titles>not one</titles><title>real</title>", "real"},
      {"<title>first</title><title>second</title>", "first"},
      {"<title>never closed", ""},
      {"<p>no title</p>", ""},
      {"<title></title>", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlTitle(c.html), c.title) << c.html;
  EXPECT_EQ(htmlTitle("<title>" + std::string(1000, 'a') + "</title>").size(), 300u);
}

TEST(OfflineFailures, KeepOneLinePerFailureWhateverTheReasonHolds) {
  const std::vector<OfflineCopyFailure> failures = {
      {"http://site/a.png", "HTTP 404"},
      {"http://site/b.png", "two\tparts\nand a line"},
  };
  const std::string text = formatOfflineFailures(failures);
  EXPECT_EQ(text, "http://site/a.png\tHTTP 404\nhttp://site/b.png\ttwo parts and a line\n");
  EXPECT_EQ(parseOfflineFailures(text),
            (std::vector<OfflineCopyFailure>{{"http://site/a.png", "HTTP 404"},
                                             {"http://site/b.png", "two parts and a line"}}));
  EXPECT_EQ(parseOfflineFailures("no tab\n\nhttp://x\t\n"),
            (std::vector<OfflineCopyFailure>{{"http://x", ""}}));
  EXPECT_EQ(formatOfflineFailures({}), "");
}

TEST(ReadOfflineCopy, CountsTheIndexedFilesThatAreThere) {
  TempFolder copy;
  copy.write("000001.html", "<title>Gallery</title><img src=a.jpg>");
  copy.write("000002.jpg", "12345");
  copy.write("000003.html", "<title>Second</title>");
  copy.write("elsewhere.png", "not indexed");
  std::filesystem::create_symlink(copy / "000002.jpg", copy / "000004.png");
  copy.write("index",
             "000001.html\thttp://site/\n000002.jpg\thttp://site/a.jpg\n"
             "000003.html\thttp://site/2.html\n000004.png\thttp://site/link.png\n"
             "000005.gif\thttp://site/gone.gif\n");
  UniqueFd fd(open(copy.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  OfflineCopySummary summary;
  readOfflineCopy(fd.get(), summary);
  EXPECT_EQ(summary.pages, 2u);
  EXPECT_EQ(summary.pictures, 1u) << "a link or a missing file is no picture kept";
  EXPECT_EQ(summary.bytes, std::string("<title>Gallery</title><img src=a.jpg>").size() + 5 +
                               std::string("<title>Second</title>").size());
  EXPECT_EQ(summary.startPage, "000001.html");
  EXPECT_EQ(summary.title, "Gallery");
  EXPECT_GT(summary.keptAt, 0);

  // A folder without an index is no copy.
  TempFolder empty;
  empty.write("000001.html", "<title>x</title>");
  UniqueFd emptyFd(open(empty.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  OfflineCopySummary none;
  readOfflineCopy(emptyFd.get(), none);
  EXPECT_EQ(none.keptAt, 0);
  EXPECT_EQ(none.pages, 0u);
  EXPECT_EQ(none.startPage, "");
}

}  // namespace
}  // namespace lumorel
