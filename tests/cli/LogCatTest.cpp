/*
 * Runs built copies of vortelle-cat as child processes and compares standard output, standard
 * error and exit status with what the input must give. The fixture makes a temporary folder with
 * one small encrypted log; a test adds files with Write, starts the program with Cat, or with
 * RunProcess for another build or a longer limit, and checks the result. Expected output comes
 * from the plain text a test encrypted itself, or from DecryptData where the pass phrase or the
 * input is wrong. The statuses expected are 0 for a finished run, even with warnings, 1 for a
 * failed file or pass phrase, and 2 for a refused command line.
 */
#include "cli/ChunkPipeline.h"
#include "crypto/Encryption.h"
#include "logcore/LogTime.h"
#include "sysutil/File.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vortelle {
namespace {

namespace fs = std::filesystem;
using test::RunProcess;
using test::TProcessResult;

// The value shipped in vortelle.conf beside the built executables.
const ByteString kDeployed = "3E1A7C20-46B8-4F1D-8E02-1C9B5A7E64D3";

// Binary mode keeps CR LF and other bytes as they are on Windows too. A file that cannot be opened
// gives an empty string and no error, so a caller that compares against it has to make sure that
// it got something.
std::string ReadFile(const fs::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Google Test builds a new fixture for each test, so each has its own folder and a fresh a.log,
// and a test may overwrite or hold open its files without touching another's.
class LogCatTest : public ::testing::Test {
protected:
    // The text mixes CR LF, a lone LF and an end without a break, so output that changed or added
    // line breaks would differ from fPlain. It is encrypted with the pass phrase the program is
    // configured with, so a.log decrypts with no options.
    void SetUp() override {
        const std::string plain = "first line\r\nsecond line\nno break at the end";
        fPlain = plain;
        Write("a.log", EncryptData(plain, kDeployed, "", "SHA1"));
    }

    // Puts Bytes in the test's folder under Name and returns the full path, ready to pass as an
    // argument. An older file of that name is replaced. Name may hold a subfolder, such as
    // "bin/vortelle.conf", but the folder must exist already.
    fs::path Write(const std::string& Name, const std::string& Bytes) {
        const fs::path path = fDir / Name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before a child process is started to read it.
        std::ofstream(path, std::ios::binary) << Bytes;
        return path;
    }

    // Args holds only what follows the program's name; it is taken by value because the path goes
    // in front of it here. Input becomes the child's standard input and Environment holds
    // NAME=value settings. The limit is 20 seconds, so tests over many megabytes call RunProcess
    // themselves with 60.
    static TProcessResult Cat(std::vector<std::string> Args, const std::string& Input = {},
                              const std::vector<std::string>& Environment = {}) {
        Args.insert(Args.begin(), VORTELLE_CAT_PATH);
        return RunProcess(Args, Input, std::chrono::seconds(20), Environment);
    }

    // Must stay declared before fDir: members are initialised in the order of declaration, and
    // fDir takes its path from this one.
    test::TTempDir fTemp;
    const fs::path fDir = fTemp.Path();
    // What a.log must decrypt to; set by SetUp, not by the constructor.
    std::string fPlain;
};

// With no options the pass phrase comes from the settings beside the executable. Standard error
// has to be empty as well, so neither a warning nor a notice may appear for an ordinary log.
TEST_F(LogCatTest, DecryptsWithTheConfiguredPassPhrase) {
    const auto result = Cat({(fDir / "a.log").string()});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, fPlain);
    EXPECT_EQ(result.Err, "");
}

// The three files end in LF, in CR LF and in nothing, yet the logs were encrypted with the bare
// "my pass phrase": the line break must be dropped before the key is derived. With "none" the 14
// bytes are used as the key directly, so one byte left over would give other output.
TEST_F(LogCatTest, PassPhraseFileWithEachKeyDerivation) {
    struct TCase {
        // The value given to --hash on the command line.
        const char* Hash;
        // The name EncryptData knows the same derivation by. They differ in one case: "none" for
        // the program is "raw" here.
        ByteString HashName;
        std::string FileContent;
    };
    const TCase cases[] = {
        {"SHA1", "SHA1", "my pass phrase\n"},
        {"MD5", "MD5", "my pass phrase\r\n"},
        {"none", "raw", "my pass phrase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Hash);
        const std::string plain = std::string("log for ") + c.Hash + "\n" + std::string(100, 'x');
        // Both files are written anew in each round under the same names, so a round depends only
        // on its own case.
        const fs::path log = Write("p.log", EncryptData(plain, "my pass phrase", "", c.HashName));
        const fs::path phrase = Write("phrase", c.FileContent);
        const auto result =
            Cat({"--passphrase-file", phrase.string(), "--hash", c.Hash, log.string()});
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Out, plain);
        // The plain text does not hold the pass phrase, so finding it in either stream could only
        // mean that the program printed it.
        EXPECT_EQ(result.Out.find("my pass phrase"), std::string::npos);
        EXPECT_EQ(result.Err.find("my pass phrase"), std::string::npos);
    }
}

// No FILE at all and a FILE of "-" must both read standard input, and give the same bytes.
TEST_F(LogCatTest, ReadsStandardInputInPiecesOfAnySize) {
    // The seed is fixed, and std::mt19937 gives the same sequence everywhere, so a failure can be
    // repeated with the same bytes.
    std::mt19937 random(3);
    // 3145735 bytes are 196608 blocks of 16 and 7 bytes over, so the last block is partial. Random
    // content holds CR, LF, zero and 0x1A bytes too, which a stream in text mode would change.
    std::string plain(3 * 1024 * 1024 + 7, '\0');
    for (auto& c : plain) {
        c = static_cast<char>(random());
    }
    const std::string log = EncryptData(plain, kDeployed, "", "SHA1");
    const auto none = Cat({}, log);
    EXPECT_EQ(none.ExitCode, 0) << none.Err;
    // Compared inside EXPECT_TRUE, not with EXPECT_EQ, so that a failure does not print megabytes
    // of random bytes. The other large outputs are compared in the same way.
    EXPECT_TRUE(none.Out == plain) << "no file: standard input";
    const auto dash = Cat({"-"}, log);
    EXPECT_EQ(dash.ExitCode, 0) << dash.Err;
    EXPECT_TRUE(dash.Out == plain) << "- is standard input";
}

// Logs of sizes about the chunks' (a partial last block among them), all
// decrypted in one run, alike whether the two threads share a file or one
// thread reads and decrypts it alone.
TEST_F(LogCatTest, EveryWayOfReadingGivesTheSameBytes) {
    // Taken from the pipeline itself, so the sizes below stay on its boundaries if the chunk size
    // or the count of slots is changed.
    constexpr std::size_t kChunk = TChunkPipeline::kDefaultChunkSize;
    // The bytes that the slots hold together. A log longer than this needs a slot to be used
    // again.
    constexpr std::size_t kRing = TChunkPipeline::kSlots * kChunk;
    // The last one takes the slots round more than once.
    const std::size_t sizes[] = {0,
                                 1,
                                 15,
                                 16,
                                 17,
                                 kChunk - 1,
                                 kChunk,
                                 kChunk + 1,
                                 kChunk + 21,
                                 2 * kChunk - 3,
                                 kRing + kChunk + 9};
    // One generator runs on through all the logs, so their contents differ and two logs written in
    // the wrong order would be noticed.
    std::mt19937 random(7);
    std::vector<std::string> args;
    std::string expected;
    for (const std::size_t size : sizes) {
        std::string plain(size, '\0');
        for (auto& c : plain) {
            c = static_cast<char>(random());
        }
        args.push_back(Write("size-" + std::to_string(size) + ".log",
                             EncryptData(plain, kDeployed, "", "SHA1"))
                           .string());
        // Grows in the order of the arguments, since the program writes the files one after
        // another with nothing between them.
        expected += plain;
    }
    // The first program may share a file between two threads, the second works as on one
    // processor. Both get the same arguments and must meet the same expected bytes.
    for (const char* program : {VORTELLE_CAT_PATH, VORTELLE_ONE_PROCESSOR_CAT_PATH}) {
        SCOPED_TRACE(program);
        std::vector<std::string> run = args;
        run.insert(run.begin(), program);
        const auto result = RunProcess(run, {}, std::chrono::seconds(60));
        // Only the status is checked here, not standard error: random bytes may well draw the
        // warning that the output does not look like text, which leaves the status at 0.
        EXPECT_EQ(result.ExitCode, 0);
        // Has to be an ASSERT: the loop below compares by offset, and std::string::compare throws
        // when the offset lies past the end of a shorter output.
        ASSERT_EQ(result.Out.size(), expected.size());
        // The first log that differs, by its size.
        std::size_t at = 0;
        // The logs lie end to end, so each begins at the sum of the sizes before it: the log of 17
        // bytes is compared from 0 + 1 + 15 + 16 = 32.
        for (const std::size_t size : sizes) {
            EXPECT_TRUE(result.Out.compare(at, size, expected, at, size) == 0)
                << "the log of " << size << " bytes";
            at += size;
        }
    }
}

#ifdef _WIN32
// The system's own description of a Windows error, as messages show it.
std::string WindowsMessage(DWORD Code) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // here, which is why the address of this pointer is passed, cast to LPWSTR, and why LocalFree
    // must follow once the text is copied.
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // A path is used for its conversion from UTF-16 to UTF-8, whatever the ANSI code page is. The
    // result is a copy, so the system's buffer can be freed next.
    const std::u8string text = fs::path(std::wstring(buffer, length)).u8string();
    ::LocalFree(buffer);
    std::string description(text.begin(), text.end());
    // Takes off the line break, blanks and full stop that end a system message: "...the file
    // specified.\r\n" becomes "...the file specified". The cast matters in other languages: where
    // char is signed, UTF-8 bytes from 0x80 up would be negative, count as 32 or less, and the
    // last letters would go too.
    while (!description.empty() &&
           (static_cast<unsigned char>(description.back()) <= 32 || description.back() == '.')) {
        description.pop_back();
    }
    return description;
}

