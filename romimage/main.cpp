#include "common/end_run.h"
#include "romimage/splitro.h"

int main(int argc, char** argv) {
  romimage::RunSplitro(argc, argv);
  common::EndRun(0);
}
