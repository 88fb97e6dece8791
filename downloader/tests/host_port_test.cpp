/*
 * Checks which backend a port set gets and the exact system calls that follow, without touching
 * the machine. The fixture points the live parport tree at a folder of fake entries and the live
 * host calls at fakes, which log each call as text in one shared list and fail on demand through
 * errno variables. A test opens a port or runs Fetlar, then compares that list, in order, with
 * what it expects. Since the tree, the calls and the log are program-wide, each test relies on
 * SetUp to start clean and on TearDown to put the real ones back.
 */
#include "downloader/host_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "downloader/fetlar.h"
#include "downloader/tests/fakes.h"

namespace fetlar {
namespace {

namespace fs = std::filesystem;
using inprocess::EndStatus;

// Every system call the backends make, in order; nothing reaches the machine.
std::vector<std::string> calls;
// The descriptor FakeOpen hands out; the expected logs carry it as in "claim 7" or "close 7", so a
// changed value here means changing them too.
int openResult = 7;
// For this and the next three, 0 lets the fake succeed; another value makes it return -1 with
// errno set to that value. Test tables hold pointers to them to pick which call fails.
int openErrno = 0;
int claimErrno = 0;
int dataErrno = 0;
int iopermErrno = 0;
// When set, the first status read ends the run with kStopped: no board is
// needed to see what a run does before its first byte is taken.
bool inbEndsRun = false;
// Differs from 1, the status of a refused or failed run, so a run cut short by FakeInb can be told
// from one that ended by itself.
constexpr int kStopped = -2;

// Declared apart from its definition because GCC does not accept the attribute after the parameter
// list of a definition; with it the compiler checks the arguments against the format.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* format, ...) {
  // vsnprintf cuts longer text at 199 characters instead of overrunning, which is ample for a call
  // name, a short path and a few numbers.
  char buffer[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

int FakeOpen(const char* path, int flags) {
  // Logged before the errno check, so a failed open is in the log as well. O_ACCMODE strips the
  // other flags, so adding one such as O_CLOEXEC does not turn "rdwr" into "other".
  calls.push_back(Text("open %s %s", path, (flags & O_ACCMODE) == O_RDWR ? "rdwr" : "other"));
  if (openErrno != 0) {
    errno = openErrno;
    return -1;
  }
  return openResult;
}
int FakeClose(int fd) {
  calls.push_back(Text("close %d", fd));
  return 0;
}
int FakeIoctl(int fd, unsigned long request, void* arg) {
  // Follow this pointer only for PPWDATA and PPRSTATUS, which carry a data byte; claim and release
  // carry none, so their branches leave it alone.
  auto* byte = static_cast<unsigned char*>(arg);
  int error = 0;
  if (request == PPCLAIM) {
    calls.push_back(Text("claim %d", fd));
    error = claimErrno;
  } else if (request == PPRELEASE) {
    calls.push_back(Text("release %d", fd));
  } else if (request == PPWDATA) {
    calls.push_back(Text("wdata %d %02X", fd, *byte));
    error = dataErrno;
  } else if (request == PPRSTATUS) {
    calls.push_back(Text("rstatus %d", fd));
    *byte = 0x5A;
  } else {
    // A request the fake does not know succeeds but leaves its number in the log, so a test that
    // compares the whole log fails on it.
    calls.push_back(Text("ioctl %d %lx", fd, request));
  }
  if (error != 0) {
    errno = error;
    return -1;
  }
  return 0;
}
int FakeIoperm(unsigned long from, unsigned long count, int on) {
  // The first port is in hex and the count in decimal: three ports from 0x3BC give "ioperm 3bc 3
  // 1".
  calls.push_back(Text("ioperm %lx %lu %d", from, count, on));
  if (iopermErrno != 0) {
    errno = iopermErrno;
    return -1;
  }
  return 0;
}
std::uint8_t FakeInb(std::uint16_t port) {
  calls.push_back(Text("inb %x", port));
  // Thrown after the log entry, so the read that ended the run is still on record. The exception
  // unwinds out of a poll that would otherwise wait for a board.
  if (inbEndsRun) throw inprocess::RunEnded{kStopped};
  return 0xA7;
}
// Value first, then port, the order of Linux's outb; swapping them would still compile, as both
// are integers.
void FakeOutb(std::uint8_t value, std::uint16_t port) { calls.push_back(Text("outb %02X %x", value, port)); }
// parport0 may be opened, parport1 is the group's, other devices are missing.
int FakeAccess(const char* path, int) {
  // Made a std::string so that == compares the text and not two pointers. errno is written on
  // success too, because the return value is worked out from it.
  const std::string device = path;
  errno = device == "/fake-dev/parport0" ? 0 : device == "/fake-dev/parport1" ? EACCES : ENOENT;
  return errno == 0 ? 0 : -1;
}

// A fake /proc/sys/dev/parport with two ports, a "default" entry and a
// misnamed one whose base addresses must be ignored.
class HostPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per process: CTest runs the tests of this file in parallel.
    root_ = fs::path(::testing::TempDir()) / ("fake-parport-" + std::to_string(getpid()));
    // An earlier process with the same id may have left its folder behind, and a stale entry would
    // change which backend is found.
    fs::remove_all(root_);
    Entry("parport0", "888\t1912\n");   // 0x378
    Entry("parport1", "632\t1656\n");   // 0x278
    Entry("default", "956\n");          // 0x3BC, not a port
    // Has the same first number as "default", 956 or 0x3BC. If either entry were taken for a port,
    // kIbmLpt1 would get ppdev, and the tests that expect raw access for it would fail.
    Entry("parportx", "956\n");
    ParportTree& tree = LiveParportTree();
    // A copy, taken before the lines below change the live tree through the reference.
    savedTree_ = tree;
    tree.parportDir = root_.string();
    tree.deviceDir = "/fake-dev";
    tree.access = FakeAccess;
    savedCalls_ = LiveHostCalls();
    // Filled by position, so the fakes must stay in the order of the members of HostCalls.
    LiveHostCalls() = HostCalls{FakeOpen, FakeClose, FakeIoctl, FakeIoperm, FakeInb, FakeOutb};
    // A value set in the shell that starts the tests would otherwise move every port set opened
    // here.
    unsetenv(kPortVariable);
    calls.clear();
    openResult = 7;
    openErrno = claimErrno = dataErrno = iopermErrno = 0;
    inbEndsRun = false;
  }
  void TearDown() override {
    unsetenv(kPortVariable);
    // Must come before the real calls are restored: a port a test left open is released and closed
    // here, and descriptor 7 must go to the fakes, not to the system.
    ResetFetlar();
    LiveParportTree() = savedTree_;
    LiveHostCalls() = savedCalls_;
    fs::remove_all(root_);
  }
  void Entry(const char* name, const char* baseAddr) {
    fs::create_directories(root_ / name);
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the next lookup. Writing an existing entry replaces its content.
    std::ofstream(root_ / name / "base-addr") << baseAddr;
  }
  // Runs OpenHostPort, which must end the run; gives its status, its
  // standard output and its standard error.
  int Refused(PortSet set, std::string& output, std::string* errors = nullptr) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // set is this function's own copy, so a move by FETLAR_PORT before the refusal does not reach
    // the caller's table row.
    const int status = EndStatus([&] { OpenHostPort(set); });
    output = ::testing::internal::GetCapturedStdout();
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (errors != nullptr) *errors = said;
    return status;
  }