// The Windows counterpart: no FIFOs, devices by their Win32 names, the
// system's own descriptions, and names outside ASCII given in UTF-16.
TEST_F(LogCatTest, FailuresAreReportedPerFileAndTheRestGoesOn) {
    Write("b.log", EncryptData("bee", kDeployed, "", "SHA1"));
    fs::create_directory(fDir / "dir.log");
    Write("empty.log", "");
    // A Cyrillic letter, an accented Latin one and a character that needs two UTF-16 units: no
    // single ANSI code page holds this name, so it survives only if it is passed and opened as
    // Unicode.
    const fs::path wide = fDir / L"\u0436\u00E9\U0001F600.log";
    // Opened through the path itself and not with Write, whose narrow Name could not carry these
    // characters.
    std::ofstream(wide, std::ios::binary) << EncryptData("wide", kDeployed, "", "SHA1");
    // Arguments and expected messages are built in UTF-8. Path.string() would go through the ANSI
    // code page and lose the wide name.
    const auto utf8 = [](const fs::path& Path) {
        const std::u8string text = Path.u8string();
        return std::string(text.begin(), text.end());
    };
    const std::string dir = utf8(fDir);
    struct TCase {
        std::string Arg;
        std::string Error; // empty: decrypted
    };
    // The failing files stand between good ones, so a run that stopped at the first failure would
    // lack "bee" and "wide". The empty log is no failure: it adds nothing to either stream.
    const TCase cases[] = {
        {dir + "\\a.log", ""},
        {dir + "\\missing.log", "vortelle-cat: Cannot open file \"" + dir + "\\missing.log\". " +
                                    WindowsMessage(ERROR_FILE_NOT_FOUND) + "\n"},
        {dir + "\\dir.log",
         "vortelle-cat: Cannot open file \"" + dir + "\\dir.log\". Is a directory\n"},
        {"\\\\.\\NUL", "vortelle-cat: Cannot open file \"" + DisplayName("\\\\.\\NUL") +
                           "\". It is not a regular file or a pipe\n"},
        {dir + "\\.\\b.log", ""},
        {dir + "\\empty.log", ""},
        {utf8(wide), ""},
    };
    std::vector<std::string> args;
    std::string expectedErr;
    // Errors are joined in the order of the arguments, as the program is to report them. A
    // decrypted file adds an empty string.
    for (const auto& c : cases) {
        args.push_back(c.Arg);
        expectedErr += c.Error;
    }
    const auto result = Cat(args);
    EXPECT_FALSE(result.TimedOut);
    // One failed file is enough for status 1, however many of the others were decrypted.
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Out, fPlain + "bee" + "wide");
    EXPECT_EQ(result.Err, expectedErr);
}

// vortelle-cat reads a log its application still has open for writing, as
// it does on other systems.
TEST_F(LogCatTest, ALogAnotherProcessWritesIsRead) {
    // Append mode opens the file for writing without emptying it; a plain std::ofstream would cut
    // it to nothing. The stream lives to the end of the test, so the file is still held open while
    // the child reads it.
    std::ofstream writer(fDir / "a.log", std::ios::binary | std::ios::app);
    ASSERT_TRUE(writer.is_open());
    const std::u8string name = (fDir / "a.log").u8string();
    const auto held = Cat({std::string(name.begin(), name.end())});
    EXPECT_EQ(held.ExitCode, 0) << held.Err;
    EXPECT_EQ(held.Out, fPlain);
}

// A log that its application cuts while vortelle-cat reads it (here the read
// hook of vortelle-cat-shrinking halves it after the first read): what was
// read is written, then the error, and the next file is still decrypted.
TEST_F(LogCatTest, ALogThatShrinksWhileItIsReadIsAnError) {
    std::mt19937 random(11);
    std::string plain(3 * 1024 * 1024 + 5, '\0');
    for (auto& c : plain) {
        c = static_cast<char>(random());
    }
    // The name is turned into UTF-8 bytes because it is both an argument and part of the expected
    // message.
    const std::u8string name =
        Write("cut.shrink", EncryptData(plain, kDeployed, "", "SHA1")).u8string();
    const std::string path(name.begin(), name.end());
    const auto run = RunProcess({VORTELLE_SHRINKING_CAT_PATH, path, (fDir / "a.log").string()}, {},
                                std::chrono::seconds(20));
    EXPECT_EQ(run.ExitCode, 1);
    // The whole of standard error is compared, so this error has to stand alone: no warning about
    // the look of the output may follow, although the bytes written are random.
    EXPECT_EQ(run.Err, "vortelle-cat: Stream read error: \"" + path +
                           "\" became shorter while it was read\n");
    // Guards the subtraction below: the sizes are unsigned, so an output shorter than fPlain would
    // wrap round to a huge cutOut.
    ASSERT_GE(run.Out.size(), fPlain.size());
    // How much of the cut log was written depends on the reads that came before the cut, so it is
    // worked out from the total: what is left after the second file's text is taken off.
    const std::size_t cutOut = run.Out.size() - fPlain.size();
    // The file was halved, so of its 3145733 bytes no more than 1572866 can have been written. A
    // larger figure would mean output for bytes that were no longer there.
    EXPECT_LE(cutOut, plain.size() / 2);
    // What was written must be an exact beginning of the plain text, with no gap or filler where
    // the file ended early.
    EXPECT_TRUE(run.Out.compare(0, cutOut, plain, 0, cutOut) == 0);
    EXPECT_EQ(run.Out.substr(cutOut), fPlain);
}

// The missing folder before ".." is found by resolving it, which gives the
// C runtime's description.
TEST_F(LogCatTest, RelativeNamesAreReportedByTheirFullPath) {
    // The message is expected to hold the full path, built on this process's working directory.
    // The check relies on the child running in that same directory.
    const std::u8string cwd = fs::current_path().u8string();
    const auto result = Cat({"no\\such\\..\\file.log"});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err, "vortelle-cat: Cannot open file \"" +
                              std::string(cwd.begin(), cwd.end()) +
                              "\\no\\file.log\". No such file or directory\n");
}
#else
// A failed file is reported and the others are still decrypted, in order.
TEST_F(LogCatTest, FailuresAreReportedPerFileAndTheRestGoesOn) {
    // The letters of b.log stand after the failing files in the arguments, so they reach the
    // output only if the run went on.
    Write("b.log", EncryptData("bee", kDeployed, "", "SHA1"));
    // Nobody opens this pipe for writing. A plain blocking open for reading would wait for a
    // writer for ever, so the program has to find this out and report it.
    const fs::path fifo = fDir / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::mkdir((fDir / "dir.log").c_str(), 0700);
    Write("empty.log", "");

    struct TCase {
        std::string Arg;
        std::string Error; // empty: decrypted
    };
    const std::string dir = fDir.string();
    // /dev/zero never ends, so it has to be refused by its kind before it is read. The path with
    // "/./" must open like any other, and the empty log is decrypted to nothing without an error.
    const TCase cases[] = {
        {dir + "/a.log", ""},
        {dir + "/missing.log",
         "vortelle-cat: Cannot open file \"" + dir + "/missing.log\". No such file or directory\n"},
        {dir + "/dir.log",
         "vortelle-cat: Cannot open file \"" + dir + "/dir.log\". Is a directory\n"},
        {dir + "/fifo.log", "vortelle-cat: Cannot open file \"" + dir +
                                "/fifo.log\". No process is writing to this pipe\n"},
        {"/dev/zero",
         "vortelle-cat: Cannot open file \"/dev/zero\". It is not a regular file or a pipe\n"},
        {dir + "/./b.log", ""},
        {dir + "/empty.log", ""},
    };
    std::vector<std::string> args;
    std::string expectedErr;
    // One run takes the whole list, so expectedErr is the errors in argument order, with nothing
    // added for the files that decrypt.
    for (const auto& c : cases) {
        args.push_back(c.Arg);
        expectedErr += c.Error;
    }
    const auto result = Cat(args);
    EXPECT_FALSE(result.TimedOut) << "a pipe without a writer must not hang";
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Out, fPlain + "bee");
    EXPECT_EQ(result.Err, expectedErr);
}

