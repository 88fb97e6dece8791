#include "common/run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/notes.h"
#include "common/out_file.h"
#include "common/temp_file.h"

namespace common {

namespace {

constexpr int kOutputSlots = kTemporarySlots;  // outputs open at once; more are written directly
constexpr int kLinkHops = 40;  // symbolic links followed to an output's target, as the system's open
constexpr int kTargetLooks = 4;  // looks at a linked output's name and target for the file they reach

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
};

FileId IdOf(const struct stat& info) { return FileId{info.st_dev, info.st_ino, true}; }
bool Same(const FileId& a, const FileId& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

// The file that holds a standard descriptor closed at start.
FileId placeholder;

bool IsPlaceholder(const struct stat& info) { return Same(IdOf(info), placeholder); }

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The folder part of a path ("" for a bare name) and the rest.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The regular file at name now; unknown when there is none.
FileId RegularFileAt(const char* name) {
  struct stat info;
  return stat(name, &info) == 0 && S_ISREG(info.st_mode) ? IdOf(info) : FileId();
}

// The path a write to name reaches: name, or the end of its chain of links.
std::string FinalTarget(const char* name) {
  std::string path = name;
  for (int hop = 0; hop < kLinkHops; ++hop) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    std::vector<char> link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t got = readlink(path.c_str(), link.data(), link.size());
    if (got <= 0 || static_cast<std::size_t>(got) >= link.size()) break;
    const std::string to(link.data(), static_cast<std::size_t>(got));
    path = to[0] == '/' ? to : FolderOf(path) + to;
  }
  return path;
}

// FinalTarget, where the file at that path is the one name reaches (device
// and inode), or where neither is there yet; otherwise "". A descriptor's
// name (/dev/fd/N, /proc/self/fd/N) is a link whose text need not be a path
// to its file: that of a deleted file is its old path with " (deleted)"
// after it, which may name an unrelated file. The two are looked at again a
// few times, as another run may put its own file on the name in between.
std::string OwnTarget(const char* name) {
  std::string path = FinalTarget(name);
  if (path == name) return path;
  for (int look = 0; look < kTargetLooks; ++look) {
    struct stat reached, atPath;
    const bool named = stat(name, &reached) == 0;
    const bool found = stat(path.c_str(), &atPath) == 0;
    if (!named && !found) return path;
    if (named && found && Same(IdOf(reached), IdOf(atPath))) return path;
    if (look + 1 < kTargetLooks) path = FinalTarget(name);
  }
  return std::string();
}

struct RunInput {
  FileId id;
  std::string name;
};

// A copy into place that began and was cut short keeps its temporary, as
// "TEMPORARY.into-INODE" (INODE the file copied into, in decimal), until the
// copy is complete; the cleanup of a killed run's temporaries passes over it.
constexpr char kCutCopyMark[] = ".into-";

std::string CutCopyMark(const std::string& temporary, ino_t target) {
  return temporary + kCutCopyMark + std::to_string(target);
}

// Whether entry is the mark of a cut copy into base: a temporary of base
// (IsTemporaryName) followed by end, the mark and the file's inode. No
// other name is ever taken for one, nor removed as one.
bool IsCutCopyOf(std::string_view entry, const std::string& base, const std::string& end) {
  return entry.ends_with(end) && IsTemporaryName(entry.substr(0, entry.size() - end.size()), base);
}

// The newest mark of a cut copy into base (the file inode) in folder, with
// the mark's own file; empty when there is none. Each one is left where it
// is; with remove, every one but the newest is removed.
std::string NewestCutCopy(int folder, const std::string& base, ino_t inode, bool remove) {
  DIR* entries = ReadFolder(folder);
  if (!entries) return std::string();
  const std::string end = kCutCopyMark + std::to_string(inode);
  std::string newest;
  struct timespec newestTime = {};
  while (const dirent* entry = readdir(entries)) {
    struct stat info;
    if (!IsCutCopyOf(entry->d_name, base, end) || fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
      continue;
    const bool newer = newest.empty() || info.st_ctim.tv_sec > newestTime.tv_sec ||
                       (info.st_ctim.tv_sec == newestTime.tv_sec && info.st_ctim.tv_nsec > newestTime.tv_nsec);
    if (!newer) {
      if (remove) unlinkat(folder, entry->d_name, 0);
      continue;
    }
    if (remove && !newest.empty()) unlinkat(folder, newest.c_str(), 0);
    newest = entry->d_name;
    newestTime = info.st_ctim;
  }
  closedir(entries);
  return newest;
}

// Removes every mark of a cut copy into base (the file inode) in folder:
// the file now holds complete bytes of a later run.
void RemoveCutCopies(int folder, const std::string& base, ino_t inode) {
  const std::string newest = NewestCutCopy(folder, base, inode, true);
  if (!newest.empty()) unlinkat(folder, newest.c_str(), 0);
}

// Whether the file base in folder carries extended attributes or an access
// list that a new file renamed onto it would lose (a security label, which
// every new file is given, does not count); true when that cannot be told.
bool CarriesAttributes(int folder, const std::string& base) {
  const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + base;
  const ssize_t size = llistxattr(path.c_str(), nullptr, 0);
  if (size < 0) return errno != ENOTSUP;
  std::vector<char> names(static_cast<std::size_t>(size) + 1);
  const ssize_t got = llistxattr(path.c_str(), names.data(), names.size());
  if (got < 0) return true;
  for (ssize_t at = 0; at < got;) {
    const std::string name = names.data() + at;
    if (name != "security.selinux") return true;
    at += static_cast<ssize_t>(name.size()) + 1;
  }
  return false;
}

// Gives the new file fd the owner, group and permission bits of old, as
// one may who runs as root; false when the system refuses.
bool TakeOwnerOf(int fd, const struct stat& old) {
  return fchown(fd, old.st_uid, old.st_gid) == 0 && fchmod(fd, old.st_mode & 07777) == 0;
}

// Makes room for size bytes in fd, a file of oldSize bytes, before a copy
// writes them: fallocate(2) reserves the blocks past the end without
// changing the length; where the file system cannot reserve (ext2), zeros
// written past the old end make the room. Answers 0, or the errno of the
// failure, the file's bytes and length then as they were.
int MakeRoom(int fd, off_t size, off_t oldSize) {
  int error = ReserveBlocks(fd, size);
  if (error == 0) return 0;
  if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
    const char kZeros[1 << 12] = {};
    error = 0;
    for (off_t at = oldSize; error == 0 && at < size; at += static_cast<off_t>(sizeof kZeros)) {
      error = WriteAll(fd, kZeros, static_cast<std::size_t>(std::min<off_t>(size - at, sizeof kZeros)), at);
    }
  }
  if (error != 0) {
    // The old length, which also gives back what was reserved before the
    // disk was full; nothing more can be done where that fails.
    const int cut = ftruncate(fd, oldSize);
    static_cast<void>(cut);
  }
  return error;
}

// Copies size bytes of from into the file base of folder (named name in
// messages): room first (MakeRoom), then the bytes, then the length. False
// after a line on standard error; touched says whether a byte of the file
// may have changed by then.
bool CopyInto(int folder, const std::string& base, const std::string& name, int from, off_t size, bool& touched) {
  touched = false;
  int fd = openat(folder, base.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) fd = openat(folder, base.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    Note("cannot put %s in place: %s", name.c_str(), std::strerror(errno));
    return false;
  }
  struct stat old;
  const off_t oldSize = fstat(fd, &old) == 0 ? old.st_size : 0;
  if (size > 0) {
    if (const int error = MakeRoom(fd, size, oldSize); error != 0) {
      Note("cannot write %s: %s; the old %s is kept", name.c_str(), std::strerror(error), name.c_str());
      close(fd);
      return false;
    }
  }
  touched = true;
  char buffer[1 << 16];
  bool ok = true;
  for (off_t at = 0; ok && at < size;) {
    const ssize_t got = pread(from, buffer, sizeof buffer, at);
    if (got <= 0) {
      ok = got < 0 && errno == EINTR;
      if (!ok && got == 0) errno = EIO;
      continue;
    }
    if (const int error = WriteAll(fd, buffer, static_cast<std::size_t>(got), at); error != 0) {
      errno = error;
      ok = false;
    }
    at += got;
  }
  if (ok && ftruncate(fd, size) != 0) ok = false;
  const int error = errno;
  if (close(fd) != 0 && ok) ok = false;
  if (!ok) {
    Note("cannot write %s in place: %s", name.c_str(), std::strerror(ok ? errno : error));
  }
  return ok;
}

// Finishes a copy into the file base of folder (the file inode, named name)
// that an earlier run began and did not complete, from the newest mark it
// left, saying so; every mark of it is then removed. Called with the
// folder locked, before a run writes that file.
void FinishCutCopy(int folder, const std::string& base, ino_t inode, const std::string& name) {
  const std::string mark = NewestCutCopy(folder, base, inode, false);
  if (mark.empty()) return;
  const int from = openat(folder, mark.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  // A live run holds its temporary locked while it copies.
  if (from < 0 || flock(from, LOCK_EX | LOCK_NB) != 0 || fstat(from, &info) != 0) {
    if (from >= 0) close(from);
    return;
  }
  Note("a copy into %s was cut short; it is finished first", name.c_str());
  bool touched = false;
  if (CopyInto(folder, base, name, from, info.st_size, touched)) RemoveCutCopies(folder, base, inode);
  close(from);
}

}  // namespace

// The files of the run: the inputs noted so far and the outputs open now.
struct RunFiles {
  struct Output {
    OutFile* file = nullptr;   // the writer while the file is open
    bool closed = false;       // closed, its temporary waiting for the run's end
    bool existed = false;      // a file stood at the name when it was created
    bool intoPlace = false;    // copied into the file at the run's end, not renamed onto it
    Temporary temporary;       // where the bytes wait for the run's end
    std::string name;          // as the program named it, for messages
    std::string target;        // the file a write to name reaches (OwnTarget); "" when written directly
    FileId written;   // the file the bytes go to
    FileId folder;    // the folder of the target, with its base name
    std::string base;
  };

