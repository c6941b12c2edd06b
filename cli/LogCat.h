#pragma once

// vortelle-cat: decrypts encrypted logs to standard output, for pipes and
// scripts. It only reads files; it never writes one.

namespace vortelle {

// Exit status: 0 when every file was decrypted, 1 when any failed, 2 for a
// usage error. Arguments are taken as bytes, so any file name works.
int RunLogCat(int argc, char** argv);

} // namespace vortelle
