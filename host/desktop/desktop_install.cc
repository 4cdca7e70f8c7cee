#include "host/desktop/desktop_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "host/browser_launch.h"
#include "host/host_announcement.h"
#include "host/desktop/desktop_entries.h"
#include "host/desktop/desktop_files.h"
#include "host/desktop/install_record.h"
#include "host/desktop/mime_defaults.h"
#include "host/desktop/relay_manifest.h"
#include "platform/posix/digests.h"
#include "platform/posix/offline_store.h"
#include "platform/posix/preference_paths.h"
#include "platform/posix/private_folder.h"
#include "platform/posix/unique_fd.h"

namespace lumorel {
namespace {

namespace fs = std::filesystem;

constexpr char kRelayProgram[] = "lumorel-menu-relay";
// The preference database and the files SQLite keeps beside it.
constexpr const char* kDatabaseFiles[] = {"preferences.sqlite", "preferences.sqlite-journal",
                                          "preferences.sqlite-wal", "preferences.sqlite-shm"};
// How many links in a row lead to the user's mimeapps.list at most.
constexpr int kMostLinks = 40;

// An XDG folder: the variable's value when it is an absolute path, else
// `fallback` under HOME; empty when neither is absolute.
std::string xdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/" + fallback;
  return {};
}

// What is at a path, looked at without following a link there: a link at a
// path that install writes is the user's, and what it leads to is never
// read as Lumorel's nor written.
struct AtPath {
  enum Kind { kNothing, kFile, kOther } kind = kNothing;
  std::string bytes;  // kFile: its content
  std::string what;   // kOther: what it is, or why it cannot be read
};

AtPath lookAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return {AtPath::kOther, {}, std::strerror(errno)};
  }
  if (S_ISLNK(st.st_mode)) return {AtPath::kOther, {}, "a link"};
  if (S_ISDIR(st.st_mode)) return {AtPath::kOther, {}, "a folder"};
  if (!S_ISREG(st.st_mode)) return {AtPath::kOther, {}, "not a plain file"};
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return {AtPath::kOther, {}, std::strerror(errno)};
  AtPath found{AtPath::kFile, {}, {}};
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n == 0) return found;
    if (n < 0) {
      if (errno == EINTR) continue;
      return {AtPath::kOther, {}, std::strerror(errno)};
    }
    found.bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// Writes `bytes` as the file `path` with `mode`: into a new file of its own
// beside it first, then renamed over it, so that an earlier version is
// replaced whole and a link at `path` is replaced, never followed; on the
// disk before it takes the name, so that a crash cannot leave the record
// naming a file that lost its content. The folder must be there. False, with
// `error`, when it cannot.
bool writeFile(const std::string& path, std::string_view bytes, mode_t mode, std::string& error) {
  std::string partial = path + ".lumorel-XXXXXX";
  UniqueFd file(::mkostemp(partial.data(), O_CLOEXEC));
  if (!file.valid()) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool written = ::fchmod(file.get(), mode) == 0;
  std::size_t done = 0;
  while (written && done < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) written = false;
    else done += static_cast<std::size_t>(n);
  }
  written = written && ::fsync(file.get()) == 0;
  written = file.close() && written && ::rename(partial.c_str(), path.c_str()) == 0;
  if (!written) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(partial.c_str());
  }
  return written;
}

std::string_view bytesOf(const DesktopFile& file) {
  return {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()};
}

std::string iconFolder(const InstallPlaces& places) { return places.dataHome + "/icons"; }

std::string entryPath(const InstallPlaces& places, std::string_view fileName) {
  return places.dataHome + "/applications/" + std::string(fileName);
}

std::string mimeAppsPath(const InstallPlaces& places) {
  return places.configHome + "/" + std::string(kMimeAppsFile);
}

std::string manifestPath(const InstallPlaces& places, std::string_view folder) {
  return places.configHome + "/" + std::string(folder) + "/" + std::string(kRelayName) + ".json";
}

std::string recordPath(const InstallPlaces& places) {
  return places.dataHome + "/lumorel/" + std::string(kInstallRecordName);
}

