// The settings reader on arbitrary files. Each input becomes the settings
// file; reading the pass phrase and the code page must give a value or an
// Exception, never crash, and no message may carry the pass phrase.

#include "crypto/CryptBase.h"
#include "sysutil/Settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::filesystem::path gDir;
std::filesystem::path gFile;

// Texts of the reader's own messages: a pass phrase that is part of one of
// them cannot be told apart from the message itself.
constexpr std::string_view kFixedTexts =
    "No settings file found (looked for ); it must set [Decryption] DefaultPassphrase"
    "Settings file  does not set  sets an empty : [Display] CodePage must be a positive "
    "whole number, not \"\"Cannot read settings file . Not a regular file. File too large";

[[noreturn]] void Fail(const char* What) {
    std::fprintf(stderr, "settings fuzzer: %s\n", What);
    std::abort();
}

void WriteSettings(const std::uint8_t* Data, std::size_t Size) {
    const int fd = ::open(gFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || (Size != 0 && ::write(fd, Data, Size) != static_cast<ssize_t>(Size))) {
        Fail("cannot write the settings file");
    }
    ::close(fd);
}

std::size_t Count(std::string_view Haystack, std::string_view Needle) {
    std::size_t count = 0;
    for (std::size_t at = Haystack.find(Needle); at != std::string_view::npos;
         at = Haystack.find(Needle, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/vortelle-settings-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        Fail("mkdtemp failed");
    }
    gDir = pattern;
    gFile = gDir / "vortelle.conf";
    vortelle::testing_seam::SetSettingsSearchPaths({gDir / "missing.conf", gFile});
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(gDir, error);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    using namespace vortelle;
    WriteSettings(Data, Size);
    const std::string_view input(reinterpret_cast<const char*>(Data), Size);

    std::optional<ByteString> passphrase;
    std::string messages;
    try {
        passphrase = LoadDefaultPassphrase();
    } catch (const Exception& e) {
        messages += e.what();
    }
    try {
        ConfiguredCodePage();
    } catch (const Exception& e) {
        messages += e.what();
    }
    if (!passphrase) {
        return 0;
    }
    const ByteString& p = *passphrase;
    if (p.empty() || p.find('\n') != ByteString::npos || p.front() == ' ' || p.front() == '\t' ||
        p.back() == ' ' || p.back() == '\t' || p.back() == '\r') {
        Fail("the pass phrase is not a trimmed, non-empty line");
    }
    if (Count(input, p) == 0) {
        Fail("the pass phrase is not in the file");
    }
    // Where the file holds the pass phrase once, as its value, and it is no
    // part of a fixed text or the path, no message may contain it.
    if (p.size() >= 4 && Count(input, p) == 1 && kFixedTexts.find(p) == std::string_view::npos &&
        gFile.string().find(p) == std::string::npos && messages.find(p) != std::string::npos) {
        Fail("a message contains the pass phrase");
    }
    return 0;
}
