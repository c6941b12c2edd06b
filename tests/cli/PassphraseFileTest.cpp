// The pass phrase file rules: one trailing line break is dropped, an empty
// or oversized file is refused, and so is what is not a file or a pipe.

#include "cli/PassphraseFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vortelle {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class PassphraseFileTest : public ::testing::Test {
protected:
    fs::path Write(const std::string& Name, const std::string& Bytes) {
        return fTemp.Write(Name, Bytes);
    }

    test::TTempDir fTemp;
    const fs::path fDir = fTemp.Path();
};

TEST_F(PassphraseFileTest, ContentGivesThePassPhraseOrItsError) {
    const std::string full(kMaxPassphraseFileSize, 'p');
    struct TCase {
        const char* Name;
        std::string Content;
        std::string Passphrase; // empty: refused
        std::string Error;      // after "The pass phrase file "<path>" "
    };
    const TCase cases[] = {
        {"no line break", "pass phrase", "pass phrase", ""},
        {"line feed", "pass phrase\n", "pass phrase", ""},
        {"carriage return and line feed", "pass phrase\r\n", "pass phrase", ""},
        {"only one line break is dropped", "pass phrase\n\n", "pass phrase\n", ""},
        {"one line break of each kind", "pass phrase\r\n\r\n", "pass phrase\r\n", ""},
        {"a carriage return alone stays", "pass phrase\r", "pass phrase\r", ""},
        {"a carriage return before it stays", "pass phrase\r\r\n", "pass phrase\r", ""},
        {"blanks stay", " pass phrase \n", " pass phrase ", ""},
        {"NUL bytes stay", "a\0b\n"s, "a\0b"s, ""},
        {"a carriage return is a pass phrase", "\r", "\r", ""},
        {"a line feed after a carriage return", "\n\r", "\n\r", ""},
        // The limit is the pass phrase's, whatever line break follows it.
        {"the longest pass phrase", full, full, ""},
        {"the longest and a line feed", full + "\n", full, ""},
        {"the longest and a carriage return and line feed", full + "\r\n", full, ""},
        {"one byte more", full + "p", "", "is too large"},
        {"one byte more and a line feed", full + "p\n", "", "is too large"},
        {"one byte more and a carriage return and line feed", full + "p\r\n", "", "is too large"},
        {"the longest and a carriage return that stays", full + "\r", "", "is too large"},
        {"the longest and two line breaks", full + "\n\n", "", "is too large"},
        {"the longest and two of each kind", full + "\r\n\r\n", "", "is too large"},
        {"far larger", std::string(1 << 20, 'p'), "", "is too large"},
        {"empty file", "", "", "is empty"},
        {"a line break only", "\n", "", "is empty"},
        {"carriage return and line feed only", "\r\n", "", "is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path path = Write("phrase", c.Content);
        try {
            const TWiped<ByteString> phrase = ReadPassphraseFile(path.string());
            EXPECT_TRUE(*phrase == c.Passphrase) << phrase->size() << " bytes";
            EXPECT_EQ(c.Error, "");
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "The pass phrase file \"" + path.string() + "\" " + c.Error);
        }
    }
}

// Opened as a log is: a directory or a device is refused, a pipe is read.
#ifdef _WIN32
// Windows has no FIFOs: a folder and a device are refused.
TEST_F(PassphraseFileTest, WhatIsNotAFileIsRefused) {
    fs::create_directory(fDir / "dir");
    const std::u8string name = fDir.u8string();
    const std::string dir(name.begin(), name.end());
    const struct {
        std::string Name;
        std::string Error;
    } cases[] = {
        {dir + "\\dir", "Cannot open file \"" + dir + "\\dir\". Is a directory"},
        {"\\\\.\\NUL", "It is not a regular file or a pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            ReadPassphraseFile(c.Name);
            ADD_FAILURE() << "read";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().ends_with(c.Error)) << e.Message();
        }
    }
}
#else
TEST_F(PassphraseFileTest, APipeIsReadAndWhatIsNotAFileIsRefused) {
    fs::create_directory(fDir / "dir");
    const std::string dir = fDir.string();
    struct TCase {
        std::string Name;
        std::string Error;
    };
    const TCase cases[] = {
        {dir + "/missing", "Cannot open file \"" + dir + "/missing\". No such file or directory"},
        {dir + "/dir", "Cannot open file \"" + dir + "/dir\". Is a directory"},
        {"/dev/zero", "Cannot open file \"/dev/zero\". It is not a regular file or a pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            ReadPassphraseFile(c.Name);
            ADD_FAILURE() << "read";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Error);
        }
    }

    // As from the shell's "--passphrase-file <(command)": the command has
    // written the pass phrase and is gone. A reader of the test's own keeps
    // the pipe and its bytes until the file is opened.
    const fs::path fifo = fDir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int holder = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(::write(writer, "piped phrase\n", 13), 13);
    ::close(writer);
    EXPECT_EQ(*ReadPassphraseFile(fifo.string()), "piped phrase");
    ::close(holder);
}
#endif

} // namespace
} // namespace vortelle
