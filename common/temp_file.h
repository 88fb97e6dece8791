// The temporaries of the run's outputs: the file a regular output is written
// to beside its target, under a name of its own, until the run's end gives
// it the target's name or copies it into the target; the table that lets a
// signal remove them; and the locks on the folders they stand in.
//
// A temporary of NAME is ".NAME.tarvex-tmp.XXXXXX" in NAME's folder (NAME
// cut to 200 characters, XXXXXX six letters or digits), made with mode 0600
// and then given the mode the output is to have. The tag "tarvex-tmp." is
// the tool set's own: only names of exactly this form are ever taken for a
// killed run's leftovers, never a user's ".A.HEX.backup" nor another tool's
// ".A.HEX.XXXXXX" (nor ours of that older form). It is locked (flock) for
// as long as it exists, so that a later run tells the temporaries of a
// killed run (no lock) from those of a live one.
//
// A folder's lock is the run's own, not a flock of the folder: a user's
// "flock . make" holds that one for as long as make runs, and a run below
// it would wait forever. It is a name in the abstract socket namespace made
// of the folder's device and inode, bound by one run at a time and let go
// when its socket closes, also by a run killed outright. It excludes the
// runs of one machine (one network namespace); the runs of two machines
// sharing a folder are not kept apart.
//
// The life of a temporary:
//
//   MakeTemporary ── folder locked, a killed run's leftovers of NAME removed,
//      │             made, locked and named in the signal table, folder unlocked
//      ▼
//   written through fd
//      │       RemoveTemporary ───────────► unlinked, out of the table
//      │       a signal that ends the run ► unlinked by the handler, the run dies by it
//      ▼
//   NameTemporary (the signals held) ─────► renamed onto NAME, out of the table
//
// Calling sequence:
//   - MakeTemporary(slot, folder, base, mode, mayBeUnnamed, made) makes the
//     temporary of base in folder at row slot of the signal table (one row
//     per output the run has open, kTemporarySlots at most). The first call
//     installs the handler of SIGINT, SIGTERM and SIGHUP; a signal the
//     program was started with ignored stays ignored.
//   - The bytes go through made.fd (the temporary's own descriptor; a
//     writer takes a duplicate of it).
//   - Then either NameTemporary(made, name), with the ending signals held
//     (HoldEndingSignals) so that a run's outputs take their names together,
//     or RemoveTemporary(made). Each takes it out of the signal table and
//     closes its descriptors; a copy into the target (the caller's) reads
//     made.fd before RemoveTemporary.
//   - LockFolder and UnlockFolder around every change of a folder's names
//     that another run must not see half done: MakeTemporary takes the lock
//     itself (a temporary is made and locked under it, and the leftovers
//     are looked for under it, so no live temporary is ever between being
//     made and being locked when one is looked at), the end of the run
//     takes it on each folder it writes in.
//
// Error handling:
//   - MakeTemporary answers false (errno set) when the folder cannot be
//     opened or takes no new file, or the mode cannot be given; nothing is
//     left behind. Where the folder takes no new file (no permission, no
//     free inode, no descriptor left) and mayBeUnnamed is set, an unnamed
//     temporary stands in for it, made.name empty: O_TMPFILE in $TMPDIR,
//     else in /tmp, else a memfd of the run; its bytes can only be copied
//     into the target. When none can be made either, errno is the folder's
//     reason, and the caller fails the output: no file is written in place.
//   - NameTemporary answers false with the rename's errno and leaves made as
//     it was, still in the table, for a copy or RemoveTemporary.
//   - RemoveTemporary and the signal handler say nothing.
//   - A folder lock that cannot be taken (no socket to be had) is gone
//     without: the run goes on. One that another run holds is waited for,
//     as long as that run holds it: a run holds it only while it changes
//     the names it makes, and a killed run's lock goes with it.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <csignal>
#include <string>
#include <string_view>

namespace common {

// Temporaries at once: the rows of the table the signal handler reads,
// which is never allocated.
constexpr int kTemporarySlots = 16;

struct Temporary {
  int folder = -1;   // the folder it stands in, open while it lives
  int fd = -1;       // the temporary, open (and locked) while it lives
  std::string name;  // its name in folder; empty for an unnamed one
  int slot = -1;     // its row in the signal table
};

// Makes the temporary of base in the folder of that path ("" for the
// current one), with the permission bits mode; see above.
bool MakeTemporary(int slot, const std::string& folder, const std::string& base, mode_t mode, bool mayBeUnnamed,
                   Temporary& made);

// Renames the temporary onto name in its folder; true when it has taken
// the name (made is then empty).
bool NameTemporary(Temporary& made, const char* name);

// Removes the temporary (an unnamed one is closed) and empties made.
void RemoveTemporary(Temporary& made);

// Whether entry, a name in a folder, is exactly the form of a temporary of
// base: ".NAME.tarvex-tmp.XXXXXX".
bool IsTemporaryName(std::string_view entry, const std::string& base);

// The entries of the open folder, read through a descriptor of their own;
// nullptr when the folder cannot be read. The caller closes it (closedir).
DIR* ReadFolder(int folder);

// Blocks the signals that end a run; answers the mask to restore.
sigset_t HoldEndingSignals();

// Waits for the run's lock on the open folder and answers it (-1 when none
// can be had); UnlockFolder gives it back.
int LockFolder(int folder);
void UnlockFolder(int lock);

}  // namespace common
