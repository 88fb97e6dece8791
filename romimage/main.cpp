// Splitro: the microcode object file to the three ROM images.
#include "romimage/splitro.h"

int main(int argc, char** argv) { return romimage::RunSplitro(argc, argv); }
