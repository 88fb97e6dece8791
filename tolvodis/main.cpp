// tolvodis: a program's bytes back to a Tolvo source.
#include "tolvodis/tolvodis.h"

int main(int argc, char** argv) { return tolvodis::RunTolvodis(argc, argv); }
