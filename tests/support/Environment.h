#pragma once

// Setting and removing environment variables in a test, on every system.

#include <cstdlib>

namespace vortelle::test {

inline void SetEnvironment(const char* Name, const char* Value) {
#ifdef _WIN32
    ::_putenv_s(Name, Value);
#else
    ::setenv(Name, Value, 1);
#endif
}

inline void UnsetEnvironment(const char* Name) {
#ifdef _WIN32
    ::_putenv_s(Name, ""); // an empty value removes the variable
#else
    ::unsetenv(Name);
#endif
}

} // namespace vortelle::test