// The name is resolved as text, without asking whether "such" exists: "no/such/../file.log" loses
// "such/.." and is reported as the working directory with "/no/file.log".
TEST_F(LogCatTest, RelativeNamesAreReportedByTheirFullPath) {
    const std::string cwd = fs::current_path().string();
    const auto result = Cat({"no/such/../file.log"});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err, "vortelle-cat: Cannot open file \"" + cwd +
                              "/no/file.log\". No such file or directory\n");
}
#endif

// Byte E9 is U+00E9 in code page 1252, C3 A9 in UTF-8, and byte 80 is the euro sign U+20AC, E2 82
// AC. Both are invalid as UTF-8 where they stand, so output passed on unchanged and output
// converted cannot be mistaken for each other.
TEST_F(LogCatTest, Utf8OutputUsesTheCodePage) {
#ifdef _WIN32
    // The expected bytes hold for code page 1252 only, and on Windows the page belongs to the
    // system and cannot be chosen through LC_ALL.
    if (::GetACP() != 1252) {
        GTEST_SKIP() << "the system's ANSI code page is not 1252";
    }
#endif
    const fs::path log = Write("cp.log", EncryptData("caf\xE9 \x80 5\n", kDeployed, "", "SHA1"));
    const auto raw = Cat({log.string()}, {}, {"LC_ALL=de_DE.UTF-8"});
    EXPECT_EQ(raw.Out, "caf\xE9 \x80 5\n") << "plain bytes unchanged by default";
    // Both locales used in this test have UTF-8 as their own character set, yet different results
    // are expected of them: it is the language that selects the code page a log is read in.
    const auto utf8 = Cat({"--utf8", log.string()}, {}, {"LC_ALL=de_DE.UTF-8"});
    EXPECT_EQ(utf8.ExitCode, 0) << utf8.Err;
    EXPECT_EQ(utf8.Out, "caf\xC3\xA9 \xE2\x82\xAC 5\n");
#ifdef _WIN32
    // Windows takes the ANSI code page from the system, which wine sets from
    // the locale once for all its processes: the Cyrillic page is looked at
    // by sysutil_tests_cyrillic_ansi_code_page.
    return;
#endif
    // The same file with a Russian locale: E9 becomes U+0439, D0 B9 in UTF-8, and 80 becomes
    // U+0402, D0 82.
    const auto cyrillic = Cat({"--utf8", log.string()}, {}, {"LC_ALL=ru_RU.UTF-8"});
    EXPECT_EQ(cyrillic.Out, "caf\xD0\xB9 \xD0\x82 5\n") << "1251: E9 is й, 80 is Ђ";
}

// A pass phrase that cannot be used ends the run with status 1. Where the output is checked it
// must be empty, so no bytes are written before the key is known to be good.
TEST_F(LogCatTest, UnusablePassPhrases) {
    const fs::path log = fDir / "a.log";
    // The file holds just a line break. Once that is dropped nothing is left, and an empty pass
    // phrase is refused, not used to derive a key.
    const auto empty = Cat({"--passphrase-file", Write("empty", "\n").string(), log.string()});
    EXPECT_EQ(empty.ExitCode, 1);
    EXPECT_EQ(empty.Out, "");
    EXPECT_NE(empty.Err.find("is empty"), std::string::npos) << empty.Err;

    // The 36-byte configured pass phrase is too long to be a raw key.
    const auto raw = Cat({"--hash", "none", log.string()});
    EXPECT_EQ(raw.ExitCode, 1);
    EXPECT_EQ(raw.Out, "");
    // A search backwards that may only match at position 0 tests how the message begins; the sizes
    // that may follow are left open.
    EXPECT_EQ(raw.Err.rfind("vortelle-cat: Invalid key size", 0), 0u) << raw.Err;
    EXPECT_EQ(raw.Err.find(kDeployed), std::string::npos) << "never the pass phrase";

    const auto missing = Cat({"--passphrase-file", (fDir / "nope").string(), log.string()});
    EXPECT_EQ(missing.ExitCode, 1);
#ifdef _WIN32
    EXPECT_NE(missing.Err.find(WindowsMessage(ERROR_FILE_NOT_FOUND)), std::string::npos);
#else
    EXPECT_NE(missing.Err.find("No such file or directory"), std::string::npos);
#endif
}

// Mistakes in the command line give status 2, while --help and --version give 0 and write to
// standard output.
TEST_F(LogCatTest, UsageHelpAndVersion) {
    struct TCase {
        std::vector<std::string> Args;
        int ExitCode;
        // Only the beginning of the output is compared. An empty one is stricter: the output must
        // then be empty as a whole.
        std::string OutStart;
        // Compared as a beginning too, but an empty one puts no condition on standard error.
        std::string ErrStart;
        // Has a default so that the cases that need no standard input can leave it out.
        std::string Input = {};
    };
    // The expected text ends in "Try", the start of the closing hint, which shows that the hint
    // follows on a line of its own.
    const std::string bothFromStandardInput =
        "vortelle-cat: '--passphrase-file -' reads the pass phrase from standard input, so the log "
        "cannot be read from there too (name it as FILE)\nvortelle-cat: Try";
    // The encrypted bytes, not the plain text. Put after a good pass phrase on standard input they
    // make a request that could be decrypted, so the empty output shows that the refusal came
    // first.
    const std::string log = ReadFile(fDir / "a.log");
    // Leaving FILE out and naming "-" are the same request and must get the same refusal. The
    // value "sha1" is refused although "SHA1" is valid: values of --hash are case-sensitive.
    const TCase cases[] = {
        {{"--bogus"}, 2, "", "vortelle-cat: unknown option '--bogus'\n"},
        // Refused before standard input is read: nothing is decrypted.
        {{"--passphrase-file", "-"}, 2, "", bothFromStandardInput, kDeployed + "\n" + log},
        {{"--passphrase-file", "-", "-"}, 2, "", bothFromStandardInput, kDeployed + "\n" + log},
        {{"--hash", "sha1"}, 2, "", "vortelle-cat: invalid value 'sha1' for --hash"},
        {{"--passphrase-file"}, 2, "", "vortelle-cat: option '--passphrase-file' needs a value"},
        {{"--help"}, 0, "Usage: vortelle-cat [OPTION]... [FILE]...", ""},
        {{"--version"}, 0, "vortelle-cat 1.0.2.1\n", ""},
    };
    for (const auto& c : cases) {
        // Names the case by its first argument, so a case must have at least one.
        SCOPED_TRACE(c.Args.front());
        const auto result = Cat(c.Args, c.Input);
        EXPECT_EQ(result.ExitCode, c.ExitCode);
        EXPECT_EQ(result.Out.substr(0, c.OutStart.size()), c.OutStart);
        if (c.OutStart.empty()) {
            EXPECT_EQ(result.Out, "");
        }
        EXPECT_EQ(result.Err.substr(0, c.ErrStart.size()), c.ErrStart);
    }
}

TEST_F(LogCatTest, TheSampleLogDecryptsToItsPlainText) {
    const fs::path samples = VORTELLE_SAMPLES_DIR;
    const auto result = Cat({(samples / "sample.log").string()});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, ReadFile(samples / "sample.txt"));
    // ReadFile gives an empty string for a file it cannot open, so the comparison above could hold
    // between two empty texts. This makes sure that there was a real text to compare.
    EXPECT_GT(result.Out.size(), 100u);
}

