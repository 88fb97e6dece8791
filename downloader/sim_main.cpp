// FetlarSim: runs Fetlar against the simulated board, then writes what the
// board received to BOARD.BIN and reports on standard error.
#include "downloader/sim_board.h"

int main(int argc, char** argv) { return fetlar::RunFetlarSim(argc, argv); }
