// Opening and reading a log file: full expanded paths, system descriptions,
// special files refused without blocking, files held open elsewhere refused,
// short reads and the whole-file size limit.

#include "app/LogFile.h"
#include "tests/app/AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vortelle {
namespace {

using test::WriteBytes;

// Exercises TLogFile against real files, pipes and sockets made in a temporary folder that each
// fixture test gets afresh. A failed open is turned into its message by OpenError and compared
// with what Expected builds, so those tests pin down the path and the description but not the
// wording around them. The tests that read open the file once and then compare sizes and bytes
// with what was written. The trimming of descriptions is tested by itself, without the fixture.
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fDir.isValid()); }
    void TearDown() override { TLogFile::SetOpenedHook(nullptr); }
    QString Path(const QString& Name) const { return fDir.filePath(Name); }

    // The message of the EFOpenError opening FileName raises.
    static std::string OpenError(const QString& FileName) {
        // The file is closed again on leaving this block, so a successful open leaves nothing
        // held. Only EFOpenError is caught: an exception of another type escapes and fails the
        // test.
        try {
            TLogFile file(FileName);
        } catch (const EFOpenError& e) {
            return e.what();
        }
        // No expected message has this text, so a file that opens when it should be refused shows
        // up as a plain mismatch.
        return "(opened)";
    }

    QTemporaryDir fDir;
};

std::string Expected(const QString& Path, const QString& Description) {
    return TLogFile::OpenErrorMessage(Path, Description).toStdString();
}