// Bytes that do not look like text after decryption are pointed out, under
// the name the user gave, and still written: the decryption itself did not
// fail, so the exit status stays 0.
TEST_F(LogCatTest, WarnsWhenTheOutputDoesNotLookLikeText) {
    // Each line holds the byte E9, which is not valid UTF-8 by itself. Text in a single-byte code
    // page must still be taken for text, or each such log would draw the warning.
    std::string plain;
    // The loop runs until the text reaches 200000 bytes and adds whole lines, so it ends in a
    // complete line a little past that size.
    for (int i = 0; plain.size() < 200000; ++i) {
        plain += "2026-03-14 09:26:01." + std::to_string(i % 1000) + " INFO worker " +
                 std::to_string(i) + " caf\xE9 served the request\r\n";
    }
    // Not the configured pass phrase, so the cases that mean to read these logs must name a phrase
    // file.
    const ByteString right = "right pass phrase";
    const fs::path log = Write("big.log", EncryptData(plain, right, "", "SHA1"));
    const fs::path plainFile = Write("plain.txt", plain);
    // Ten bytes are too few to tell text from garbage, so a wrong pass phrase must pass without a
    // warning here.
    const fs::path tiny = Write("tiny.log", EncryptData("ok: ready\n", right, "", "SHA1"));
    const fs::path rightPhrase = Write("right", right + "\n");
    const fs::path wrongPhrase = Write("wrong", "wrong pass phrase\n");
    const fs::path samples = VORTELLE_SAMPLES_DIR;
    const std::string warning =
        ": this does not look like text (another pass phrase, or not an encrypted log?)\n";
    // Named with "/./": the message keeps the name as given, not the full path.
    const std::string logArg = fDir.string() + "/./big.log";

    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        std::string Input;
        std::string Out;
        std::string Err;
    };
    // With a wrong phrase the expected output is what DecryptData makes of the same bytes with
    // that phrase: garbage, but exact garbage. With two files on the command line the judgement is
    // made for each by itself, so only the first is named.
    const TCase cases[] = {
        {"the right pass phrase",
         {"--passphrase-file", rightPhrase.string(), logArg},
         "",
         plain,
         ""},
        {"the shipped sample log",
         {(samples / "sample.log").string()},
         "",
         ReadFile(samples / "sample.txt"),
         ""},
        {"another pass phrase",
         {"--passphrase-file", wrongPhrase.string(), logArg},
         "",
         DecryptData(ReadFile(log), "wrong pass phrase", "", "SHA1"),
         "vortelle-cat: " + logArg + warning},
        {"another pass phrase on standard input",
         {"--passphrase-file", wrongPhrase.string()},
         ReadFile(log),
         DecryptData(ReadFile(log), "wrong pass phrase", "", "SHA1"),
         "vortelle-cat: standard input" + warning},
        {"a file that is not encrypted",
         {"--passphrase-file", rightPhrase.string(), plainFile.string()},
         "",
         DecryptData(plain, right, "", "SHA1"),
         "vortelle-cat: " + plainFile.string() + warning},
        {"only the file that does not look like text",
         {"--passphrase-file", rightPhrase.string(), plainFile.string(), log.string()},
         "",
         DecryptData(plain, right, "", "SHA1") + plain,
         "vortelle-cat: " + plainFile.string() + warning},
        {"a log too short to judge",
         {"--passphrase-file", wrongPhrase.string(), tiny.string()},
         "",
         DecryptData(ReadFile(tiny), "wrong pass phrase", "", "SHA1"),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto result = Cat(c.Args, c.Input);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        // The output must be complete in the cases with a warning too, since the warning does not
        // hold anything back.
        EXPECT_TRUE(result.Out == c.Out) << "the output is written all the same";
        EXPECT_EQ(result.Err, c.Err);
    }
}

// Runs of repeated cipher blocks (zeros a crash left, erased flash, one block
// copied over) are reported on standard error, each from its first block,
// with the output and the exit status as they were: the text before a run
// reads as before. A file of 9 MiB and more is decrypted through a mapping,
// whose chunks (and the end of the mapped part) a run crosses here.
TEST_F(LogCatTest, ReportsRunsOfRepeatedCipherBlocks) {
    // Numbered lines, so that no two are alike, cut to exactly Size bytes. The cut may fall inside
    // the last line.
    const auto textOf = [](std::size_t Size) {
        std::string text;
        for (int i = 0; text.size() < Size; ++i) {
            text += "2026-03-14 09:26:01 INFO request " + std::to_string(i) + " served\r\n";
        }
        text.resize(Size);
        return text;
    };
    // Overwrites the encrypted bytes from From up to, but not including, To, in the same half-open
    // form as the offsets in the messages.
    const auto fill = [](std::string& Log, std::size_t From, std::size_t To, char Byte) {
        std::fill(Log.begin() + static_cast<std::ptrdiff_t>(From),
                  Log.begin() + static_cast<std::ptrdiff_t>(To), Byte);
    };
    // Added only to a run of zeros that reaches the end of the file. Runs that stop earlier get
    // the first half of the sentence without the guess about a crash.
    const std::string crash =
        ": not encrypted data (the file may have been cut short by a crash)\n";

    // Of 65536 bytes the second 32768 become zeros, hence "32 KiB of zero bytes from offset 32768
    // to the end".
    const std::string halfPlain = textOf(64 * 1024);
    std::string half = EncryptData(halfPlain, kDeployed, "", "SHA1");
    fill(half, 32 * 1024, half.size(), '\0');
    const fs::path halfLog = Write("half.log", half);

    // There is no encrypted data at all here: the run begins at offset 0, so no plain text comes
    // before it.
    const fs::path zeros = Write("zeros.log", std::string(1 << 20, '\0'));

    constexpr std::size_t kMiB = 1 << 20;
    // Over 9 MiB, so that the file is read through a mapping, with 5 bytes after the last whole
    // block of 16.
    const std::string bigPlain = textOf(10 * kMiB + 5);
    std::string big = EncryptData(bigPlain, kDeployed, "", "SHA1");
    // The run goes from 3145808 to 8392704, which is 5246896 bytes or 5.0 MiB when rounded. The
    // offset 80 is five whole blocks, so the run begins on a block boundary, though not on a round
    // chunk size.
    fill(big, 3 * kMiB + 80, 8 * kMiB + 4096, '\0');
    // A second run, of another byte and after a stretch of good data, must be reported by itself
    // and with its own byte value.
    fill(big, 9 * kMiB, 9 * kMiB + 1024, '\xFF');
    const fs::path bigLog = Write("big.log", big);

    // A hostile file: a short run every 96 bytes.
    std::string hostile = EncryptData(textOf(64 * 1024), kDeployed, "", "SHA1");
    // Counts the runs made. The count is needed after the loop for the line that sums up the runs
    // not listed one by one.
    std::size_t runs = 0;
    std::string hostileErr;
    // Each run is two blocks of zeros followed by 64 bytes left alone. The log has 65536 bytes, so
    // the last run starts at 682 * 96 = 65472, which makes 683 runs. It ends at 65504, short of
    // the end of the file, so it too counts as a run inside the log.
    for (std::size_t at = 0; at + 64 <= hostile.size(); at += 96, ++runs) {
        fill(hostile, at, at + 32, '\0');
        // Only the first eight runs get a line of their own, so standard error stays short however
        // many runs a log has.
        if (runs < 8) {
            hostileErr += "vortelle-cat: HOSTILE: 32 bytes of zero bytes from offset " +
                          std::to_string(at) + " to offset " + std::to_string(at + 32) +
                          ": not encrypted data\n";
        }
    }
    const fs::path hostileLog = Write("hostile.log", hostile);
    // The remaining 683 - 8 = 675 runs share one line, which speaks of repeated blocks in general
    // because such runs need not be of the same byte.
    hostileErr += "vortelle-cat: HOSTILE: " + std::to_string(runs - 8) +
                  " more runs of repeated 16-byte blocks further on: not encrypted data\n" +
                  // What the runs decrypt to is garbage, and the judgement says so too.
                  "vortelle-cat: HOSTILE: this does not look like text (another pass phrase, or "
                  "not an encrypted log?)\n";

    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        std::string Input;
        // The encrypted bytes the program was given, by file or by standard input, kept to work
        // out the expected output from.
        std::string Log;
        // The plain text that reads as before: up to the first run.
        std::string Before;
        std::string Err;
    };
    // An exact size is shown without a decimal, as in "1 KiB", and a rounded one with it, as in
    // "5.0 MiB". The runs come in the order of their offsets, and neither reaches the end of the
    // file, so the words about a crash are absent.
    const std::string bigErr =
        "vortelle-cat: " + bigLog.string() + ": 5.0 MiB of zero bytes from offset " +
        std::to_string(3 * kMiB + 80) + " to offset " + std::to_string(8 * kMiB + 4096) +
        ": not encrypted data\n" + "vortelle-cat: " + bigLog.string() +
        ": 1 KiB of 0xFF bytes from offset " + std::to_string(9 * kMiB) + " to offset " +
        std::to_string(9 * kMiB + 1024) + ": not encrypted data\n";
    const TCase cases[] = {
        {"a log whose second half is zeros",
         {halfLog.string()},
         "",
         half,
         halfPlain.substr(0, 32 * 1024),
         "vortelle-cat: " + halfLog.string() +
             ": 32 KiB of zero bytes from offset 32768 to the end" + crash},
        {"the same on standard input",
         {},
         half,
         half,
         halfPlain.substr(0, 32 * 1024),
         "vortelle-cat: standard input: 32 KiB of zero bytes from offset 32768 to the end" + crash},
        {"a file of zeros",
         {zeros.string()},
         "",
         std::string(1 << 20, '\0'),
         "",
         "vortelle-cat: " + zeros.string() + ": 1 MiB of zero bytes from offset 0 to the end" +
             crash},
        {"runs across mapped chunks",
         {bigLog.string()},
         "",
         big,
         bigPlain.substr(0, 3 * kMiB + 80),
         bigErr},
        {"many runs", {hostileLog.string()}, "", hostile, "", hostileErr},
    };
    // The same messages are expected of both programs: a run that crosses from one chunk to the
    // next must be joined into one, whichever thread met its parts.
    for (const char* program : {VORTELLE_CAT_PATH, VORTELLE_ONE_PROCESSOR_CAT_PATH}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(program) + ": " + c.Name);
            std::vector<std::string> args = c.Args;
            args.insert(args.begin(), program);
            const auto result = RunProcess(args, c.Input, std::chrono::seconds(60));
            EXPECT_EQ(result.ExitCode, 0) << result.Err;
            std::string err = result.Err;
            // The expected text for this log was built before its path was known and says HOSTILE
            // instead. In the other cases the path is not found and the text stays as it is.
            if (const auto at = err.find(hostileLog.string()); at != std::string::npos) {
                // Replaces one occurrence at a time. The word put in does not contain the path, so
                // the search comes to an end.
                for (auto p = at; (p = err.find(hostileLog.string())) != std::string::npos;) {
                    err.replace(p, hostileLog.string().size(), "HOSTILE");
                }
            }
            EXPECT_EQ(err, c.Err);
            // The output is the decryption of the file as it is, byte for byte.
            ASSERT_EQ(result.Out.size(), c.Log.size());
            // Damaged blocks are decrypted like any others, not skipped or blanked, so decrypting
            // the whole input in one call must give the same bytes.
            EXPECT_TRUE(result.Out == DecryptData(c.Log, kDeployed, "", "SHA1"));
            EXPECT_TRUE(result.Out.compare(0, c.Before.size(), c.Before) == 0);
        }
    }
}

