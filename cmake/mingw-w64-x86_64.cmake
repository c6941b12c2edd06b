# Cross-compiles Vortelle for 64-bit Windows with Debian's MinGW-w64 (the
# posix thread flavour, so std::thread and std::mutex work), and runs what it
# builds (the tests, gtest_discover_tests) under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORTELLE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORTELLE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORTELLE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VORTELLE_MINGW_PREFIX}-windres)
set(CMAKE_AR ${VORTELLE_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VORTELLE_MINGW_PREFIX}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${VORTELLE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 and later: the API level the system calls are written against.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00)

# The C and C++ runtimes and winpthread linked in, so the executables need no
# DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(VORTELLE_WINE NAMES wine64 wine)
if(VORTELLE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORTELLE_WINE})
endif()