  static RunFiles& Get() {
    static RunFiles files;
    return files;
  }

  // Says why on standard error and leaves every previous file as it was: the
  // open outputs are abandoned, so the end of the run puts none in place.
  // Standard output keeps the documented lines alone; what it holds so far
  // goes out first, so the lines keep their order where both streams meet.
  bool Refuse(const char* what, std::string first, const char* how, std::string second) {
    for (Output& o : outputs) {
      if (o.file) o.file->Abandon();
    }
    std::fflush(stdout);
    Note("%s %s is the same file as %s %s; not written", what, first.c_str(), how, second.c_str());
    errno = EEXIST;
    return false;
  }

  // False (errno set) when name cannot be an output: after the refusal when
  // it is an input or the target of another open output, at once when its
  // links loop (ELOOP) or it is a closed standard descriptor (EBADF); place
  // gets what Create keeps of it. A device or a FIFO is no input and may take
  // any number of outputs.
  bool Check(const char* name, Output& place) {
    struct stat info;
    FileId atName;  // the regular file at name now
    if (stat(name, &info) == 0) {
      if (IsPlaceholder(info)) {
        errno = EBADF;
        return false;
      }
      if (!S_ISREG(info.st_mode)) return true;
      atName = IdOf(info);
      if (const RunInput* input = InputAt(atName)) return Refuse("the output", name, "the input", input->name);
    } else if (errno == ELOOP) {
      return false;
    }
    place.target = OwnTarget(name);
    place.base = BaseOf(place.target);
    const std::string folder = FolderOf(place.target);
    struct stat folderInfo;
    if (!place.base.empty() && stat(folder.empty() ? "." : folder.c_str(), &folderInfo) == 0)
      place.folder = IdOf(folderInfo);
    for (const Output& o : outputs) {
      if ((o.file || o.closed) && (ReachesNow(o, atName, name) ||
                                   (!o.base.empty() && Same(o.folder, place.folder) && o.base == place.base)))
        return Refuse("the output", name, "the output", o.name);
    }
    return true;
  }

