// Opening and reading files: the exact open errors, special files refused
// without blocking, files held open elsewhere, files that shrink or change
// after opening, and the names shown in messages.

#include "sysutil/File.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace vortelle {
namespace {

using test::TTempDir;

// The message of the EFOpenError opening Path raises, or "(opened)".
std::string OpenError(const std::filesystem::path& Path,
                      TFileSharing Sharing = TFileSharing::Shared) {
    // The TFile lives only inside the try block, so a file that opens is closed again before the
    // function returns. Success comes back as a string as well, which lets a table hold refusals
    // and openings in one Expected column.
    try {
        const TFile file(Path, Sharing);
    } catch (const EFOpenError& e) {
        // Checked on each refusal, so every table that goes through OpenError also proves that
        // what() is made of Name() and Description(). It has to be EXPECT: an ASSERT needs a
        // function returning void.
        EXPECT_EQ(e.what(), "Cannot open file \"" + e.Name() + "\". " + e.Description());
        return e.what();
    }
    return "(opened)";
}

#ifndef _WIN32
// A descriptor this test holds open, closed with the object.
class TDescriptor {
public:
    // A failed open is kept as a negative descriptor and not reported here, so a test must check
    // Get() before relying on it. No mode is passed, so Flags must not contain O_CREAT.
    TDescriptor(const std::filesystem::path& Path, int Flags) : fFd(::open(Path.c_str(), Flags)) {}
    ~TDescriptor() {
        if (fFd >= 0) {
            ::close(fFd);
        }
    }
    // A copy would close the same descriptor a second time.
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return fFd; }

private:
    int fFd;
};

// A Unix socket bound to Path for the life of the object.
class TBoundSocket {
public:
    // Nothing is thrown when the socket, the length check or the bind fails; fBound then stays
    // false, and the test has to ask Bound().
    explicit TBoundSocket(const std::filesystem::path& Path)
        : fSocket(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        // The braces zero the whole address. The copy into sun_path below writes no terminator, so
        // the path ends properly only because the bytes after it are already zero.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string& name = Path.native();
        // Strictly less, to keep one byte for the terminating NUL: with the 108 bytes Linux has, a
        // path of 107 fits and one of 108 leaves the object unbound.
        if (fSocket >= 0 && name.size() < sizeof address.sun_path) {
            name.copy(address.sun_path, name.size());
            fBound =
                ::bind(fSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        }
    }
    ~TBoundSocket() {
        // Closing does not remove the name from the file system; the socket file stays in its
        // folder.
        if (fSocket >= 0) {
            ::close(fSocket);
        }
    }
    TBoundSocket(const TBoundSocket&) = delete;
    TBoundSocket& operator=(const TBoundSocket&) = delete;
    bool Bound() const { return fBound; }

private:
    int fSocket;
    bool fBound = false;
};
#endif

class FileTest : public testing::Test {
protected:
    // The hook is set through a free function and outlives the fixture object. gtest runs TearDown
    // even after an ASSERT has ended the test early, so a hook that refers to the test's locals
    // never reaches the next test.
    void TearDown() override { testing_seam::SetFileOpenedHook(nullptr); }
    std::filesystem::path Path(const std::string& Name) const { return fDir.Path() / Name; }
    // The message for the file Name in the test's folder.
    std::string Expected(const std::string& Name, const std::string& Description) const {
        // The name goes in byte for byte, without the replacement DisplayName makes. A case whose
        // name is not valid UTF-8 must therefore pass the shown form, with U+FFFD already in it.
        return "Cannot open file \"" + Path(Name).string() + "\". " + Description;
    }

