// One checked writer for every output file of the tool set, and the record
// of the files a run reads and writes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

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
// killed by SIGINT, SIGTERM or SIGHUP removes the temporaries. A write that
// fails (a full disk, a file size limit) removes the temporary at once and
// keeps the old file, with one line on standard error saying so. Through a
// symbolic link the link's target is replaced and the link kept; an
// existing file keeps its permission bits. Where a rename would change what
// is not ours (the file's owner or group, a hard link to it, a folder that
// lets us write the file but not replace it), the finished temporary is
// copied into the file at the run's end instead. Devices, FIFOs and sockets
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
  // a line naming both is printed first and every open output is abandoned,
  // so the run's end leaves each previous file as it was.
  bool Create(const char* name);
  bool IsOpen() const { return file_ != nullptr; }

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

  // Closes the stream; false when the close or an earlier operation failed.
  bool CloseStream();
  // Closes and removes the temporary, leaving the previous file as it was.
  void Abandon();
  // Notes the first failure (error is its errno) and, for a file written to
  // a temporary, says on standard error that the old file is kept.
  void Fail(int error);

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;  // the stream's buffer, allocated with the first file
  bool failed_ = false;
  int slot_ = -1;           // place in the run's table of open outputs
  std::string name_;        // as the program named it, for messages
  bool temporary_ = false;  // written to a temporary (the run's table holds it), not directly
};

// Opens a file the run reads, as std::fopen does; a name that reaches a
// standard descriptor closed when the program started (/dev/stdin after
// <&-) fails with EBADF, as it does in the shell's own tools.
std::FILE* OpenInput(const char* name, const char* mode);

// Before main: each standard descriptor (0, 1, 2) closed at start is held by
// a placeholder of the run's own, an empty file that cannot be written, so
// no file the program opens takes its place, and no name reaches it.
void HoldClosedStandardDescriptors();

// Notes a file the run reads, so that no output of the run replaces it; fd
// is its open descriptor (or -1 to look name up). Files that are not
// regular are not noted. False when the input is the same file as an open
// output: the refusal is printed and the outputs abandoned, as by Create.
bool NoteInput(const char* name, int fd = -1);

// The check of Create alone, for a program that makes sure of all its
// outputs before it writes the first.
bool CheckOutput(const char* name);

// Closes every output still open (each as far as it was written) and puts
// every output of the run in place, with the ending signals held back and
// each output's folder locked (flock), so two runs at once in one folder
// leave the outputs of one run or the other, never a mix; false (after a
// line on standard error) when one could not take its name. Called by EndRun before its hook; the inputs noted so far are
// kept for the hook and forgotten when the next run notes its first input.
bool CommitOutputs();

// Abandons every output of the run, open or closed: their temporaries are
// removed and the end of the run puts none in place, so every previous file
// stays as it was. For a run that cannot finish its files (memory ran out).
void AbandonOutputs();

}  // namespace common
