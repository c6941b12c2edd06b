#pragma once

// Changes a log on disk as a view's look at the file notices it.

#include <cstdint>
#include <filesystem>

#include <gtest/gtest.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
// std::min and std::max stay callable in what is included after.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace vortelle::test {

// Shrinks the log at Path to Size bytes; on Windows, which lets nobody write
// a log the view holds open, gives it another modification time (attributes
// are not shared).
inline void ChangeOnDisk(const std::filesystem::path& Path, std::uintmax_t Size) {
#ifdef _WIN32
    const HANDLE file = CreateFileW(Path.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const FILETIME time{0x12345678, 0x01d00000};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
    static_cast<void>(Size);
#else
    std::filesystem::resize_file(Path, Size);
#endif
}

} // namespace vortelle::test
