#include "common/notes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Standard error on the slave side of a pseudo-terminal for the test's
// life (raw, so the line feeds come back as written), read from the master
// side; TERM and NO_COLOR as each test sets them, both put back after.
class NotesOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios mode;
    ASSERT_EQ(tcgetattr(slave, &mode), 0);
    cfmakeraw(&mode);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);
    std::fflush(stderr);
    savedError_ = dup(STDERR_FILENO);
    dup2(slave, STDERR_FILENO);
    close(slave);
    Keep("TERM", term_);
    Keep("NO_COLOR", noColor_);
    common::ForgetOutputs();  // a new run: the colour is decided again
  }
  void TearDown() override {
    std::fflush(stderr);
    if (savedError_ >= 0) {
      dup2(savedError_, STDERR_FILENO);
      close(savedError_);
    }
    if (master_ >= 0) close(master_);
    Restore("TERM", term_);
    Restore("NO_COLOR", noColor_);
    common::ForgetOutputs();
  }

  // What the lines printed since the last call wrote on the terminal.
  std::string Shown() {
    std::fflush(stderr);
    std::string shown;
    char buffer[512];
    const int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(n));
    fcntl(master_, F_SETFL, flags);
    return shown;
  }

 private:
  struct Saved {
    bool set = false;
    std::string value;
  };
  static void Keep(const char* name, Saved& saved) {
    const char* value = getenv(name);
    saved.set = value != nullptr;
    if (value) saved.value = value;
  }
  static void Restore(const char* name, const Saved& saved) {
    if (saved.set) {
      setenv(name, saved.value.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  int master_ = -1;
  int savedError_ = -1;
  Saved term_;
  Saved noColor_;
};

// gcc's colours on a terminal, for each kind and for a warning's option;
// nothing else in the line changes.
TEST_F(NotesOnTerminal, ColoursEachKindAsGccDoes) {
  setenv("TERM", "xterm", 1);
  unsetenv("NO_COLOR");
  common::NoteIncludedFrom("a.asm:3");
  common::NoteDiagnostic("b.inc:2:6", "error", "Syntax Error");
  common::NoteDiagnostic("b.inc:1:6", "warning", "'-1' is read ...", "-Wminus");
  common::NoteDiagnostic("b.inc:1:2", "note", "first written here");
  EXPECT_EQ(Shown(),
            "In file included from \33[01m\33[Ka.asm:3\33[m\33[K:\n"
            "\33[01m\33[Kb.inc:2:6:\33[m\33[K \33[01;31m\33[Kerror: \33[m\33[KSyntax Error\n"
            "\33[01m\33[Kb.inc:1:6:\33[m\33[K \33[01;35m\33[Kwarning: \33[m\33[K'-1' is read ... "
            "[\33[01;35m\33[K-Wminus\33[m\33[K]\n"
            "\33[01m\33[Kb.inc:1:2:\33[m\33[K \33[01;36m\33[Knote: \33[m\33[Kfirst written here\n");
}

// NO_COLOR set to any value (the empty one too), TERM dumb or unset: the
// plain lines, as into a pipe.
TEST_F(NotesOnTerminal, PlainWhereTheEnvironmentSaysNo) {
  struct Case {
    const char* term;     // null: unset
    const char* noColor;  // null: unset
  } cases[] = {{"xterm", "1"}, {"xterm", ""}, {"dumb", nullptr}, {nullptr, nullptr}};
  for (const Case& c : cases) {
    if (c.term) {
      setenv("TERM", c.term, 1);
    } else {
      unsetenv("TERM");
    }
    if (c.noColor) {
      setenv("NO_COLOR", c.noColor, 1);
    } else {
      unsetenv("NO_COLOR");
    }
    common::ForgetOutputs();
    common::NoteDiagnostic("w.mic:4:2", "warning", "written again", "-Woverlap");
    EXPECT_EQ(Shown(), "w.mic:4:2: warning: written again [-Woverlap]\n")
        << "TERM " << (c.term ? c.term : "unset") << ", NO_COLOR " << (c.noColor ? c.noColor : "unset");
  }
}

// Decided at the first line of a run and kept to its end, whatever the
// environment becomes; the next run decides again.
TEST_F(NotesOnTerminal, DecidedOnceARun) {
  setenv("TERM", "xterm", 1);
  unsetenv("NO_COLOR");
  common::NoteDiagnostic("w.asm:1:1", "note", "first");
  setenv("NO_COLOR", "1", 1);
  common::NoteDiagnostic("w.asm:1:1", "note", "second");
  EXPECT_EQ(Shown(),
            "\33[01m\33[Kw.asm:1:1:\33[m\33[K \33[01;36m\33[Knote: \33[m\33[Kfirst\n"
            "\33[01m\33[Kw.asm:1:1:\33[m\33[K \33[01;36m\33[Knote: \33[m\33[Ksecond\n");
  common::ForgetOutputs();
  common::NoteDiagnostic("w.asm:1:1", "note", "next run");
  EXPECT_EQ(Shown(), "w.asm:1:1: note: next run\n");
}

}  // namespace
