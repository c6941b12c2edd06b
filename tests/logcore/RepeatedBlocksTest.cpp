#include "logcore/RepeatedBlocks.h"

#include "crypto/CpuFeatures.h"
#include "crypto/Encryption.h"
#include "logcore/RepeatedBlockKernels.h"
#include "tests/logcore/LogFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace vortelle {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes RandomBytes(std::size_t Size, std::uint32_t Seed) {
    std::mt19937 random(Seed);
    Bytes bytes(Size);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// Scans Cipher fed in pieces of Piece bytes.
TRepeatedBlocks Scan(std::span<const std::uint8_t> Cipher, std::size_t Piece) {
    TRepeatedBlockScan scan;
    for (std::size_t at = 0; at < Cipher.size(); at += Piece) {
        scan.Feed(Cipher.subspan(at, std::min(Piece, Cipher.size() - at)));
    }
    EXPECT_EQ(scan.Position(), Cipher.size());
    return scan.Finish();
}

std::vector<TRepeatedRun> Runs(const TRepeatedBlocks& Found) {
    return {Found.Kept().begin(), Found.Kept().end()};
}

// Random bytes (ciphertext) of Size with Fill written over [From, From + Length).
Bytes WithFill(std::size_t Size, std::size_t From, std::size_t Length, const Bytes& Fill) {
    Bytes bytes = RandomBytes(Size, static_cast<std::uint32_t>(Size + From));
    for (std::size_t i = 0; i < Length; ++i) {
        bytes[From + i] = Fill[i % Fill.size()];
    }
    return bytes;
}

const Bytes kZero(16, 0x00);
const Bytes kOnes(16, 0xFF);
const Bytes kOther = RandomBytes(16, 99);

TEST(RepeatedBlocksTest, FindsRunsWhereverTheyLieAndHoweverTheBytesArrive) {
    struct TCase {
        const char* Name;
        std::size_t Size;
        std::size_t From;
        std::size_t Length;
        const Bytes* Fill;
        std::vector<TRepeatedRun> Expected;
    };
    const std::vector<TCase> cases = {
        {"zeros at the start", 4096, 0, 1024, &kZero, {{0, 1024, ERepeatedBlock::Zeros}}},
        {"zeros in the middle", 4096, 1600, 800, &kZero, {{1600, 800, ERepeatedBlock::Zeros}}},
        {"zeros at the end", 4096, 2048, 2048, &kZero, {{2048, 2048, ERepeatedBlock::Zeros}}},
        {"a whole file of zeros", 4096, 0, 4096, &kZero, {{0, 4096, ERepeatedBlock::Zeros}}},
        {"0xFF in the middle", 4096, 160, 320, &kOnes, {{160, 320, ERepeatedBlock::Ones}}},
        {"one block repeated", 4096, 3200, 64, &kOther, {{3200, 64, ERepeatedBlock::Other}}},
        {"the shortest run", 4096, 48, 32, &kZero, {{48, 32, ERepeatedBlock::Zeros}}},
        {"a single zero block is no run", 4096, 48, 16, &kZero, {}},
        // Bytes that are not a whole aligned block: only the whole blocks
        // inside count.
        {"zeros off the block grid", 4096, 1000, 100, &kZero, {{1008, 80, ERepeatedBlock::Zeros}}},
        // A final partial block of zeros is never part of the run.
        {"zeros to a partial end", 4100, 4000, 100, &kZero, {{4000, 96, ERepeatedBlock::Zeros}}},
        {"a partial block alone", 4105, 4096, 9, &kZero, {}},
        {"no run in ciphertext", 70000, 0, 0, &kZero, {}},
    };
    for (const TCase& c : cases) {
        const Bytes cipher = WithFill(c.Size, c.From, c.Length, *c.Fill);
        // 1 and 7 bytes at a time, a size that crosses every run's edges
        // in the middle of a block, and one piece.
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{7}, std::size_t{1000}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.Name) + ", pieces of " + std::to_string(piece));
            const TRepeatedBlocks found = Scan(cipher, piece);
            EXPECT_EQ(Runs(found), c.Expected);
            EXPECT_EQ(found.Count(), c.Expected.size());
        }
    }
}

