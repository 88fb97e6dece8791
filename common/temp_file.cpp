#include "common/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace common {

namespace {

constexpr std::size_t kTemporaryBaseMax = 200;  // characters of the name kept in a temporary's
// The tool set's own mark between NAME and the six letters, so that only
// temporaries of ours are ever taken for a killed run's leftovers.
constexpr char kTemporaryTag[] = "tarvex-tmp.";
constexpr std::size_t kSuffixLength = 6;
constexpr std::size_t kTemporaryNameMax = 1 + kTemporaryBaseMax + 1 + sizeof kTemporaryTag - 1 + kSuffixLength;
constexpr int kTemporaryTries = 100;
constexpr char kSuffixLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// While another run holds a folder's lock, it is tried again after 1 ms,
// the pause doubling up to 20 ms: a run holds it only while it changes the
// few names it makes.
constexpr long kLockPollFirst = 1000000;
constexpr long kLockPollLongest = 20000000;

// The temporaries in use, for the signal handler: the name is written before
// the folder is published, and the folder withdrawn before the name is
// reused. Nothing here is allocated.
struct PendingTemporary {
  std::atomic<int> folder{-1};
  char name[kTemporaryNameMax + 1] = {};
};
PendingTemporary temporaries[kTemporarySlots];
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RemoveTemporariesAndDie(int signal) {
  for (PendingTemporary& pending : temporaries) {
    const int folder = pending.folder.load();
    if (folder >= 0) unlinkat(folder, pending.name, 0);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);  // delivered with the default action once the handler returns
}

// Installs the handler for the signals that end a run, once; a signal the
// run was started with ignored stays ignored.
void WatchSignals() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  for (int signal : kEndingSignals) {
    struct sigaction now;
    if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

void ClearTemporary(int slot) {
  if (slot >= 0) temporaries[slot].folder.store(-1);
}

// ".NAME.tarvex-tmp." for a temporary of the file NAME.
std::string TemporaryPrefix(const std::string& base) {
  return "." + base.substr(0, kTemporaryBaseMax) + "." + kTemporaryTag;
}

bool IsTemporaryOf(std::string_view entry, const std::string& prefix) {
  if (!entry.starts_with(prefix) || entry.size() != prefix.size() + kSuffixLength) return false;
  return entry.substr(prefix.size()).find_first_not_of(kSuffixLetters) == std::string_view::npos;
}

// Removes the temporaries of base in folder that a killed run left: those
// no live run holds locked. Called with the folder locked, so no run is
// between making its temporary and locking it.
void RemoveLeftTemporaries(int folder, const std::string& base) {
  DIR* entries = ReadFolder(folder);
  if (!entries) return;
  const std::string prefix = TemporaryPrefix(base);
  while (const dirent* entry = readdir(entries)) {
    if (!IsTemporaryOf(entry->d_name, prefix)) continue;
    const int fd = openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(folder, entry->d_name, 0);
    close(fd);
  }
  closedir(entries);
}

// A name for a temporary of base, different at each call.
std::string NewTemporaryName(const std::string& base) {
  static unsigned long long state = 0;
  if (state == 0) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    state = static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(now.tv_sec) << 20) ^
            (static_cast<unsigned long long>(getpid()) << 40) ^ reinterpret_cast<std::uintptr_t>(&state);
  }
  std::string name = TemporaryPrefix(base);
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    name += kSuffixLetters[(state >> 33) % (sizeof kSuffixLetters - 1)];
  }
  return name;
}

// Unnamed, for a file written into its place at the run's end because its
// folder lets no temporary be made beside it: in $TMPDIR, else /tmp, else
// in the run's memory (a memfd, which needs no file system of ours).
int UnnamedTemporary(const std::string& base) {
  const char* folder = std::getenv("TMPDIR");
  int fd = folder && *folder ? open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
  if (fd < 0) fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) fd = memfd_create(base.substr(0, kTemporaryBaseMax).c_str(), MFD_CLOEXEC);
  return fd;
}

void CloseTemporary(Temporary& made) {
  if (made.fd >= 0) close(made.fd);
  if (made.folder >= 0) close(made.folder);
  made = Temporary();
}

}  // namespace

DIR* ReadFolder(int folder) {
  const int scan = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scan < 0) return nullptr;
  DIR* entries = fdopendir(scan);
  if (!entries) close(scan);
  return entries;
}

bool IsTemporaryName(std::string_view entry, const std::string& base) {
  return IsTemporaryOf(entry, TemporaryPrefix(base));
}

bool MakeTemporary(int slot, const std::string& folder, const std::string& base, mode_t mode, bool mayBeUnnamed,
                   Temporary& made) {
  const int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  const int lock = LockFolder(folderFd);
  RemoveLeftTemporaries(folderFd, base);
  WatchSignals();
  // Held back while the file comes to be, so it is never left unnamed.
  const sigset_t before = HoldEndingSignals();
  int fd = -1;
  std::string temporary;
  for (int attempt = 0; attempt < kTemporaryTries && fd < 0; ++attempt) {
    temporary = NewTemporaryName(base);
    fd = openat(folderFd, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd >= 0) {
    flock(fd, LOCK_EX | LOCK_NB);
    std::memcpy(temporaries[slot].name, temporary.c_str(), temporary.size() + 1);
    temporaries[slot].folder.store(folderFd);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  UnlockFolder(lock);
  if (fd < 0) {
    temporary.clear();
    // The reason given is the folder's: why no temporary stands beside the file.
    const int error = errno;
    if (mayBeUnnamed) fd = UnnamedTemporary(base);
    if (fd < 0) {
      close(folderFd);
      errno = error;
      return false;
    }
  }
  if (fchmod(fd, mode) != 0) {
    if (!temporary.empty()) unlinkat(folderFd, temporary.c_str(), 0);
    ClearTemporary(slot);
    close(fd);
    close(folderFd);
    return false;
  }
  made.folder = folderFd;
  made.fd = fd;
  made.name = temporary;
  made.slot = slot;
  return true;
}

bool NameTemporary(Temporary& made, const char* name) {
  if (renameat(made.folder, made.name.c_str(), made.folder, name) != 0) return false;
  ClearTemporary(made.slot);
  CloseTemporary(made);
  return true;
}

void RemoveTemporary(Temporary& made) {
  if (made.folder >= 0 && !made.name.empty()) unlinkat(made.folder, made.name.c_str(), 0);
  ClearTemporary(made.slot);
  CloseTemporary(made);
}

sigset_t HoldEndingSignals() {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal : kEndingSignals) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, &before);
  return before;
}

int LockFolder(int folder) {
  struct stat info;
  if (fstat(folder, &info) != 0) return -1;
  // The lock's name in the abstract namespace (a leading NUL): bound by one
  // socket at a time, and free again when that socket closes, also when its
  // run is killed.
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "tarvex-folder-lock:%llx:%llx",
                                   static_cast<unsigned long long>(info.st_dev),
                                   static_cast<unsigned long long>(info.st_ino));
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(length));
  const int lock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (lock < 0) return -1;
  struct timespec pause = {0, kLockPollFirst};
  while (bind(lock, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    if (errno != EADDRINUSE) {
      close(lock);
      return -1;
    }
    nanosleep(&pause, nullptr);
    pause.tv_nsec = std::min(pause.tv_nsec * 2, kLockPollLongest);
  }
  return lock;
}

void UnlockFolder(int lock) {
  if (lock >= 0) close(lock);
}

}  // namespace common
