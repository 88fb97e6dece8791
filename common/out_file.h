// The one checked writer for every output file of the tool set. Its files
// are the run's (common/run_files.h): checked against the run's inputs and
// other outputs when created, and put in place together when the run ends.
//
// Calling sequence:
//   - Create(name), once per file (a second Create closes the first);
//     then, for a file a failed run must not empty, KeepOldUntilWritten.
//   - Reserve(size), where the file's final size is known, before the
//     first write.
//   - Write, WriteThrough, Put, Print and Flush, in any order.
//   - Close, or nothing: the run's end (common::EndRun, CommitOutputs)
//     closes every output still open, as far as it was written, and puts it
//     in place (one that keeps its old file and has had no byte is removed).
//
// Error handling:
//   - Create answers false after "PROGRAM: cannot create NAME: REASON" on
//     standard error, or after a refusal (errno EEXIST), which has printed
//     its own line; the program then prints its documented message.
//   - The first failed write, flush or close is remembered and every later
//     call answers false: for a file written to a temporary the temporary is
//     removed and the old file kept, with one line on standard error
//     ("cannot write NAME: REASON; the old NAME is kept", or "; no NAME is
//     made"); for a file written directly "PROGRAM: cannot write NAME:
//     REASON". The program turns false into its documented message.
//   - A regular file for which no temporary can be made (no descriptor, no
//     inode, a folder that takes no new file and no unnamed one either) is
//     never written in place: Create answers true, and the first write,
//     flush or close fails as above, with "cannot write NAME: no temporary
//     can be made: REASON; the old NAME is kept". A name with no file yet
//     is then created directly, as a device is.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "common/run_files.h"

namespace common {

// A buffered output file that remembers whether anything went wrong. Each
// operation answers false once a create, write, flush or close has failed,
// so the caller can turn the failure into its own documented message.
// Text and binary files are the same on Linux: bytes go out as given.
//
// The file's type decides how it is written. A regular file (or a name that
// does not exist yet) is written to a temporary beside it and every such file
// of the run takes its name when the run ends (common::EndRun), closed or
// still open; until then the previous files stay as they were, and a run
// killed by SIGINT, SIGTERM or SIGHUP removes the temporaries. After a write
// that fails (a full disk, a file size limit) the old file is kept, with one
// line on standard error saying so; the temporary goes at Close or at the
// run's end. Through a
// symbolic link the link's target is replaced and the link kept (a
// descriptor's name, /dev/fd/N, only where the path it links to is that
// descriptor's file: a deleted one's is written through the descriptor); an
// existing file keeps its permission bits. Where a rename would change what
// is not ours (the file's owner or group, a hard link to it, a folder that
// lets us write the file but not replace it), the finished temporary is
// copied into the file at the run's end instead; where the folder takes no
// temporary at all, an unnamed one elsewhere is, and where there is none
// the file fails as a failed write does (a new name is then created
// directly: it has no old bytes to lose). Devices, FIFOs and sockets
// are written directly. A chain of links that loops fails with ELOOP, a
// name that is a closed standard descriptor with EBADF.
class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  // Creates or replaces name. False when it cannot be created, and when name
  // is the same file as an input of the run or as another open output: then
  // a line naming both is printed first, on standard error, and every open
  // output is abandoned, so the run's end leaves each previous file as it
  // was. Where the run's messages go is left as it was: the run asks
  // MessagesAwayFrom next.
  bool Create(const char* name);
  bool IsOpen() const { return file_ != nullptr || noTemporary_ != 0; }

  // A run that ends with this file still open, before any byte was given
  // to it (buffered or not), leaves the file that stood at its name as it
  // was: the temporary is removed instead of emptying the old file. Close
  // ends this (a closed file takes its name, empty or not); where no file
  // stood at the name, or the file is written directly, the run's end
  // leaves an empty file as for any output. For the assemblers' object and
  // listing, whose run may fail before the first record or line.
  void KeepOldUntilWritten() { keepOldUntilWritten_ = true; }

  // A hint that the file will hold size bytes: for a file written to a
  // temporary, its blocks are reserved at once where the file system can
  // (ReserveBlocks), so that the writes find their room made and putting
  // the file in place allocates nothing; where it cannot, or the disk has no
  // room for all of it, nothing changes (a full disk fails at its write, as
  // without the hint). The file's length and bytes are as written whatever
  // the hint says: one that ends shorter keeps no block past its end.
  void Reserve(off_t size);

  bool Write(const void* data, std::size_t size);
  // As Write, but hands the bytes to the operating system at once, after
  // what the stream holds, with no copy into the stream's buffer: for large
  // blocks.
  bool WriteThrough(const void* data, std::size_t size);
  bool Put(const char* text);
  bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Hands everything written so far to the operating system.
  bool Flush();

  // Flushes and closes; false if this or any earlier operation failed. The
  // bytes written so far take the file's name when the run ends all the same
  // (unless it ends because memory ran out).
  bool Close();

 private:
  friend struct RunFiles;
  friend void MessagesAwayFrom(const OutFile& out);

  // Whether bytes may go out now; for an output with no temporary, notes
  // its failure first.
  bool Writable();
  // Closes the stream; false when the close or an earlier operation failed.
  bool CloseStream();
  // Closes and removes the temporary, leaving the previous file as it was.
  void Abandon();
  // Notes the first failure (error is its errno) and, for a file written to
  // a temporary, says on standard error that the old file is kept.
  void Fail(int error);
  // Whether the run's end is to leave the old file: KeepOldUntilWritten
  // asked, no byte given, and a file stood at the name.
  bool KeepsOldFile() const;

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;  // the stream's buffer, allocated with the first file
  bool failed_ = false;
  int slot_ = -1;           // place in the run's table of open outputs
  std::string name_;        // as the program named it, for messages
  bool temporary_ = false;  // written to a temporary (the run's table holds it), not directly
  bool keepOldUntilWritten_ = false;
  bool bytesGiven_ = false;  // a byte has been given to the file since Create
  off_t reserved_ = 0;       // bytes of blocks Reserve made, given back past the end at the close
  int noTemporary_ = 0;     // a regular file with no temporary (why: an errno), so no stream: every call fails
  // What Create found, for MessagesAwayFrom: the file the bytes go to and
  // the file that stood at the name.
  struct stat written_ = {};
  struct stat named_ = {};
  bool writtenKnown_ = false;
  bool namedKnown_ = false;
};

// Keeps the run's messages out of out, just created: when it is the file or
// pipe standard output is (never a terminal or /dev/null), the messages go
// to standard error from here on (or nowhere, when that is the output too,
// or closed), so the output holds exactly the bytes of a normal run; when it
// is standard error's, the added lines are left out (common::NoteOutput).
// Every program calls it right after each Create that succeeds, before it
// prints anything more; for a file that is not open it does nothing.
void MessagesAwayFrom(const OutFile& out);

// Writes all size bytes of data to fd, at offset at (where fd stands when at
// is below 0), going on after a signal and a short write. Answers 0, or the
// errno of the failure (EIO for a write that took nothing).
int WriteAll(int fd, const char* data, std::size_t size, off_t at = -1);

// Reserves the blocks of the first size bytes of fd (fallocate(2) with
// FALLOC_FL_KEEP_SIZE), leaving its length and bytes as they are. Answers 0,
// or the errno of the failure: EOPNOTSUPP, ENOSYS or EINVAL where the file
// system cannot reserve, ENOSPC where the disk has no room (some blocks may
// then be reserved all the same: ftruncate to the length gives them back).
int ReserveBlocks(int fd, off_t size);

}  // namespace common
