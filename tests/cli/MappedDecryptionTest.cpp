// Decryption through a mapping of the file: the chunks handed on are the
// log's ciphertext and the plain text DecryptData gives, in order, on one
// thread or two, across the windows the file is mapped in; a file cut while it is mapped ends the
// run at the last whole chunk before the cut, whether the cut is found before a chunk is decrypted
// or by the decryption touching a page that is gone.

#include "cli/MappedDecryption.h"

#include "crypto/CpuFeatures.h"
#include "crypto/Encryption.h"
#include "crypto/LogCipher.h"
#include "logcore/RepeatedBlocks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace vortelle {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = TMappedDecryption::kChunkSize;
const ByteString kPassphrase = "mapped decryption pass phrase";

class MappedDecryptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        fPath =
            fs::temp_directory_path() / ("vortelle-mapped-" + std::to_string(::getpid()) + ".log");
    }
    void TearDown() override {
        testing_seam::SetMappedPrefault(true);
        testing_seam::SetMappedWindowSize(TMappedDecryption::kWindowSize);
        if (fFd >= 0) {
            ::close(fFd);
        }
        fs::remove(fPath);
    }

    // Writes the log of Size random plain bytes and opens it; gives the
    // plain text.
    std::string MakeLog(std::size_t Size) {
        std::mt19937 random(static_cast<std::uint32_t>(Size));
        std::string plain(Size, '\0');
        for (auto& c : plain) {
            c = static_cast<char>(random());
        }
        fLog = EncryptData(plain, kPassphrase, "", "SHA1");
        std::ofstream(fPath, std::ios::binary).write(fLog.data(), std::streamsize(fLog.size()));
        fFd = ::open(fPath.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fFd, 0);
        return plain;
    }

    fs::path fPath;
    ByteString fLog;
    int fFd = -1;
};

TEST_F(MappedDecryptionTest, HandsOnEveryWholeChunkInOrderOnOneThreadOrTwo) {
    // Up to more than two windows of the mapping, the last one short, in
    // windows of 5 chunks.
    constexpr std::size_t kWindow = 5 * kChunk;
    testing_seam::SetMappedWindowSize(kWindow);
    for (const std::size_t size :
         {2 * kChunk, 2 * kChunk + 5, 7 * kChunk / 2 + 17,
          TMappedDecryption::kSlots * kChunk * 2 + 1, 2 * kWindow + 3 * kChunk + 5}) {
        const std::string plain = MakeLog(size);
        const std::uint64_t whole = size - size % kChunk;
        for (const unsigned threads : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(threads) + " threads");
            const TLogCipher cipher(kPassphrase, "", "SHA1");
            std::string gotPlain, gotCipher;
            const std::uint64_t handed = TMappedDecryption::Run(
                fFd, whole, size, cipher, threads,
                [&](std::span<const std::uint8_t> Cipher, std::span<std::uint8_t> Plain,
                    const TRepeatedBlocks&) {
                    gotCipher.append(reinterpret_cast<const char*>(Cipher.data()), Cipher.size());
                    gotPlain.append(reinterpret_cast<const char*>(Plain.data()), Plain.size());
                },
                [](std::uint64_t) { return true; });
            EXPECT_EQ(handed, whole);
            EXPECT_TRUE(gotPlain == plain.substr(0, whole));
            EXPECT_TRUE(gotCipher == fLog.substr(0, whole));
        }
        ::close(fFd);
        fFd = -1;
    }
}