  fs::path root_;
  ParportTree savedTree_;
  HostCalls savedCalls_{};
};

// The numbers are crossed on purpose of the lookup: kIbmLpt2 is at 0x378 and gets parport0, while
// kIbmLpt3 at 0x278 gets parport1. Matching by number would open the wrong device.
TEST_F(HostPortTest, BackendIsFoundByBaseAddressNeverByNumber) {
  struct Case {
    PortSet set;
    Backend backend;
    const char* device;
  } cases[] = {
      {kIbmLpt2, Backend::kPpdev, "/fake-dev/parport0"},
      {kIbmLpt3, Backend::kPpdev, "/fake-dev/parport1"},
      {kIbmLpt1, Backend::kRaw, ""},
      {kNecPc, Backend::kRefused, ""},
  };
  for (const Case& c : cases) {
    const BackendChoice choice = ChoosePortBackend(c.set, LiveParportTree());
    EXPECT_EQ(choice.backend, c.backend) << c.set.dataPort;
    EXPECT_EQ(choice.device, c.device) << c.set.dataPort;
  }
  // 956 is 0x3BC, so the set that had to use raw access a moment ago now has a device; the tree is
  // read anew at each choice, and a two-digit number counts as a port.
  Entry("parport12", "956\t1980\n");
  EXPECT_EQ(ChoosePortBackend(kIbmLpt1, LiveParportTree()).device, "/fake-dev/parport12");
  ParportTree none = LiveParportTree();
  none.parportDir = (root_ / "missing").string();
  EXPECT_EQ(ChoosePortBackend(kIbmLpt2, none).backend, Backend::kRaw);
  // Choosing a backend must not open or claim anything.
  EXPECT_TRUE(calls.empty());
}

