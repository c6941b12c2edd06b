#pragma once

// Waiting for the file times the system gives to move on. They come from the
// clock as it stood at its last tick, so two changes within one tick leave
// the same times; a test that changes a file and wants new times waits
// first.

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

namespace vortelle::test {

// Returns once the system's coarse clock has gone past Path's change time
// (at once when Path cannot be looked at). POSIX only.
inline void WaitPastChangeTime(const std::filesystem::path& Path) {
    struct stat info {};
    if (::stat(Path.c_str(), &info) != 0) {
        return;
    }
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > info.st_ctim.tv_sec ||
            (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace vortelle::test