    TTempDir fDir;
};

#ifndef _WIN32
TEST_F(FileTest, FilesThatCannotBeOpenedOrAreNoRegularFilesGiveTheExactMessage) {
    fDir.Write("plain.log", "x");
    fDir.Write("locked.log", "x");
    fDir.Write("busy.log", "x");
    std::filesystem::create_directory(Path("folder.log"));
    ASSERT_EQ(::mkfifo(Path("pipe.log").c_str(), 0600), 0);
    // The default is to replace the permissions, not to add to them, so the mode becomes 0200 and
    // even the owner may not read the file.
    std::filesystem::permissions(Path("locked.log"), std::filesystem::perms::owner_write);
    // The socket has to stay bound while the table runs. Opening a socket file with open() fails
    // with ENXIO, whose text is the one the row expects.
    const TBoundSocket socket(Path("sock.log"));
    ASSERT_TRUE(socket.Bound());
    // Held until the end of the test for both busy.log rows. The descriptor belongs to this same
    // process and only reads, yet it is enough to refuse an exclusive open; a shared open ignores
    // it.
    const TDescriptor holder(Path("busy.log"), O_RDONLY);
    ASSERT_GE(holder.Get(), 0);
    // Leads from the current folder to the test's folder, then into folder.log and out again. With
    // /w as current folder and /tmp/t as the test's, it is ../tmp/t/folder.log/../missing.log, and
    // the message must show /tmp/t/missing.log.
    const std::filesystem::path relative =
        fDir.Path().lexically_relative(std::filesystem::current_path()) /
        "folder.log/../missing.log";

    // The last two fields have defaults, so most rows stop after Expected. A row that sets
    // RootReadsIt has to spell out Sharing too, because the values are taken in order.
    const struct {
        const char* Name;
        std::filesystem::path Given;
        std::string Expected;
        TFileSharing Sharing = TFileSharing::Shared;
        bool RootReadsIt = false;
    } cases[] = {
        {"missing", Path("missing.log"), Expected("missing.log", "No such file or directory")},
        {"relative and dotted: shown absolute and normal", relative,
         Expected("missing.log", "No such file or directory")},
        {"below a file", Path("plain.log/inner.log"),
         Expected("plain.log/inner.log", "Not a directory")},
        {"folder", Path("folder.log"), Expected("folder.log", "Is a directory")},
        // Neither the FIFO without a writer nor the device may block.
        {"FIFO", Path("pipe.log"), Expected("pipe.log", "The file is a pipe, not a regular file")},
        {"device", "/dev/null",
         "Cannot open file \"/dev/null\". The file is a device, not a "
         "regular file"},
        {"socket", Path("sock.log"), Expected("sock.log", "No such device or address")},
        {"unreadable", Path("locked.log"), Expected("locked.log", "Permission denied"),
         TFileSharing::Shared, true},
        {"held open, exclusive", Path("busy.log"),
         Expected("busy.log", "The file is being used by another process"),
         TFileSharing::Exclusive},
        {"held open, shared", Path("busy.log"), "(opened)"},
        // Bytes that are not UTF-8 are shown as U+FFFD, one for each byte.
        {"name not UTF-8", Path("bad \xFF\xE2\x82(.log"),
         Expected("bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD(.log", "No such file or directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.RootReadsIt && ::geteuid() == 0) {
            continue; // root reads files whatever their permissions
        }
        EXPECT_EQ(OpenError(c.Given, c.Sharing), c.Expected);
    }
}

// Callers that read pipes themselves (vortelle-cat) tell a refusal for what
// the file is from a failure to open it by the flag, not by the wording.
TEST_F(FileTest, RefusalsForWhatTheFileIsAreFlaggedAsNotRegular) {
    std::filesystem::create_directory(Path("folder.log"));
    ASSERT_EQ(::mkfifo(Path("pipe.log").c_str(), 0600), 0);
    // A folder is refused like a missing file, with the flag false, although it is no regular file
    // either. Only the pipe and the device set it.
    const struct {
        std::filesystem::path Given;
        bool NotRegular;
    } cases[] = {
        {Path("missing.log"), false},
        {Path("folder.log"), false},
        {Path("pipe.log"), true},
        {"/dev/null", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Given.string());
        try {
            const TFile file(c.Given);
            // Each row must throw, so getting here is a failure even for the rows whose flag is
            // false.
            ADD_FAILURE() << "opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.NotRegularFile(), c.NotRegular);
        }
    }
}

TEST_F(FileTest, ExclusiveOpensOnceNobodyElseHasTheFileAndLeavesNoLeaseBehind) {
    fDir.Write("log", "0123456789");
    {
        // The inner block ends the holder's life: exclusive opening is refused inside it and must
        // succeed right after it, on the same file.
        const TDescriptor holder(Path("log"), O_RDONLY);
        ASSERT_EQ(OpenError(Path("log"), TFileSharing::Exclusive),
                  Expected("log", "The file is being used by another process"));
    }
    const TFile file(Path("log"), TFileSharing::Exclusive);
    EXPECT_EQ(file.Size(), 10u);
    // Another program may still open and write the file: no lease is held.
    const TDescriptor writer(Path("log"), O_WRONLY | O_NONBLOCK);
    // O_NONBLOCK makes an open that conflicts with a lease fail at once instead of waiting for the
    // lease to be given up. A lease left behind would thus show as a negative descriptor, not as a
    // test that hangs.
    EXPECT_GE(writer.Get(), 0);
}
#endif

TEST_F(FileTest, PathIsAbsoluteAndNormalAndReadsComeFromThatFile) {
    std::vector<std::uint8_t> bytes(70000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The values repeat only every 256 bytes, and within such a run no two are equal (0, 7,
        // 14, and 3 at offset 37). A read that is off by fewer than 256 bytes therefore cannot
        // match.
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    fDir.Write("data.log", std::string(bytes.begin(), bytes.end()));
    // The folder sub is never created. The file opens only because the path is normalised as text
    // first; on Unix the system itself would fail to step into sub.
    const TFile file(fDir.Path() / "." / "sub" / ".." / "data.log");
    EXPECT_EQ(file.Path(), Path("data.log"));
    EXPECT_EQ(file.Size(), bytes.size());

    std::vector<std::uint8_t> piece(100);
    // Covers offsets 65530 to 65539, and so crosses 65536. The span limits the read to 10 bytes
    // although piece has room for 100.
    EXPECT_EQ(file.ReadAt(65530, std::span(piece).first(10)), 10u);
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 10, bytes.begin() + 65530));
    // At the end a read comes back short, without error.
    EXPECT_EQ(file.ReadAt(bytes.size() - 3, piece), 3u);
    // Starting past the end is no error either; it reads nothing.
    EXPECT_EQ(file.ReadAt(bytes.size() + 5, piece), 0u);
    std::vector<std::uint8_t> whole(bytes.size());
    file.ReadExactly(0, whole);
    EXPECT_EQ(whole, bytes);
}

#ifndef _WIN32
TEST_F(FileTest, AFileTruncatedAfterOpeningReadsShortAndReadExactlyFails) {
    fDir.Write("shrinking.log", std::string(5000, 'a'));
    const TFile file(Path("shrinking.log"));
    // Cut through the path while the TFile stays open, so its descriptor sees the shorter file.
    ASSERT_EQ(::truncate(Path("shrinking.log").c_str(), 4000), 0);
    // Size() keeps the value from opening. Code that trusts it as the amount still readable has to
    // cope with short reads, as the next checks show: 4000 bytes from offset 0, and 10 of 100 from
    // 3990.
    EXPECT_EQ(file.Size(), 5000u);

    std::vector<std::uint8_t> buffer(5000);
    EXPECT_EQ(file.ReadAt(0, buffer), 4000u);
    EXPECT_EQ(file.ReadAt(3990, std::span(buffer).first(100)), 10u);
    // Ends at 3000 + 1000 = 4000, exactly the new end, so nothing is missing.
    EXPECT_NO_THROW(file.ReadExactly(3000, std::span(buffer).first(1000)));
    // The whole size it had, and pieces that run past the new end.
    const struct {
        std::uint64_t Offset;
        // In order, the ranges end 1000 bytes past the new end, end one byte past it (3001 + 1000
        // = 4001), start right at it, and start beyond it.
        std::size_t Size;
    } cases[] = {{0, 5000}, {3001, 1000}, {4000, 1}, {4500, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Offset);
        try {
            file.ReadExactly(c.Offset, std::span(buffer).first(c.Size));
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), "Stream read error");
            // Running into the end is not a failure of the system call, so there is no error
            // number to report and the code is 0.
            EXPECT_EQ(e.ErrorCode(), 0);
        }
    }
}

