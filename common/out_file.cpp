#include "common/out_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "common/end_run.h"

namespace common {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr int kOutputSlots = 16;       // outputs open at once; more are written directly
constexpr int kLinkHops = 40;          // symbolic links followed to an output's target
constexpr std::size_t kTemporaryBaseMax = 200;  // characters of the name kept in a temporary's

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
};

FileId IdOf(const struct stat& info) { return FileId{info.st_dev, info.st_ino, true}; }
bool Same(const FileId& a, const FileId& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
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

// A name of the system's own files (/dev/stdout, /proc/self/fd/1): written
// directly, whatever file it stands for.
bool IsSystemName(const std::string& path) { return path.starts_with("/dev/") || path.starts_with("/proc/"); }

// The file a write to name reaches: name, or the end of its chain of links;
// empty when the chain passes a system name.
std::string FinalTarget(const char* name) {
  std::string path = name;
  for (int hop = 0; hop < kLinkHops; ++hop) {
    if (IsSystemName(path)) return std::string();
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

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Names of the temporaries in use, for the signal handler: prepared before
// the file exists, cleared only after it has been renamed or removed.
std::atomic<char*> temporaries[kOutputSlots];
static_assert(std::atomic<char*>::is_always_lock_free);

extern "C" void RemoveTemporariesAndDie(int signal) {
  for (auto& slot : temporaries) {
    if (char* name = slot.load()) unlink(name);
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

// Blocks the signals that end a run; answers the mask to restore.
sigset_t HoldEndingSignals() {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal : kEndingSignals) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, &before);
  return before;
}

void ClearTemporary(int slot) {
  if (slot < 0) return;
  delete[] temporaries[slot].exchange(nullptr);
}

struct RunInput {
  FileId id;
  std::string name;
};

}  // namespace

// The files of the run: the inputs noted so far and the outputs open now.
struct RunFiles {
  struct Output {
    OutFile* file = nullptr;   // the writer while the file is open
    bool closed = false;       // closed, its temporary waiting for the run's end
    std::string name;          // as the program named it, for messages
    std::string temporary;     // with target: the rename the run's end makes
    std::string target;        // the file a write to name reaches (FinalTarget)
    FileId written;   // the file the bytes go to
    FileId replaced;  // the file at the name when it was created
    FileId folder;    // the folder of the target, with its base name
    std::string base;
  };

  static RunFiles& Get() {
    static RunFiles files;
    return files;
  }

  // Prints the refusal and leaves every previous file as it was: the open
  // outputs are abandoned, so the end of the run puts none in place.
  bool Refuse(const char* what, std::string first, const char* how, std::string second) {
    for (Output& o : outputs) {
      if (o.file) o.file->Abandon();
    }
    std::printf("%s: %s %s is the same file as %s %s; not written\n", program_invocation_short_name,
                what, first.c_str(), how, second.c_str());
    return false;
  }

  // False (after the refusal) when name is an input, or the target of
  // another open output; place gets what Create keeps of it. A device or a
  // FIFO is no input and may take any number of outputs.
  bool Check(const char* name, Output& place) {
    struct stat info;
    if (stat(name, &info) == 0) {
      if (!S_ISREG(info.st_mode)) return true;
      place.replaced = IdOf(info);
      if (const RunInput* input = InputAt(place.replaced)) return Refuse("the output", name, "the input", input->name);
    }
    place.target = FinalTarget(name);
    place.base = BaseOf(place.target);
    const std::string folder = FolderOf(place.target);
    struct stat folderInfo;
    if (stat(folder.empty() ? "." : folder.c_str(), &folderInfo) == 0) place.folder = IdOf(folderInfo);
    for (const Output& o : outputs) {
      if ((o.file || o.closed) &&
          (Same(o.replaced, place.replaced) || (!o.base.empty() && Same(o.folder, place.folder) && o.base == place.base)))
        return Refuse("the output", name, "the output", o.name);
    }
    return true;
  }

  // An input whose name still names the file it had when it was noted.
  const RunInput* InputAt(const FileId& id) const {
    for (const RunInput& input : inputs) {
      struct stat info;
      if (Same(input.id, id) && stat(input.name.c_str(), &info) == 0 && Same(IdOf(info), id)) return &input;
    }
    return nullptr;
  }

  std::vector<RunInput> inputs;
  bool ended = false;  // the run has ended: the next input begins another
  Output outputs[kOutputSlots];
};

OutFile::~OutFile() {
  if (file_) Close();
}

bool OutFile::Create(const char* name) {
  if (file_) Close();
  failed_ = false;
  name_ = name;
  target_.clear();
  temporary_.clear();
  RunFiles& run = RunFiles::Get();

  RunFiles::Output place;
  if (!run.Check(name, place)) {
    failed_ = true;
    errno = EEXIST;
    return false;
  }
  struct stat info;
  const bool exists = stat(name, &info) == 0;
  int slot = 0;
  while (slot < kOutputSlots && (run.outputs[slot].file || run.outputs[slot].closed)) ++slot;

  int fd = -1;
  if (slot < kOutputSlots && (!exists || S_ISREG(info.st_mode)) && !place.base.empty()) {
    const std::string& target = place.target;
    const std::string folder = FolderOf(target);
    // A file this user may not write is refused as before, by the open below.
    if (!exists || access(target.c_str(), W_OK) == 0) {
      std::string temporary = folder + "." + place.base.substr(0, kTemporaryBaseMax) + ".XXXXXX";
      char* prepared = new char[temporary.size() + 1];
      std::memcpy(prepared, temporary.c_str(), temporary.size() + 1);
      WatchSignals();
      // Held back while the file comes to be, so it is never left unnamed.
      const sigset_t before = HoldEndingSignals();
      fd = mkstemp(prepared);
      if (fd >= 0) temporaries[slot].store(prepared);
      sigprocmask(SIG_SETMASK, &before, nullptr);
      if (fd < 0) delete[] prepared;
      if (fd >= 0 && fchmod(fd, exists ? (info.st_mode & 07777) : NewFileMode()) == 0) {
        target_ = target;
        temporary_ = prepared;
      } else {
        if (fd >= 0) {
          close(fd);
          unlink(prepared);
          fd = -1;
        }
        ClearTemporary(slot);
      }
    }
  }
  if (fd >= 0) {
    file_ = fdopen(fd, "wb");
    if (!file_) {
      const int error = errno;
      close(fd);
      unlink(temporary_.c_str());
      ClearTemporary(slot);
      target_.clear();
      temporary_.clear();
      errno = error;
    }
  } else {
    file_ = std::fopen(name, "wb");
  }
  if (!file_) {
    failed_ = true;
    return false;
  }
  if (slot < kOutputSlots) {
    struct stat written;
    if (fstat(fileno(file_), &written) == 0) place.written = IdOf(written);
    place.file = this;
    place.name = name_;
    run.outputs[slot] = place;
    slot_ = slot;
  }
  // glibc keeps its own small buffer when given none, so hand it ours.
  if (!buffer_) buffer_.reset(new char[kBufferSize]);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
  return true;
}

bool OutFile::Write(const void* data, std::size_t size) {
  if (!file_ || failed_) return false;
  if (size != 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
  return !failed_;
}

bool OutFile::Put(const char* text) { return Write(text, std::strlen(text)); }

bool OutFile::Print(const char* format, ...) {
  if (!file_ || failed_) return false;
  std::va_list args;
  va_start(args, format);
  if (std::vfprintf(file_, format, args) < 0) failed_ = true;
  va_end(args);
  return !failed_;
}

bool OutFile::Flush() {
  if (!file_ || failed_) return false;
  if (std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

bool OutFile::CloseStream() {
  if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

bool OutFile::Close() {
  if (!file_) return false;
  CloseStream();
  if (slot_ >= 0) {
    RunFiles::Output& place = RunFiles::Get().outputs[slot_];
    if (temporary_.empty()) {
      place = RunFiles::Output();
    } else {
      // The bytes written so far take the name when the run ends, even after
      // a failed write, as a file written in place would hold them.
      place.file = nullptr;
      place.closed = true;
      place.temporary = temporary_;
      place.target = target_;
    }
  }
  slot_ = -1;
  temporary_.clear();
  return !failed_;
}

void OutFile::Abandon() {
  if (!file_) return;
  if (temporary_.empty()) {
    Close();
    return;
  }
  CloseStream();
  unlink(temporary_.c_str());
  ClearTemporary(slot_);
  RunFiles::Get().outputs[slot_] = RunFiles::Output();
  slot_ = -1;
  temporary_.clear();
}

bool CheckOutput(const char* name) {
  RunFiles::Output place;
  return RunFiles::Get().Check(name, place);
}

bool NoteInput(const char* name, int fd) {
  struct stat info;
  if ((fd >= 0 ? fstat(fd, &info) : stat(name, &info)) != 0 || !S_ISREG(info.st_mode)) return true;
  RunFiles& run = RunFiles::Get();
  if (run.ended) {
    run.inputs.clear();
    run.ended = false;
  }
  const FileId id = IdOf(info);
  for (const RunFiles::Output& o : run.outputs) {
    if ((o.file || o.closed) && (Same(o.written, id) || Same(o.replaced, id)))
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
  for (RunFiles::Output& o : run.outputs) {
    if (o.file) o.file->Close();
  }
  // All the run's files take their names, or a signal removes them all.
  const sigset_t before = HoldEndingSignals();
  bool placed = true;
  for (int slot = 0; slot < kOutputSlots; ++slot) {
    RunFiles::Output& o = run.outputs[slot];
    if (!o.closed) continue;
    if (std::rename(o.temporary.c_str(), o.target.c_str()) != 0) {
      std::fprintf(stderr, "%s: cannot put %s in place: %s\n", program_invocation_short_name, o.name.c_str(),
                   std::strerror(errno));
      unlink(o.temporary.c_str());
      placed = false;
    }
    ClearTemporary(slot);
    o = RunFiles::Output();
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  run.ended = true;
  return placed;
}

}  // namespace common
