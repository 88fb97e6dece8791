// The downloader's run: command line, messages, and the download stream
// (header, program bytes, closing sum) over the nibble link.
#pragma once

#include <cstdint>
#include <memory>

#include "common/help.h"
#include "downloader/link.h"
#include "downloader/port_io.h"
#include "formats/load_image.h"

namespace fetlar {

inline constexpr const char* kVersion = "0.0.1.990505";
inline constexpr const char* kDefaultFileName = "noname";

#define FETLAR_HELP_USAGE(program)                                                          \
  "Usage: " program " [-1|-2|-3] filename.bin   send a load image to the board\n"          \
  "       " program "  -1|-2|-3                 put the printer port at rest (0xFF)\n"      \
  "  -1  the printer port at 0x3BC (the default), -2 at 0x378, -3 at 0x278\n"              \
  "  -N  the NEC PC ports, refused by Fetlar: on a PC they are the system timer\n"        \
  "  FETLAR_PORT=/dev/parportN or FETLAR_PORT=0xd010 in the environment takes that\n"     \
  "      port instead (the option still chooses the IBM port set)\n"                       \
  "The load image: little-endian words size, load address, exec address, then\n"         \
  "size program bytes; the board gets them and their 16-bit sum.\n"

// What Fetlar --help prints before the ports of this machine.
inline constexpr const char* kHelpText = FETLAR_HELP_USAGE("Fetlar");
// What FetlarSim --help (or -h) prints.
inline constexpr const char* kSimHelpText = FETLAR_HELP_USAGE("FetlarSim")
    "FetlarSim sends to a simulated board that checks the protocol, writes what it\n"
    "received to BOARD.BIN and reports on standard error; -N (NEC ports) works here.\n"
    "FETLARSIM_BOARD=silent makes a board that never answers.\n";
#undef FETLAR_HELP_USAGE

// Gives the port behind set, ready for use, or ends the run with a message;
// may move set to the address the port is actually at (FETLAR_PORT). Called
// once, after the command line has been decided and before the first port
// access.
using OpenPortFn = PortIo* (*)(PortSet& set);

// What a program of the downloader hands RunDownload, as the assemblers
// hand theirs to RunAssembler.
struct DownloadSteps {
  common::ProgramHelp help;  // what --help and --version answer
  void (*resetState)();      // the program's reset procedure (ResetFetlar at least)
  // After --help, before the first line: reads what the program needs of
  // its environment, ending the run itself on a value it cannot take. May
  // be null.
  void (*beforeDownload)();
  OpenPortFn openPort;
  // The program's last step of a run, called once when the run ends (by
  // common::EndRun, through FinishDownloadRun) with the status the run ends
  // with, which it may turn into 1. May be null.
  int (*finish)(int status);
};

// Program-wide state of one run.
struct FetlarState {
  const char* fileName = nullptr;
  Link link;
  // The port the run opened and owns (a host backend), if any; destroying
  // it releases and closes what it holds. The port of link.port.
  std::unique_ptr<PortIo> ownedPort;
  // The program's finish step, set once the download has begun.
  int (*finish)(int status) = nullptr;
  formats::LoadImageHeader header{};
  formats::LoadImageReader image;
  bool readErrorNoted = false;  // the image's read error has been said
};

extern FetlarState fetlar;

// Closes an image and a port a failed run left open, so that a second run
// in one process starts clean.
void ResetFetlar();

// The run of Fetlar and of FetlarSim: program.resetState, --help and
// --version, program.beforeDownload, then the download for the arguments
// argv[1..argc-1] over the port program.openPort gives; prints every
// message on standard output and ends through common::EndRun (never
// returns), like everything of the downloader that ends a run.
[[noreturn]] int RunDownload(const DownloadSteps& program, int argc, char** argv);

// The run's finish step (common::SetRunFinish): closes the port the run
// owns and calls the program's finish step once; answers its status.
int FinishDownloadRun(int status);

// Puts the port at rest, then common::EndRun(status).
[[noreturn]] void EndDownload(int status);

// Fetlar's run over this PC's printer port (in host_port.cpp): RunDownload
// with the host port.
[[noreturn]] int RunFetlar(int argc, char** argv);

}  // namespace fetlar
