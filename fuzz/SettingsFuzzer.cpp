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

namespace {

// Reads the settings file as the programs do; returns the pass phrase, if
// any, and the messages of every error raised.
std::optional<vortelle::ByteString> ReadSettings(std::string& Messages) {
    std::optional<vortelle::ByteString> passphrase;
    try {
        passphrase = vortelle::LoadDefaultPassphrase();
    } catch (const vortelle::Exception& e) {
        Messages += e.what();
    }
    try {
        vortelle::ConfiguredCodePage();
    } catch (const vortelle::Exception& e) {
        Messages += e.what();
    }
    return passphrase;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    using namespace vortelle;
    WriteSettings(Data, Size);
    const std::string_view input(reinterpret_cast<const char*>(Data), Size);

    std::string messages;
    const std::optional<ByteString> passphrase = ReadSettings(messages);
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
    // A message may contain the pass phrase's bytes by coincidence (part of
    // a fixed text followed by a quoted code page value, say). So where the
    // file holds the pass phrase once, as its value, the messages must stay
    // the same when the value is replaced by other bytes of the same length:
    // then no message depends on it.
    if (Count(input, p) == 1 && messages.find(p) != std::string::npos) {
        std::string altered(input);
        const char filler = p.find_first_not_of('x') == ByteString::npos ? 'y' : 'x';
        altered.replace(altered.find(p), p.size(), std::string(p.size(), filler));
        WriteSettings(reinterpret_cast<const std::uint8_t*>(altered.data()), altered.size());
        std::string alteredMessages;
        ReadSettings(alteredMessages);
        if (alteredMessages != messages) {
            Fail("a message contains the pass phrase");
        }
    }
    return 0;
}
