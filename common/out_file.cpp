/*
 * Writes an output file through a stdio stream and remembers its first failure. Create asks
 * PlanOutput how the file is to be written, opens a stream on the temporary or on the name itself,
 * and registers the output with TakeOutput, whose slot the later calls use. Writes pass through
 * Writable, and failures end in Fail, which prints one line and sets failed_. Close and Abandon
 * both give the slot up, the first through OutputClosed, the second through DropOutput.
 */
#include "common/out_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "common/notes.h"
#include "common/run_files.h"

namespace common {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

}  // namespace

int WriteAll(int fd, const char* data, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t done = at < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, at);
    if (done < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno and could repeat for ever, so it counts as EIO.
    if (done <= 0) return done < 0 ? errno : EIO;
    data += done;
    size -= static_cast<std::size_t>(done);
    // pwrite leaves the descriptor's position alone, so the offset is advanced here: if 4 of 10
    // bytes go out at 100, the next call writes 6 at 104.
    if (at >= 0) at += done;
  }
  return 0;
}

OutFile::~OutFile() {
  if (IsOpen()) Close();
}

bool OutFile::Create(const char* name) {
  // Comes before the resets below, because Close still needs the previous file's failure state and
  // slot.
  if (IsOpen()) Close();
  failed_ = false;
  temporary_ = false;
  keepOldUntilWritten_ = false;
  bytesGiven_ = false;
  noTemporary_ = 0;
  writtenKnown_ = false;
  namedKnown_ = false;
  name_ = name;

  OutputPlan plan;
  if (!PlanOutput(name, plan)) {
    if (errno != EEXIST) NoteFailure("create", name, errno);  // a refusal has said why
    failed_ = true;
    return false;
  }
  if (plan.noTemporary != 0) {
    // Open with no stream: the first write, flush or close fails, as a
    // write to a full disk would, and the old file stays.
    noTemporary_ = plan.noTemporary;
    temporary_ = true;
    namedKnown_ = plan.exists;
    if (plan.exists) named_ = plan.found;
    TakeOutput(plan, this, name, nullptr);
    slot_ = plan.slot;
    return true;
  }
  if (plan.temporaryFd >= 0) {
    // The stream gets its own descriptor, so fclose leaves plan.temporaryFd open.
    const int fd = dup(plan.temporaryFd);
    file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file_) {
      // Kept aside because the clean-up calls may change errno, which the caller reads after a
      // false answer.
      const int error = errno;
      if (fd >= 0) close(fd);
      GiveUpOutput(plan);
      NoteFailure("create", name, error);
      errno = error;
      failed_ = true;
      return false;
    }
    temporary_ = true;
  } else {
    file_ = std::fopen(name, "wb");
    if (!file_) {
      const int error = errno;
      GiveUpOutput(plan);
      NoteFailure("create", name, error);
      errno = error;
      failed_ = true;
      return false;
    }
  }
  writtenKnown_ = fstat(fileno(file_), &written_) == 0;
  namedKnown_ = plan.exists;
  if (plan.exists) named_ = plan.found;
  TakeOutput(plan, this, name, writtenKnown_ ? &written_ : nullptr);
  slot_ = plan.slot;
  // glibc keeps its own small buffer when given none, so hand it ours.
  if (!buffer_) buffer_.reset(new char[kBufferSize]);
  // setvbuf has to come before the first operation on the stream. The buffer belongs to the
  // object, not the stream, and is reused by the next Create.
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
  return true;
}

void MessagesAwayFrom(const OutFile& out) {
  if (!out.IsOpen()) return;
  struct stat standardError;
  const bool errorClosed = fstat(STDERR_FILENO, &standardError) == 0 && IsClosedDescriptorPlaceholder(standardError);
  if (out.writtenKnown_) NoteOutput(out.written_, errorClosed);
  // With a temporary, written_ is the temporary, so only named_ can reveal that standard output or
  // standard error was redirected to the old file.
  if (out.namedKnown_) NoteOutput(out.named_, errorClosed);
}

