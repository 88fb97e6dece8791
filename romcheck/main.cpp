// romcheck: shows, maps and compares the control store, from the ROM images
// or the microcode object file.
#include "romcheck/romcheck.h"

int main(int argc, char** argv) { return romcheck::RunRomcheck(argc, argv); }
