/*
 * Serves the page that lists the offline copies, and the calls that page makes, from an
 * OfflineStore. addOfflineRoutes registers four handlers that capture the store pointer. A null
 * store gives an empty list with "available": false, and 404 for removing or reading a copy.
 * copyJson turns each store summary into an entry of the list. readKeptFile reads a copy's saved
 * start page from disk, checking its file type and size first. A copy's id must be 16 lowercase
 * hex digits to match any copy route at all.
 */
#include "host/offline_routes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>

#include "host/bridge_injection.h"
#include "host/json_answer.h"
#include "host/offline_copies_page.h"
#include "host/script_json.h"
#include "platform/posix/offline_store.h"
#include "platform/posix/unique_fd.h"

namespace lumorel {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

// matches[1] is the id; a path with anything else in that place matches no route and reaches no
// handler.
constexpr char kCopyPattern[] = "/\\.lumorel/offline-copies/([0-9a-f]{16})";
// A kept page is at most one download's size.
constexpr off_t kMaxKeptPage = 16 << 20;

// Every text from the store goes through carriedText. "page" is empty when the copy has no start
// page, and otherwise points at the page route below.
json copyJson(const OfflineCopySummary& copy, const std::string& folder) {
  json failures = json::array();
  for (const OfflineCopyFailure& failure : copy.failures)
    failures.push_back(
        json{{"address", carriedText(failure.address)}, {"reason", carriedText(failure.reason)}});
  return json{{"id", copy.name},
              {"url", carriedText(copy.url)},
              {"title", carriedText(copy.title)},
              {"created", copy.created},
              {"keptAt", copy.keptAt},
              {"pages", copy.pages},
              {"pictures", copy.pictures},
              {"bytes", copy.bytes},
              {"folder", carriedText(folder)},
              {"page", copy.startPage.empty() ? std::string()
                                              : "/.lumorel/offline-copies/" + copy.name + "/page"},
              {"failures", failures},
              {"updating", copy.updating}};
}

// The whole file `path` when it is a plain file of at most `limit` bytes.
std::optional<std::string> readKeptFile(const std::string& path, off_t limit) {
  // O_NOFOLLOW refuses a symbolic link as the last path component. fstat runs on the opened
  // descriptor, so the type and size checks apply to the very file that is then read.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit)
    return std::nullopt;
  // Reads exactly st_size bytes and retries on EINTR. An end of file before that (the file shrank)
  // or a read error gives nullopt rather than a shortened page.
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace

void addOfflineRoutes(httplib::Server& s, OfflineStore* store) {
  // The listing carries the bridge script; frame-ancestors 'self' lets only the host's own pages
  // frame it, and no-store keeps the browser from caching it.
  s.Get(kOfflineCopiesPage, [](const Request&, Response& res) {
    res.set_header("Content-Security-Policy", "frame-ancestors 'self'");
    res.set_header("Cache-Control", "no-store");
    res.set_content(injectBridge(offlineCopiesPage(), bridgeElement()), "text/html; charset=utf-8");
  });

  // {"copies": [...]}, the latest made first; "available" is false when
  // there is no store to keep copies in.
  s.Get("/.lumorel/offline-copies", [store](const Request&, Response& res) {
    json copies = json::array();
    if (store) {
      for (const OfflineCopySummary& copy : store->list())
        copies.push_back(copyJson(copy, store->copyFolder(copy.name)));
    }
    res.set_header("Cache-Control", "no-store");
    answerJson(res, 200, json{{"copies", copies}, {"available", store != nullptr}});
  });

  s.Delete(kCopyPattern, [store](const Request& req, Response& res) {
    // An unknown id and a removal that fails both answer 404.
    if (!store || !store->remove(req.matches[1].str())) return refuse(res, 404, "no such copy");
    res.status = 204;
  });

  // The kept page as it was saved: bytes from the web, so it never runs
  // as a page of this origin (no script, an origin of its own).
  s.Get(std::string(kCopyPattern) + "/page", [store](const Request& req, Response& res) {
    if (!store) return refuse(res, 404, "no such copy");
    const std::string id = req.matches[1].str();
    const std::optional<OfflineCopySummary> copy = store->find(id);
    const std::string folder = store->copyFolder(id);
    std::optional<std::string> page;
    // startPage is appended straight to the folder, whose value ends in '/' as the list test
    // expects. A copy without a start page, or without a folder, leaves page empty and answers
    // 404.
    if (copy && !copy->startPage.empty() && !folder.empty())
      page = readKeptFile(folder + copy->startPage, kMaxKeptPage);
    if (!page) return refuse(res, 404, "no such copy");
    // sandbox gives the page an opaque origin of its own with scripts off; nosniff stops the
    // browser from guessing another type than text/html.
    res.set_header("Content-Security-Policy", "sandbox");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    res.set_content(*page, "text/html");
  });
}

}  // namespace lumorel