void OutFile::Fail(int error) {
  if (failed_) return;
  failed_ = true;
  const char* name = name_.c_str();
  // The wording depends on slot_ and noTemporary_, so callers must report a failure before
  // clearing either.
  if (!temporary_ || slot_ < 0) {
    NoteFailure("write", name, error);
  } else if (noTemporary_ != 0) {
    Note("cannot write %s: no temporary can be made: %s; the old %s is kept", name, std::strerror(error), name);
  } else if (OutputExisted(slot_)) {
    Note("cannot write %s: %s; the old %s is kept", name, std::strerror(error), name);
  } else {
    Note("cannot write %s: %s; no %s is made", name, std::strerror(error), name);
  }
}

bool OutFile::Writable() {
  if (noTemporary_ != 0) Fail(noTemporary_);
  return file_ && !failed_;
}

bool OutFile::Write(const void* data, std::size_t size) {
  if (!Writable()) return false;
  if (size != 0) bytesGiven_ = true;
  // Unlocked: an output file belongs to one thread at a time, as its
  // failure state does, and the assemblers give it a record or a line at a
  // time, where taking the stream's lock was a good part of the cost.
  if (size != 0 && fwrite_unlocked(data, 1, size, file_) != size) Fail(errno);
  return !failed_;
}

bool OutFile::WriteThrough(const void* data, std::size_t size) {
  // Bytes still in the stream's buffer must go out first, or this block would overtake them in the
  // file.
  if (!Flush()) return false;
  if (size != 0) bytesGiven_ = true;
  if (const int error = WriteAll(fileno(file_), static_cast<const char*>(data), size); error != 0) Fail(error);
  return !failed_;
}

bool OutFile::Put(const char* text) { return Write(text, std::strlen(text)); }

bool OutFile::Print(const char* format, ...) {
  if (!Writable()) return false;
  std::va_list args;
  va_start(args, format);
  const int printed = std::vfprintf(file_, format, args);
  // A negative result counts too, since part of the text may have gone out before the failure.
  if (printed != 0) bytesGiven_ = true;
  if (printed < 0) Fail(errno);
  va_end(args);
  return !failed_;
}

bool OutFile::Flush() {
  if (!Writable()) return false;
  if (std::fflush(file_) != 0) Fail(errno);
  return !failed_;
}

bool OutFile::CloseStream() {
  // ferror catches an earlier error that this flush does not repeat; EIO stands in when errno
  // holds nothing.
  if (std::fflush(file_) != 0 || std::ferror(file_)) Fail(errno ? errno : EIO);
  if (std::fclose(file_) != 0) Fail(errno);
  file_ = nullptr;
  return !failed_;
}

bool OutFile::Close() {
  if (!IsOpen()) return false;
  if (file_) {
    CloseStream();
  } else {
    // No stream was ever opened, so closing is itself the failure, even if nothing was written.
    // The reason is cleared only after Fail has used it.
    Fail(noTemporary_);
    noTemporary_ = 0;
  }
  if (slot_ >= 0) OutputClosed(slot_, failed_);
  slot_ = -1;
  temporary_ = false;
  return !failed_;
}

bool OutFile::KeepsOldFile() const {
  // An output without a temporary has no file_ and answers false here.
  return keepOldUntilWritten_ && !bytesGiven_ && file_ && temporary_ && slot_ >= 0 && OutputExisted(slot_);
}

void OutFile::Abandon() {
  if (!IsOpen()) return;
  if (!temporary_) {
    Close();
    return;
  }
  const bool failed = failed_;
  // With failed_ set, Fail returns at once, so errors while closing print nothing; the real value
  // is put back afterwards.
  failed_ = true;  // says nothing: the refusal has been printed
  if (file_) CloseStream();
  failed_ = failed;
  noTemporary_ = 0;
  DropOutput(slot_);
  slot_ = -1;
  temporary_ = false;
}

}  // namespace common