// Three deployments' logs and one of none, read by a copy of vortelle-cat
// whose settings name the other deployments' pass phrases: a log that is not
// text with the default one gets the name of the first that reads it, but
// its output stays that of the default; --passphrase-name picks one.
TEST_F(LogCatTest, NamesTheOtherPassPhraseALogReadsWith) {
    // The first three go into the settings. The fourth appears only in a log, so no name can be
    // found for it.
    const std::string home = "home secret 41", north = "north secret 42", south = "south secret 43",
                      stray = "stray secret 44";
    // The program takes its settings from beside its own executable. Copying it into a folder of
    // this test gives it settings of its own and leaves the shipped ones untouched.
    const fs::path bin = fDir / "bin";
    fs::create_directory(bin);
    const fs::path cat = bin / fs::path(VORTELLE_CAT_PATH).filename();
    fs::copy_file(VORTELLE_CAT_PATH, cat);
    // DefaultPassphrase stands between the named ones, so it must be found by its key and not by
    // its place. South and SouthAgain are the same phrase, and the earlier name is the one
    // expected in the hint.
    Write("bin/vortelle.conf", "[Decryption]\nPassphrase.North=" + north +
                                   "\nDefaultPassphrase=" + home + "\nPassphrase.South=" + south +
                                   "\nPassphrase.SouthAgain=" + south + "\n");
    std::string plain;
    for (int i = 0; plain.size() < 300000; ++i) {
        plain += "2026-03-14 09:26:01 INFO request " + std::to_string(i) + " served\n";
    }
    // The logs hold the same plain text and differ only in the pass phrase, so whichever phrase
    // fits must give exactly plain.
    const auto log = [&](const char* Name, const std::string& Passphrase) {
        return Write(Name, EncryptData(plain, Passphrase, "", "SHA1")).string();
    };
    const std::string homeLog = log("home.log", home), northLog = log("north.log", north),
                      southLog = log("south.log", south), strayLog = log("stray.log", stray);
    const std::string warning =
        ": this does not look like text (another pass phrase, or not an encrypted log?)\n";
    // The line expected after the warning. It gives the name in quotes and once more as the option
    // to type, but not the phrase behind it.
    const auto named = [](const std::string& Shown, const char* Name) {
        return "vortelle-cat: " + Shown + ": it reads as text with the pass phrase \"" + Name +
               "\" (--passphrase-name " + Name + ")\n";
    };
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        std::string Input;
        int ExitCode;
        std::string Out;
        std::string Err;
    };
    // A hint changes only standard error: northLog without an option is still written as the
    // default phrase decrypts it, and reads as plain only when North is picked. With South picked
    // the warning comes alone, with no hint about North.
    const TCase cases[] = {
        {"the default's own log", {homeLog}, "", 0, plain, ""},
        {"another deployment's log",
         {northLog},
         "",
         0,
         DecryptData(ReadFile(northLog), home, "", "SHA1"),
         "vortelle-cat: " + northLog + warning + named(northLog, "North")},
        {"the first in file order, on standard input",
         {},
         ReadFile(southLog),
         0,
         DecryptData(ReadFile(southLog), home, "", "SHA1"),
         "vortelle-cat: standard input" + warning + named("standard input", "South")},
        {"a log of none of them",
         {strayLog},
         "",
         0,
         DecryptData(ReadFile(strayLog), home, "", "SHA1"),
         "vortelle-cat: " + strayLog + warning},
        {"the one picked", {"--passphrase-name", "North", northLog}, "", 0, plain, ""},
        {"names are case-sensitive",
         {"--passphrase-name=north", northLog},
         "",
         2,
         "",
         "vortelle-cat: invalid value 'north' for --passphrase-name (the settings set no "
         "[Decryption] Passphrase.north)\nvortelle-cat: Try 'vortelle-cat --help' for more "
         "information.\n"},
        // Only the default is followed by a hint: a pick is the user's own.
        {"the wrong one picked",
         {"--passphrase-name", "South", northLog},
         "",
         0,
         DecryptData(ReadFile(northLog), south, "", "SHA1"),
         "vortelle-cat: " + northLog + warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> args = c.Args;
        args.insert(args.begin(), cat.string());
        const auto result = RunProcess(args, c.Input, std::chrono::seconds(20));
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err;
        EXPECT_TRUE(result.Out == c.Out);
        EXPECT_EQ(result.Err, c.Err);
        // The four phrases are looked for in each case, not just the one in use, because a message
        // about a name comes from code that has the phrase at hand too.
        for (const std::string& secret : {home, north, south, stray}) {
            EXPECT_EQ(result.Err.find(secret), std::string::npos);
        }
    }
}

// One log of each framework's layout, with its continuation lines: each
// entry is tagged with the level of its head (None: no level token).
struct TLevelEntry {
    // One of the letters of LevelRank's string, "-DIWEF".
    char Level;
    std::string Text;
};

// One file of the test: its entries joined in order are the whole plain text.
struct TLevelLog {
    // Also the name the log is written under, so it must be unique in the list.
    const char* Name;
    std::vector<TLevelEntry> Entries;
};

