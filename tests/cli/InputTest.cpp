// One input of vortelle-cat, opened and read in the process: regular files,
// named pipes, standard input, what is refused, and a file that shrinks
// while it is read.

#include "cli/Input.h"
#include "tests/support/TempDir.h"
#ifndef _WIN32
#include "tests/support/FileTimes.h"
#endif

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace vortelle {
namespace {

namespace fs = std::filesystem;

std::string Pattern(std::size_t Size) {
    std::string bytes(Size, '\0');
    for (std::size_t i = 0; i < Size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// Everything that is left, read Piece bytes at a time.
std::string ReadRest(TInput& Input, std::size_t Piece) {
    std::string got;
    std::string buffer(Piece, '\0');
    for (;;) {
        const std::size_t n =
            Input.Read({reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()});
        if (n == 0) {
            return got;
        }
        EXPECT_LE(n, Piece);
        got.append(buffer, 0, n);
    }
}

#ifndef _WIN32
void WriteAll(int Fd, std::string_view Bytes) {
    while (!Bytes.empty()) {
        const ssize_t n = ::write(Fd, Bytes.data(), Bytes.size());
        ASSERT_GT(n, 0);
        Bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}
#endif

class InputTest : public ::testing::Test {
protected:
    fs::path Write(const std::string& Name, const std::string& Bytes) {
        return fTemp.Write(Name, Bytes);
    }

    test::TTempDir fTemp;
    const fs::path fDir = fTemp.Path();
};

TEST_F(InputTest, ARegularFileIsReadWholeUnderItsFullPath) {
    const std::string bytes = Pattern(10000);
    Write("a.log", bytes);
    fs::create_directory(fDir / "sub");
    TInput input((fDir / "sub" / ".." / "." / "a.log").string());
    EXPECT_EQ(input.Path(), (fDir / "a.log").string());
    EXPECT_TRUE(input.IsRegular());
    EXPECT_EQ(input.KnownSize(), std::optional<std::uint64_t>(bytes.size()));
    EXPECT_TRUE(ReadRest(input, 999) == bytes);
    EXPECT_NO_THROW(input.CheckComplete());
}

// The rest needs what Windows does not have or forbids: a file cut while it
// is open, FIFOs, standard input swapped with dup2, symbolic links made by
// any user, sockets and devices in the file system.
#ifndef _WIN32
// The size at opening is the size the file must reach: a file cut below it
// while it is read is an error, one that grew or was cut only after all of
// it was read is not.
TEST_F(InputTest, AFileChangedAfterOpeningIsCheckedAgainstItsSizeAtOpening) {
    struct TCase {
        const char* Name;
        std::size_t ReadFirst;
        std::uintmax_t NewSize;
        std::size_t Expected;
        bool Complete;
    };
    const TCase cases[] = {
        {"cut before the first read", 0, 300, 300, false},
        {"cut after a read", 100, 300, 300, false},
        {"one byte short", 100, 999, 999, false},
        {"cut below what was read", 500, 300, 500, false},
        {"emptied", 0, 0, 0, false},
        {"grown", 100, 1500, 1500, true},
        {"cut after all was read", 1000, 10, 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string bytes = Pattern(1000);
        const fs::path path = Write("cut.log", bytes);
        TInput input(path.string());
        std::string got;
        if (c.ReadFirst != 0) {
            got = std::string(c.ReadFirst, '\0');
            ASSERT_EQ(input.Read({reinterpret_cast<std::uint8_t*>(got.data()), got.size()}),
                      c.ReadFirst);
        }
        fs::resize_file(path, c.NewSize);
        got += ReadRest(input, 64);
        EXPECT_EQ(got.size(), c.Expected);
        EXPECT_EQ(input.KnownSize(), std::optional<std::uint64_t>(1000));
        if (c.Complete) {
            EXPECT_NO_THROW(input.CheckComplete());
            continue;
        }
        try {
            input.CheckComplete();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Stream read error: \"" + path.string() +
                                       "\" became shorter while it was read");
        }
    }
}

// The file is looked at after every read. Cut below what was read and grown
// back, or written over in place with its modification time put back (only
// its change time tells), it changed while it was read; cut above what was
// read and grown back before reading gets there, its bytes beyond the cut
// are not its own; grown as a log grows, it is read on.
TEST_F(InputTest, AFileChangedWhileItIsReadIsFoundByTheLookAfterARead) {
    const auto overwrite = [](const fs::path& Path) {
        struct stat before {};
        ASSERT_EQ(::stat(Path.c_str(), &before), 0);
        std::ofstream(Path, std::ios::in | std::ios::out | std::ios::binary)
            << std::string(1000, 'x');
        const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), times, 0), 0);
    };
    const std::string changed = " changed while it was read (same size, new modification or "
                                "change time)";
    const std::string shorter = " became shorter while it was read";
    struct TCase {
        const char* Name;
        // Done after the first 500 of the 1000 bytes were read; a further
        // read of 64 bytes comes between First and Then.
        std::function<void(const fs::path&)> First;
        std::function<void(const fs::path&)> Then;
        std::size_t Expected; // the bytes read before the error, or all of them
        std::string Error;    // after the quoted path; none when the reading is fine
    };
    const auto resize = [](std::uintmax_t Size) {
        return [Size](const fs::path& Path) { fs::resize_file(Path, Size); };
    };
    const auto nothing = [](const fs::path&) {};
    const TCase cases[] = {
        {"cut below what was read and grown back",
         [&](const fs::path& Path) {
             fs::resize_file(Path, 300);
             fs::resize_file(Path, 1000);
         },
         nothing, 500, changed},
        {"written over, the modification time put back", overwrite, nothing, 500, changed},
        {"cut above what was read, grown back before it is reached", resize(600), resize(1000), 564,
         shorter},
        {"grown", [](const fs::path& Path) { std::ofstream(Path, std::ios::app) << Pattern(500); },
         nothing, 1500, ""},
        {"grown, looked at, and grown again", resize(1200), resize(1400), 1400, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path path = Write("changed.log", Pattern(1000));
        TInput input(path.string());
        std::string got(500, '\0');
        ASSERT_EQ(input.Read({reinterpret_cast<std::uint8_t*>(got.data()), got.size()}), 500u);
        test::WaitPastChangeTime(path);
        c.First(path);
        std::string buffer(64, '\0');
        try {
            got.append(buffer, 0,
                       input.Read({reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()}));
            c.Then(path);
            got += ReadRest(input, 64);
            input.CheckComplete();
            EXPECT_EQ(c.Error, "") << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Stream read error: \"" + path.string() + "\"" + c.Error);
        }
        EXPECT_EQ(got.size(), c.Expected);
    }
}

// The files of /proc give their data with a size of 0: it says nothing of
// their length, they are read to their end, and their size is no error.
TEST_F(InputTest, AnEmptyAtOpeningFileThatGivesDataIsReadToItsEnd) {
    for (const char* file : {"/proc/self/maps", "/proc/kallsyms"}) {
        SCOPED_TRACE(file);
        std::ifstream in(file, std::ios::binary);
        const std::string expected{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
        if (expected.empty()) {
            continue; // not there, or not readable here
        }
        TInput input(file);
        EXPECT_EQ(input.KnownSize(), std::nullopt);
        const std::string got = ReadRest(input, 100000);
        if (std::string_view(file) == "/proc/kallsyms") {
            // Several chunks of the same text each time it is read.
            EXPECT_TRUE(got == expected) << got.size() << " bytes, not " << expected.size();
        } else {
            EXPECT_GT(got.size(), 1000u);
        }
        EXPECT_NO_THROW(input.CheckComplete());
    }
}

// The first bytes of a named pipe are read while it is checked for a
// writer; they come first, in pieces of any size, before the rest. The
// writer is connected before the input opens the pipe, so that no case
// depends on how long the input waits for one; a pipe that no process
// writes to is refused after that wait, as the program-level tests show.
TEST_F(InputTest, ANamedPipeIsReadWhole) {
    struct TCase {
        std::size_t Size;
        std::size_t Head; // written before the input opens the pipe
        std::size_t Piece;
    };
    const TCase cases[] = {
        {0, 0, 100},     {1, 1, 100},        {1, 0, 100},           {5000, 3000, 1},
        {5000, 0, 1000}, {10000, 5000, 999}, {300000, 4096, 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Size) + " bytes, " + std::to_string(c.Head) +
                     " before opening, read " + std::to_string(c.Piece) + " at a time");
        const fs::path fifo = fDir / "fifo.log";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // A reader of the test's own lets the writer connect first.
        const int holder = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        const int writerFd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writerFd, 0);
        const std::string bytes = Pattern(c.Size);
        WriteAll(writerFd, std::string_view(bytes).substr(0, c.Head));
        std::string got;
        {
            TInput input(fifo.string());
            ::close(holder);
            EXPECT_EQ(input.Path(), fifo.string());
            EXPECT_FALSE(input.IsRegular());
            EXPECT_EQ(input.KnownSize(), std::nullopt);
            const std::jthread writer([&] {
                WriteAll(writerFd, std::string_view(bytes).substr(c.Head));
                ::close(writerFd);
            });
            got = ReadRest(input, c.Piece);
            EXPECT_NO_THROW(input.CheckComplete());
        }
        EXPECT_TRUE(got == bytes) << got.size() << " bytes";
        fs::remove(fifo);
    }
}

TEST_F(InputTest, DashIsStandardInput) {
    const std::string bytes = Pattern(3000);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
    std::string got;
    {
        TInput input("-");
        EXPECT_EQ(input.Path(), "standard input");
        EXPECT_FALSE(input.IsRegular());
        EXPECT_EQ(input.KnownSize(), std::nullopt);
        got = ReadRest(input, 1000);
    }
    EXPECT_NE(::fcntl(STDIN_FILENO, F_GETFD), -1) << "standard input stays open";
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_TRUE(got == bytes);
}

// "a/../b" is b in the folder above a's target when a is a symbolic link,
// and nothing when a is missing: the name is resolved by the system, and
// shown as given, made absolute and lexically normal.
TEST_F(InputTest, ANameIsResolvedByTheSystemAndShownLexically) {
    fs::create_directories(fDir / "real" / "sub");
    fs::create_directory_symlink(fDir / "real" / "sub", fDir / "link");
    Write("real/a.log", "beside the link's target");
    Write("a.log", "beside the link");
    struct TCase {
        std::string Name;
        std::string Path;
        std::string Content;
    };
    const std::string dir = fDir.string();
    const TCase cases[] = {
        {dir + "/link/../a.log", dir + "/a.log", "beside the link's target"},
        {dir + "/link/../../a.log", (fDir.parent_path() / "a.log").string(), "beside the link"},
        {dir + "/./real//sub/../a.log", dir + "/real/a.log", "beside the link's target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TInput input(c.Name);
        EXPECT_EQ(input.Path(), c.Path);
        EXPECT_EQ(ReadRest(input, 100), c.Content);
    }
}

// A named pipe without a writer is refused too, after a wait; the
// program-level tests show it.
TEST_F(InputTest, WhatIsNotARegularFileOrAPipeIsRefusedWithItsReason) {
    fs::create_directory(fDir / "dir.log");
    Write("a.log", "the lexically normal name leads here");
    fs::create_symlink(fDir / "loop-b", fDir / "loop-a");
    fs::create_symlink(fDir / "loop-a", fDir / "loop-b");
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socketFd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (fDir / "socket.log").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string dir = fDir.string();
    struct TCase {
        std::string Name;
        std::string Path;
        std::string Reason;
    };
    const TCase cases[] = {
        {dir + "/missing.log", dir + "/missing.log", "No such file or directory"},
        {dir + "/dir.log", dir + "/dir.log", "Is a directory"},
        {dir + "/dir.log/", dir + "/dir.log/", "Is a directory"},
        {"/dev/null", "/dev/null", "It is not a regular file or a pipe"},
        {"/dev/zero", "/dev/zero", "It is not a regular file or a pipe"},
        {socketPath, socketPath, "No such device or address"},
        {dir + "/loop-a", dir + "/loop-a", "Too many levels of symbolic links"},
        {dir + "/a.log/", dir + "/a.log/", "Not a directory"},
        {dir + "/missing/../a.log", dir + "/a.log", "No such file or directory"},
        {dir + "/a.log/../a.log", dir + "/a.log", "Not a directory"},
        // The name's bytes are shown as they are, whether or not they are UTF-8.
        {dir + "/\xc3\x28\x80.log", dir + "/\xc3\x28\x80.log", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            TInput input(c.Name);
            ADD_FAILURE() << "opened";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Cannot open file \"" + c.Path + "\". " + c.Reason);
        }
    }
    ::close(socketFd);
}

#endif

} // namespace
} // namespace vortelle