TEST_F(FileTest, ChangedOnDiskSeesNewContentsTimesAndReplacedOrRemovedFiles) {
    const auto setModified = [](const std::filesystem::path& File, long Seconds) {
        const timespec times[2] = {{Seconds, 0}, {Seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, File.c_str(), times, 0), 0);
    };
    const struct {
        const char* Name;
        std::function<void(const std::filesystem::path&)> Change;
        bool Changed;
    } cases[] = {
        {"untouched", [](const std::filesystem::path&) {}, false},
        {"only read", [](const std::filesystem::path& File) { test::ReadAll(File); }, false},
        {"grown", [](const std::filesystem::path& File) { std::filesystem::resize_file(File, 11); },
         true},
        {"same size, new time",
         [&](const std::filesystem::path& File) { setModified(File, 2000000000); }, true},
        {"replaced by an equal file, same time",
         [&](const std::filesystem::path& File) {
             const std::filesystem::path other = File.string() + ".new";
             std::filesystem::copy_file(File, other);
             setModified(other, 1000000000);
             std::filesystem::rename(other, File);
         },
         true},
        {"removed", [](const std::filesystem::path& File) { std::filesystem::remove(File); }, true},
        // Size, inode and modification time all as they were: only the
        // change time, which no call sets back, tells. It moves with the
        // system's clock tick (a few milliseconds), so the overwrite waits
        // for the next one.
        {"overwritten in place, same size, time put back",
         [&](const std::filesystem::path& File) {
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             {
                 std::fstream overwrite(File, std::ios::in | std::ios::out | std::ios::binary);
                 overwrite << "9876543210";
             }
             setModified(File, 1000000000);
             ASSERT_EQ(std::filesystem::file_size(File), 10u);
         },
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::filesystem::path path = fDir.Write("log" + std::to_string(n++), "0123456789");
        setModified(path, 1000000000);
        const TFile file(path);
        EXPECT_FALSE(file.ChangedOnDisk());
        c.Change(path);
        EXPECT_EQ(file.ChangedOnDisk(), c.Changed);
    }
}
#endif

TEST_F(FileTest, OpenedHookSeesEachFileAndItsExceptionClosesTheFile) {
    fDir.Write("log", "abc");
    std::vector<std::filesystem::path> seen;
    // Runs inside the constructor of TFile, when Path() and Size() already work. It captures seen
    // by reference, so it must be taken out before seen goes away.
    testing_seam::SetFileOpenedHook([&](const TFile& File) {
        seen.push_back(File.Path());
        EXPECT_EQ(File.Size(), 3u);
        // Not an EFOpenError on purpose of the check below: the exception has to leave the
        // constructor with its own type, neither wrapped nor swallowed.
        throw std::bad_alloc();
    });
    EXPECT_THROW(TFile(fDir.Path() / "x" / ".." / "log"), std::bad_alloc);
    // Had the hook been called for the missing file, its bad_alloc would escape from OpenError,
    // which catches EFOpenError only.
    EXPECT_EQ(OpenError(Path("missing")).find("Cannot open"), 0u); // refused: no call
    // One entry for two attempts, and it holds the normalised path, not the one with x/.. that was
    // passed in.
    EXPECT_EQ(seen, std::vector<std::filesystem::path>{Path("log")});

    // Had the failed open left its descriptor behind, the file would count as
    // held open.
    testing_seam::SetFileOpenedHook(nullptr);
    EXPECT_NO_THROW(TFile(Path("log"), TFileSharing::Exclusive));
}

#ifndef _WIN32
TEST(DisplayName, AbsoluteNormalAndEveryByteThatIsNotUtf8ShownAsReplacement) {
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    // Bytes are replaced one for one: the cut-short E2 82 gives two U+FFFD here, where TCodePage
    // with 65001 gives a single one. An empty name stays empty and does not turn into the current
    // folder. Literals such as "/a\xFF" "b" are split because a hex escape would otherwise swallow
    // the b as another digit.
    const struct {
        const char* Name;
        std::string Given;
        std::string Shown;
    } cases[] = {
        {"empty", "", ""},
        {"dots and double slashes", "/a/./b//c/../d", "/a/b/d"},
        {"trailing slash kept", "/a/b/", "/a/b/"},
        {"valid two to four bytes",
         "/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF\xF4\x8F\xBF\xBF",
         "/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF\xF4\x8F\xBF\xBF"},
        {"replacement character kept", "/\xEF\xBF\xBD", "/" + r},
        {"lone byte",
         "/a\xFF"
         "b",
         "/a" + r + "b"},
        {"lone continuation bytes", "/\x80\xBF", "/" + r + r},
        {"cut short before a byte", "/\xE2\x82(", "/" + r + r + "("},
        {"cut short at the end", "/\xF0\x9F\x98", "/" + r + r + r},
        {"cut short before a character", "/\xE2\xE2\x82\xAC", "/" + r + "\xE2\x82\xAC"},
        {"overlong", "/\xC0\x80\xE0\x80\x80", "/" + r + r + r + r + r},
        {"surrogate", "/\xED\xA0\x80", "/" + r + r + r},
        {"above U+10FFFF", "/\xF4\x90\x80\x80\xF5", "/" + r + r + r + r + r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DisplayName(c.Given), c.Shown);
    }
    // A relative name is resolved against the current folder and a/.. is dropped as text, so a
    // need not exist. The comparison holds as long as the current folder's own path is valid
    // UTF-8.
    EXPECT_EQ(DisplayName("a/../b"), (std::filesystem::current_path() / "b").string());
}
#endif

#ifdef _WIN32
// The system's own description of a Windows error, as messages show it.
std::string WindowsMessage(DWORD Code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence
    // the cast of a pointer to the pointer; LocalFree has to release it. IGNORE_INSERTS leaves
    // placeholders such as %1 alone, as no arguments are given for them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // Copies the text, so the system's buffer can be freed right away.
    const std::wstring wide(buffer, length);
    ::LocalFree(buffer);
    // A path serves as the converter from UTF-16 to UTF-8. Its u8string holds char8_t, so the
    // bytes are then copied into a plain string.
    const std::u8string text = std::filesystem::path(wide).u8string();
    // System messages usually end in a period and a line break, which EFOpenError trims from its
    // description, so the expected text needs the same trimming.
    return TrimDescription(std::string(text.begin(), text.end()));
}

// On Windows, string() converts to the narrow code page, which may lack some letters. The messages
// are UTF-8, so expected names are built with this instead.
std::string Utf8(const std::filesystem::path& Path) {
    const std::u8string text = Path.u8string();
    return std::string(text.begin(), text.end());
}

// The Windows counterparts of the cases above: no FIFOs, sockets or Unix
// permissions, the system's own descriptions, devices by their Win32 names,
// and share modes in place of leases.
TEST_F(FileTest, WindowsFilesThatCannotBeOpenedOrAreNoRegularFilesGiveTheExactMessage) {
    fDir.Write("plain.log", "x");
    fDir.Write("busy.log", "x");
    std::filesystem::create_directory(Path("folder.log"));
    std::ifstream holder(Path("busy.log"), std::ios::binary);
    ASSERT_TRUE(holder.is_open());
    // Takes the place of the fixture's Expected, which builds the name with string().
    const auto expected = [&](const std::string& Name, const std::string& Description) {
        return "Cannot open file \"" + Utf8(Path(Name)) + "\". " + Description;
    };
    const struct {
        const char* Name;
        std::filesystem::path Given;
        std::string Expected;
        TFileSharing Sharing = TFileSharing::Shared;
    } cases[] = {
        {"missing", Path("missing.log"),
         expected("missing.log", WindowsMessage(ERROR_FILE_NOT_FOUND))},
        {"relative and dotted: shown absolute and normal",
         std::filesystem::path("folder.log") / ".." / "missing.log",
         expected("missing.log", WindowsMessage(ERROR_FILE_NOT_FOUND))},
        {"below a missing folder", Path("nowhere\\inner.log"),
         expected("nowhere\\inner.log", WindowsMessage(ERROR_PATH_NOT_FOUND))},
        {"folder", Path("folder.log"), expected("folder.log", "Is a directory")},
        {"device", "\\\\.\\NUL",
         "Cannot open file \"" + DisplayName("\\\\.\\NUL") +
             "\". The file is a device, not a regular file"},
        {"held open, exclusive", Path("busy.log"),
         expected("busy.log", WindowsMessage(ERROR_SHARING_VIOLATION)), TFileSharing::Exclusive},
        {"held open, shared", Path("busy.log"), "(opened)"},
        {"name with an unpaired surrogate", fDir.Path() / std::wstring(L"bad \xD800(.log"),
         "Cannot open file \"" + Utf8(fDir.Path()) + "\\bad \xEF\xBF\xBD(.log\". " +
             WindowsMessage(ERROR_FILE_NOT_FOUND)},
    };
    // Relative names are taken from the current folder, the test's own here.
    const std::filesystem::path current = std::filesystem::current_path();
    // The relative row is resolved only when OpenError opens it, so the change has to come before
    // the loop.
    std::filesystem::current_path(fDir.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(OpenError(c.Given, c.Sharing), c.Expected);
    }
    // Windows does not delete a folder that is some process's current one, so the test steps out
    // of its own folder again. The loop uses EXPECT only, and a failed row still gets here.
    std::filesystem::current_path(current);
    const TFile file(Path("plain.log"));
    // The shared TFile above still has the file open, so a TFile blocks an exclusive one just as a
    // foreign handle does.
    EXPECT_THROW(TFile(Path("plain.log"), TFileSharing::Exclusive), EFOpenError);
}

TEST_F(FileTest, WindowsRefusalsForWhatTheFileIsAreFlaggedAsNotRegular) {
    std::filesystem::create_directory(Path("folder.log"));
    const struct {
        std::filesystem::path Given;
        bool NotRegular;
    } cases[] = {
        {Path("missing.log"), false},
        {Path("folder.log"), false},
        {"\\\\.\\NUL", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.Given));
        try {
            const TFile file(c.Given);
            ADD_FAILURE() << "opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.NotRegularFile(), c.NotRegular);
        }
    }
}