  // Whether the name of the open output o reaches the regular file id now;
  // where id was found at a name (again), that name is looked at once more
  // after o's. What stood at o's name when it was created tells nothing:
  // another run may have put its own file there since, and the number of
  // the file it replaced is handed out again at once, as to a temporary
  // that then takes the other name. One number at both names in turn, the
  // first looked at twice, is one file.
  static bool ReachesNow(const Output& o, const FileId& id, const char* again) {
    return id.known && Same(RegularFileAt(o.name.c_str()), id) && (!again || Same(RegularFileAt(again), id));
  }

  // An input whose name still names the file it had when it was noted.
  const RunInput* InputAt(const FileId& id) const {
    for (const RunInput& input : inputs) {
      struct stat info;
      if (Same(input.id, id) && stat(input.name.c_str(), &info) == 0 && Same(IdOf(info), id)) return &input;
    }
    return nullptr;
  }

  // Makes the temporary of place in its target's folder (or, where that
  // folder takes none, an unnamed one for a copy into the file). False
  // (errno set) when neither can be made: the output then fails.
  bool MakeTemporary(int slot, Output& place, const struct stat* existing) {
    const mode_t mode = existing ? (existing->st_mode & 07777) : NewFileMode();
    if (!common::MakeTemporary(slot, FolderOf(place.target), place.base, mode, existing != nullptr, place.temporary))
      return false;
    place.intoPlace = place.temporary.name.empty();
    return true;
  }