// Built once and returned by reference, so the files and the expected output come from the same
// entries. Many texts name a level that is not theirs, such as the INFO line "Retrying after
// error", so searching for words would fail. In syslog.log the level is the number in brackets
// modulo 8: 10 gives 2, critical, and 12 gives 4, warning.
const std::vector<TLevelLog>& LevelLogs() {
    // F fatal, E error, W warning, I info, D debug, - none.
    static const std::vector<TLevelLog> logs = {
        {"log4j.log",
         {{'I', "2024-05-01 12:00:00,123 INFO  [main] c.a.App - started\n"},
          {'E', "2024-05-01 12:00:01,123 ERROR [main] c.a.Svc - request failed\n"
                "java.lang.IllegalStateException: bad state\n"
                "\tat com.acme.Svc.run(Svc.java:42)\n"
                "Caused by: java.io.IOException: Error reading\n"
                "\t... 12 more\n"},
          {'I', "2024-05-01 12:00:02,123 INFO  [main] c.a.Svc - Retrying after error\n"},
          {'-', "2024-05-01 12:00:03,123 request handled, errors=0\n"},
          {'W', "2024-05-01 12:00:04,123 WARN  [main] c.a.Svc - slow\n"},
          {'F', "2024-05-01 12:00:05,123 FATAL [main] c.a.Svc - gone\n"}}},
        {"dotnet.log",
         {{'I', "info: Microsoft.Hosting.Lifetime[14]\r\n      Now listening\r\n"},
          {'E', "fail: Microsoft.AspNetCore.Server.Kestrel[13]\r\n"
                "      Unhandled exception.\r\n"
                "System.InvalidOperationException: boom\r\n"
                "   at App.Svc.Run() in /src/Svc.cs:line 12\r\n"
                "   --- End of inner exception stack trace ---\r\n"},
          {'F', "crit: App.Worker[0]\r\n      Out of memory\r\n"},
          {'D', "dbug: App.Worker[0]\r\n      tick\r\n"}}},
        {"python.log",
         {{'I', "2024-05-01 12:00:00,123 - app - INFO - starting\n"},
          {'E', "2024-05-01 12:00:01,123 - app - ERROR - failed\n"
                "Traceback (most recent call last):\n"
                "  File \"/app/main.py\", line 12, in <module>\n"
                "ValueError: invalid literal\n"},
          {'F', "2024-05-01 12:00:02,123 - app - CRITICAL - stop"}}},
        {"serilog.log",
         {{'W', "[12:00:00 WRN] Slow\n"},
          {'E', "[12:00:01 ERR] Failed\nSystem.Exception: boom\n   at App.Main()\n"},
          {'I', "[12:00:02 INF] errors: none\n"}}},
        {"glog.log",
         {{'I', "I0501 12:00:00.123456  1234 main.cc:1] up\n"},
          {'E', "E0501 12:00:01.123456  1234 main.cc:2] down\n"},
          {'W', "W0501 12:00:02.123456  1234 main.cc:3] odd\n"}}},
        {"logcat.log",
         {{'D', "05-01 12:00:00.123  1234  5678 D Tag: debug\n"},
          {'E', "05-01 12:00:01.123  1234  5678 E Tag: boom\n"
                "05-01 12:00:01.124  1234  5678 E Tag: \tat com.x.Y(Y.java:1)\n"},
          {'W', "W/Tag( 1234): brief\n"}}},
        {"logfmt-json.log",
         {{'E', "time=\"2024-05-01T12:00:00Z\" level=error msg=\"boom\"\n"},
          {'I', "time=\"2024-05-01T12:00:01Z\" level=info msg=\"level=error in text\"\n"},
          {'W', "{\"level\":\"warn\",\"msg\":\"x\"}\n"},
          {'E', "{\"@t\":\"2024-05-01T12:00:02Z\",\"@mt\":\"Failed\",\"@l\":\"Error\"}\n"},
          {'I', "{\"@t\":\"2024-05-01T12:00:03Z\",\"@mt\":\"Started\"}\n"}}},
        {"servers.log",
         {{'E', "2024/05/01 12:00:00 [error] 1234#0: *1 open() failed\n"},
          {'I', "2024/05/01 12:00:01 [notice] 1234#0: started\n"},
          {'W', "[Wed May 01 12:00:02.123 2024] [ssl:warn] [pid 1] AH01909: x\n"},
          {'E', "[Wed May 01 12:00:03.123 2024] [core:error] [pid 1] AH00037: x\n"}}},
        {"syslog.log",
         {{'F', "<10>May  1 12:00:00 host app[1]: critical\n"},
          {'E', "<11>May  1 12:00:01 host app[1]: error\n  detail\n"},
          {'W', "<12>May  1 12:00:02 host app[1]: warning\n"},
          {'I', "<14>May  1 12:00:03 host app[1]: info\n"},
          {'D', "<15>May  1 12:00:04 host app[1]: debug\n"}}},
        {"events.txt",
         {{'E', "Error\t5/1/2024 12:00:00 PM\tApplication Error\t1000\tNone\tFaulting\r\n"
                "Faulting module: x.dll\r\n"},
          {'W', "Warning\t5/1/2024 12:00:01 PM\tDisk\t51\tNone\tAn error was detected\r\n"},
          {'I', "Information\t5/1/2024 12:00:02 PM\tMsi\t1033\tNone\tInstalled\r\n"},
          {'F', "Critical\t5/1/2024 12:00:03 PM\tKernel-Power\t41\t(63)\tRebooted\r\n"}}},
    };
    return logs;
}

// The place in the string is the rank, from 0 for '-' and 1 for 'D' up to 5 for 'F', so levels
// compare as numbers. A new letter has to be put in the string at its rank before it is used as a
// tag.
int LevelRank(char Level) {
    return static_cast<int>(std::string_view("-DIWEF").find(Level));
}

// The entries at Least or above, whole and in order; lines of no level out.
TEST_F(LogCatTest, LevelWritesWholeEntriesAtTheLevelOrAbove) {
    // The logs go into one run, so the program must find out the layout of each file anew and not
    // carry over that of the file before.
    std::vector<std::string> files;
    for (const TLevelLog& log : LevelLogs()) {
        std::string plain;
        for (const TLevelEntry& entry : log.Entries) {
            plain += entry.Text;
        }
        files.push_back(Write(log.Name, EncryptData(plain, kDeployed, "", "SHA1")).string());
    }
    const std::pair<std::string, char> levels[] = {
        {"fatal", 'F'}, {"error", 'E'}, {"warning", 'W'}, {"info", 'I'}, {"debug", 'D'}};
    for (const auto& [least, tag] : levels) {
        const int rank = LevelRank(tag);
        std::string expected;
        for (const TLevelLog& log : LevelLogs()) {
            for (const TLevelEntry& entry : log.Entries) {
                // For "warning" the rank is 3, so W, E and F are kept. The last entry of
                // python.log has no line break, and the text of the next kept entry follows it
                // directly: the program must not add one.
                if (entry.Level != '-' && LevelRank(entry.Level) >= rank) {
                    expected += entry.Text;
                }
            }
        }
        // "--level=VALUE" and "--level VALUE" are two ways to write the same request and must give
        // the same output.
        for (const bool joined : {false, true}) {
            SCOPED_TRACE(least + (joined ? " as --level=" : " as --level VALUE"));
            std::vector<std::string> args = files;
            if (joined) {
                args.insert(args.begin(), "--level=" + least);
            } else {
                args.insert(args.begin(), {"--level", least});
            }
            const auto result = Cat(args);
            EXPECT_EQ(result.ExitCode, 0) << result.Err;
            EXPECT_EQ(result.Out, expected);
            EXPECT_EQ(result.Err, "");
        }
    }
    // An unknown level is refused as a mistake in the command line, with status 2 and nothing
    // written, and the message lists the values that are accepted.
    const auto wrong = Cat({"--level", "severe", files.front()});
    EXPECT_EQ(wrong.ExitCode, 2);
    EXPECT_EQ(wrong.Out, "");
    EXPECT_EQ(wrong.Err, "vortelle-cat: invalid value 'severe' for --level (use fatal, error, "
                         "warning, info or debug)\nvortelle-cat: Try 'vortelle-cat --help' for "
                         "more information.\n");
}

