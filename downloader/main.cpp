// Fetlar: sends a load image to the board through a printer port of this PC.
#include "common/end_run.h"
#include "downloader/fetlar.h"
#include "downloader/host_port.h"

int main(int argc, char** argv) {
  fetlar::resetFetlarState();
  fetlar::runFetlar(argc, argv, fetlar::openHostPort);
}