TEST(RepeatedBlocksTest, RunsSideBySideStayApartAndTheCountGoesOnPastTheKept) {
    // Zeros, then 0xFF right after, then a repeated block: three runs.
    Bytes cipher = RandomBytes(1024, 5);
    std::fill(cipher.begin() + 64, cipher.begin() + 128, 0x00);
    std::fill(cipher.begin() + 128, cipher.begin() + 176, 0xFF);
    for (std::size_t at = 176; at < 240; at += 16) {
        std::copy(kOther.begin(), kOther.end(), cipher.begin() + static_cast<std::ptrdiff_t>(at));
    }
    EXPECT_EQ(Runs(Scan(cipher, 5)), (std::vector<TRepeatedRun>{
                                         {64, 64, ERepeatedBlock::Zeros},
                                         {128, 48, ERepeatedBlock::Ones},
                                         {176, 64, ERepeatedBlock::Other},
                                     }));

    // A hostile file of runs every few blocks: the first few are kept, all
    // are counted.
    Bytes hostile = RandomBytes(1 << 16, 6);
    std::size_t runs = 0;
    for (std::size_t at = 0; at + 64 <= hostile.size(); at += 96, ++runs) {
        std::fill(hostile.begin() + static_cast<std::ptrdiff_t>(at),
                  hostile.begin() + static_cast<std::ptrdiff_t>(at + 32), 0x00);
    }
    const TRepeatedBlocks found = Scan(hostile, 7);
    EXPECT_EQ(found.Count(), runs);
    ASSERT_EQ(found.Kept().size(), TRepeatedBlocks::kDefaultKept);
    EXPECT_EQ(found.Kept()[1], (TRepeatedRun{96, 32, ERepeatedBlock::Zeros}));
    EXPECT_EQ(found.Last().Offset, (runs - 1) * 96);
}

// The log indexer scans its chunks on several threads, each from the last
// block before it, and appends their reports in order: the result is the
// scan of the whole.
TEST(RepeatedBlocksTest, ReportsOfPartsAppendedAreTheWholeReport) {
    Bytes cipher = RandomBytes(1 << 14, 8);
    std::fill(cipher.begin() + 100, cipher.begin() + 3000, 0x00);       // across parts
    std::fill(cipher.begin() + 4080, cipher.begin() + 4128, 0xFF);      // on a border
    std::fill(cipher.begin() + 9000, cipher.begin() + (1 << 14), 0x00); // to the end
    for (std::size_t at = 5000; at < 6000; at += 40) {
        std::fill(cipher.begin() + static_cast<std::ptrdiff_t>(at),
                  cipher.begin() + static_cast<std::ptrdiff_t>(at + 32), 0x00);
    }
    const TRepeatedBlocks whole = Scan(cipher, cipher.size());
    for (const std::size_t part :
         {std::size_t{16}, std::size_t{32}, std::size_t{1024}, std::size_t{4096}}) {
        SCOPED_TRACE("parts of " + std::to_string(part));
        TRepeatedBlocks appended;
        for (std::size_t at = 0; at < cipher.size(); at += part) {
            const std::size_t from = at == 0 ? 0 : at - 16;
            TRepeatedBlockScan scan(from);
            scan.Feed(std::span(cipher).subspan(from, std::min(cipher.size(), at + part) - from));
            appended.Append(scan.Finish());
        }
        EXPECT_EQ(appended, whole);
    }
    EXPECT_GT(whole.Count(), TRepeatedBlocks::kDefaultKept);
}

// Every vector tier finds what the portable scan finds: random bytes with
// runs of two blocks and more planted at every block of a few groups of the
// kernels (and so on every border of one), fed in pieces that cut them
// anywhere, from a start that is not a multiple of the kernels' groups.
TEST(RepeatedBlocksTest, EveryScanTierFindsWhatThePortableScanFinds) {
    constexpr std::size_t kGroup = scan_kernels::kGroupBlocks * kCipherBlockSize;
    struct TPlant {
        std::size_t Block;
        std::size_t Blocks;
        const Bytes* Fill;
    };
    std::vector<std::vector<TPlant>> layouts;
    for (std::size_t block = 0; block < 3 * scan_kernels::kGroupBlocks + 3; ++block) {
        layouts.push_back({{block, 2, &kOther}});
    }
    layouts.push_back({{0, 1, &kZero}, {40, 3, &kOnes}, {70, 2, &kZero}, {72, 5, &kOther}});
    layouts.push_back({}); // no run at all
    const std::size_t size = 4 * kGroup + 16 * 5 + 7;
    const auto scanOn = [](TScanTier Tier, std::span<const std::uint8_t> Cipher,
                           std::size_t Piece) {
        const testing_seam::TScopedScanTier pin(Tier);
        return Scan(Cipher, Piece);
    };
    for (std::size_t l = 0; l < layouts.size(); ++l) {
        Bytes cipher = RandomBytes(size, static_cast<std::uint32_t>(l));
        for (const TPlant& plant : layouts[l]) {
            for (std::size_t b = 0; b < plant.Blocks; ++b) {
                std::copy(plant.Fill->begin(), plant.Fill->end(),
                          cipher.begin() + std::ptrdiff_t((plant.Block + b) * 16));
            }
        }
        for (const std::size_t skip : {std::size_t{0}, std::size_t{16 * 3}}) {
            const std::span<const std::uint8_t> bytes = std::span(cipher).subspan(skip);
            for (const std::size_t piece : {std::size_t{16}, std::size_t{100}, kGroup + 16, size}) {
                const TRepeatedBlocks expected = scanOn(TScanTier::Portable, bytes, piece);
                if (!layouts[l].empty() && layouts[l][0].Blocks >= 2 &&
                    layouts[l][0].Block * 16 >= skip) {
                    ASSERT_FALSE(expected.Empty());
                }
                for (const TScanTier tier : AvailableScanTiers()) {
                    SCOPED_TRACE(std::string(ScanTierName(tier)) + ", layout " + std::to_string(l) +
                                 ", from " + std::to_string(skip) + ", pieces of " +
                                 std::to_string(piece));
                    EXPECT_EQ(scanOn(tier, bytes, piece), expected);
                }
            }
        }
    }
}