// A log of many chunks, read every way (through the mapping, by one
// thread, from standard input), gives the same entries; --utf8 converts
// what is kept.
TEST_F(LogCatTest, LevelOverALargeLogEveryWayOfReading) {
    std::string plain;
    std::string expected;
    for (int i = 0; plain.size() < 9 * 1024 * 1024 + 11; ++i) {
        // 10 + i % 50 has two digits and 100 + i % 900 has three, so the stamps are well formed
        // without padding. They start again every 50 lines or so, which does not matter to a
        // filter by level.
        const std::string stamp =
            "2024-05-01 12:00:" + std::to_string(10 + i % 50) + "," + std::to_string(100 + i % 900);
        std::string entry;
        // Errors are the entries 3, 10, 17 and so on. Their heads grow by up to 699 letters, so
        // the chunk boundaries fall at many different places in an entry: in a head, in a CR LF or
        // in a continuation line.
        if (i % 7 == 3) {
            entry = stamp + " ERROR [worker-" + std::to_string(i) + "] c.a.Svc - caf\xE9 " +
                    std::string(i % 700, 'e') + "\r\njava.lang.IllegalStateException: n" +
                    std::to_string(i) + "\r\n\tat com.acme.Svc.run(Svc.java:42)\r\n";
            expected += entry;
        } else {
            // Odd entries are INFO lines with the word "errors" in them; even ones have a time but
            // no level. Entry 4 is one of these and follows the error entry 3: it has to end that
            // entry, not be taken for its continuation.
            entry = stamp + (i % 2 ? " INFO  [main] c.a.Svc - handled, errors=0 " : " 42 ") +
                    std::string(i % 300, 'i') + "\n";
        }
        plain += entry;
    }
    const fs::path log = Write("large.log", EncryptData(plain, kDeployed, "", "SHA1"));
    for (const char* program : {VORTELLE_CAT_PATH, VORTELLE_ONE_PROCESSOR_CAT_PATH}) {
        SCOPED_TRACE(program);
        const auto result =
            RunProcess({program, "--level", "error", log.string()}, {}, std::chrono::seconds(60));
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        ASSERT_EQ(result.Out.size(), expected.size());
        EXPECT_TRUE(result.Out == expected);
    }
    // Standard input cannot be divided up like a mapped file, so the entries are found here as the
    // bytes arrive.
    const auto piped = Cat({"--level=error"}, ReadFile(log));
    EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
    EXPECT_TRUE(piped.Out == expected);
#ifndef _WIN32
    const auto utf8 = Cat({"--utf8", "--level", "error", log.string()}, {}, {"LC_ALL=de_DE.UTF-8"});
    std::string converted;
    for (const char c : expected) {
        // E9 is the only byte in the expected text outside ASCII, so replacing it by C3 A9 is the
        // whole conversion from code page 1252.
        converted += c == '\xE9' ? std::string("\xC3\xA9") : std::string(1, c);
    }
    EXPECT_EQ(utf8.ExitCode, 0) << utf8.Err;
    EXPECT_TRUE(utf8.Out == converted);
#endif
}

// --summary: the table of templates of each file, errors and warnings by
// default, --level choosing the levels; a file that fails gives its error
// and status 1, the others their tables.
TEST_F(LogCatTest, SummaryWritesTheTemplatesOfEachFile) {
    const std::string plain =
        "2026-12-14 08:00:00,100 INFO  [main] Svc - started on 10.0.0.1:8080\n"         // 1
        "2026-12-14 08:00:01,000 ERROR [main] Svc - Order 17 failed\n"                  // 2
        "java.lang.IllegalStateException: no stock\n"                                   // 3
        "\tat com.acme.Svc.run(Svc.java:42)\n"                                          // 4
        "2026-12-14 08:00:02,000 WARN  [pool-1-thread-2] Svc - Disk 91% full\r\n"       // 5
        "2026-12-14 08:00:03,250 ERROR [main] Svc - Order 4711 failed\n"                // 6
        "2026-12-14 08:00:04,000 ERROR [main] Svc - Field\tname \"x\" is \033[31mred\n" // 7
        "2026-12-14 08:00:05,000 WARN  [main] Svc - Disk 99% full\n"                    // 8
        "2026-12-14 08:00:06,000 INFO  [main] Svc - stopped\n";                         // 9
    const std::string header =
        "level\tcount\tfirst_line\tlast_line\tfirst_time\tlast_time\ttemplate\n";
    const std::string errorsAndWarnings =
        "error\t2\t2\t6\t2026-12-14T08:00:01\t2026-12-14T08:00:03.250\tSvc - Order <n> failed\n"
        "warning\t2\t5\t8\t2026-12-14T08:00:02\t2026-12-14T08:00:05\tSvc - Disk <n>% full\n"
        "error\t1\t7\t7\t2026-12-14T08:00:04\t2026-12-14T08:00:04\tSvc - "
        "Field\\tname <\"...\"> is \\033[<n>mred\n";
    const std::string infos =
        "info\t1\t1\t1\t2026-12-14T08:00:00.100\t2026-12-14T08:00:00.100\tSvc - started on <ip>\n"
        "info\t1\t9\t9\t2026-12-14T08:00:06\t2026-12-14T08:00:06\tSvc - stopped\n";
    const fs::path log = Write("service.log", EncryptData(plain, kDeployed, "", "SHA1"));

    const auto result = Cat({"--summary", log.string()});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, header + errorsAndWarnings);
    EXPECT_EQ(result.Err, "");

    const auto withInfo = Cat({"--summary", "--level", "info", log.string()});
    EXPECT_EQ(withInfo.ExitCode, 0) << withInfo.Err;
    // By count, then by first line.
    EXPECT_EQ(withInfo.Out, header +
                                errorsAndWarnings.substr(0, errorsAndWarnings.find("error\t1")) +
                                infos.substr(0, infos.find("info\t1\t9")) +
                                errorsAndWarnings.substr(errorsAndWarnings.find("error\t1")) +
                                infos.substr(infos.find("info\t1\t9")));

    // The options in the other order, with the log on standard input. Level error leaves out the
    // warnings that --summary would show by default.
    const auto errors = Cat({"--level=error", "--summary"}, ReadFile(log));
    EXPECT_EQ(errors.ExitCode, 0) << errors.Err;
    EXPECT_EQ(errors.Out, header +
                              "error\t2\t2\t6\t2026-12-14T08:00:01\t2026-12-14T08:00:03.250\tSvc - "
                              "Order <n> failed\n"
                              "error\t1\t7\t7\t2026-12-14T08:00:04\t2026-12-14T08:00:04\tSvc - "
                              "Field\\tname <\"...\"> is \\033[<n>mred\n");

    // Several files: each table led by its name; a missing one fails alone.
    const std::string missing = (fDir / "missing.log").string();
    const auto several = Cat({"--summary", log.string(), missing, log.string()});
    EXPECT_EQ(several.ExitCode, 1);
    // The line with the file's name appears only when several files are given; the single runs
    // above begin with the header.
    const std::string named = "==> " + log.string() + " <==\n" + header + errorsAndWarnings;
    // The same log twice gives the same table twice: counts and line numbers start afresh for each
    // file. The missing file leaves no trace in the output, not even a name line.
    EXPECT_EQ(several.Out, named + named);
    EXPECT_NE(several.Err.find(missing), std::string::npos) << several.Err;
}

