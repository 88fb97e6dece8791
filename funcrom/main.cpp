// Tabgen: writes the function ROM and prints it as a hexadecimal dump.
#include "funcrom/tabgen.h"

int main(int argc, char** argv) { return funcrom::RunTabgen(argc, argv); }
