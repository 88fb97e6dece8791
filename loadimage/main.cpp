// hex2load: makes a load image for the downloader from an Intel HEX file.
#include "common/end_run.h"
#include "loadimage/hex2load.h"

int main(int argc, char** argv) {
  loadimage::ResetHex2Load();
  loadimage::RunHex2Load(argc, argv);
  common::EndRun(0);
}
