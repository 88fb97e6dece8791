// The downloader's run: command line, messages, and the download stream
// (header, program bytes, closing sum) over the nibble link.
#pragma once

#include <cstdint>

#include "downloader/link.h"
#include "formats/load_image.h"

namespace fetlar {

inline constexpr const char* kVersion = "0.0.1.990505";
inline constexpr const char* kDefaultFileName = "noname";

// Gives the port behind set, ready for use, or ends the run with a message.
// Called once, after the command line has been decided and before the first
// port access.
using OpenPortFn = PortIo* (*)(const PortSet& set);

// Program-wide state of one run.
struct FetlarState {
  const char* fileName = nullptr;
  Link link;
  formats::LoadImageHeader header{};
  formats::LoadImageReader image;
};

extern FetlarState fetlar;

// Puts fetlar back to its start-up state.
void resetFetlarState();

// The whole run for the arguments argv[1..argc-1]; prints every message on
// standard output and ends through common::EndRun (never returns).
[[noreturn]] void runFetlar(int argc, char** argv, OpenPortFn openPort);

// Puts the port at rest, then ends the run with status.
[[noreturn]] void endDownload(int status);

}  // namespace fetlar
