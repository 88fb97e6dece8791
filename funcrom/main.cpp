#include "common/end_run.h"
#include "funcrom/tabgen.h"

int main(int argc, char** argv) {
  funcrom::RunTabgen(argc, argv);
  common::EndRun(0);
}
