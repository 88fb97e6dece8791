// hex2load: makes a load image for the downloader from an Intel HEX file.
#include "loadimage/hex2load.h"

int main(int argc, char** argv) { return loadimage::RunHex2Load(argc, argv); }