// Exclusive is a share mode of none: refused while anyone has the file open,
// and nobody else opens it while it is held.
TEST_F(FileTest, WindowsExclusiveOpensOnceNobodyElseHasTheFileAndKeepsOthersOut) {
    fDir.Write("log", "0123456789");
    {
        std::ifstream holder(Path("log"), std::ios::binary);
        ASSERT_TRUE(holder.is_open());
        ASSERT_EQ(OpenError(Path("log"), TFileSharing::Exclusive),
                  "Cannot open file \"" + Utf8(Path("log")) + "\". " +
                      WindowsMessage(ERROR_SHARING_VIOLATION));
    }
    const TFile file(Path("log"), TFileSharing::Exclusive);
    EXPECT_EQ(file.Size(), 10u);
    // Unlike on Unix, where another program may open the file once the exclusive open has
    // succeeded, here the refusal lasts as long as the TFile does.
    EXPECT_FALSE(std::ifstream(Path("log"), std::ios::binary).is_open());
}

// A file held Exclusive cannot be written by anyone else, whatever share
// modes the writer offers: an overwrite in place is refused, not merely seen
// afterwards.
TEST_F(FileTest, WindowsExclusiveRefusesASecondWriter) {
    fDir.Write("log", "0123456789");
    const TFile file(Path("log"), TFileSharing::Exclusive);
    for (const DWORD share :
         {DWORD{0}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        SCOPED_TRACE(share);
        const HANDLE writer = ::CreateFileW(Path("log").c_str(), GENERIC_WRITE, share, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (writer != INVALID_HANDLE_VALUE) {
            ::CloseHandle(writer);
        }
    }
    EXPECT_FALSE(file.ChangedOnDisk());
}

// A file shared with its writer that is overwritten in place with as many
// bytes, its last write time put back, is seen by its change time.
TEST_F(FileTest, WindowsASameSizeOverwriteWithItsTimePutBackIsSeen) {
    const std::filesystem::path path = fDir.Write("log", std::string(5000, 'a'));
    const TFile file(path);
    EXPECT_FALSE(file.ChangedOnDisk());
    ::Sleep(20); // the change time moves with the system's clock tick
    const HANDLE writer = ::CreateFileW(path.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    FILETIME written{};
    ASSERT_TRUE(::GetFileTime(writer, nullptr, nullptr, &written));
    const std::string other(5000, 'b');
    DWORD done = 0;
    EXPECT_TRUE(
        ::WriteFile(writer, other.data(), static_cast<DWORD>(other.size()), &done, nullptr));
    EXPECT_TRUE(::FlushFileBuffers(writer));
    EXPECT_TRUE(::SetFileTime(writer, nullptr, nullptr, &written));
    ::CloseHandle(writer);
    EXPECT_TRUE(file.ChangedOnDisk());
}

// Shared takes every share mode: a log its application holds open for
// writing (sharing reads only, as loggers do) is opened and read, and what
// the application does to the file meanwhile is seen, its size and its
// modification time alike.
TEST_F(FileTest, WindowsSharedReadsALogBeingWrittenAndSeesItChange) {
    const std::filesystem::path path = fDir.Write("log", std::string(5000, 'a'));
    // Windows checks sharing both ways: this handle lets others read, and a later open must in
    // turn allow the writing already going on. An open that did not share writing would fail with
    // a sharing violation.
    const HANDLE writer = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const TFile file(path);
    std::vector<std::uint8_t> whole(5000);
    EXPECT_NO_THROW(file.ReadExactly(0, whole));
    EXPECT_FALSE(file.ChangedOnDisk());
    // Offset 1 plus 5000 bytes ends at 5001, one past the end.
    EXPECT_THROW(file.ReadExactly(1, whole), EReadError);

    LARGE_INTEGER shorter{};
    shorter.QuadPart = 4000;
    // SetEndOfFile cuts at the current file position, so the position has to be moved to 4000
    // first.
    EXPECT_TRUE(::SetFilePointerEx(writer, shorter, nullptr, FILE_BEGIN));
    EXPECT_TRUE(::SetEndOfFile(writer));
    ::CloseHandle(writer);
    EXPECT_TRUE(file.ChangedOnDisk());
    EXPECT_THROW(file.ReadExactly(0, whole), EReadError);
}

// Attributes are not covered by share modes: a new modification time of a
// file that is open is seen.
TEST_F(FileTest, WindowsANewModificationTimeIsSeen) {
    const std::filesystem::path path = fDir.Write("log", std::string(5000, 'a'));
    const TFile file(path);
    EXPECT_FALSE(file.ChangedOnDisk());

    // Asks for the right to write attributes and nothing more, which is what SetFileTime needs,
    // and shares everything so that the open TFile is no obstacle.
    const HANDLE attributes = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(attributes, INVALID_HANDLE_VALUE);
    FILETIME time{};
    time.dwHighDateTime = 0x01D00000;
    // The two null pointers leave creation and access time as they are. Size and contents stay the
    // same as well, so only the modification time can give the change away.
    EXPECT_TRUE(::SetFileTime(attributes, nullptr, nullptr, &time));
    ::CloseHandle(attributes);
    EXPECT_TRUE(file.ChangedOnDisk());
}

TEST(DisplayName, WindowsNamesAreAbsoluteNormalUtf8WithUnpairedSurrogatesReplaced) {
    // A wchar_t is 16 bits here: U+1F600 is stored as a surrogate pair and comes out as one
    // four-byte sequence, while a lone D800 or DC00 becomes the three bytes of U+FFFD.
    const struct {
        const char* Name;
        std::wstring Given;
        std::string Shown;
    } cases[] = {
        {"empty", L"", ""},
        {"dots and double separators", L"C:\\a\\.\\b\\\\c\\..\\d", "C:\\a\\b\\d"},
        {"letters beyond ASCII", L"C:\\\u00E9\u20AC\U0001F600",
         "C:\\\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"unpaired surrogates",
         L"C:\\a\xD800"
         L"b\xDC00",
         "C:\\a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DisplayName(c.Given), c.Shown);
    }
    EXPECT_EQ(DisplayName("a/../b"), Utf8(std::filesystem::current_path() / "b"));
}
#endif

TEST(TrimDescription, RemovesTrailingBlanksControlsAndPeriods) {
    // Blanks, controls and periods go in any mixture until another character stops the trimming,
    // so "Odd. . ." with its tab and control byte shrinks to "Odd", and a text of periods alone to
    // nothing. Bytes from 0x80 up must not count as controls, or the final \xC3\xA9 would be lost.
    const struct {
        std::string In;
        std::string Out;
    } cases[] = {
        {"No such file or directory", "No such file or directory"},
        {"Access is denied.\r\n", "Access is denied"},
        {"Odd. . .\t \x01", "Odd"},
        {"...", ""},
        {"", ""},
        {"Keeps inner. periods!", "Keeps inner. periods!"},
        {"Non-ASCII \xC3\xA9.", "Non-ASCII \xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(TrimDescription(c.In), c.Out);
    }
    EXPECT_EQ(SystemErrorDescription(ENOENT), "No such file or directory");
    // The message trims what it is given, as system descriptions are shown.
    EXPECT_STREQ(EFOpenError("/x", "Gone.\n").what(), "Cannot open file \"/x\". Gone");
}

} // namespace
} // namespace vortelle
