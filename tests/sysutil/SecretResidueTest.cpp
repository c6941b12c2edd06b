// Once the pass phrase has been read from the settings file and its copy is
// wiped, no other copy may remain anywhere in the process's writable memory:
// not in a freed buffer, not in a cache of the settings reader.

#include "crypto/SecureWipe.h"
#include "sysutil/CodePage.h"
#include "sysutil/Settings.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vortelle {
namespace {

constexpr std::uint8_t kMask = 0x5A;

// Sanitizers map terabytes of shadow memory, far too much to search, and
// keep their own copies of freed blocks' neighbourhoods: the search is for
// plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

bool ProcessMemoryHolds(const std::string& Masked) {
    return test::ProcessMemoryHolds(Masked, kMask);
}

// Writes the settings file with the unmasked pass phrase, leaving no copy.
[[gnu::noinline]] void WriteSettings(const std::filesystem::path& Path, const std::string& Masked) {
    std::string content = "[Decryption]\nDefaultPassphrase=";
    content.reserve(content.size() + Masked.size() + 1);
    for (const char c : Masked) {
        content += static_cast<char>(c ^ kMask);
    }
    content += "\n";
#ifdef _WIN32
    const HANDLE file = ::CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    const bool written =
        file != INVALID_HANDLE_VALUE &&
        ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &done, nullptr) &&
        done == content.size();
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
    }
#else
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && ::write(fd, content.data(), content.size()) ==
                                        static_cast<ssize_t>(content.size());
    ::close(fd);
#endif
    SecureWipe(content.data(), content.size());
    if (!written) {
        throw std::runtime_error("cannot write the settings file");
    }
}

// Overwrites the dead stack below the caller, so that what is found there
// afterwards was left by what ran since.
[[gnu::noinline]] void ScrubStack() {
    volatile std::uint8_t area[128 * 1024];
    for (auto& b : area) {
        b = 0;
    }
}

TEST(SettingsSecretResidue, NoCopyOfThePassPhraseOutlivesItsUse) {
    if (kSanitized) {
        GTEST_SKIP() << "process memory is searched in plain builds only";
    }
    test::TTempDir dir;
    const std::filesystem::path path = dir.Path() / "vortelle.conf";
    // The pass phrase exists only masked, except in the file and in what the
    // settings reader gives back.
    std::string masked = "Residue-check pass phrase 7f3a9c";
    for (char& c : masked) {
        c = static_cast<char>(c ^ kMask);
    }
    WriteSettings(path, masked);
    ScrubStack();
    testing_seam::SetSettingsSearchPaths({path});
    for (int use = 0; use < 2; ++use) {
        ByteString phrase = LoadDefaultPassphrase();
        ASSERT_EQ(phrase.size(), masked.size());
        SecureWipe(phrase.data(), phrase.size());
    }
    testing_seam::ClearSettingsSearchPaths();
    EXPECT_FALSE(ProcessMemoryHolds(masked));
}

// The code page conversion of decrypted text leaves no copy of it in UTF-16
// behind: only the result the caller owns (and wipes) holds the text.
TEST(CodePageSecretResidue, ConvertedTextIsWipedFromEveryScratchBuffer) {
    if (kSanitized) {
        GTEST_SKIP() << "process memory is searched in plain builds only";
    }
    const std::string marker = "Plain-text marker 51c0de9a";
    std::string masked; // the marker in UTF-16, masked
    for (const char c : marker) {
        masked += static_cast<char>(c ^ kMask);
        masked += static_cast<char>(0 ^ kMask);
    }
    // Shift-JIS ("932"): a multi-byte code page, converted through iconv. The
    // second piece starts inside a double-byte character.
    const std::string text = marker + "\x83\x8D\x83\x4F " + marker + "\x82\xA0\n";
    const std::size_t split = marker.size() + 1;
    {
        const TCodePage codePage(932);
        TCodePageDecoder decoder(codePage);
        const std::string_view bytes(text);
        std::string utf8 = decoder.ToUtf8(bytes.substr(0, split), false);
        utf8 += decoder.ToUtf8(bytes.substr(split), true);
        std::u16string utf16 = decoder.ToUtf16(bytes, true);
        ASSERT_EQ(utf16.size(), 2 * marker.size() + 5);
        SecureWipeContainer(utf8);
        SecureWipeContainer(utf16);
    }
    EXPECT_FALSE(ProcessMemoryHolds(masked));
}

} // namespace
} // namespace vortelle