bool isBelow(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

// The mode of the file at `path`, or `otherwise` when there is none.
mode_t modeOr(const std::string& path, mode_t otherwise) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : otherwise;
}

// The file that `path` names once the links there are followed, in a folder
// that is there: `path` itself when it is no link. A user who keeps
// mimeapps.list as a link into a folder of their own has install write
// through it. False, with `error`, when the links go round or lead to a
// folder that is not there.
bool followLinks(const std::string& path, std::string& target, std::string& error) {
  fs::path at = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::error_code ec;
    const fs::path next = fs::read_symlink(at, ec);
    if (ec || links == kMostLinks) {
      error = path + " is a link that cannot be followed: " +
              (ec ? ec.message() : "too many links in a row");
      return false;
    }
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  if (at == fs::path(path)) {
    target = path;
    return true;
  }
  std::error_code ec;
  const fs::path folder = fs::canonical(at.parent_path(), ec);
  const fs::path name = at.filename();
  if (ec || name.empty() || name == "." || name == "..") {
    error = path + " is a link to " + at.string() + ", whose folder is not there" +
            (ec ? " (" + ec.message() + ")" : "");
    return false;
  }
  target = (folder / name).string();
  return true;
}

// What putting one file in place came to.
enum class Put {
  kWritten,   // written (first time, or replacing what the last install wrote)
  kUpToDate,  // already there as it is to be
  kAlike,     // already there as it is to be, but not Lumorel's (said)
  kLeft,      // not written: something else is there, or writing failed (said)
};

// Lumorel's files into the user's folders: each written only where nothing
// is, or where the last install's record names the file and the file is
// still as that install wrote it; everything it writes, the folders it
// makes and the changes to mimeapps.list go into the new record.
class Installer {
 public:
  Installer(const InstallPlaces& places, std::ostream& out) : places_(places), out_(out) {}

  // Reads the last install's record. False (said) when the file at its place
  // is not a record: then nothing can be told apart and nothing is written.
  bool readRecord() {
    const AtPath found = lookAt(recordPath(places_));
    if (found.kind == AtPath::kNothing) return true;
    std::optional<InstallRecord> record;
    if (found.kind == AtPath::kFile) record = parseRecord(found.bytes);
    if (!record) {
      out_ << recordPath(places_) << " is not Lumorel's install record ("
           << (found.kind == AtPath::kFile ? "unknown content" : found.what)
           << "): nothing installed; move it away and run lumorel install again\n";
      return false;
    }
    last_ = std::move(*record);
    return true;
  }

  Put put(const std::string& path, std::string_view bytes, mode_t mode) {
    targets_.insert(path);
    const std::string digest = sha256Hex(bytes);
    const AtPath found = lookAt(path);
    const auto recorded = last_.files.find(path);
    if (found.kind == AtPath::kOther) {
      out_ << "left " << path << " alone: it is " << found.what << ", not a file Lumorel wrote\n";
      ok_ = false;
      return Put::kLeft;
    }
    if (found.kind == AtPath::kFile) {
      if (found.bytes == bytes) {
        if (recorded != last_.files.end()) {
          record_.files[path] = digest;
        } else {
          out_ << "kept " << path << ": it is already as Lumorel would write it, but Lumorel "
                  "did not write it, so uninstall will keep it too\n";
          return Put::kAlike;
        }
        return Put::kUpToDate;
      }
      if (recorded == last_.files.end() || recorded->second != sha256Hex(found.bytes)) {
        // A file Lumorel wrote and the user changed stays in the record, so
        // that uninstall can say it keeps it.
        if (recorded != last_.files.end()) record_.files.insert(*recorded);
        out_ << "left " << path << " alone: "
             << (recorded == last_.files.end() ? "Lumorel did not write it"
                                               : "it changed since Lumorel installed it")
             << "; move it away and run lumorel install again to put Lumorel's there\n";
        ok_ = false;
        return Put::kLeft;
      }
    }
    std::string error;
    if (!makeFoldersFor(path, error) || !writeFile(path, bytes, mode, error)) {
      out_ << error << "\n";
      // The last install's file is still there, still for uninstall to remove.
      if (recorded != last_.files.end()) record_.files.insert(*recorded);
      ok_ = false;
      return Put::kLeft;
    }
    record_.files[path] = digest;
    return Put::kWritten;
  }

