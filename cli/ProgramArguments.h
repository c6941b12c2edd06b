#pragma once

// The arguments vortelle-cat was started with, as UTF-8.

#include <string>
#include <vector>

namespace vortelle {

// The arguments after the program's name. On Windows they are taken from the
// process's UTF-16 command line, so that any file name arrives whole whatever
// the ANSI code page, and are given as UTF-8; elsewhere they are Argv's bytes.
std::vector<std::string> ProgramArguments(int Argc, char** Argv);

} // namespace vortelle
