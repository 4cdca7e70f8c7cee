#include "platform/posix/offline_copy_summary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/unique_fd.h"

namespace lumorel {
namespace {

constexpr std::size_t kMaxTitle = 300;
// The title is looked for in the first bytes of the page only.
constexpr std::size_t kTitleSearch = 64 * 1024;

std::string oneLine(std::string_view field) {
  std::string out(field);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The position of `needle` (lowercase) in `text`, in any case; npos when absent.
std::size_t findFolded(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    std::size_t j = 0;
    while (j < needle.size() && lowerAscii(text[i + j]) == needle[j]) ++j;
    if (j == needle.size()) return i;
  }
  return std::string_view::npos;
}

// Up to `limit` bytes of the file `name` in the folder `folderFd`, not
// following a link.
std::string readStart(int folderFd, const std::string& name, std::size_t limit) {
  UniqueFd fd(openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return {};
  std::string bytes(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = read(fd.get(), bytes.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::string formatOfflineFailures(const std::vector<OfflineCopyFailure>& failures) {
  std::string text;
  for (const OfflineCopyFailure& failure : failures)
    text += oneLine(failure.address) + "\t" + oneLine(failure.reason) + "\n";
  return text;
}

std::vector<OfflineCopyFailure> parseOfflineFailures(std::string_view text) {
  std::vector<OfflineCopyFailure> failures;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    failures.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
  }
  return failures;
}

std::string htmlTitle(std::string_view html) {
  std::size_t open = findFolded(html, "<title", 0);
  // "<titles>" is no title element.
  while (open != std::string_view::npos && open + 6 < html.size() && html[open + 6] != '>' &&
         html[open + 6] != ' ' && html[open + 6] != '\t' && html[open + 6] != '\n' &&
         html[open + 6] != '\r')
    open = findFolded(html, "<title", open + 1);
  if (open == std::string_view::npos) return {};
  const std::size_t begin = html.find('>', open);
  if (begin == std::string_view::npos) return {};
  const std::size_t close = findFolded(html, "</title", begin + 1);
  if (close == std::string_view::npos) return {};
  const std::string_view raw = html.substr(begin + 1, close - begin - 1);

  static constexpr struct {
    std::string_view reference;
    char character;
  } kReferences[] = {{"&amp;", '&'}, {"&lt;", '<'},  {"&gt;", '>'},
                     {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
  std::string title;
  bool space = false;
  for (std::size_t i = 0; i < raw.size() && title.size() < kMaxTitle;) {
    const char c = raw[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      space = !title.empty();
      ++i;
      continue;
    }
    if (space) title += ' ';
    space = false;
    bool decoded = false;
    if (c == '&') {
      for (const auto& r : kReferences) {
        if (raw.substr(i, r.reference.size()) == r.reference) {
          title += r.character;
          i += r.reference.size();
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) {
      title += c;
      ++i;
    }
  }
  if (title.size() > kMaxTitle) title.resize(kMaxTitle);
  return title;
}

void readOfflineCopy(int copyFd, OfflineCopySummary& summary) {
  struct stat indexStat {};
  if (fstatat(copyFd, kOfflineCopyIndexName, &indexStat, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(indexStat.st_mode))
    return;
  // An index is a line per file: a few dozen bytes each, at most as many
  // lines as a copy keeps files.
  const std::string index = readStart(copyFd, kOfflineCopyIndexName, 4 << 20);
  summary.keptAt = indexStat.st_mtim.tv_sec;
  std::string_view rest = index;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::string name(line.substr(0, line.find('\t')));
    struct stat st {};
    if (name.empty() || fstatat(copyFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    summary.bytes += static_cast<uint64_t>(st.st_size);
    if (endsWith(name, ".html")) {
      ++summary.pages;
      if (summary.startPage.empty()) summary.startPage = name;
    } else {
      ++summary.pictures;
    }
  }
  if (!summary.startPage.empty())
    summary.title = htmlTitle(readStart(copyFd, summary.startPage, kTitleSearch));
}

}  // namespace lumorel
