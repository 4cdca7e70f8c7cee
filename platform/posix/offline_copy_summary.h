// What a user sees of one kept copy: read back from a subscription's folder
// of the offline store, for the page that lists the copies.
#ifndef LUMOREL_PLATFORM_POSIX_OFFLINE_COPY_SUMMARY_H_
#define LUMOREL_PLATFORM_POSIX_OFFLINE_COPY_SUMMARY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/offline_copy.h"

namespace lumorel {

// The file, in a subscription's folder, of what its last update could not
// keep: one line per address, the address, a tab and the reason.
inline constexpr char kOfflineFailuresName[] = "failures";

struct OfflineCopySummary {
  std::string name;     // the subscription's folder in the store
  std::string url;      // the page's address
  std::string title;    // the kept page's title; empty when it has none
  int64_t created = 0;  // when the subscription was made (seconds since 1970)
  int64_t keptAt = 0;   // when the last whole copy was made (seconds since 1970); 0: none yet
  uint32_t pages = 0;   // files kept, by kind
  uint32_t pictures = 0;
  uint64_t bytes = 0;   // of the kept files together
  std::string startPage;  // the kept page's file in the copy's folder; empty when none
  std::vector<OfflineCopyFailure> failures;  // of the last update
  bool updating = false;  // an update runs or waits
};

// The failures file's text for `failures`; tabs and line breaks inside a
// field become spaces, so each failure stays one line of two fields.
std::string formatOfflineFailures(const std::vector<OfflineCopyFailure>& failures);
// The failures of formatOfflineFailures's text; a line without a tab is
// passed over.
std::vector<OfflineCopyFailure> parseOfflineFailures(std::string_view text);

// The text of the first <title> element of `html`, its character references
// for the markup characters decoded and its white space folded; empty when
// there is none. At most 300 bytes.
std::string htmlTitle(std::string_view html);

// Fills the copy's part of `summary` (keptAt, the counts, bytes, startPage,
// title) from the copy folder `copyFd` (its index and files); leaves it as
// it is when the folder holds no index.
void readOfflineCopy(int copyFd, OfflineCopySummary& summary);

}  // namespace lumorel

#endif  // LUMOREL_PLATFORM_POSIX_OFFLINE_COPY_SUMMARY_H_
