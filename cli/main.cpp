/*
 * Hands the arguments to RunLogCat, whose result becomes the exit status.
 */
#include "cli/LogCat.h"

int main(int argc, char** argv) {
    return vortelle::RunLogCat(argc, argv);
}