  // Makes Lumorel a handler of "lm:" addresses in mimeapps.list, through the
  // links there: the default, unless the user has chosen another program,
  // which stays the default.
  void registerSchemeHandler() {
    const std::string path = mimeAppsPath(places_);
    // What earlier installs changed stays theirs to take back; unless the
    // file can be read, all of it.
    record_.mimeApps = last_.mimeApps;
    std::string target;
    std::string error;
    if (!followLinks(path, target, error)) {
      out_ << "left " << path << " alone: " << error
           << "; Lumorel does not open lm: addresses from the desktop\n";
      ok_ = false;
      return;
    }
    const AtPath found = lookAt(target);
    if (found.kind == AtPath::kOther) {
      out_ << "left " << path << " alone: " << target << " is " << found.what
           << "; Lumorel does not open lm: addresses from the desktop\n";
      ok_ = false;
      return;
    }
    // Of those in this file, the ones whose entry is still there.
    std::erase_if(record_.mimeApps, [&](const MimeRecord& earlier) {
      const std::vector<std::string> listed =
          applicationsOf(found.bytes, earlier.group, earlier.mimeType);
      return earlier.path == path &&
             std::find(listed.begin(), listed.end(), kSchemeHandlerEntry) == listed.end();
    });
    const HandlerEdit handler = withHandler(found.bytes, kSchemeMimeType, kSchemeHandlerEntry);
    if (handler.edit.change != MimeChange::kNone) {
      if (!makeFoldersFor(target, error) ||
          !writeFile(target, handler.edit.text, modeOr(target, 0644), error)) {
        out_ << error << "\n";
        ok_ = false;
        return;
      }
    }
    if (handler.edit.change != MimeChange::kNone) {
      record_.mimeApps.push_back({handler.group, handler.edit.change, std::string(kSchemeMimeType),
                                  path, found.kind == AtPath::kNothing});
    }
    const std::string where = target == path ? path : path + ", a link to " + target;
    if (handler.usersDefault.empty()) {
      out_ << "made Lumorel open lm: addresses (" << where << ")\n";
    } else {
      out_ << "kept " << handler.usersDefault
           << ", your choice for lm: addresses, and added Lumorel as another program for them ("
           << where << "); xdg-mime default " << kSchemeHandlerEntry << " " << kSchemeMimeType
           << " makes Lumorel the one\n";
    }
  }

  // Takes away what the last install wrote and this one did not (a file a
  // newer Lumorel has no more), while it is as that install wrote it.
  void removeLeftovers() {
    for (const auto& [path, digest] : last_.files) {
      if (targets_.contains(path)) continue;
      const AtPath found = lookAt(path);
      if (found.kind == AtPath::kNothing) continue;
      if (found.kind == AtPath::kFile && sha256Hex(found.bytes) == digest) {
        if (::unlink(path.c_str()) == 0) {
          out_ << "removed " << path << ", which Lumorel no longer installs\n";
          continue;
        }
        out_ << "could not remove " << path << ": " << std::strerror(errno) << "\n";
        record_.files[path] = digest;
        ok_ = false;
      } else {
        out_ << "kept " << path << ": it changed since Lumorel installed it\n";
      }
    }
  }

  // Writes the new record, with the folders earlier installs made that are
  // still there; a folder made for a file Lumorel no longer installs goes
  // when it is empty.
  void writeRecord() {
    const std::string path = recordPath(places_);
    targets_.insert(path);
    for (auto at = last_.folders.rbegin(); at != last_.folders.rend(); ++at) {
      const std::string& folder = *at;
      struct stat st {};
      if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      const bool needed = std::any_of(targets_.begin(), targets_.end(), [&](const std::string& t) {
        return isBelow(t, folder);
      });
      if (needed || ::rmdir(folder.c_str()) != 0) record_.folders.insert(folder);
    }
    std::string error;
    if (!makeFoldersFor(path, error) || !writeFile(path, recordText(record_), 0644, error)) {
      out_ << error << " (the install record: uninstall will not know what to remove)\n";
      ok_ = false;
    }
  }

