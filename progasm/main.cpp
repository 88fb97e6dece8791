// Tolvo: program source to the Intel HEX file "A.HEX" (and listing "A.LST").
#include "progasm/program.h"

int main(int argc, char** argv) { return progasm::RunTolvo(argc, argv); }