  // Abandons every output, open or closed, saying nothing.
  void AbandonAll() {
    for (int slot = 0; slot < kOutputSlots; ++slot) {
      Output& o = outputs[slot];
      if (o.file) {
        o.file->Abandon();
      } else if (o.closed) {
        Drop(slot);
      }
    }
  }

  // Closes every output still open, as far as it was written; one that is
  // to keep its old file until written and has had no byte is abandoned,
  // its old file as it was. False when an output fails as it closes.
  bool CloseAtEnd() {
    bool closed = true;
    for (Output& o : outputs) {
      if (o.file && o.file->KeepsOldFile()) {
        o.file->Abandon();
      } else if (o.file && !o.file->Close()) {
        closed = false;
      }
    }
    return closed;
  }

  // Removes the temporary of slot and forgets the output: its old file stays.
  void Drop(int slot) {
    RemoveTemporary(outputs[slot].temporary);
    outputs[slot] = Output();
  }

  // Puts the finished temporary of slot on its name; false after a line on
  // standard error, the old file as it was.
  bool PutInPlace(int slot) {
    Output& o = outputs[slot];
    struct stat made, old;
    const bool haveMade = fstat(o.temporary.fd, &made) == 0;
    const bool exists = fstatat(o.temporary.folder, o.base.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
    // A rename would leave a hard link to the file with the old bytes, or
    // give the file our owner and group: then the new file takes the old
    // owner, group and mode first where the run may give them (as root),
    // unless the old file carries attributes a rename would lose.
    bool intoPlace = o.intoPlace;
    if (!intoPlace && exists && haveMade) {
      if (old.st_nlink > 1) {
        intoPlace = true;
      } else if (old.st_uid != made.st_uid || old.st_gid != made.st_gid) {
        intoPlace = CarriesAttributes(o.temporary.folder, o.base) || !TakeOwnerOf(o.temporary.fd, old);
      }
    }
    if (!intoPlace) {
      if (NameTemporary(o.temporary, o.base.c_str())) {
        o = Output();
        return true;
      }
      if (!exists || (errno != EPERM && errno != EACCES)) {
        Note("cannot put %s in place: %s", o.name.c_str(), std::strerror(errno));
        Drop(slot);
        return false;
      }
    }
    if (!haveMade) {
      Drop(slot);
      return false;
    }
    // The temporary stays, marked, until the copy is complete, so that a
    // copy cut short (SIGKILL, a failed write) is finished by the next run.
    if (exists && !o.temporary.name.empty()) {
      const std::string mark = CutCopyMark(o.temporary.name, old.st_ino);
      if (renameat(o.temporary.folder, o.temporary.name.c_str(), o.temporary.folder, mark.c_str()) == 0)
        o.temporary.name = mark;
    }
    bool touched = false;
    const bool copied = CopyInto(o.temporary.folder, o.base, o.name, o.temporary.fd, made.st_size, touched);
    if (copied && exists) RemoveCutCopies(o.temporary.folder, o.base, old.st_ino);
    if (!copied && touched) o.temporary.name.clear();  // kept for the next run to finish the copy
    Drop(slot);
    return copied;
  }

  // Before an output is written: a copy into its file that an earlier run
  // began and did not complete is finished first (FinishCutCopy).
  void FinishCutCopy(const Output& place, const char* name) {
    const std::string folder = FolderOf(place.target);
    const int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return;
    struct stat target;
    const int lock = LockFolder(folderFd);
    if (fstatat(folderFd, place.base.c_str(), &target, 0) == 0 && S_ISREG(target.st_mode))
      common::FinishCutCopy(folderFd, place.base, target.st_ino, name);
    UnlockFolder(lock);
    close(folderFd);
  }

  // A file the run reads into which a copy was cut short is told once.
  void TellCutCopy(const char* name, const struct stat& info) {
    if (ended) StartOver();
    for (const FileId& id : cutCopiesTold) {
      if (Same(id, IdOf(info))) return;
    }
    const std::string target = FinalTarget(name);
    const std::string folder = FolderOf(target);
    const int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return;
    if (!NewestCutCopy(folderFd, BaseOf(target), info.st_ino, false).empty()) {
      Note("a copy into %s was cut short: it holds new bytes and old ones until a run that writes it finishes the copy",
           name);
      cutCopiesTold.push_back(IdOf(info));
    }
    close(folderFd);
  }

  // The first file of a run after the end of the one before.
  void StartOver() {
    inputs.clear();
    cutCopiesTold.clear();
    ended = false;
  }

  std::vector<RunInput> inputs;
  std::vector<FileId> cutCopiesTold;  // the inputs whose cut copy has been told
  bool ended = false;  // the run has ended: the next input begins another
  Output outputs[kOutputSlots];
};

bool IsClosedDescriptorPlaceholder(const struct stat& info) { return IsPlaceholder(info); }

bool PlanOutput(const char* name, OutputPlan& plan) {
  plan = OutputPlan();
  RunFiles& run = RunFiles::Get();
  RunFiles::Output place;
  if (!run.Check(name, place)) return false;
  struct stat info;
  const bool exists = stat(name, &info) == 0;
  if (exists && S_ISREG(info.st_mode) && !place.base.empty()) run.FinishCutCopy(place, name);
  int slot = 0;
  while (slot < kOutputSlots && (run.outputs[slot].file || run.outputs[slot].closed)) ++slot;

  // A regular file is replaced through a temporary where its path reaches
  // it (a descriptor's name may stand for a deleted file no path reaches:
  // Check left no target, and the file is written through the descriptor);
  // a file this user may not write is refused by the writer's open. The
  // file at the path is looked at again, as another run may have put its
  // own in place since.
  bool replace = slot < kOutputSlots && (!exists || S_ISREG(info.st_mode)) && !place.base.empty();
  if (replace && exists) {
    struct stat reached;
    replace = stat(place.target.c_str(), &reached) == 0 && S_ISREG(reached.st_mode) &&
              access(place.target.c_str(), W_OK) == 0;
    if (replace) info = reached;
  }
  plan.exists = exists;
  if (exists) plan.found = info;
  if (replace) {
    // A regular file's old bytes are never written over before the whole
    // new ones stand in a temporary: with none, the writer fails. A new
    // name, with nothing old at stake, is then created directly (and fails
    // as its create does where the folder takes no file).
    place.existed = exists;
    if (run.MakeTemporary(slot, place, exists ? &info : nullptr)) {
      plan.temporaryFd = place.temporary.fd;
    } else if (exists) {
      plan.noTemporary = errno != 0 ? errno : EIO;
    }
  }
  if (slot < kOutputSlots) {
    run.outputs[slot] = place;
    plan.slot = slot;
  }
  return true;
}

void TakeOutput(const OutputPlan& plan, OutFile* file, const char* name, const struct stat* written) {
  if (plan.slot < 0) return;
  RunFiles::Output& place = RunFiles::Get().outputs[plan.slot];
  if (written) place.written = IdOf(*written);
  place.file = file;
  place.name = name;
}

void GiveUpOutput(const OutputPlan& plan) {
  if (plan.slot >= 0) RunFiles::Get().Drop(plan.slot);
}

bool OutputExisted(int slot) { return RunFiles::Get().outputs[slot].existed; }

void OutputClosed(int slot, bool failed) {
  RunFiles& run = RunFiles::Get();
  RunFiles::Output& place = run.outputs[slot];
  if (place.temporary.fd < 0) {
    place = RunFiles::Output();  // written directly: nothing waits for the run's end
  } else if (failed) {
    // A failed write never replaces a file: the old one stays.
    run.Drop(slot);
  } else {
    // The bytes take the name when the run ends, also after an error of
    // the run's own, as a file written in place would hold them.
    place.file = nullptr;
    place.closed = true;
  }
}

void DropOutput(int slot) { RunFiles::Get().Drop(slot); }

void AbandonOutputs() { RunFiles::Get().AbandonAll(); }

bool CheckOutput(const char* name) {
  RunFiles::Output place;
  if (RunFiles::Get().Check(name, place)) return true;
  if (errno != EEXIST) NoteFailure("create", name, errno);
  return false;
}

std::FILE* OpenInput(const char* name, const char* mode) {
  std::FILE* file = std::fopen(name, mode);
  struct stat info;
  const bool known = file && fstat(fileno(file), &info) == 0;
  if (known && IsPlaceholder(info)) {
    std::fclose(file);
    errno = EBADF;
    return nullptr;
  }
  if (known && S_ISREG(info.st_mode)) RunFiles::Get().TellCutCopy(name, info);
  return file;
}

void HoldClosedStandardDescriptors() {
  bool closed[3];
  bool any = false;
  for (int fd = 0; fd <= 2; ++fd) {
    closed[fd] = fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    any = any || closed[fd];
  }
  if (!any) return;
  // An empty file, sealed against every change, opened again for reading
  // only, so that a write to it fails as one to a closed descriptor does.
  int held = -1;
  const int made = memfd_create("closed standard descriptor", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (made >= 0) {
    fcntl(made, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", made);
    const int reopened = open(path, O_RDONLY | O_CLOEXEC);
    held = fcntl(reopened >= 0 ? reopened : made, F_DUPFD_CLOEXEC, 3);
    if (reopened >= 0) close(reopened);
    close(made);
  }
  if (held < 0) {
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    held = null >= 0 ? fcntl(null, F_DUPFD_CLOEXEC, 3) : -1;
    if (null >= 0) close(null);
  }
  if (held < 0) return;
  struct stat info;
  if (fstat(held, &info) == 0 && !S_ISCHR(info.st_mode)) placeholder = IdOf(info);
  for (int fd = 0; fd <= 2; ++fd) {
    if (closed[fd]) dup2(held, fd);
  }
  close(held);
}

bool NoteInput(const char* name, int fd) {
  struct stat info;
  if ((fd >= 0 ? fstat(fd, &info) : stat(name, &info)) != 0 || !S_ISREG(info.st_mode)) return true;
  RunFiles& run = RunFiles::Get();
  if (run.ended) run.StartOver();
  const FileId id = IdOf(info);
  for (const RunFiles::Output& o : run.outputs) {
    // An open descriptor holds its file's number; one looked up by name is
    // looked at again.
    if ((o.file || o.closed) && (Same(o.written, id) || RunFiles::ReachesNow(o, id, fd >= 0 ? nullptr : name)))
      return run.Refuse("the input", name, "the output", o.name);
  }
  for (const RunInput& input : run.inputs) {
    if (Same(input.id, id) && input.name == name) return true;
  }
  run.inputs.push_back(RunInput{id, name});
  return true;
}

bool CommitOutputs() {
  RunFiles& run = RunFiles::Get();
  // An output that fails as it closes is not put in place, and the run fails.
  const bool closed = run.CloseAtEnd();
  // One lock per folder, taken in device and inode order, so two runs that
  // share folders never wait for each other in a circle.
  struct Folder {
    FileId id;
    int fd;
  };
  Folder folders[kOutputSlots];
  int count = 0;
  for (const RunFiles::Output& o : run.outputs) {
    struct stat info;
    if (!o.closed || fstat(o.temporary.folder, &info) != 0) continue;
    const FileId id = IdOf(info);
    bool seen = false;
    for (int i = 0; i < count; ++i) seen = seen || Same(folders[i].id, id);
    if (!seen) folders[count++] = Folder{id, o.temporary.folder};
  }
  std::sort(folders, folders + count, [](const Folder& a, const Folder& b) {
    return a.id.device != b.id.device ? a.id.device < b.id.device : a.id.inode < b.id.inode;
  });
  int locks[kOutputSlots];
  for (int i = 0; i < count; ++i) locks[i] = LockFolder(folders[i].fd);
  // All the run's files take their names, or a signal removes them all.
  const sigset_t before = HoldEndingSignals();
  bool placed = closed;
  for (int slot = 0; slot < kOutputSlots; ++slot) {
    if (run.outputs[slot].closed && !run.PutInPlace(slot)) placed = false;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  for (int i = 0; i < count; ++i) UnlockFolder(locks[i]);
  run.ended = true;
  return placed;
}

}  // namespace common