TEST_F(HostPortTest, PpdevClaimsWritesDataReadsStatusAndReleases) {
  PortSet set = kIbmLpt2;
  PortIo* port = OpenHostPort(set);
  port->Write(kIbmLpt2.dataPort, 0xFF);
  port->Write(kIbmLpt2.dataPort, 0x25);
  EXPECT_EQ(port->Read(kIbmLpt2.statusPort), 0x5A);  // the raw register, as read
  ResetFetlar();
  // The second reset must add nothing to the log: a second close could hit a descriptor that has
  // since been given to something else.
  ResetFetlar();
  EXPECT_EQ(calls, (std::vector<std::string>{"open /fake-dev/parport0 rdwr", "claim 7", "wdata 7 FF",
                                             "wdata 7 25", "rstatus 7", "release 7", "close 7"}));
}

TEST_F(HostPortTest, RawIoOnTheThreePortWindow) {
  PortSet set = kIbmLpt1;
  PortIo* port = OpenHostPort(set);
  port->Write(0x3BC, 0xFF);
  EXPECT_EQ(port->Read(0x3BD), 0xA7);
  ResetFetlar();
  // The window is 3BC to 3BE. The reset adds no call, as raw access has no descriptor to release
  // or close.
  EXPECT_EQ(calls, (std::vector<std::string>{"ioperm 3bc 3 1", "outb FF 3bc", "inb 3bd"}));
}

