// Brevik: microcode source to the object file "A.ZEP" (and listing "A.LST").
#include "microasm/microcode.h"

int main(int argc, char** argv) { asmcore::RunAssembler(microasm::kBrevikSteps, argc, argv); }