  bool ok() const { return ok_; }

 private:
  // Makes the folders on the way to `path` that are not there, noting each
  // in the record: uninstall takes away only the folders install made.
  bool makeFoldersFor(const std::string& path, std::string& error) {
    std::vector<fs::path> missing;
    for (fs::path folder = fs::path(path).parent_path();; folder = folder.parent_path()) {
      struct stat st {};
      if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) break;
        error = "cannot make the folder for " + path + ": " + folder.string() + " is not a folder";
        return false;
      }
      if (errno != ENOENT || ::lstat(folder.c_str(), &st) == 0 || folder == folder.root_path()) {
        error = "cannot make the folder for " + path + ": " + folder.string() + ": " +
                (errno == ENOENT ? "a link to nothing" : std::strerror(errno));
        return false;
      }
      missing.push_back(folder);
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
      if (::mkdir(folder->c_str(), 0777) != 0) {
        error = "cannot make the folder " + folder->string() + ": " + std::strerror(errno);
        return false;
      }
      record_.folders.insert(folder->string());
    }
    return true;
  }

  const InstallPlaces& places_;
  std::ostream& out_;
  InstallRecord last_;
  InstallRecord record_;
  std::set<std::string> targets_;
  bool ok_ = true;
};

// Removes what `places` and the program leave behind, a line each into
// `out`; counts what it removed.
class Remover {
 public:
  explicit Remover(std::ostream& out) : out_(out) {}

  // Removes the file `path` when it is there; says so when `say`.
  void file(const std::string& path, bool say = true) {
    std::error_code ec;
    const bool gone = fs::remove(path, ec);
    if (ec) {
      out_ << "could not remove " << path << ": " << ec.message() << "\n";
      ok_ = false;
    } else if (gone) {
      ++removed_;
      if (say) out_ << "removed " << path << "\n";
    }
  }

  // Removes the file `path` that install wrote with the digest `digest`,
  // while it is still that file; says so when `say`. False when it stays
  // because it could not be removed (said), so the record keeps it.
  bool recordedFile(const std::string& path, const std::string& digest, bool say) {
    const AtPath found = lookAt(path);
    if (found.kind == AtPath::kNothing) return true;
    if (found.kind != AtPath::kFile || sha256Hex(found.bytes) != digest) {
      ++kept_;
      out_ << "kept " << path << ": "
           << (found.kind == AtPath::kFile ? "it changed since Lumorel installed it"
                                           : "it is " + found.what + " now, not what Lumorel wrote")
           << "\n";
      return true;
    }
    if (::unlink(path.c_str()) != 0) {
      out_ << "could not remove " << path << ": " << std::strerror(errno) << "\n";
      ok_ = false;
      return false;
    }
    ++removed_;
    if (say) out_ << "removed " << path << "\n";
    return true;
  }

  // Removes the folder `path` when it is there and empty; a folder goes with
  // the files it held and is not counted apart. A link is no folder of ours.
  void emptyFolder(const std::string& path) { ::rmdir(path.c_str()); }

  // Removes, in the private folder `path`, every file that `ours` names.
  template <typename Ours>
  void privateFiles(const std::string& path, Ours ours) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return;  // opening it would make it
    UniqueFd folder = openPrivateFolder(path);
    if (!folder.valid()) return;
    DIR* listing = ::fdopendir(::dup(folder.get()));
    if (!listing) return;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(listing))
      if (ours(std::string_view(entry->d_name))) names.emplace_back(entry->d_name);
    ::closedir(listing);
    for (const std::string& name : names) {
      if (::unlinkat(folder.get(), name.c_str(), 0) == 0) {
        ++removed_;
        out_ << "removed " << path << "/" << name << "\n";
      } else if (errno != ENOENT) {
        out_ << "could not remove " << path << "/" << name << ": " << std::strerror(errno) << "\n";
        ok_ = false;
      }
    }
  }

  void counted() { ++removed_; }
  void failed() { ok_ = false; }
  int removed() const { return removed_; }
  int kept() const { return kept_; }
  bool ok() const { return ok_; }

 private:
  std::ostream& out_;
  int removed_ = 0;
  int kept_ = 0;
  bool ok_ = true;
};