// Each chunk comes with the runs of repeated blocks in its ciphertext, found
// by the thread that decrypted it from the block before the chunk on: joined
// in order, they are the scan of the whole, with runs on the borders of
// chunks and of windows, on one thread or two and every AES tier (whose
// decryption tells which chunks to scan), and the plain text is still the
// log's.
TEST_F(MappedDecryptionTest, TheRunsOfEveryChunkJoinedAreTheRunsOfTheWhole) {
    constexpr std::size_t kWindow = 3 * kChunk;
    testing_seam::SetMappedWindowSize(kWindow);
    const std::size_t size = 7 * kChunk + 100;
    const std::string plain = MakeLog(size);
    const auto fill = [this](std::size_t From, std::size_t To, char Byte) {
        std::fill(fLog.begin() + std::ptrdiff_t(From), fLog.begin() + std::ptrdiff_t(To), Byte);
    };
    fill(0, 32, '\0');                       // the first two blocks
    fill(kChunk - 16, kChunk + 16, '\xFF');  // one block on each side of a border
    fill(2 * kChunk - 48, 2 * kChunk, '\0'); // up to a border
    fill(kWindow, kWindow + 32, '\0');       // from a window's border on
    fill(4 * kChunk + 4096 - 16, 4 * kChunk + 4096 + 16, '\0'); // inside a chunk
    fill(5 * kChunk + 160, 6 * kChunk + 512, '\0');             // over a whole chunk
    fill(7 * kChunk - 32, 7 * kChunk + 64, '\0');               // on into the bytes not mapped
    std::ofstream(fPath, std::ios::binary).write(fLog.data(), std::streamsize(fLog.size()));
    const std::uint64_t whole = size - size % kChunk;
    TRepeatedBlockScan wholeScan;
    wholeScan.Feed({reinterpret_cast<const std::uint8_t*>(fLog.data()), whole});
    const TRepeatedBlocks expected = wholeScan.Finish();
    ASSERT_EQ(expected.Count(), 7u);
    for (const TAesTier tier : AvailableAesTiers()) {
        const testing_seam::TScopedAesTier pin(tier);
        for (const unsigned threads : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(AesTierName(tier)) + ", " + std::to_string(threads) +
                         " threads");
            const TLogCipher cipher(kPassphrase, "", "SHA1");
            TRepeatedBlocks joined;
            std::uint64_t chunks = 0;
            const std::uint64_t handed = TMappedDecryption::Run(
                fFd, whole, size, cipher, threads,
                [&](std::span<const std::uint8_t>, std::span<std::uint8_t>,
                    const TRepeatedBlocks& Runs) {
                    joined.Append(Runs);
                    ++chunks;
                },
                [](std::uint64_t) { return true; });
            EXPECT_EQ(handed, whole);
            EXPECT_EQ(chunks, whole / kChunk);
            EXPECT_EQ(joined, expected);
        }
    }
    // The plain text of the chunks is still the log's where no run is.
    std::string got;
    const TLogCipher cipher(kPassphrase, "", "SHA1");
    TMappedDecryption::Run(
        fFd, whole, size, cipher, 2,
        [&](std::span<const std::uint8_t>, std::span<std::uint8_t> Plain, const TRepeatedBlocks&) {
            got.append(reinterpret_cast<const char*>(Plain.data()), Plain.size());
        },
        [](std::uint64_t) { return true; });
    EXPECT_TRUE(got.substr(3 * kChunk + 64, kChunk) == plain.substr(3 * kChunk + 64, kChunk));
}

TEST_F(MappedDecryptionTest, AFileCutWhileMappedEndsAtTheLastWholeChunkBeforeTheCut) {
    struct TCase {
        const char* Name;
        bool Prefault;
        bool CheckSize;
    };
    // Found by the size check, by faulting the pages in, or by the
    // decryption touching a lost page (SIGBUS, which must not end the
    // process).
    const TCase cases[] = {
        {"size check", true, true},
        {"prefault", true, false},
        {"lost page", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        testing_seam::SetMappedPrefault(c.Prefault);
        const std::size_t size = 6 * kChunk + 9;
        const std::string plain = MakeLog(size);
        const TLogCipher cipher(kPassphrase, "", "SHA1");
        std::string got;
        const std::uint64_t handed = TMappedDecryption::Run(
            fFd, 6 * kChunk, size, cipher, 1,
            [&](std::span<const std::uint8_t>, std::span<std::uint8_t> Plain,
                const TRepeatedBlocks&) {
                got.append(reinterpret_cast<const char*>(Plain.data()), Plain.size());
                if (got.size() == kChunk) {
                    fs::resize_file(fPath, 2 * kChunk + kChunk / 2);
                }
            },
            [&](std::uint64_t End) { return !c.CheckSize || fs::file_size(fPath) >= End; });
        EXPECT_EQ(handed, 2 * kChunk);
        EXPECT_TRUE(got == plain.substr(0, handed));
        ::close(fFd);
        fFd = -1;
    }
}

} // namespace
} // namespace vortelle
