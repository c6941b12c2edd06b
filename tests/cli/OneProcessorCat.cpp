// vortelle-cat as it runs where only one processor is available: every file
// is read and decrypted on the one thread, in whole chunks.

#include "cli/ChunkPipeline.h"
#include "cli/LogCat.h"

int main(int argc, char** argv) {
    vortelle::testing_seam::SetAvailableProcessors(1);
    return vortelle::RunLogCat(argc, argv);
}
