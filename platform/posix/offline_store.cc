/*
 * Keeps offline copies of subscribed web pages in one folder per subscription under folder_, named
 * by folderName's hash of the address and holding a record file, a failures file and copy/ and
 * update/ folders. Public calls read or write records while holding callsMu_, then touch the
 * update queue under mu_. updateSubscription puts folder names on queue_ and starts worker
 * threads, up to kMaxWorkers, that run work(). Each worker takes a name, registers a stop flag in
 * running_ and calls update() without the lock. update() builds the copy in update/ and swaps it
 * into copy/ through copy.old, while deletes and the destructor stop runs through those flags.
 */
#include "platform/posix/offline_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/posix/private_folder.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/web_address.h"

namespace lumorel {
namespace {

// Entry names inside one subscription's folder; each partial name is handed to replaceFile
// together with the final name it belongs to.
constexpr char kRecordName[] = "subscription";
constexpr char kRecordPartialName[] = "subscription.tmp";
constexpr char kCopyName[] = "copy";
constexpr char kOldCopyName[] = "copy.old";
constexpr char kUpdateName[] = "update";
constexpr char kFailuresPartialName[] = "failures.tmp";

// True when `name` is a subscription's folder name: 16 lowercase hex digits.
bool isFolderName(std::string_view name) {
  // Matches exactly what folderName prints with %016llx, so list and find skip stray entries, and
  // a caller's name can never hold '/' or ".." that would reach outside the store.
  if (name.size() != 16) return false;
  for (char c : name) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Every field SubscriptionInfo has.
constexpr uint32_t kAllInfoFields = 0xFFFF;

// Null counts as not absolute, so an unset variable falls through to the next choice in
// defaultFolder.
bool isAbsolute(const char* path) { return path && path[0] == '/'; }

// True when a subscription may be made for `url`.
bool isSubscribableAddress(std::string_view url) {
  if (url.empty() || url.size() > OfflineStore::kMaxAddressLength) return false;
  if (!hasWebScheme(url)) return false;
  for (char c : url) {
    // Cast first: char may be signed, and bytes from 0x80 up would otherwise compare below 0x20
    // and be refused.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  // The address is passed as both arguments; the subscription is refused when resolveWebAddress
  // gives no value.
  return resolveWebAddress(url, url).has_value();
}

// The whole of the small file `path`, not following a link; nullopt when
// it cannot be read.
std::optional<std::string> readSmallFile(const std::string& path) {
  // O_NOFOLLOW makes open fail on a link put in the file's place, so nothing outside the store is
  // read through it.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (true) {
    ssize_t got = read(fd.get(), buffer, sizeof buffer);
    // A read cut short by a signal is retried rather than reported as a failure.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

bool removeTree(const std::string& path) {
  std::error_code error;
  // The error_code form reports failure instead of throwing; a path that does not exist is not an
  // error, so removing an absent tree succeeds.
  std::filesystem::remove_all(path, error);
  return !error;
}

}  // namespace

// Example: xdgCacheHome "cache" (relative) and home "/home/u" skip the first branch and give
// "/home/u/.cache/lumorel/offline".
std::string OfflineStore::defaultFolder(const char* xdgCacheHome, const char* home) {
  if (isAbsolute(xdgCacheHome)) return std::string(xdgCacheHome) + "/lumorel/offline";
  if (isAbsolute(home)) return std::string(home) + "/.cache/lumorel/offline";
  return "";
}

std::unique_ptr<OfflineStore> OfflineStore::open(const std::string& folder, std::ostream& log,
                                                 const OfflineCopyLimits& limits,
                                                 std::string& error) {
  // Trailing slashes are trimmed below, so "/a/b//" becomes "/a/b" and folder_ ends with exactly
  // one '/'; a lone "/" is kept as it is. The path is empty only when `folder` was.
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || !openPrivateFolderMakingParents(path).valid()) {
    error = "the offline store " + (path.empty() ? std::string("(no folder)") : path) +
            " cannot be made, or is not a folder of this user's own";
    return nullptr;
  }
  // Plain new, because make_unique cannot reach the private constructor.
  return std::unique_ptr<OfflineStore>(new OfflineStore(path + "/", log, limits));
}

OfflineStore::OfflineStore(std::string folder, std::ostream& log, const OfflineCopyLimits& limits)
    : folder_(std::move(folder)), limits_(limits), log_(log) {}

OfflineStore::~OfflineStore() {
  // Threads are moved out under the lock and joined after it is released, because each worker
  // needs mu_ to see stopping_ and to finish; joining while holding mu_ would deadlock.
  std::vector<std::thread> workers;
  {
    MutexLock lock(mu_);
    stopping_ = true;
    queue_.clear();
    again_.clear();
    // Relaxed: the flag is a yes/no that carries no other data.
    for (auto& [name, stop] : running_) stop->store(true, std::memory_order_relaxed);
    workers.swap(workers_);
  }
  // Wakes idle workers blocked in work() so they see stopping_ and return.
  changed_.notify_all();
  for (std::thread& worker : workers) worker.join();
}

void OfflineStore::getDefaultInfo(int32_t type, SubscriptionInfo& info) {
  if (type != kSubscriptionTypeUrl) return;
  // Only fields whose bit is set are written; every other field keeps the caller's value.
  const uint32_t fields = info.updateFlags;
  if (fields & kSubscriptionInfoSchedule) info.schedule = kSubscriptionScheduleManual;
  if (fields & kSubscriptionInfoRecurse) info.recurseLevels = 0;
  if (fields & kSubscriptionInfoWebcrawl) info.webcrawlerFlags = kWebcrawlGetImages;
  if (fields & kSubscriptionInfoMailNotification) info.mailNotification = false;
  if (fields & kSubscriptionInfoMaxSizeKB) {
    // Bytes become whole kilobytes, rounded down and capped at UINT32_MAX so a huge limit cannot
    // wrap; 1,048,576 bytes gives 1024.
    info.maxSizeKB = static_cast<uint32_t>(std::min<uint64_t>(limits_.maxBytes / 1024, UINT32_MAX));
  }
  if (fields & kSubscriptionInfoUser) info.userName.clear();
  if (fields & kSubscriptionInfoPassword) info.password.clear();
  if (fields & kSubscriptionInfoTaskFlags) info.taskFlags = 0;
  if (fields & kSubscriptionInfoGleam) info.gleam = false;
  if (fields & kSubscriptionInfoChangesOnly) info.changesOnly = false;
  if (fields & kSubscriptionInfoChannelFlags) info.channelFlags = 0;
  if (fields & kSubscriptionInfoFriendlyName) info.friendlyName.clear();
  if (fields & kSubscriptionInfoNeedPassword) info.needPassword = false;
  if (fields & kSubscriptionInfoType) info.subType = kSubscriptionTypeUrl;
}

bool OfflineStore::createSubscription(std::string_view url, std::string_view friendlyName,
                                      uint32_t /*flags: the store never asks the user*/,
                                      int32_t type, const SubscriptionInfo& info) {
  if (type != kSubscriptionTypeUrl || !isSubscribableAddress(url)) return false;
  SubscriptionInfo defaults;
  // Asking for every field fills the whole defaults struct, so pick always has a value to fall
  // back on.
  defaults.updateFlags = kAllInfoFields;
  getDefaultInfo(type, defaults);
  // A field the caller names comes from `info`, any other from the defaults.
  auto pick = [&](uint32_t field, auto member) {
    return (info.updateFlags & field) ? info.*member : defaults.*member;
  };
  SubscriptionRecord record{
      .url = std::string(url),
      .friendlyName = std::string(friendlyName),
      .recurseLevels = pick(kSubscriptionInfoRecurse, &SubscriptionInfo::recurseLevels),
      .webcrawlerFlags = pick(kSubscriptionInfoWebcrawl, &SubscriptionInfo::webcrawlerFlags),
      .schedule = pick(kSubscriptionInfoSchedule, &SubscriptionInfo::schedule),
      .taskFlags = pick(kSubscriptionInfoTaskFlags, &SubscriptionInfo::taskFlags),
      .gleam = pick(kSubscriptionInfoGleam, &SubscriptionInfo::gleam),
      .changesOnly = pick(kSubscriptionInfoChangesOnly, &SubscriptionInfo::changesOnly),
      .userName = pick(kSubscriptionInfoUser, &SubscriptionInfo::userName),
      .maxSizeKB = pick(kSubscriptionInfoMaxSizeKB, &SubscriptionInfo::maxSizeKB),
      .created = static_cast<int64_t>(std::time(nullptr)),
  };
  // Example: with friendlyName "" and no friendly-name bit in info, pick yields the cleared
  // default, and the next line makes the address the name.
  if (record.friendlyName.empty()) {
    record.friendlyName = pick(kSubscriptionInfoFriendlyName, &SubscriptionInfo::friendlyName);
  }
  if (record.friendlyName.empty()) record.friendlyName = record.url;

  // Held from the existence check through the write, so no other create or delete can change the
  // folder in between.
  MutexLock calls(callsMu_);
  UniqueFd folder = openPrivateFolder(folder_ + folderName(url));
  if (!folder.valid()) return false;
  struct stat st {};
  // Refuses when a record exists, when a link stands in its place, or when an error leaves the
  // answer unknown. This also refuses a second address that hashes to the same folder.
  if (fstatat(folder.get(), kRecordName, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
    return false;
  }
  return replaceFile(folder.get(), kRecordName, kRecordPartialName,
                     formatSubscriptionRecord(record));
}

bool OfflineStore::deleteSubscription(std::string_view url) {
  MutexLock calls(callsMu_);
  const std::string name = folderName(url);
  std::optional<SubscriptionRecord> record = readRecord(name);
  // Comparing the stored address tells a real match from another address whose hash gives the same
  // folder.
  if (!record || record->url != url) return false;
  // The update is stopped and waited for first, so no worker is still writing into the tree being
  // removed.
  stopUpdate(name);
  return removeTree(folder_ + name);
}

bool OfflineStore::updateSubscription(std::string_view url) {
  MutexLock calls(callsMu_);
  const std::string name = folderName(url);
  std::optional<SubscriptionRecord> record = readRecord(name);
  if (!record || record->url != url) return false;

  // Lock order: callsMu_ is already held, then mu_.
  MutexLock lock(mu_);
  if (stopping_) return false;
  // The update already running is asked for again. again_ is a set, so many such calls collapse
  // into one later run.
  if (running_.count(name) != 0) {
    again_.insert(name);
    return true;
  }
  if (std::find(queue_.begin(), queue_.end(), name) != queue_.end()) return true;
  queue_.push_back(name);
  // A thread starts only when queued names outnumber idle workers. Example: one idle worker and
  // two queued names start one more thread, until three exist.
  if (idleWorkers_ < queue_.size() && workers_.size() < kMaxWorkers) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No thread now: a worker that runs takes the update later; with none,
      // nothing would.
      if (workers_.empty()) {
        // Drops the name pushed just above, since no thread would ever take it.
        queue_.pop_back();
        return false;
      }
    }
  }
  changed_.notify_all();
  return true;
}

bool OfflineStore::waitForIdle(uint32_t ms) {
  std::unique_lock<Mutex> lock(mu_);
  // With a predicate, wait_for returns the predicate's value when it stops waiting, so false means
  // updates were still queued or running at the timeout.
  return changed_.wait_for(
      lock, std::chrono::milliseconds(ms),
      [this]() LM_NO_THREAD_SAFETY_ANALYSIS { return queue_.empty() && running_.empty(); });
}

std::string OfflineStore::subscriptionFolder(std::string_view url) const {
  return folder_ + folderName(url);
}

std::vector<OfflineCopySummary> OfflineStore::list() {
  std::vector<std::string> names;
  {
    // With the error_code form, an unreadable store folder ends the walk at once and the list
    // comes back empty instead of throwing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
      const std::string name = entry.path().filename().string();
      if (isFolderName(name)) names.push_back(name);
    }
  }
  std::vector<OfflineCopySummary> copies;
  for (const std::string& name : names) {
    if (std::optional<OfflineCopySummary> copy = find(name)) copies.push_back(std::move(*copy));
  }
  // Newest first; equal times fall back to the folder name so the order does not vary between
  // calls.
  std::sort(copies.begin(), copies.end(), [](const OfflineCopySummary& a, const OfflineCopySummary& b) {
    return a.created != b.created ? a.created > b.created : a.name < b.name;
  });
  return copies;
}

std::optional<OfflineCopySummary> OfflineStore::find(std::string_view name) {
  if (!isFolderName(name)) return std::nullopt;
  const std::string folder(name);
  OfflineCopySummary summary{.name = folder};
  {
    MutexLock calls(callsMu_);
    std::optional<SubscriptionRecord> record = readRecord(folder);
    if (!record) return std::nullopt;
    summary.url = record->url;
    summary.created = record->created;
    UniqueFd copyFd(::open((folder_ + folder + "/" + kCopyName).c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A missing or linked copy folder fails to open, leaving the summary's copy fields as
    // constructed.
    if (copyFd.valid()) readOfflineCopy(copyFd.get(), summary);
    if (std::optional<std::string> failures =
            readSmallFile(folder_ + folder + "/" + kOfflineFailuresName))
      summary.failures = parseOfflineFailures(*failures);
  }
  // callsMu_ was released at the block's end before mu_ is taken. The flag counts both a running
  // update and one waiting in queue_.
  MutexLock lock(mu_);
  summary.updating = running_.count(folder) != 0 ||
                     std::find(queue_.begin(), queue_.end(), folder) != queue_.end();
  return summary;
}

std::string OfflineStore::copyFolder(std::string_view name) const {
  if (!isFolderName(name)) return {};
  const std::string folder = folder_ + std::string(name) + "/" + kCopyName + "/";
  struct stat st {};
  // lstat rejects a link standing in for the index, so a copy counts only when its index is a real
  // regular file.
  if (lstat((folder + kOfflineCopyIndexName).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return folder;
}

bool OfflineStore::remove(std::string_view name) {
  // The name is checked before it is joined to any path.
  if (!isFolderName(name)) return false;
  MutexLock calls(callsMu_);
  const std::string folder(name);
  if (!readRecord(folder)) return false;
  stopUpdate(folder);
  return removeTree(folder_ + folder);
}

std::string OfflineStore::folderName(std::string_view url) {
  // 64-bit FNV-1a: short, stable from run to run, and made only of hex
  // digits, so the name can never leave the store. Two addresses that meet
  // on one name are told apart by the address in the record.
  uint64_t hash = 0xcbf29ce484222325;
  for (char c : url) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3;
  }
  // Sixteen digits plus the terminator; %016 keeps leading zeros, so every name is exactly 16
  // characters long.
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return name;
}

std::optional<SubscriptionRecord> OfflineStore::readRecord(const std::string& name) const {
  std::optional<std::string> text = readSmallFile(folder_ + name + "/" + kRecordName);
  if (!text) return std::nullopt;
  return parseSubscriptionRecord(*text);
}

void OfflineStore::stopUpdate(const std::string& name) {
  std::unique_lock<Mutex> lock(mu_);
  // Erase-remove drops every queued entry for the name.
  queue_.erase(std::remove(queue_.begin(), queue_.end(), name), queue_.end());
  again_.erase(name);
  auto running = running_.find(name);
  if (running == running_.end()) return;
  running->second->store(true, std::memory_order_relaxed);
  // The wait releases mu_ while the worker finishes; work() erases the entry and notifies. This
  // must be called without mu_ held, or the worker could never finish.
  changed_.wait(lock, [&]() LM_NO_THREAD_SAFETY_ANALYSIS { return running_.count(name) == 0; });
}

void OfflineStore::work() {
  std::unique_lock<Mutex> lock(mu_);
  while (true) {
    // Counted only while waiting, so updateSubscription can tell whether a queued name would find
    // a free worker.
    ++idleWorkers_;
    changed_.wait(lock,
                  [this]() LM_NO_THREAD_SAFETY_ANALYSIS { return stopping_ || !queue_.empty(); });
    --idleWorkers_;
    // Checked before the queue, so the destructor stops even a worker that would find a name.
    if (stopping_) return;
    const std::string name = std::move(queue_.front());
    queue_.pop_front();
    std::unique_ptr<std::atomic<bool>>& stop = running_[name];
    // The flag lives on the heap and only this worker erases its entry, so the reference stays
    // valid while the lock is released.
    stop = std::make_unique<std::atomic<bool>>(false);
    const std::atomic<bool>& stopFlag = *stop;
    lock.unlock();
    update(name, stopFlag);
    lock.lock();
    running_.erase(name);
    // A run asked for again is queued once more, unless the store is shutting down.
    if (again_.erase(name) > 0 && !stopping_) queue_.push_back(name);
    // Wakes waitForIdle, stopUpdate and idle workers alike, since each waits on a different
    // condition.
    changed_.notify_all();
  }
}

void OfflineStore::update(const std::string& name, const std::atomic<bool>& stop) {
  const std::string folder = folder_ + name + "/";
  std::optional<SubscriptionRecord> record = readRecord(name);
  if (!record) {
    log("lumorel: offline copy in " + folder + " failed: its record cannot be read");
    return;
  }
  // Leftovers of an earlier run that was stopped or failed are cleared before the new folder is
  // made.
  removeTree(folder + kUpdateName);
  UniqueFd updateFd = openPrivateFolder(folder + kUpdateName);
  if (!updateFd.valid()) {
    log("lumorel: offline copy of " + record->url + " failed: " + folder + kUpdateName +
        " cannot be made");
    return;
  }
  std::vector<OfflineCopyFailure> failures;
  const OfflineCopyOutcome outcome = makeOfflineCopy(
      *record, updateFd.get(), limits_,
      // Relaxed: a yes/no that carries no other data.
      [&stop] { return stop.load(std::memory_order_relaxed); },
      [this](const std::string& line) { log(line); }, &failures);
  // Closed before update/ is renamed into place.
  updateFd.close();
  // What this update could not keep replaces what the last one could not,
  // unless it was stopped before it knew; an update that kept everything
  // leaves no file.
  if (outcome != OfflineCopyOutcome::kStopped) {
    UniqueFd folderFd = openPrivateFolder(folder_ + name);
    const bool written =
        folderFd.valid() &&
        (failures.empty()
             ? unlinkat(folderFd.get(), kOfflineFailuresName, 0) == 0 || errno == ENOENT
             : replaceFile(folderFd.get(), kOfflineFailuresName, kFailuresPartialName,
                           formatOfflineFailures(failures)));
    if (!written)
      log("lumorel: offline copy of " + record->url + ": its failures cannot be kept in " +
          folder);
  }
  const std::string copy = folder + kCopyName, old = folder + kOldCopyName,
                    fresh = folder + kUpdateName;
  // Only a finished copy is installed; a stopped or failed one is thrown away, and copy/ keeps the
  // last whole one.
  if (outcome != OfflineCopyOutcome::kDone) {
    removeTree(fresh);
    return;
  }
  // The last copy steps aside for the new one, and goes; it comes back when
  // the new one cannot take its place.
  removeTree(old);
  // ENOENT means no earlier copy exists, as on the first update, and counts as moved.
  bool moved = rename(copy.c_str(), old.c_str()) == 0 || errno == ENOENT;
  if (moved && rename(fresh.c_str(), copy.c_str()) != 0) {
    moved = false;
    // The new copy could not take its place, so the old one is renamed back to copy/.
    rename(old.c_str(), copy.c_str());
  }
  if (!moved) {
    log("lumorel: offline copy of " + record->url + " failed: it cannot be put in " + copy + ": " +
        std::strerror(errno));
    removeTree(fresh);
  }
  // After a successful swap this deletes the previous copy; after a restored swap nothing is left
  // at that path.
  removeTree(old);
}

void OfflineStore::log(const std::string& line) {
  MutexLock lock(logMu_);
  // Flushed after each line so the output keeps up while updates run.
  log_ << line << '\n' << std::flush;
}

}  // namespace lumorel
