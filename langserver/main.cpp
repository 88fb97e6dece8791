// tarvex-ls: the language server of both assemblers.
#include "langserver/tarvex_ls.h"

int main(int argc, char** argv) { return langserver::RunTarvexLs(argc, argv); }