// Takes back what install changed in mimeapps.list, as `change` says,
// leaving what the user changed since.
void undoMimeChange(const MimeRecord& change, Remover& remove, std::ostream& out) {
  std::string target;
  std::string error;
  if (!followLinks(change.path, target, error)) {
    out << "could not take Lumorel out of " << change.path << ": " << error << "\n";
    remove.failed();
    return;
  }
  const AtPath found = lookAt(target);
  if (found.kind == AtPath::kNothing) return;
  if (found.kind == AtPath::kOther) {
    out << "could not take Lumorel out of " << change.path << ": " << target << " is "
        << found.what << "\n";
    remove.failed();
    return;
  }
  const std::string after = withoutApplication(found.bytes, change.group, change.mimeType,
                                               kSchemeHandlerEntry, change.change);
  if (after == found.bytes) return;  // taken out already
  if (after.empty() && change.madeFile) {
    if (::unlink(target.c_str()) != 0) {
      out << "could not remove " << target << ": " << std::strerror(errno) << "\n";
      remove.failed();
      return;
    }
  } else if (!writeFile(target, after, modeOr(target, 0644), error)) {
    out << error << "\n";
    remove.failed();
    return;
  }
  remove.counted();
  out << (change.group == kDefaultApplications ? "Lumorel no longer opens lm: addresses ("
                                               : "Lumorel is no longer a program for lm: addresses (")
      << change.path << (after.empty() && change.madeFile ? " removed" : "") << ")\n";
}

// Removes what the install record at `places` names, where it is as install
// wrote it, and then the record and the folders install made. What could not
// be removed (said) stays in the record for the next uninstall.
void uninstallRecorded(const InstallPlaces& places, Remover& remove, std::ostream& out) {
  const std::string path = recordPath(places);
  const AtPath found = lookAt(path);
  if (found.kind == AtPath::kNothing) return;
  std::optional<InstallRecord> record;
  if (found.kind == AtPath::kFile) record = parseRecord(found.bytes);
  if (!record) {
    out << path << " is not Lumorel's install record ("
        << (found.kind == AtPath::kFile ? "unknown content" : found.what)
        << "): the files Lumorel installed are left as they are\n";
    remove.failed();
    return;
  }

  for (auto change = record->mimeApps.rbegin(); change != record->mimeApps.rend(); ++change)
    undoMimeChange(*change, remove, out);
  record->mimeApps.clear();

  // The icons and the extension's files are told as one line each.
  int icons = 0;
  int extension = 0;
  std::map<std::string, std::string> left;
  for (const auto& [file, digest] : record->files) {
    const bool icon = isBelow(file, iconFolder(places));
    const bool ofExtension = isBelow(file, extensionFolder(places));
    const int before = remove.removed();
    if (!remove.recordedFile(file, digest, !icon && !ofExtension)) left.emplace(file, digest);
    if (remove.removed() > before && icon) ++icons;
    if (remove.removed() > before && ofExtension) ++extension;
  }
  if (icons > 0) out << "removed " << icons << " icons from " << iconFolder(places) << "/hicolor\n";
  if (extension > 0)
    out << "removed the browser extension from " << extensionFolder(places)
        << " (remove it in chrome://extensions too)\n";
  record->files = std::move(left);

  std::string error;
  if (!record->files.empty()) {
    if (!writeFile(path, recordText(*record), 0644, error)) out << error << "\n";
    return;
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    out << "could not remove " << path << ": " << std::strerror(errno) << "\n";
    remove.failed();
    return;
  }
  // The folders install made, each after those in it; one that holds
  // anything now stays.
  for (auto folder = record->folders.rbegin(); folder != record->folders.rend(); ++folder)
    remove.emptyFolder(*folder);
}

}  // namespace