TEST(RepeatedBlocksTest, EncryptedLogsHoldNoRun) {
    // Text that repeats itself block for block (separator lines, a log of
    // one line over and over), NULs and random bytes, encrypted as the logs
    // are: CBC chains every block on the one before, so none repeats.
    const std::vector<ByteString> plains = {
        ByteString(1 << 20, '-'),
        ByteString(100000, '\0'),
        [] {
            ByteString text;
            while (text.size() < 300000) {
                text += "2024-01-01 00:00:00 INFO ================================\r\n";
            }
            return text;
        }(),
        [] {
            const Bytes random = RandomBytes(200003, 11);
            return ByteString(random.begin(), random.end());
        }(),
    };
    for (std::size_t i = 0; i < plains.size(); ++i) {
        SCOPED_TRACE("plain text " + std::to_string(i));
        const ByteString log = EncryptData(plains[i], test::kLogPassphrase, "", "SHA1");
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(log.data()),
                                                  log.size());
        EXPECT_TRUE(Scan(bytes, 4093).Empty());
    }
}

TEST(RepeatedBlocksTest, FindsTheRunsOfAFile) {
    test::TLogFolder folder;
    ByteString log = EncryptData(ByteString(5000, 'x'), test::kLogPassphrase, "", "SHA1");
    log.append(3000, '\0');
    const TFile file(folder.WriteBytes(log), TFileSharing::Exclusive);
    for (const std::size_t piece : {std::size_t{16}, std::size_t{100}, std::size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        const TRepeatedBlocks found = FindRepeatedBlocks(file, piece);
        // 5000 is no multiple of 16: the zeros count from the first whole
        // block of them.
        EXPECT_EQ(Runs(found),
                  (std::vector<TRepeatedRun>{{5008, 2992 / 16 * 16, ERepeatedBlock::Zeros}}));
    }
    EXPECT_THROW(FindRepeatedBlocks(file, 15), std::invalid_argument);
}

TEST(RepeatedBlocksTest, TextsSayWhatARunIs) {
    struct TCase {
        TRepeatedRun Run;
        std::uint64_t LogSize;
        const char* Expected;
    };
    const TCase cases[] = {
        {{1048576, 524288, ERepeatedBlock::Zeros},
         1572864,
         "512 KiB of zero bytes from offset 1048576 to the end: not encrypted data (the file may "
         "have been cut short by a crash)"},
        // A partial block after it: still the end.
        {{0, 48, ERepeatedBlock::Ones},
         60,
         "48 bytes of 0xFF bytes from offset 0 to the end: not encrypted data (the file may have "
         "been cut short by a crash)"},
        {{4096, 5008, ERepeatedBlock::Zeros},
         1 << 20,
         "5008 bytes of zero bytes from offset 4096 to offset 9104: not encrypted data"},
        {{32, 1572864, ERepeatedBlock::Other},
         1572896,
         "1.5 MiB of one 16-byte block repeated from offset 32 to the end: not encrypted data"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(RepeatedRunText(c.Run, c.LogSize), c.Expected);
    }
    EXPECT_EQ(MoreRepeatedRunsText(1),
              "1 more run of repeated 16-byte blocks further on: not encrypted data");

    TRepeatedBlocks found;
    found.Add({0, 32, ERepeatedBlock::Zeros});
    EXPECT_EQ(RepeatedBlocksNotice(found, 1000),
              "32 bytes of zero bytes from offset 0 to offset 32: not encrypted data");
    found.Add({64, 32, ERepeatedBlock::Ones});
    found.Add({512, 488, ERepeatedBlock::Zeros});
    EXPECT_EQ(RepeatedBlocksNotice(found, 1000),
              "32 bytes of zero bytes from offset 0 to offset 32: not encrypted data, and 2 more "
              "runs further on, the last 488 bytes of zero bytes from offset 512 to the end: not "
              "encrypted data (the file may have been cut short by a crash)");
}

TEST(RepeatedBlocksTest, SizesReadAsPeopleReadThem) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {1, "1 byte"},
        {32, "32 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KiB"},
        {10239, "10239 bytes"},
        {10240, "10 KiB"},
        {10341, "10.0 KiB"},
        {524288, "512 KiB"},
        {std::uint64_t{1} << 30, "1 GiB"},
        {(std::uint64_t{3} << 30) - 1, "2.9 GiB"},
        {~std::uint64_t{0}, "15.9 EiB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(ReadableSize(bytes), text);
    }
}

} // namespace
} // namespace vortelle
