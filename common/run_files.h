// The files of a run: the inputs it has read, the outputs it writes, the
// refusal of an output that is the same file as an input or as another
// output, and the run's end, which puts all its outputs in place together.
//
// The life of a regular output (its writer is a common::OutFile, its
// temporary a common::Temporary):
//
//   Create ── checked against the inputs and outputs; its temporary made
//      │      beside it (temp_file.h)
//      ▼
//   writing ── a failed write ─────────────► temporary removed, old file kept
//      │       a refusal (same file) ──────► temporary removed, old file kept
//      │       the run ends, no byte yet ──► temporary removed, old file kept
//      │         (after KeepOldUntilWritten, where a file stood at NAME)
//      ▼
//   closed (waits for the run's end)
//      │       memory runs out (also while writing) ► removed, old file kept
//      │
//      ▼
//   CommitOutputs ── folders locked, signals held ──► renamed onto NAME
//                                                 └─► or copied into NAME
//
// A signal that ends the run removes every temporary still named in the
// table, so a killed run leaves every previous file as it was.
//
// Renamed onto NAME is the rule; as root, the new file first takes the old
// one's owner, group and mode. Copied into NAME is the exception: where
// NAME has other links, carries extended attributes or an access list, has
// an owner or group the run may not give, or its folder refuses the rename.
// Before the copy the temporary is renamed "TEMPORARY.into-INODE" (INODE
// NAME's inode number, in decimal) and stays so until the copy is complete:
// one cut short (SIGKILL, a failed write) is finished from it by the next
// run that writes NAME, before anything else (saying so), and told by a
// run that reads NAME. The removal of a killed run's temporaries
// (temp_file.h) must pass over these names, which only end in the
// temporary's six letters or digits before the mark.
//
// Calling sequence:
//   - Before main, HoldClosedStandardDescriptors (common/end_run.cpp).
//   - During the run, in any order: NoteInput for each file read (opened
//     with OpenInput), OutFile::Create for each output (CheckOutput for a
//     program that makes sure of all its outputs before it writes the
//     first). Up to 16 outputs open at once are replaced whole; more are
//     written directly.
//   - At the run's end (common::EndRun): AbandonOutputs when the outputs
//     cannot be trusted (memory ran out), then CommitOutputs, once. The
//     inputs are kept for the end's hook and forgotten when the next run
//     notes its first input.
//
// Error handling:
//   - A refusal prints "PROGRAM: the output NAME is the same file as the
//     input NAME; not written" (or "the output ... as the output ...", "the
//     input ... as the output ...") on standard error (common::Note: not
//     while standard error is an output of the run), after what standard
//     output holds so far, abandons every open output (each previous file
//     stays) and answers false with errno EEXIST; the program then prints
//     its own message, so standard output holds the documented lines alone.
//   - A name that cannot be an output answers false with errno (ELOOP, a
//     closed standard descriptor EBADF) and says nothing; OutFile::Create
//     and CheckOutput add "PROGRAM: cannot create NAME: REASON".
//   - An existing regular file for which no temporary can be made is never
//     written in place: PlanOutput answers true with the reason in
//     noTemporary, and the writer fails at its first write (out_file.h).
//   - CommitOutputs answers false, after "cannot put NAME in place: REASON"
//     or "cannot write NAME in place: REASON" on standard error, when an
//     output could not take its name; that file stays as it was, the others
//     are put in place. Where there is no room for a copy, "cannot write
//     NAME: REASON; the old NAME is kept", the file's bytes and length as
//     they were; a copy that fails after its first byte keeps its marked
//     temporary for the next run.
//   - Added lines on standard error: "a copy into NAME was cut short; it is
//     finished first" (OutFile::Create of NAME), "a copy into NAME was cut
//     short: it holds new bytes and old ones until a run that writes it
//     finishes the copy" (OpenInput of NAME, once a run).
#pragma once

#include <sys/stat.h>

#include <cstdio>

namespace common {

class OutFile;

// Opens a file the run reads, as std::fopen does; a name that reaches a
// standard descriptor closed when the program started (/dev/stdin after
// <&-) fails with EBADF, as it does in the shell's own tools.
std::FILE* OpenInput(const char* name, const char* mode);

// Before main: each standard descriptor (0, 1, 2) closed at start is held by
// a placeholder of the run's own, an empty file that cannot be written, so
// no file the program opens takes its place, and no name reaches it.
void HoldClosedStandardDescriptors();

// Whether info is the placeholder of a standard descriptor closed at start.
bool IsClosedDescriptorPlaceholder(const struct stat& info);

// Notes a file the run reads, so that no output of the run replaces it; fd
// is its open descriptor (or -1 to look name up). Files that are not
// regular are not noted. False when the input is the same file as an open
// output: the refusal is printed and the outputs abandoned, as by Create.
bool NoteInput(const char* name, int fd = -1);

// The check of Create alone, for a program that makes sure of all its
// outputs before it writes the first.
bool CheckOutput(const char* name);

// Closes every output still open (each as far as it was written; one that
// keeps its old file until written and has had no byte is removed, its old
// file as it was: OutFile::KeepOldUntilWritten) and puts every output of
// the run in place, with the ending signals held back and
// each output's folder locked (LockFolder), so two runs at once in one
// folder leave the outputs of one run or the other, never a mix; false
// (after a line on standard error) when one could not take its name. Called
// by EndRun before its hook; the inputs noted so far are kept for the hook
// and forgotten when the next run notes its first input.
bool CommitOutputs();

// Abandons every output of the run, open or closed: their temporaries are
// removed and the end of the run puts none in place, so every previous file
// stays as it was. For a run that cannot finish its files (memory ran out).
void AbandonOutputs();

// The writer's side (OutFile), in the order of its calls.

// How an output is to be written, as PlanOutput found it.
struct OutputPlan {
  int slot = -1;           // its row in the run's table; -1 when the table is full
  int temporaryFd = -1;    // its temporary, for the writer to write; -1: the name is opened directly
  int noTemporary = 0;     // else, for an existing regular file: why no temporary could be made (the writer fails)
  bool exists = false;     // a file stood at the name
  struct stat found = {};  // that file (the end of its links, where a temporary replaces it)
};

// Checks name as CheckOutput does, without the "cannot create" line, and
// makes its temporary where a regular file (or none yet) is replaced
// through one. The row stays unused until TakeOutput or GiveUpOutput.
bool PlanOutput(const char* name, OutputPlan& plan);

// The writer's stream is open (written: the file it writes, null when
// unknown): from here on the output counts for the refusals, the abandons
// and the run's end.
void TakeOutput(const OutputPlan& plan, OutFile* file, const char* name, const struct stat* written);

// The writer's stream could not be opened: the temporary is removed.
void GiveUpOutput(const OutputPlan& plan);

// Whether a file stood at the name of the output of slot when it was made.
bool OutputExisted(int slot);

// The writer of slot has closed: a failed output is dropped, a direct one
// forgotten, the others wait for CommitOutputs.
void OutputClosed(int slot, bool failed);

// Removes the temporary of slot and forgets the output: its old file stays.
void DropOutput(int slot);

}  // namespace common
