// FetlarSim: runs Fetlar against the simulated board, then writes what the
// board received to BOARD.BIN and reports on standard error.
#include "common/end_run.h"
#include "common/help.h"
#include "downloader/fetlar.h"
#include "downloader/sim_board.h"

int main(int argc, char** argv) {
  common::AnswerHelpOrVersion(argc, argv, {"FetlarSim", fetlar::kSimHelpText, true});
  fetlar::resetFetlarState();
  fetlar::resetSimState();
  if (!fetlar::readBoardMode()) common::EndRun(1);
  fetlar::simState.previousHook = common::SetEndRunHook(fetlar::finishSimRun);
  fetlar::runFetlar(argc, argv, fetlar::openSimBoard);
}
