// vortelle-cat on hostile and odd inputs: each gets its message and status,
// and the file after it is still decrypted.

#include "crypto/Encryption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vortelle {
namespace {

namespace fs = std::filesystem;

// The value shipped in vortelle.conf beside the built executables.
const ByteString kDeployed = "3E1A7C20-46B8-4F1D-8E02-1C9B5A7E64D3";
// The account of "nobody", for reading as a user without privileges.
constexpr uid_t kNobody = 65534;

struct TRun {
    int ExitCode = -1;
    bool TimedOut = false;
    std::uint64_t OutSize = 0;
    std::string Out;  // the first kKeep bytes of standard output
    std::string Tail; // the last 64 bytes of standard output
    std::string Err;
};

constexpr std::size_t kKeep = 1 << 24;

// Args as execv takes them, ending in a null pointer.
std::vector<char*> Argv(const std::vector<std::string>& Args) {
    std::vector<char*> argv;
    for (const auto& a : Args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// Runs Args with no standard input, counting all of standard output and
// keeping its start and end; as User when given.
TRun RunCat(const std::vector<std::string>& Args, std::optional<uid_t> User = std::nullopt,
            std::chrono::seconds Timeout = std::chrono::seconds(30)) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> argv = Argv(Args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        if (User &&
            (::setgroups(0, nullptr) != 0 || ::setgid(*User) != 0 || ::setuid(*User) != 0)) {
            _exit(126);
        }
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    TRun run;
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    std::vector<char> buffer(1 << 16);
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.TimedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                continue;
            }
            const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
            if (i == 1) {
                run.Err += got;
                continue;
            }
            run.OutSize += got.size();
            run.Out += got.substr(0, kKeep - std::min(kKeep, run.Out.size()));
            run.Tail = (run.Tail + std::string(got))
                           .substr(std::max<std::size_t>(run.Tail.size() + got.size(), 64) - 64);
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        run.ExitCode = WEXITSTATUS(status);
    }
    return run;
}

// Runs Args with standard output on OutFd, a destination that fails every
// write, and SIGPIPE ignored, so that a closed pipe gives the write its
// error; gives the exit status and standard error.
std::pair<int, std::string> RunIntoFailingOutput(const std::vector<std::string>& Args, int OutFd) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> argv = Argv(Args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_IGN);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(OutFd, STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(err[1]);
    std::string errText;
    std::vector<char> buffer(4096);
    pollfd poller{err[0], POLLIN, 0};
    // A run that hangs is killed and shows as one that did not exit.
    while (::poll(&poller, 1, 30000) > 0) {
        const ssize_t n = ::read(err[0], buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        errText.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(err[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errText};
}

std::string Encrypted(const std::string& Plain) {
    return EncryptData(Plain, kDeployed, "", "SHA1");
}

std::string Decrypted(const std::string& Log) {
    return DecryptData(Log, kDeployed, "", "SHA1");
}

class HostileFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vortelle-hostile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        fDir = pattern;
        // Open to everyone, so that an unprivileged user reaches the files.
        fs::permissions(fDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        Write("good.log", Encrypted(fGoodPlain));
    }
    void TearDown() override { fs::remove_all(fDir); }

    std::string Write(const std::string& Name, const std::string& Bytes) {
        const fs::path path = fDir / Name;
        std::ofstream(path, std::ios::binary) << Bytes;
        return path.string();
    }
    std::string Good() const { return (fDir / "good.log").string(); }

    static std::string CannotOpen(const std::string& Path, const std::string& Reason) {
        return "vortelle-cat: Cannot open file \"" + Path + "\". " + Reason + "\n";
    }

    fs::path fDir;
    const std::string fGoodPlain = "the next file is still decrypted\n";
};

TEST_F(HostileFilesTest, EachInputGetsItsMessageAndTheNextFileIsStillDecrypted) {
    const std::string dir = fDir.string();
    const std::string text = "A plain text file that was never encrypted.\r\nLine two\n";
    struct TCase {
        const char* Name;
        std::function<std::string()> Make; // gives the argument
        int ExitCode;
        std::function<std::string(const std::string&)> Err;
        std::string Out; // before the next file's text
        bool Unprivileged = false;
    };
    const auto fails = [](const char* Reason) {
        return [Reason](const std::string& Path) { return CannotOpen(Path, Reason); };
    };
    const auto none = [](const std::string&) { return std::string(); };
    const TCase cases[] = {
        {"missing file", [&] { return dir + "/missing.log"; }, 1,
         fails("No such file or directory"), ""},
        {"directory",
         [&] {
             fs::create_directory(fDir / "dir.log");
             return dir + "/dir.log";
         },
         1, fails("Is a directory"), ""},
        {"FIFO with no writer",
         [&] {
             ::mkfifo((fDir / "fifo.log").c_str(), 0644);
             return dir + "/fifo.log";
         },
         1, fails("No process is writing to this pipe"), ""},
        {"/dev/zero", [] { return std::string("/dev/zero"); }, 1,
         fails("It is not a regular file or a pipe"), ""},
        {"/dev/null", [] { return std::string("/dev/null"); }, 1,
         fails("It is not a regular file or a pipe"), ""},
        {"symlink loop",
         [&] {
             fs::create_symlink(fDir / "loop-b", fDir / "loop-a");
             fs::create_symlink(fDir / "loop-a", fDir / "loop-b");
             return dir + "/loop-a";
         },
         1, fails("Too many levels of symbolic links"), ""},
        {"no read permission",
         [&] {
             const std::string path = Write("secret.log", Encrypted("hidden"));
             ::chmod(path.c_str(), 0600);
             if (::getuid() != 0) {
                 ::chmod(path.c_str(), 0);
             }
             return path;
         },
         1, fails("Permission denied"), "", true},
        {"empty file", [&] { return Write("empty.log", ""); }, 0, none, ""},
        {"one byte", [&] { return Write("one.log", "\x5a"); }, 0, none, Decrypted("\x5a")},
        {"name that is not UTF-8", [&] { return Write("log-\xff\xfe\xc3(.log", Encrypted("ok")); },
         0, none, "ok"},
        {"missing name that is not UTF-8", [&] { return dir + "/\xc3\x28\x80-missing.log"; }, 1,
         fails("No such file or directory"), ""},
        // A line break that would fake a line of output, a sequence that
        // would clear the screen: escaped, and the backslash before them.
        {"missing name with control characters",
         [&] { return dir + "/a\nvortelle-cat: fake\t\033[2J\177\\.log"; }, 1,
         [&](const std::string&) {
             return CannotOpen(dir + "/a\\nvortelle-cat: fake\\t\\033[2J\\177\\\\.log",
                               "No such file or directory");
         },
         ""},
        // The format has no integrity check: unencrypted text decrypts to
        // meaningless bytes of the same length, without an error.
        {"plain text file", [&] { return Write("plain.txt", text); }, 0, none, Decrypted(text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string arg = c.Make();
        // Tests run as root here, who may read anything: the unreadable file
        // is read as "nobody".
        const bool drop = c.Unprivileged && ::getuid() == 0;
        const TRun run = RunCat({VORTELLE_CAT_PATH, arg, Good()},
                                drop ? std::optional<uid_t>(kNobody) : std::nullopt);
        EXPECT_FALSE(run.TimedOut);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_EQ(run.Err, c.Err(arg));
        EXPECT_TRUE(run.Out == c.Out + fGoodPlain) << run.Out.size() << " bytes out";
    }
}

// The reading thread is told, through the read hook, to cut the file to half
// its size after its first read: what was read is written, then the error.
// The file is large enough to be decrypted through a mapping.
TEST_F(HostileFilesTest, AFileThatShrinksWhileItIsReadIsAnError) {
    std::mt19937 random(11);
    std::string plain(9 * 1024 * 1024 + 5, '\0');
    for (auto& c : plain) {
        c = static_cast<char>(random());
    }
    const std::string path = Write("cut.shrink", Encrypted(plain));
    const TRun run = RunCat({VORTELLE_SHRINKING_CAT_PATH, path, Good()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "vortelle-cat: Stream read error: \"" + path +
                           "\" became shorter while it was read\n");
    ASSERT_GE(run.Out.size(), fGoodPlain.size());
    const std::size_t cutOut = run.Out.size() - fGoodPlain.size();
    EXPECT_LE(cutOut, plain.size() / 2);
    EXPECT_EQ(cutOut % 16, 0u) << "the unfinished last block is not decrypted as a final one";
    EXPECT_TRUE(run.Out.compare(0, cutOut, plain, 0, cutOut) == 0);
    EXPECT_EQ(run.Out.substr(cutOut), fGoodPlain);
}

// The read hook of vortelle-cat-changing changes the file once half of it
// was read, with new times: cut and grown back to its size, or written over
// in place with its modification time put back (only its change time tells),
// is an error after the text read before the change, never the bytes after
// it; grown by the rest of the log, as a log is written, the whole text
// comes out. Large enough for the mapped path, and small.
TEST_F(HostileFilesTest, AFileChangedWhileItIsReadIsAnErrorButOneThatGrowsIsNot) {
    const std::string changed = "\" changed while it was read (same size, new modification or "
                                "change time)\n";
    std::mt19937 random(17);
    for (const std::size_t size : {std::size_t{9 * 1024 * 1024 + 5}, std::size_t{2 << 20}}) {
        // Text, so that only the change is reported.
        std::string plain(size, '\n');
        for (std::size_t i = 0; i < size; ++i) {
            if (i % 80 != 79) {
                plain[i] = static_cast<char>('a' + random() % 26);
            }
        }
        const std::string log = Encrypted(plain);
        for (const char* kind : {".regrow", ".rewrite", ".grow"}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + kind);
            const std::string path = Write(std::string("log") + kind, log);
            if (kind == std::string(".rewrite")) {
                Write(std::string("log") + kind + ".other", Encrypted(std::string(size, 'x')));
            } else if (kind == std::string(".grow")) {
                Write(std::string("log") + kind, log.substr(0, size / 2 + 3));
                Write(std::string("log") + kind + ".rest", log.substr(size / 2 + 3));
            }
            const TRun run = RunCat({VORTELLE_CHANGING_CAT_PATH, path, Good()});
            if (kind == std::string(".grow")) {
                EXPECT_EQ(run.ExitCode, 0);
                EXPECT_EQ(run.Err, "");
                EXPECT_TRUE(run.Out == plain + fGoodPlain) << run.OutSize << " bytes out";
                continue;
            }
            EXPECT_EQ(run.ExitCode, 1);
            EXPECT_EQ(run.Err, "vortelle-cat: Stream read error: \"" + path + changed);
            ASSERT_GE(run.Out.size(), fGoodPlain.size());
            const std::size_t before = run.Out.size() - fGoodPlain.size();
            EXPECT_GT(before, 0u) << "the text read before the change is written";
            EXPECT_LE(before, plain.size() / 2);
            EXPECT_TRUE(run.Out.compare(0, before, plain, 0, before) == 0);
            EXPECT_EQ(run.Out.substr(before), fGoodPlain);
        }
    }
}

// The files of /proc give their data with a size of 0: they are read to
// their end and judged by what comes, as standard input is (their bytes are
// no encrypted log). Before, the sample was chosen from the size 0, and
// nothing was judged.
TEST_F(HostileFilesTest, AnEmptyAtOpeningFileThatGivesDataIsJudgedByWhatComes) {
    for (const char* file : {"/proc/self/maps", "/proc/self/smaps"}) {
        SCOPED_TRACE(file);
        const TRun run = RunCat({VORTELLE_CAT_PATH, file, Good()});
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Err, std::string("vortelle-cat: ") + file +
                               ": this does not look like text (another pass phrase, or not an "
                               "encrypted log?)\n");
        EXPECT_GT(run.OutSize, fGoodPlain.size() + 1024);
        EXPECT_EQ(run.Tail.substr(run.Tail.size() - fGoodPlain.size()), fGoodPlain);
    }
}

// Standard output that takes nothing: the failed write is reported once and
// ends the run, whichever thread wrote, with nothing further decrypted.
TEST_F(HostileFilesTest, AFailedWriteEndsTheRun) {
    std::mt19937 random(5);
    std::string plain(3 * 1024 * 1024 + 9, '\0');
    for (auto& c : plain) {
        c = static_cast<char>(random());
    }
    const std::string log = Write("big.log", Encrypted(plain));
    struct TCase {
        const char* Name;
        std::function<int()> Open; // gives the descriptor of standard output
        std::string Reason;
    };
    const TCase cases[] = {
        {"a full device", [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); },
         "No space left on device"},
        {"a pipe nobody reads",
         [] {
             int ends[2] = {-1, -1};
             if (::pipe2(ends, O_CLOEXEC) == 0) {
                 ::close(ends[0]);
             }
             return ends[1];
         },
         "Broken pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int out = c.Open();
        ASSERT_GE(out, 0);
        const auto [exitCode, err] = RunIntoFailingOutput({VORTELLE_CAT_PATH, log, Good()}, out);
        ::close(out);
        EXPECT_EQ(exitCode, 1);
        EXPECT_EQ(err, "vortelle-cat: Cannot write to standard output. " + c.Reason + "\n");
    }
}

// Beyond 4 GiB, sizes and offsets no longer fit 32 bits. Every block of an
// all-zero log decrypts to the same bytes after the first, so a small
// all-zero log gives the expected start and end.
TEST_F(HostileFilesTest, ASparseFileLargerThan4GiB) {
    const std::uint64_t size = (std::uint64_t{4} << 30) + 17;
    const fs::path path = fDir / "sparse.log";
    std::ofstream(path).close();
    fs::resize_file(path, size);
    const std::string small = Decrypted(std::string(64 + 17, '\0'));

    const TRun run =
        RunCat({VORTELLE_CAT_PATH, path.string()}, std::nullopt, std::chrono::seconds(600));
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Zeros all through: decrypted all the same, and said to be no log.
    EXPECT_EQ(run.Err, "vortelle-cat: " + path.string() +
                           ": 4.0 GiB of zero bytes from offset 0 to the end: not encrypted data "
                           "(the file may have been cut short by a crash)\n");
    EXPECT_EQ(run.OutSize, size);
    EXPECT_EQ(run.Out.substr(0, 48), small.substr(0, 48));
    EXPECT_EQ(run.Tail, small.substr(small.size() - 64));
}

} // namespace
} // namespace vortelle
