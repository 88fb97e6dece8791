// Fetlar: sends a load image to the board through a printer port of this PC.
#include "downloader/fetlar.h"

int main(int argc, char** argv) { return fetlar::RunFetlar(argc, argv); }
