#include "downloader/fetlar.h"

#include <cstdio>
#include <string>
#include <utility>

#include "common/end_run.h"
#include "common/fail.h"
#include "common/help.h"
#include "common/notes.h"
#include "common/reset_state.h"
#include "common/run_files.h"

namespace fetlar {

FetlarState fetlar;

namespace {

// The board's own text, misspelling and all: do not mend it.
constexpr const char* kUsage[] = {
    "Useage:\n",
    " 1) Fetlar [-1|-2|-3|-N] filename.bin        DownLoad filename.bin\n",
    " 2) Fetlar  -1|-2|-3|-N                      Initialize LPT port as 0xff\n",
    "            -1 :IBM PC LPT1(3BCh) default\n",
    "            -2 :IBM PC LPT2(378h)\n",
    "            -3 :IBM PC LPT3(278h)\n",
    "            -N :NEC PC     ( 40h)\n",
};

[[noreturn]] void ShowUsage() {
  for (const char* line : kUsage) std::fputs(line, stdout);
  common::EndRun(1);
}

// name as one word of a shell command line: as it is when it holds only
// characters no shell treats specially, else in single quotes.
std::string ShellWord(const std::string& name) {
  constexpr const char* kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/+-,:@%=";
  if (!name.empty() && name.find_first_not_of(kPlain) == std::string::npos) return name;
  std::string word = "'";
  for (char c : name) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// A name for the load image made from the Intel HEX file name: its
// extension replaced by .BIN (.bin when the extension is not in upper case,
// or added when there is none), never the name itself; in the current
// folder for a name under /dev or /proc (/dev/stdin), which names an open
// file rather than a folder to write in.
std::string LoadImageNameFor(const std::string& hexName) {
  const std::size_t slash = hexName.rfind('/');
  const bool device = hexName.starts_with("/dev/") || hexName.starts_with("/proc/");
  const std::string name = device ? hexName.substr(slash + 1) : hexName;
  const std::size_t base = device ? 0 : slash + 1;  // npos + 1 is 0
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > base;
  std::string stem = hasExtension ? name.substr(0, dot) : name;
  bool upper = false;
  if (hasExtension) {
    upper = true;
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
      if (name[i] >= 'a' && name[i] <= 'z') upper = false;
    }
  }
  const char* extension = upper ? ".BIN" : ".bin";
  if (stem + extension == hexName) stem += "-load";
  return stem + extension;
}

// Says before anything is sent that the file is Intel HEX, which the board
// would take as a header and bytes all the same; the download goes on.
void WarnOfIntelHex() {
  if (!fetlar.image.IsIntelHex()) return;
  const std::string name = fetlar.fileName;
  const std::string image = LoadImageNameFor(name);
  const char* endOptions = name[0] == '-' || image[0] == '-' ? "-- " : "";
  common::Note("%s is an Intel HEX file, not a load image; sending it as it is (make a load image with: "
               "hex2load %s%s %s)",
               name.c_str(), endOptions, ShellWord(name).c_str(), ShellWord(image).c_str());
}

// Says once on standard error why the image could not be read; the download
// goes on as the board's documentation has it, each missing byte as 0xFF.
void NoteReadError() {
  if (fetlar.readErrorNoted || fetlar.image.ReadError() == 0) return;
  fetlar.readErrorNoted = true;
  common::NoteFailure("read", fetlar.fileName, fetlar.image.ReadError());
}

}  // namespace

void ResetFetlar() { common::ResetState(fetlar); }

int FinishDownloadRun(int status) {
  fetlar.ownedPort.reset();
  if (const auto finish = std::exchange(fetlar.finish, nullptr)) status = finish(status);
  return status;
}

void EndDownload(int status) {
  SetLinkIdle(fetlar.link);
  common::EndRun(status);
}

int RunDownload(const DownloadSteps& program, int argc, char** argv) {
  program.resetState();
  common::AnswerHelpOrVersion(argc, argv, program.help);
  common::SetRunFinish(FinishDownloadRun);
  if (program.beforeDownload != nullptr) program.beforeDownload();
  fetlar.finish = program.finish;
  std::printf("DownLoad program from PC to Tarvex board  Ver %s\n", kVersion);

  const int words = argc - 1;
  const char* option = "-1";
  if (words == 1) {
    if (argv[1][0] == '-') {
      option = argv[1];
      fetlar.fileName = kDefaultFileName;
    } else {
      fetlar.fileName = argv[1];
    }
  } else if (words == 2) {
    option = argv[1];
    fetlar.fileName = argv[2];
  } else {
    // With no arguments there is nothing to send: no board is made, no
    // finish step runs (FetlarSim writes no BOARD.BIN).
    if (words == 0) fetlar.finish = nullptr;
    ShowUsage();
  }
  if (!SelectPortSet(option, fetlar.link.portSet)) common::FailDocumented(1, "Option Error\n");

  fetlar.link.port = program.openPort(fetlar.link.portSet);
  SetLinkIdle(fetlar.link);
  std::printf("DownLoad %s via port %04x\n", fetlar.fileName, fetlar.link.portSet.dataPort);

  const bool opened = fetlar.image.Open(fetlar.fileName);
  if (!opened || !common::NoteInput(fetlar.fileName)) {
    // A refused input has said why; a failed open says it here.
    if (!opened) common::NoteFailure("open", fetlar.fileName, fetlar.image.OpenError());
    std::printf("OpenErr %s, LPT port is initialized as 0xff.\n", fetlar.fileName);
    EndDownload(1);
  }
  WarnOfIntelHex();
  formats::LoadImageHeader& header = fetlar.header;
  header.size = fetlar.image.ReadWord();
  std::printf("Size     0x%04x\n", header.size);
  header.address = fetlar.image.ReadWord();
  std::printf("Address  0x%04x\n", header.address);
  header.exec = fetlar.image.ReadWord();
  std::printf("Exec     0x%04x\n", header.exec);
  NoteReadError();
  // The transfer may wait on the board until Ctrl-C; show the lines first.
  std::fflush(stdout);

  SendWord(fetlar.link, header.size);
  SendWord(fetlar.link, header.address);
  SendWord(fetlar.link, header.exec);
  for (unsigned left = header.size; left != 0; --left) {
    SendByte(fetlar.link, static_cast<unsigned>(fetlar.image.ReadByte()));
    NoteReadError();
    CheckConsoleBreak(fetlar.link);
  }
  SendWord(fetlar.link, fetlar.link.transferSum);
  EndDownload(0);
}

}  // namespace fetlar
