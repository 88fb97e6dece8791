// The source reader with the include stack: lines cut from a read buffer per
// open file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "asmcore/core_internal.h"
#include "common/notes.h"
#include "common/run_files.h"

namespace asmcore {

namespace {

// Whether info still describes the file identity was taken of.
bool SameFile(const SourceIdentity& identity, const struct stat& info) {
  return identity.device == info.st_dev && identity.inode == info.st_ino && identity.size == info.st_size &&
         identity.modifiedSeconds == info.st_mtim.tv_sec && identity.modifiedNanoseconds == info.st_mtim.tv_nsec &&
         identity.changedSeconds == info.st_ctim.tv_sec && identity.changedNanoseconds == info.st_ctim.tv_nsec;
}

// Refills the buffer of f from its kept bytes: the next chunk, whole (the
// buffer holds one chunk, so keptOffset is always at a chunk's start).
bool RefillKept(SourceFile& f) {
  const KeptSource& kept = *f.kept;
  f.length = std::min(kSourceBufferBytes, kept.size - f.keptOffset);
  const char* from =
      kept.chunks.empty() ? kept.text.data() + f.keptOffset : kept.chunks[f.keptOffset / kSourceBufferBytes].get();
  if (f.length != 0) std::memcpy(f.buffer.get(), from, f.length);
  f.keptOffset += f.length;
  if (f.length == 0) {
    f.failed = kept.failed;
    f.error = kept.error;
  }
  return f.length != 0;
}

// At the end of a regular file: a file that has changed since its first
// opening ends the run; one that cannot be looked at counts as a failed read.
void CheckUnchangedAtEnd(SourceFile& f) {
  struct stat info;
  if (fstat(fileno(f.stream), &info) != 0) {
    f.failed = true;
    f.error = errno;
  } else if (!SameFile(*f.identity, info)) {
    FatalChanged(f.identity->name.c_str());
  }
}

// Refills the buffer of f; false at the end of the file or after a failed read.
[[gnu::noinline]] bool Refill(SourceFile& f) {
  f.position = 0;
  if (f.kept) return RefillKept(f);
  f.length = std::fread(f.buffer.get(), 1, kSourceBufferBytes, f.stream);
  if (f.length == 0) {
    if (std::ferror(f.stream)) {
      f.failed = true;
      f.error = errno;
    } else if (f.identity) {
      CheckUnchangedAtEnd(f);
    }
  }
  return f.length != 0;
}

// Ends a piece at the line feed k bytes into start, dropping a CR just
// before it; copy bytes (at least the line's) go to text. Answers the length.
inline int CutAtLineFeed(SourceFile& f, const char* start, std::size_t k, std::size_t copy,
                         char* text) {
  const std::size_t before = (k > 0 && start[k - 1] == '\r') ? k - 1 : k;
  std::memcpy(text, start, copy);
  text[before] = '\n';
  text[before + 1] = '\0';
  f.position += k + 1;
  return static_cast<int>(before + 1);
}

// Reads one piece of a line a character at a time: up to kLineMax
// characters, the line feed included; a CR directly before a line feed is
// dropped before counting. Serves the pieces that reach the buffer's end
// (out of line, keeping the usual path of ReadPiece short).
[[gnu::noinline]] int ReadPieceSlowly(SourceFile& f, char* text) {
  int n = 0;
  while (n < kLineMax) {
    if (f.position == f.length && !Refill(f)) break;
    char c = f.buffer[f.position++];
    if (c == '\r') {
      if (f.position == f.length) Refill(f);
      if (f.position < f.length && f.buffer[f.position] == '\n') {
        ++f.position;
        c = '\n';
      }
    }
    text[n++] = c;
    if (c == '\n') break;
  }
  text[n] = '\0';
  return n;
}

// The same piece, cut from the buffer at once where it lies wholly inside.
// Answers the number of characters stored.
[[gnu::noinline]] int ReadPieceFromBuffer(SourceFile& f, char* text) {
  if (f.position == f.length && !Refill(f)) {
    text[0] = '\0';
    return 0;
  }
  const char* start = f.buffer.get() + f.position;
  const std::size_t window = std::min<std::size_t>(f.length - f.position, kLineMax + 1);
  const char* lineFeed = static_cast<const char*>(std::memchr(start, '\n', window));
  std::size_t take;  // characters of the piece, line feed included
  std::size_t used;  // bytes of the buffer consumed
  if (lineFeed) {
    std::size_t k = static_cast<std::size_t>(lineFeed - start);
    std::size_t before = (k > 0 && start[k - 1] == '\r') ? k - 1 : k;
    if (before + 1 <= kLineMax) return CutAtLineFeed(f, start, k, before, text);
    take = used = kLineMax;  // no line end within the limit
  } else if (window == kLineMax + 1) {
    take = used = kLineMax;
  } else {
    return ReadPieceSlowly(f, text);  // the piece reaches the end of the buffer
  }
  std::memcpy(text, start, take);
  text[take] = '\0';
  f.position += used;
  return static_cast<int>(take);
}

constexpr std::size_t kShortLine = 32;  // bytes of a short line with its end
static_assert(kShortLine <= kLineMax);

// ReadPieceFromBuffer, with the usual short line ended by LF or CR LF taken
// first: found within kShortLine bytes and copied as one block of that size,
// cheaper than a copy of its exact length. The bytes the block brings past
// the line's end lie behind the NUL and are never read.
int ReadPiece(SourceFile& f, char* text) {
  if (f.length - f.position >= kShortLine) {
    const char* start = f.buffer.get() + f.position;
    const char* lineFeed = static_cast<const char*>(std::memchr(start, '\n', kShortLine));
    if (lineFeed)
      return CutAtLineFeed(f, start, static_cast<std::size_t>(lineFeed - start), kShortLine, text);
  }
  return ReadPieceFromBuffer(f, text);
}

}  // namespace

namespace {

const KeptSource* FindKept(const char* name) {
  for (const auto& kept : core.keptSources) {
    if (kept->name == name) return kept.get();
  }
  // An analysis's buffer also by any other name of its file ("./x.inc",
  // a folder's path joined to it, the whole path).
  if (!core.capture) return nullptr;
  const std::string path = FullPath(name);
  for (const auto& kept : core.keptSources) {
    if (!kept->path.empty() && kept->path == path) return kept.get();
  }
  return nullptr;
}

// Reads the rest of stream into a new kept source, chunk by chunk, and
// closes it; reading the kept sources of the run past kKeptSourceMax
// together ends the run.
const KeptSource* Keep(const char* name, std::FILE* stream) {
  auto kept = std::make_unique<KeptSource>();
  kept->name = name;
  std::size_t filled = kSourceBufferBytes;  // bytes in the last chunk
  for (;;) {
    if (filled == kSourceBufferBytes) {
      kept->chunks.emplace_back(new char[kSourceBufferBytes]);
      filled = 0;
    }
    const std::size_t got = std::fread(kept->chunks.back().get() + filled, 1, kSourceBufferBytes - filled, stream);
    filled += got;
    kept->size += got;
    core.keptBytes += got;
    if (core.keptBytes > kKeptSourceMax) {
      std::fclose(stream);
      const std::string text = std::string("Read error: ") + name + ": not a regular file and past " +
                               std::to_string(kKeptSourceMax >> 20) +
                               " MiB, the most kept of all such sources together";
      FatalText(text.c_str());
    }
    if (got == 0) break;
  }
  kept->failed = std::ferror(stream) != 0;
  kept->error = kept->failed ? errno : 0;
  std::fclose(stream);
  core.keptSources.push_back(std::move(kept));
  return core.keptSources.back().get();
}

// The identity of the regular file name, taken at its first opening in the
// run. A name opened before that no longer names the same unchanged file
// ends the run, stream closed.
const SourceIdentity* IdentityOf(const char* name, const struct stat& info, std::FILE* stream) {
  const auto [place, added] = core.sourceIdentities.try_emplace(name);
  SourceIdentity& identity = place->second;
  if (!added) {
    if (SameFile(identity, info)) return &identity;
    std::fclose(stream);
    FatalChanged(name);
  }
  identity.name = name;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modifiedSeconds = info.st_mtim.tv_sec;
  identity.modifiedNanoseconds = info.st_mtim.tv_nsec;
  identity.changedSeconds = info.st_ctim.tv_sec;
  identity.changedNanoseconds = info.st_ctim.tv_nsec;
  return &identity;
}

}  // namespace

std::string FullPath(const std::string& name) {
  std::error_code failed;
  const std::filesystem::path path = std::filesystem::absolute(name, failed);
  return failed || name.empty() ? std::string() : path.lexically_normal().string();
}

bool OpenSourceFile(SourceFile& file, const char* name) {
  file = SourceFile();
  file.kept = FindKept(name);
  if (!file.kept) {
    // An analysis (an editor waits on it) never waits for a writer: a FIFO,
    // whose opening would, and a terminal are sources it cannot open.
    struct stat ahead;
    if (core.capture && stat(name, &ahead) == 0 && S_ISFIFO(ahead.st_mode)) {
      errno = EAGAIN;
      return false;
    }
    std::FILE* stream = common::OpenInput(name, "r");
    if (!stream) return false;
    struct stat info;
    const int fd = fileno(stream);
    if (core.capture && isatty(fd)) {
      std::fclose(stream);
      errno = EAGAIN;
      return false;
    }
    const bool known = fstat(fd, &info) == 0;
    // An analysis keeps a regular file too: it reads every source whole,
    // and maps its places back to the bytes afterwards.
    if (known && !S_ISDIR(info.st_mode) && (!S_ISREG(info.st_mode) || core.capture)) {
      // A name that was a regular file before is no longer the same file.
      if (core.sourceIdentities.count(name) != 0) {
        std::fclose(stream);
        FatalChanged(name);
      }
      file.kept = Keep(name, stream);
    } else {
      // A file the run is writing is no source: the refusal is printed, and
      // the run ends as for a file that cannot be opened, without searching on.
      if (!core.capture && !common::NoteInput(name, fd)) {
        std::fclose(stream);
        FatalOpen(name);
      }
      if (known && S_ISREG(info.st_mode)) file.identity = IdentityOf(name, info, stream);
      file.stream = stream;
    }
  }
  file.buffer.reset(new char[kSourceBufferBytes]);
  return true;
}

std::vector<LineStart> FindLineStarts(const std::string& name, const std::vector<long>& lines) {
  std::vector<LineStart> starts(lines.size());
  const KeptSource* kept = FindKept(name.c_str());
  if (!kept) return starts;
  SourceFile f;
  f.kept = kept;
  f.buffer.reset(new char[kSourceBufferBytes]);
  char text[kLineMax + 1];
  long read = 0;               // lines read so far
  LineStart next{1, 0};        // where the next line read begins
  std::size_t lineOffset = 0;  // of the physical line it lies in
  std::size_t offset = 0;      // of the next line read
  for (std::size_t i = 0; i < lines.size(); ++i) {
    while (read < lines[i]) {
      const LineStart start = next;
      const int n = ReadPiece(f, text);
      if (n == 0) return starts;  // past the end: the rest stay {0, 0}
      ++read;
      offset = f.keptOffset - f.length + f.position;
      if (text[n - 1] == '\n') {
        lineOffset = offset;
        next = {start.line + 1, 0};
      } else {
        next = {start.line, static_cast<long>(offset - lineOffset)};
      }
      if (read == lines[i]) starts[i] = start;
    }
    if (i > 0 && lines[i] == lines[i - 1]) starts[i] = starts[i - 1];
  }
  return starts;
}

bool IsDirectory(const SourceFile& file) {
  struct stat info;
  return file.stream && fstat(fileno(file.stream), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CloseSourceFile(SourceFile& file) {
  bool ok = true;
  if (file.stream) ok = std::fclose(file.stream) == 0;
  file = SourceFile();
  return ok;
}

bool ReadLine() {
  SourceReader& r = core.reader;
  while ((!r.file.stream && !r.file.kept) || ReadPiece(r.file, r.lineText) == 0) {
    if (IsTolvo() && r.includeDepth > 0) {
      // A failed read of an included file fails the run as one of the source does.
      if (r.file.failed) FatalRead(r.fileName.c_str(), r.file.error);
      CloseInclude();
      continue;
    }
    r.lineText[0] = '\0';
    return false;
  }
  ++r.lineNumber;
  r.column = 0;
  r.tokenColumn = 0;
  return true;
}

void OpenInclude(const char* name) {
  SourceReader& r = core.reader;
  SourceFile f;
  std::string path;
  std::vector<std::string> tried;
  if (!OpenIncludeFile(f, name, path, &tried)) {
    const int error = errno;
    NoteAt("error", CurrentPlace(), (std::string("Open error: ") + name).c_str());
    common::NoteFailure("open", name, error);
    if (tried.size() > 1) {
      std::string places;
      for (std::size_t i = 0; i < tried.size(); ++i)
        places += (i == 0 ? "" : i + 1 == tried.size() ? " and " : ", ") + tried[i];
      common::Note("looked for %s as %s", name, places.c_str());
    }
    const AssemblerOptions& o = core.options;
    if (!o.includeHint.empty()) {
      common::Note("%s", o.includeHint.c_str());
    } else if (o.includeFolders.empty() && name[0] != '/') {
      common::Note("-Idir adds a folder to look for included files in");
    }
    FatalOpen(name);
  }
  if (r.includeDepth >= kIncludeMax) {
    CloseSourceFile(f);
    // The documented report names the file that was to be included, at
    // line 0; the editor's line names the include line.
    const std::string includer = r.fileName;
    const SourcePlace at{&includer, r.lineNumber, r.tokenColumn, r.includeDepth};
    r.fileName = path;
    r.lineNumber = 0;
    ReportErrorAt(ErrorCode::kTooDeepIncludeNesting, at);
  }
  IncludeFrame& frame = r.frames[r.includeDepth];
  frame.fileName = std::move(r.fileName);
  frame.file = std::move(r.file);
  frame.lineNumber = r.lineNumber;
  r.file = std::move(f);
  NoteDependency(path);
  r.fileName = std::move(path);
  r.lineNumber = 0;
  ++r.includeDepth;
  ++r.fileChanges;
}

bool CloseInclude() {
  SourceReader& r = core.reader;
  if (r.includeDepth == 0) return false;
  --r.includeDepth;
  CloseSourceFile(r.file);
  IncludeFrame& frame = r.frames[r.includeDepth];
  r.fileName = std::move(frame.fileName);
  r.file = std::move(frame.file);
  r.lineNumber = frame.lineNumber;
  frame.file = SourceFile();
  ++r.fileChanges;
  return true;
}

}  // namespace asmcore
