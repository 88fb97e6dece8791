// Orvid: renders a view of the Mandelbrot set into "a.bmp".
#include "fractal/orvid.h"

int main(int argc, char** argv) { return fractal::RunOrvid(argc, argv); }