// A log of many chunks, read every way (through the mapping, by one thread,
// from standard input), gives one table: the chunks and their parts are
// joined in order.
TEST_F(LogCatTest, SummaryOverALargeLogEveryWayOfReading) {
    std::string plain;
    // The number of the last line added so far, counted from 1 as in the table.
    std::uint64_t line = 0;
    std::uint64_t errors = 0;
    std::uint64_t firstError = 0;
    std::uint64_t lastError = 0;
    std::uint64_t warnings = 0;
    for (int i = 0; plain.size() < 9 * 1024 * 1024 + 11; ++i) {
        const std::string stamp =
            "2024-05-01 12:00:" + std::to_string(10 + i % 50) + "," + std::to_string(100 + i % 900);
        if (i % 7 == 3) {
            // The job numbers, the thread names and the runs of up to 700 digits all differ, yet
            // the entries must fall into one template for the row to reach the full count.
            plain += stamp + " ERROR [worker-" + std::to_string(i) + "] c.a.Svc - job " +
                     std::to_string(i) + " failed " + std::string(i % 700 + 1, '7') +
                     "\r\n\tat com.acme.Svc.run(Svc.java:42)\r\n";
            line += 2;
            errors += 1;
            // Zero stands for "none yet", which works because line numbers start at 1.
            firstError = firstError == 0 ? line - 1 : firstError;
            lastError = line - 1;
        } else if (i % 1000 == 999) {
            plain += stamp + " WARN  [main] c.a.Svc - slow " + std::to_string(i) + " ms\n";
            ++line;
            ++warnings;
        } else {
            plain += stamp + " INFO  [main] c.a.Svc - handled " + std::string(i % 300, 'i') + "\n";
            ++line;
        }
    }
    const fs::path log = Write("large.log", EncryptData(plain, kDeployed, "", "SHA1"));
    // Errors are far more frequent than warnings, so their row must be first. The check stops
    // before the times and the template; those are covered by comparing the three outputs with
    // each other.
    const std::string prefix =
        "level\tcount\tfirst_line\tlast_line\tfirst_time\tlast_time\ttemplate\nerror\t" +
        std::to_string(errors) + "\t" + std::to_string(firstError) + "\t" +
        std::to_string(lastError) + "\t";
    // Places 0 and 1 are the two programs in the order of the list below, and place 2 is standard
    // input.
    std::string outputs[3];
    const char* programs[] = {VORTELLE_CAT_PATH, VORTELLE_ONE_PROCESSOR_CAT_PATH};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(programs[k]);
        const auto result =
            RunProcess({programs[k], "--summary", log.string()}, {}, std::chrono::seconds(60));
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        outputs[k] = result.Out;
    }
    const auto piped = Cat({"--summary"}, ReadFile(log));
    EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
    outputs[2] = piped.Out;
    EXPECT_TRUE(outputs[0].starts_with(prefix)) << outputs[0].substr(0, 400);
    EXPECT_NE(outputs[0].find("\nwarning\t" + std::to_string(warnings) + "\t"), std::string::npos)
        << outputs[0];
    // The first output was checked against the counts above, so equality with it carries those
    // checks over to the other two.
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);
}

// A log of times of day alone over midnight, many chunks long, read every
// way (through the mapping on several threads, by one thread, from standard
// input): the entries from --since to --until, whole, as a walk line by line
// over the log's own times gives them, alone and with --level.
TEST_F(LogCatTest, SinceUntilOverALargeLogEveryWayOfReading) {
    // These lines come before any time is known, so they belong to no entry in the range and must
    // be missing from the output.
    std::string plain = "a banner line before any time\n\tand a continuation line\n";
    std::string expected;
    std::string expectedErrors;
    // From 23:00:00.000 on, 150 ms apart: well past midnight.
    const std::int64_t from = (23 * 3600 + 59 * 60 + 30) * 1000;
    // Times here are milliseconds from midnight of the first day, so 00:00:30 of the next day lies
    // past 24 hours. The 999 is there because --until 00:00:30 takes in that whole second.
    const std::int64_t to = (24 * 3600 + 30) * 1000 + 999;
    for (std::int64_t i = 0; plain.size() < 9 * 1024 * 1024 + 11; ++i) {
        const std::int64_t ms = 23 * 3600 * 1000 + i * 150;
        // The log shows the time of day only. Entry 24000 is the first after midnight: 82800000 +
        // 24000 * 150 is exactly 86400000, and its stamp is 00:00:00.000.
        const std::int64_t day = ms % (24 * 3600 * 1000);
        char stamp[32];
        // The casts fit the arguments to %lld, since std::int64_t need not be long long on each
        // platform.
        std::snprintf(stamp, sizeof stamp, "%02lld:%02lld:%02lld.%03lld",
                      static_cast<long long>(day / 3600000),
                      static_cast<long long>(day / 60000 % 60),
                      static_cast<long long>(day / 1000 % 60), static_cast<long long>(day % 1000));
        std::string entry;
        const bool error = i % 7 == 3;
        if (error) {
            entry = std::string(stamp) + " ERROR [w-" + std::to_string(i) + "] failed " +
                    std::string(i % 700, 'e') + "\r\njava.lang.IllegalStateException: n" +
                    std::to_string(i) + "\r\n\tat com.acme.Svc.run(Svc.java:42)\r\n";
        } else {
            entry = std::string(stamp) + " INFO  [w-" + std::to_string(i) + "] handled " +
                    std::string(i % 300, 'i') + "\n  detail of " + std::to_string(i) + "\n";
        }
        plain += entry;
        // Both ends are included. Entry 23800 has exactly 23:59:30.000, and entry 24206 is the
        // last one kept with 00:00:30.900, so 407 entries are expected. Compared as bare times of
        // day the range would be empty, because its end is smaller than its start.
        if (ms >= from && ms <= to) {
            // The whole entry, with the lines below its head that have no time of their own.
            expected += entry;
            if (error) {
                expectedErrors += entry;
            }
        }
    }
    // Without this the test could pass with nothing kept and nothing expected, should the log be
    // changed so that it no longer reaches the range.
    ASSERT_FALSE(expected.empty());
    const fs::path log = Write("midnight.log", EncryptData(plain, kDeployed, "", "SHA1"));
    const std::string notice = "vortelle-cat: " + log.string() +
                               ": the log's times have no date; a time of day is taken on the "
                               "log's first day, and a day is counted each time the times go "
                               "back over midnight\n";
    for (const char* program : {VORTELLE_CAT_PATH, VORTELLE_ONE_PROCESSOR_CAT_PATH}) {
        SCOPED_TRACE(program);
        const auto result =
            RunProcess({program, "--since", "23:59:30", "--until=00:00:30", log.string()}, {},
                       std::chrono::seconds(60));
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        // The notice is expected once for the file, though several threads may read its times.
        EXPECT_EQ(result.Err, notice);
        ASSERT_EQ(result.Out.size(), expected.size());
        EXPECT_TRUE(result.Out == expected);
        // With both filters an entry must pass each of them: it must be an error and lie in the
        // range.
        const auto errors = RunProcess({program, "--level", "error", "--since", "23:59:30",
                                        "--until", "00:00:30", log.string()},
                                       {}, std::chrono::seconds(60));
        EXPECT_EQ(errors.ExitCode, 0) << errors.Err;
        ASSERT_EQ(errors.Out.size(), expectedErrors.size());
        EXPECT_TRUE(errors.Out == expectedErrors);
    }
    const auto piped = Cat({"--since=23:59:30", "--until=00:00:30"}, ReadFile(log));
    EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
    EXPECT_TRUE(piped.Out == expected);
}

TEST_F(LogCatTest, SinceUntilNoticesAndErrors) {
    const fs::path plain =
        Write("plain.log", EncryptData("no time here\nnor here\n", kDeployed, "", "SHA1"));
    // These times have a date without a year. The year that is assumed must be named in a notice,
    // and the status may still be 0.
    const fs::path syslog =
        Write("syslog.log", EncryptData("<11>Dec 14 14:32:00 host app[1]: failed\n"
                                        "<14>Dec 14 14:33:00 host app[1]: ok\n",
                                        kDeployed, "", "SHA1"));
    // Nothing written, the file named, and the next file decrypted all the
    // same.
    const auto none = Cat({"--since", "14:32", plain.string(), syslog.string()});
    // A log without any time counts as a failed file, so the status is 1 although the second file
    // was written.
    EXPECT_EQ(none.ExitCode, 1);
    EXPECT_EQ(none.Out, "<11>Dec 14 14:32:00 host app[1]: failed\n"
                        "<14>Dec 14 14:33:00 host app[1]: ok\n");
    EXPECT_EQ(none.Err, "vortelle-cat: " + plain.string() +
                            ": no line has a timestamp, so --since and --until keep nothing\n"
                            "vortelle-cat: " +
                            syslog.string() + ": the log's times have no year; " +
                            std::to_string(CurrentLocalYear()) + " is assumed\n");
    // A time alone is enough for a log with dates. The limit lies one millisecond before 14:33:00,
    // so the first entry is kept and the second is not.
    const auto until = Cat({"--until", "14:32:59.999", syslog.string()});
    EXPECT_EQ(until.ExitCode, 0) << until.Err;
    EXPECT_EQ(until.Out, "<11>Dec 14 14:32:00 host app[1]: failed\n");

    // A time that cannot be read is refused before the log is touched, with status 2, and the
    // message shows the forms that are accepted.
    const auto wrong = Cat({"--since", "14h32", syslog.string()});
    EXPECT_EQ(wrong.ExitCode, 2);
    EXPECT_EQ(wrong.Out, "");
    EXPECT_EQ(wrong.Err, "vortelle-cat: invalid value '14h32' for --since (use a time such as "
                         "14:32, 14:32:05.120, 2026-12-14 or 2026-12-14 14:32:05)\n"
                         "vortelle-cat: Try 'vortelle-cat --help' for more information.\n");
}

} // namespace
} // namespace vortelle