TEST(TrimDescription, RemovesTrailingBlanksControlsAndPeriods) {
    struct Case {
        QString In;
        QString Out;
    };
    // Blanks, control characters and periods are stripped in any mixture from the end until
    // another character stops it: "Odd. . .\t \x01" loses everything after the d, while the "!"
    // protects the period inside the last text.
    const Case cases[] = {
        {"No such file or directory", "No such file or directory"},
        {"Access is denied.\r\n", "Access is denied"},
        {"Odd. . .\t \x01", "Odd"},
        {"...", ""},
        {"", ""},
        {"Keeps inner. periods!", "Keeps inner. periods!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.In.toStdString());
        EXPECT_EQ(TrimDescription(c.In), c.Out);
    }
}

TEST_F(LogFileTest, OpenErrorsNameTheFullExpandedPathAndTheSystemsDescription) {
    WriteBytes(Path("plain.log"), "x");
    ASSERT_EQ(::mkfifo(Path("pipe.log").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir(fDir.path()).mkdir("folder.log"));
    const QString socketPath = Path("sock.log");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = socketPath.toLocal8Bit();
    // Strictly less, so that the zeroed address keeps a terminating NUL after the copied path. A
    // temporary folder with too long a name stops the test here instead of overrunning sun_path.
    ASSERT_LT(static_cast<std::size_t>(socketName.size()), sizeof address.sun_path);
    std::copy(socketName.begin(), socketName.end(), address.sun_path);
    // Binding is what creates the socket's entry in the folder. Nothing needs to listen, since
    // opening that entry as a file fails with ENXIO either way.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const QString dir = QDir(fDir.path()).canonicalPath();
    struct Case {
        QString Given;
        QString Shown;
        QString Description;
    };
    const Case cases[] = {
        {Path("missing.log"), dir + "/missing.log", TLogFile::ErrorDescription(ENOENT)},
        // Relative and dotted paths are shown absolute and normalised.
        {QDir(QDir::currentPath()).relativeFilePath(dir + "/folder.log/../missing.log"),
         dir + "/missing.log", TLogFile::ErrorDescription(ENOENT)},
        {Path("plain.log/inner.log"), dir + "/plain.log/inner.log",
         TLogFile::ErrorDescription(ENOTDIR)},
        {Path("folder.log"), dir + "/folder.log", TLogFile::ErrorDescription(EISDIR)},
        // Neither the FIFO (no writer) nor the device may block or be read.
        {Path("pipe.log"), dir + "/pipe.log", "The file is a pipe, not a regular file"},
        {"/dev/zero", "/dev/zero", "The file is a device, not a regular file"},
        {socketPath, dir + "/sock.log", TLogFile::ErrorDescription(ENXIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Given.toStdString());
        EXPECT_EQ(OpenError(c.Given), Expected(c.Shown, c.Description));
    }
    ::close(sock);

    // The descriptions are the system's, trimmed: no trailing period or blank.
    EXPECT_EQ(TLogFile::ErrorDescription(ENOENT), QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_FALSE(TLogFile::ErrorDescription(EACCES).endsWith(u'.'));
}

TEST_F(LogFileTest, NoAccessIsAnOpenError) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads files whatever their permissions";
    }
    WriteBytes(Path("secret.log"), "x");
    // Write permission alone leaves the owner unable to read, which gives EACCES on opening.
    ASSERT_TRUE(QFile::setPermissions(Path("secret.log"), QFileDevice::WriteOwner));
    EXPECT_EQ(OpenError(Path("secret.log")),
              Expected(Path("secret.log"), TLogFile::ErrorDescription(EACCES)));
}

TEST_F(LogFileTest, AFileOpenInAnotherProcessIsRefusedAndFreeAgainAfterwards) {
    const QString path = Path("busy.log");
    WriteBytes(path, "0123456789");
    // Another process counts as a user of the file whether it holds it for reading or for
    // appending. Appending does not truncate, so the ten bytes are still there to be read after
    // each round.
    for (const char* redirection : {"<", ">>"}) {
        SCOPED_TRACE(redirection);
        {
            test::THeldOpen holder(path, redirection);
            // Without waiting for the holder, the open below could come first and succeed.
            ASSERT_TRUE(holder.Ready());
            EXPECT_EQ(OpenError(path), Expected(path, "The file is being used by another process"));
        }
        // Once the other process has closed it, the file opens: the check
        // left no lease behind.
        TLogFile file(path);
        EXPECT_EQ(file.ReadAll(), "0123456789");
    }
}

TEST_F(LogFileTest, ReadsWholeFilesAndPiecesAtAnyOffset) {
    ByteString bytes;
    // Since 7 is odd, the pattern runs through all 256 byte values, NUL included, before it
    // repeats. A read from a slightly wrong offset therefore gives different bytes.
    for (int i = 0; i < 70000; ++i) {
        bytes += static_cast<char>(i * 7);
    }
    WriteBytes(Path("data.log"), bytes);
    WriteBytes(Path("empty.log"), "");
    const TLogFile file(Path("data.log"));
    EXPECT_EQ(file.Size(), bytes.size());
    EXPECT_EQ(file.ReadAll(), bytes);

    char piece[100] = {};
    // Bytes 65530 to 65539 lie across the 64 KiB boundary at 65536.
    EXPECT_EQ(file.ReadAt(65530, piece, 10), 10u);
    EXPECT_EQ(ByteString(piece, 10), bytes.substr(65530, 10));
    // At the end a read comes back short, without error.
    EXPECT_EQ(file.ReadAt(bytes.size() - 3, piece, sizeof piece), 3u);
    // Offset 70005 is beyond the 70000 bytes: the result is a count of zero, not an exception.
    EXPECT_EQ(file.ReadAt(bytes.size() + 5, piece, sizeof piece), 0u);

    EXPECT_EQ(TLogFile(Path("empty.log")).ReadAll(), "");
}

TEST_F(LogFileTest, AFileThatShrinksAfterOpeningGivesStreamReadError) {
    const QString path = Path("shrinking.log");
    WriteBytes(path, ByteString(5000, 'a'));
    const TLogFile file(path);
    ASSERT_EQ(::truncate(path.toLocal8Bit().constData(), 4000), 0);
    try {
        // ReadAll promises the whole file, so finding 4000 bytes where there were 5000 at opening
        // must throw, unlike ReadAt, which may come back short.
        file.ReadAll();
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
}

TEST_F(LogFileTest, FilesOfTwoGibibytesOrMoreCannotBeReadWhole) {
    // Sparse files: nothing is written to disk.
    const QString below = Path("below.log");
    const QString limit = Path("limit.log");
    // truncate needs an existing file, so both are created empty before being stretched.
    WriteBytes(below, "");
    WriteBytes(limit, "");
    ASSERT_EQ(::truncate(below.toLocal8Bit().constData(), TLogFile::kReadAllLimit - 1), 0);
    ASSERT_EQ(::truncate(limit.toLocal8Bit().constData(), TLogFile::kReadAllLimit), 0);

    // Only the check is called for the largest size allowed, as ReadAll would really load all
    // those bytes into memory.
    EXPECT_NO_THROW(TLogFile(below).CheckReadAllLimit());
    // The limit applies to reading whole, not to opening: a file of this size still opens and
    // reports its size.
    const TLogFile file(limit);
    EXPECT_EQ(file.Size(), TLogFile::kReadAllLimit);
    for (const bool whole : {false, true}) {
        try {
            // The cast gives both branches the type void, which the conditional operator needs.
            // ReadAll has to refuse with the same message as the check alone.
            whole ? static_cast<void>(file.ReadAll()) : file.CheckReadAllLimit();
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the second round still runs.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "File \"" + limit.toStdString() +
                          "\" is too large to view: logs of 2 GiB or more are not supported");
        }
    }
}

} // namespace
} // namespace vortelle
