// Fetlar: sends a load image to the board through a printer port of this PC.
#include "common/end_run.h"
#include "common/help.h"
#include "downloader/fetlar.h"
#include "downloader/host_port.h"

namespace {

void printPorts() { fetlar::printHostPorts(fetlar::hostConfig()); }

}  // namespace

int main(int argc, char** argv) {
  common::AnswerHelpOrVersion(argc, argv, {"Fetlar", fetlar::kHelpText, false, printPorts});
  fetlar::resetFetlarState();
  fetlar::runFetlar(argc, argv, fetlar::openHostPort);
}