std::optional<InstallPlaces> installPlacesFromEnvironment(std::string& error) {
  InstallPlaces places;
  places.dataHome = xdgFolder("XDG_DATA_HOME", ".local/share");
  places.configHome = xdgFolder("XDG_CONFIG_HOME", ".config");
  if (places.dataHome.empty() || places.configHome.empty()) {
    error = "neither XDG_DATA_HOME and XDG_CONFIG_HOME nor HOME is an absolute path";
    return std::nullopt;
  }
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    error = "cannot tell where this program is: " + ec.message();
    return std::nullopt;
  }
  places.program = program.string();
  const fs::path relay = program.parent_path() / kRelayProgram;
  if (::access(relay.c_str(), X_OK) == 0) places.relay = relay.string();
  places.preferenceFolder =
      preferenceDatabaseFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  places.valueFileFolder =
      valueFileFolder(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), ::geteuid());
  places.offlineFolder =
      OfflineStore::defaultFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  return places;
}

std::string extensionFolder(const InstallPlaces& places) {
  return places.dataHome + "/lumorel/browser-extension";
}

bool installForUser(const InstallPlaces& places, std::ostream& out) {
  for (const std::string& place :
       {places.dataHome, places.configHome, places.program, places.relay}) {
    if (place.find('\n') != std::string::npos) {
      out << "cannot install into a folder whose name holds a line break: " << place << "\n";
      return false;
    }
  }
  Installer install(places, out);
  if (!install.readRecord()) return false;

  for (const DesktopEntry& entry : desktopEntries()) {
    const std::string path = entryPath(places, entry.fileName);
    const Put put = install.put(path, desktopEntryText(entry, places.program), 0644);
    if (put == Put::kWritten)
      out << "wrote " << path << (entry.hidden ? " (opens lm: addresses)" : "") << "\n";
    else if (put == Put::kUpToDate)
      out << path << " is up to date\n";
  }

  int icons = 0;
  for (const DesktopFile& icon : desktopIcons()) {
    if (install.put(iconFolder(places) + "/" + std::string(icon.path), bytesOf(icon), 0644) !=
        Put::kLeft)
      ++icons;
  }
  out << "the icons are in " << iconFolder(places) << "/hicolor (" << icons << " of "
      << desktopIcons().size() << ")\n";

  install.registerSchemeHandler();

  int extension = 0;
  for (const DesktopFile& file : extensionFiles()) {
    if (install.put(extensionFolder(places) + "/" + std::string(file.path), bytesOf(file), 0644) !=
        Put::kLeft)
      ++extension;
  }
  if (extension > 0) out << "wrote the browser extension into " << extensionFolder(places) << "\n";

  if (places.relay.empty()) {
    out << "the menu relay " << kRelayProgram << " is not beside " << places.program
        << "; build it and run lumorel install again for the browser's context menu\n";
  } else {
    for (std::string_view folder : kRelayManifestFolders) {
      const std::string path = manifestPath(places, folder);
      if (install.put(path, relayManifestText(places.relay), 0644) != Put::kLeft)
        out << "registered the menu relay for the browser extension (" << path << ")\n";
    }
  }
  install.removeLeftovers();
  install.writeRecord();
  out << "To add Lumorel to the context menu of web pages in Chromium: open chrome://extensions,\n"
         "turn on Developer mode, choose \"Load unpacked\" and pick "
      << extensionFolder(places) << "\n";
  return install.ok();
}

bool uninstallForUser(const InstallPlaces& places, std::ostream& out) {
  Remover remove(out);
  uninstallRecorded(places, remove, out);

  for (const char* name : kDatabaseFiles) remove.file(places.preferenceFolder + "/" + name);
  remove.emptyFolder(places.preferenceFolder);
  remove.privateFiles(places.valueFileFolder, [](std::string_view name) {
    return name.starts_with('+') || name == kLaunchPageName || isAnnouncementFileName(name);
  });
  remove.emptyFolder(places.valueFileFolder);

  std::error_code ec;
  if (!places.offlineFolder.empty() && fs::exists(places.offlineFolder, ec))
    out << "kept the offline copies of web pages in " << places.offlineFolder
        << " (rm -rf that folder removes them)\n";
  if (remove.removed() == 0 && remove.kept() == 0)
    out << "Lumorel is not installed for this user: nothing to remove\n";
  return remove.ok();
}

}  // namespace lumorel
