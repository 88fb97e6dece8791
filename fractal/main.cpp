#include "common/end_run.h"
#include "fractal/orvid.h"

int main(int argc, char** argv) {
  fractal::ResetOrvid();
  fractal::RunOrvid(argc, argv);
  common::EndRun(0);
}