// The refusal's two lines go to standard error; standard output keeps the
// documented lines alone.
TEST_F(HostPortTest, NoAccessMeansAMessageStatusOneAndNoPortWritten) {
  struct Case {
    const char* name;
    PortSet set;
    int* errnoToSet;
    int error;
    const char* errors;
    std::vector<std::string> calls;
  } cases[] = {
      {"nec", kNecPc, nullptr, 0,
       "Port set -N (NEC PC, ports 40h and 42h) is refused: on this PC those ports belong to the "
       "system timer.\nUse -1, -2 or -3 for a printer port.\n",
       {}},
      {"no permission", kIbmLpt2, &openErrno, EACCES,
       "Cannot open /fake-dev/parport0 for port 0378: Permission denied.\n"
       "Join the group lp (and log in again) to use the printer port.\n",
       {"open /fake-dev/parport0 rdwr"}},
      {"no device", kIbmLpt3, &openErrno, ENOENT,
       "Cannot open /fake-dev/parport1 for port 0278: No such file or directory.\n"
       "Load the ppdev module (modprobe ppdev) to use the printer port.\n",
       {"open /fake-dev/parport1 rdwr"}},
      {"claim", kIbmLpt2, &claimErrno, EBUSY,
       "Cannot claim /fake-dev/parport0 for port 0378: Device or resource busy.\n"
       "Another program may hold the printer port; stop it and try again.\n",
       {"open /fake-dev/parport0 rdwr", "claim 7", "close 7"}},
      {"raw refused", kIbmLpt1, &iopermErrno, EPERM,
       "No parport device has base address 0x03bc, and raw access to port 03bc was refused: "
       "Operation not permitted.\nLoad the ppdev module (modprobe ppdev) and join the group lp, "
       "or run with the rights for raw port access.\n",
       {"ioperm 3bc 3 1"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    // Clears what the row before set; otherwise its failure would strike first and hide the one
    // under test.
    openErrno = claimErrno = iopermErrno = 0;
    if (c.errnoToSet != nullptr) *c.errnoToSet = c.error;
    std::string output, errors;
    EXPECT_EQ(Refused(c.set, output, &errors), 1) << c.name;
    EXPECT_EQ(output, "") << c.name;
    EXPECT_EQ(errors, c.errors) << c.name;
    // Runs before the comparison, so anything the reset still does to the port counts. After a
    // failed claim the log must show "close 7" but no "release 7", since nothing was claimed.
    ResetFetlar();
    EXPECT_EQ(calls, c.calls) << c.name;
  }
}

TEST_F(HostPortTest, FailedPortAccessEndsTheRun) {
  PortSet set = kIbmLpt2;
  PortIo* port = OpenHostPort(set);
  // Set only after the open has succeeded, so the failure falls on the write alone.
  dataErrno = EIO;
  ::testing::internal::CaptureStdout();
  const int status = EndStatus([&] { port->Write(kIbmLpt2.dataPort, 0xFF); });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Port 0378 access failed: Input/output error.\n");
  EXPECT_EQ(status, 1);
}

// The end of Fetlar's run releases and closes its ppdev device, whichever
// way the run ends, before anything else could.
TEST_F(HostPortTest, TheRunClosesItsPortAsItEnds) {
  inprocess::ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("fetlar-close"));
  struct Case {
    const char* name;
    int dataError;
    std::vector<std::string> calls;
  } cases[] = {
      {"image missing", 0,
       {"open /fake-dev/parport0 rdwr", "claim 7", "wdata 7 FF", "wdata 7 FF", "release 7", "close 7"}},
      {"port access failed", EIO, {"open /fake-dev/parport0 rdwr", "claim 7", "wdata 7 FF", "release 7", "close 7"}},
  };
  // No ResetFetlar in this loop: the release and close in the log must come from the run itself.
  // With the image missing, FF is written twice, at the start and again after the open error; when
  // the write itself fails, it is not tried again.
  for (const Case& c : cases) {
    calls.clear();
    dataErrno = c.dataError;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = inprocess::RunProgram(RunFetlar, std::vector<std::string>{"Fetlar", "-2", "missing.bin"});
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(fetlar.ownedPort, nullptr) << c.name;
  }
}

// Addresses are hex with or without 0x, from 0x100 to 0xfffd. The top leaves room for three ports:
// fffd + 2 is ffff, while fffe + 2 would pass 16 bits. The long row ending in 0100 would look like
// a valid 0x100 if the higher digits were dropped instead of refused.
TEST_F(HostPortTest, PortVariableValues) {
  struct Case {
    const char* text;
    bool taken;
    const char* device;
    std::uint16_t base;
  } cases[] = {
      {"/dev/parport1", true, "/dev/parport1", 0}, {"0xd010", true, "", 0xD010},
      {"D010", true, "", 0xD010},  {"0X100", true, "", 0x100},  {"fffd", true, "", 0xFFFD},
      {"fffe", false, "", 0},      {"0xff", false, "", 0},     {"0x", false, "", 0},
      {"", false, "", 0},          {"0x10000", false, "", 0},  {"d010h", false, "", 0},
      {" d010", false, "", 0},     {"parport1", false, "", 0}, {"0x0d010", true, "", 0xD010},
      // leading zeros are digits like any other, however many
      {"00100", true, "", 0x100},  {"0X000fffd", true, "", 0xFFFD},
      {"0000000000000000000000d010", true, "", 0xD010},
      {"000ff", false, "", 0},     {"0010000", false, "", 0},  {"0x0000000000000000000010000", false, "", 0},
      {"ffffffffffffffffffff0100", false, "", 0},              {"0x0x100", false, "", 0},
      {"00x100", false, "", 0},    {"x100", false, "", 0},     {"-0x100", false, "", 0},
  };
  for (const Case& c : cases) {
    PortRequest request;
    EXPECT_EQ(ParsePortRequest(c.text, request), c.taken) << c.text;
    // A refused text promises nothing about request, so its fields are compared only for accepted
    // ones.
    if (!c.taken) continue;
    EXPECT_EQ(request.device, c.device) << c.text;
    EXPECT_EQ(request.base, c.base) << c.text;
  }
}

TEST_F(HostPortTest, PortVariableMovesTheSetAndChoosesItsBackend) {
  // 53264 is 13 * 4096 + 16, so the row "0xd010" finds this entry and uses ppdev, while e000
  // matches no entry and falls to raw access.
  Entry("parport2", "53264\t53272\n");  // 0xD010, a PCIe card
  struct Case {
    const char* value;
    PortSet set;
    std::uint16_t dataPort;
    std::vector<std::string> calls;
  } cases[] = {
      {"/fake-dev/parport1", kIbmLpt1, 0x278, {"open /fake-dev/parport1 rdwr", "claim 7", "wdata 7 FF"}},
      {"0xd010", kIbmLpt2, 0xD010, {"open /fake-dev/parport2 rdwr", "claim 7", "wdata 7 FF"}},
      {"e000", kIbmLpt3, 0xE000, {"ioperm e000 3 1", "outb FF e000"}},
      {"00e000", kIbmLpt1, 0xE000, {"ioperm e000 3 1", "outb FF e000"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    setenv(kPortVariable, c.value, 1);
    PortSet set = c.set;
    PortIo* port = OpenHostPort(set);
    EXPECT_EQ(set.dataPort, c.dataPort) << c.value;
    // Only the ports move: the status port follows the new data port by one, and the acknowledge
    // mask stays that of the set chosen.
    EXPECT_EQ(set.statusPort, c.dataPort + 1) << c.value;
    EXPECT_EQ(set.ackMask, c.set.ackMask) << c.value;
    port->Write(set.dataPort, 0xFF);
    EXPECT_EQ(calls, c.calls) << c.value;
    // Frees the port before the next row opens its own. It comes after the comparison, so the
    // release and close are not part of the expected calls.
    ResetFetlar();
  }
}

TEST_F(HostPortTest, PortVariableRefusalsTouchNoPort) {
  // OpenHostPort is called directly here, so the line starts with the name of the test program,
  // which glibc keeps in this variable.
  const std::string missing = std::string(program_invocation_short_name) +
                              ": FETLAR_PORT=/fake-dev/parport7: no such device (Fetlar --help lists the "
                              "printer ports of this PC)\n";
  struct Case {
    const char* value;
    PortSet set;
    const char* output;  // null: no base address for the device
    std::string errors;
  } cases[] = {
      {"lpt2", kIbmLpt1,
       "FETLAR_PORT=lpt2 is neither a ppdev device (/dev/parportN) nor a printer port's base "
       "address (0x100 to 0xfffd, such as 0xd010).\n",
       ""},
      {"/fake-dev/parport7", kIbmLpt1, nullptr, missing},  // no such entry in the tree, no device
      {"/fake-dev/parport1", kIbmLpt1, nullptr, ""},       // the device is there, its entry is not (below)
      {"/fake-dev/lp0", kIbmLpt1, nullptr,
       std::string(program_invocation_short_name) +
           ": FETLAR_PORT=/fake-dev/lp0: no such device (Fetlar --help lists the printer ports of this PC)\n"},
      {"0xd010", kNecPc, "",
       "Port set -N (NEC PC, ports 40h and 42h) is refused: on this PC those ports belong to the "
       "system timer.\nUse -1, -2 or -3 for a printer port.\n"},
  };
  // Leaves parport1 as a device FakeAccess still knows but without a base address, unlike parport7
  // and lp0, for which it reports ENOENT.
  fs::remove_all(root_ / "parport1");
  for (const Case& c : cases) {
    calls.clear();
    setenv(kPortVariable, c.value, 1);
    std::string output;
    std::string errors;
    EXPECT_EQ(Refused(c.set, output, &errors), 1) << c.value;
    const std::string expected =
        c.output != nullptr ? c.output
                            : std::string("FETLAR_PORT=") + c.value + ": no base address for this device under " +
                                  root_.string() + "; name a ppdev device (/dev/parportN) or the port's base address.\n";
    EXPECT_EQ(output, expected) << c.value;
    EXPECT_EQ(errors, c.errors) << c.value;
    EXPECT_TRUE(calls.empty()) << c.value;
  }
}

// Fetlar itself over raw port I/O: the lines it adds on standard error,
// beside its own on standard output, and the download unchanged.
TEST_F(HostPortTest, FetlarNamesAnIntelHexFileAndAFileItCannotOpen) {
  inprocess::ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("fetlar-notes"));
  // A valid record: 01 + 80 + 00 + 00 + 01 is 82, and 82 + 7E is 100, whose low byte is 0. With 7F
  // in the next file the sum ends in 01, so that file gets no note.
  ASSERT_TRUE(inprocess::WriteFile("A.HEX", ":01800000017E\n:00000001FF\n"));
  ASSERT_TRUE(inprocess::WriteFile("bad.hex", ":01800000017F\n:00000001FF\n"));  // a wrong checksum
  // The length is given because the text holds zero bytes; without it the string would end after
  // the first byte.
  ASSERT_TRUE(inprocess::WriteFile("prog.bin", std::string("\x02\x00\x00\x80\x00\x80\x3e\x01", 8)));
  // No entry has this base, so the run uses raw access and its status read goes through FakeInb,
  // which inbEndsRun needs.
  setenv(kPortVariable, "e000", 1);
  inbEndsRun = true;
  const std::string program = "Fetlar";  // the name the run gives its lines
  struct Case {
    const char* file;
    int status;
    std::string errors;
  } cases[] = {
      {"A.HEX", kStopped,
       program + ": A.HEX is an Intel HEX file, not a load image; sending it as it is (make a load image "
                 "with: hex2load A.HEX A.BIN)\n"},
      {"bad.hex", kStopped, ""},
      {"prog.bin", kStopped, ""},
      {"missing.bin", 1, program + ": cannot open missing.bin: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    calls.clear();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = inprocess::RunProgram(RunFetlar, std::vector<std::string>{"Fetlar", c.file});
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.errors) << c.file;
    EXPECT_EQ(status, c.status) << c.file;
    EXPECT_NE(output.find(std::string("DownLoad ") + c.file + " via port e000\n"), std::string::npos) << c.file;
    // The rest value, then the first write of the header's first byte (or
    // the rest value again after the open error).
    ASSERT_GE(calls.size(), 3u) << c.file;
    // calls[0] is ioperm and calls[1] the rest value. The next write carries the low nibble of the
    // file's first byte under a 2: ':' is 3A and gives 2A, the 02 of prog.bin gives 22.
    EXPECT_EQ(calls[2], c.status == kStopped ? Text("outb %02X e000", c.file[0] == 'p' ? 0x22 : 0x2A) : "outb FF e000")
        << c.file;
    ResetFetlar();
  }
}

TEST_F(HostPortTest, HelpListsThePortsAndWhetherTheyMayBeOpened) {
  ::testing::internal::CaptureStdout();
  PrintHostPorts(LiveParportTree());
  const std::string output = ::testing::internal::GetCapturedStdout();
  const std::string head = "\nPrinter ports of this PC (" + root_.string() + "):\n" +
                           "  /fake-dev/parport0 base 0x0378   you may open it\n"
                           "  /fake-dev/parport1 base 0x0278   you may not open it: join the group lp\n";
  // Compares only the start, so the advice printed after the list can grow without breaking this
  // check.
  EXPECT_EQ(output.substr(0, head.size()), head);
  EXPECT_NE(output.find("sudo adduser $USER lp"), std::string::npos);
  EXPECT_TRUE(calls.empty());
  // Changes the live tree itself; TearDown puts the saved copy back.
  LiveParportTree().parportDir = (root_ / "missing").string();
  ::testing::internal::CaptureStdout();
  PrintHostPorts(LiveParportTree());
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("none found; load the driver"), std::string::npos);
}

}  // namespace
}  // namespace fetlar
