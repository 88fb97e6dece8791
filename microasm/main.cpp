// Brevik: microcode source to the object file "A.ZEP" (and listing "A.LST").
#include "microasm/microcode.h"

int main(int argc, char** argv) { return microasm::RunBrevik(argc, argv); }
