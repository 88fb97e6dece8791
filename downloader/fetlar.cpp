#include "downloader/fetlar.h"

#include <cstdio>

#include "common/end_run.h"
#include "common/out_file.h"
#include "common/reset_state.h"

namespace fetlar {

FetlarState fetlar;

namespace {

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

[[noreturn]] void OptionError() {
  std::fputs("Option Error\n", stdout);
  common::EndRun(1);
}

}  // namespace

void ResetFetlar() { common::ResetState(fetlar); }

void EndDownload(int status) {
  SetLinkIdle(fetlar.link);
  common::EndRun(status);
}

void RunDownload(int argc, char** argv, OpenPortFn openPort) {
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
    ShowUsage();
  }
  if (!SelectPortSet(option, fetlar.link.portSet)) OptionError();

  fetlar.link.port = openPort(fetlar.link.portSet);
  SetLinkIdle(fetlar.link);
  std::printf("DownLoad %s via port %04x\n", fetlar.fileName, fetlar.link.portSet.dataPort);

  if (!fetlar.image.Open(fetlar.fileName) || !common::NoteInput(fetlar.fileName)) {
    std::printf("OpenErr %s, LPT port is initialized as 0xff.\n", fetlar.fileName);
    EndDownload(1);
  }
  formats::LoadImageHeader& header = fetlar.header;
  header.size = fetlar.image.ReadWord();
  std::printf("Size     0x%04x\n", header.size);
  header.address = fetlar.image.ReadWord();
  std::printf("Address  0x%04x\n", header.address);
  header.exec = fetlar.image.ReadWord();
  std::printf("Exec     0x%04x\n", header.exec);
  // The transfer may wait on the board until Ctrl-C; show the lines first.
  std::fflush(stdout);

  SendWord(fetlar.link, header.size);
  SendWord(fetlar.link, header.address);
  SendWord(fetlar.link, header.exec);
  for (unsigned left = header.size; left != 0; --left) {
    SendByte(fetlar.link, static_cast<unsigned>(fetlar.image.ReadByte()));
    CheckConsoleBreak(fetlar.link);
  }
  SendWord(fetlar.link, fetlar.link.transferSum);
  EndDownload(0);
}

}  // namespace fetlar
