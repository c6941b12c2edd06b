// Random-access decryption of a log against DecryptData over the whole log.

#include "crypto/LogCipher.h"
#include "crypto/CpuFeatures.h"
#include "crypto/Encryption.h"
#include "tests/support/Hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

using test::RandomBytes;

const ByteString kPassphrase = "log cipher test pass phrase";

class LogCipherTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaultPassphraseSource([] { return kPassphrase; });
    }
    void TearDown() override { SetDefaultPassphraseSource(nullptr); }

    // The plain bytes [Offset, Offset + Size) of Log decrypted on their own,
    // in place, with only the block before them at hand; decrypting them
    // into another buffer gives the same bytes.
    static ByteString DecryptAlone(const TLogCipher& Cipher, const ByteString& Log,
                                   std::uint64_t Offset, std::size_t Size) {
        const auto* const bytes = reinterpret_cast<const std::uint8_t*>(Log.data());
        const std::vector<std::uint8_t> previous(bytes + Offset - (Offset == 0 ? 0 : 16),
                                                 bytes + Offset);
        ByteString range = Log.substr(Offset, Size);
        Cipher.DecryptRange(Offset, previous,
                            {reinterpret_cast<std::uint8_t*>(range.data()), range.size()},
                            Log.size());
        const ByteString cipherText = Log.substr(Offset, Size);
        ByteString apart(Size, '\0');
        Cipher.DecryptRange(
            Offset, previous,
            {reinterpret_cast<const std::uint8_t*>(cipherText.data()), cipherText.size()},
            {reinterpret_cast<std::uint8_t*>(apart.data()), apart.size()}, Log.size());
        EXPECT_EQ(apart, range) << "into another buffer";
        return range;
    }
};

TEST_F(LogCipherTest, AnyRangeDecryptsAsTheWholeLogDoes) {
    // Lengths around the block size: keystream only, whole blocks, a tail.
    for (const std::size_t length : {0, 1, 15, 16, 17, 31, 32, 1000, 4096, 65539}) {
        SCOPED_TRACE(length);
        const ByteString plain = RandomBytes(length, static_cast<std::uint32_t>(length));
        const ByteString log = EncryptData(plain, "", "", "SHA1");
        ASSERT_EQ(DecryptData(log, "", "", "SHA1"), plain);
        const TLogCipher cipher(kPassphrase, "", "SHA1");
        const std::size_t blocks = length / 16;
        // Every start block; ranges of whole blocks and ranges up to the end.
        for (std::size_t first = 0; first <= blocks; first += blocks < 40 ? 1 : 97) {
            const std::uint64_t offset = first * 16;
            for (const std::size_t count : {std::size_t{1}, std::size_t{3}}) {
                if (offset + count * 16 <= length) {
                    EXPECT_EQ(DecryptAlone(cipher, log, offset, count * 16),
                              plain.substr(offset, count * 16))
                        << "blocks from " << offset;
                }
            }
            EXPECT_EQ(DecryptAlone(cipher, log, offset, length - offset), plain.substr(offset))
                << "to the end from " << offset;
        }
    }
}

TEST_F(LogCipherTest, RangesThatBreakTheBlockRulesAreRefused) {
    const TLogCipher cipher(kPassphrase, "", "SHA1");
    std::uint8_t data[64] = {};
    const std::uint8_t previous[17] = {};
    const std::span<const std::uint8_t> block(previous, 16);
    struct TCase {
        const char* Name;
        std::uint64_t Offset;
        std::span<const std::uint8_t> Previous;
        std::size_t Size;
        std::uint64_t LogSize;
        bool Valid;
    };
    const TCase cases[] = {
        {"not on a block boundary", 8, block, 16, 64, false},
        {"a partial block before the end", 16, block, 20, 64, false},
        {"past the end", 48, block, 32, 64, false},
        {"starting past the end", 80, block, 0, 64, false},
        {"no previous block where one is needed", 16, {}, 16, 64, false},
        {"a previous block too short", 16, block.first(15), 16, 64, false},
        {"a previous block too long", 16, previous, 16, 64, false},
        {"a previous block at the start", 0, block, 16, 64, false},
        {"the last whole block", 48, block, 16, 64, true},
        {"a final partial block", 48, block, 10, 58, true},
        {"the first block", 0, {}, 16, 64, true},
        {"nothing at the end", 64, block, 0, 64, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto decrypt = [&] {
            cipher.DecryptRange(c.Offset, c.Previous, std::span(data, c.Size), c.LogSize);
        };
        if (c.Valid) {
            EXPECT_NO_THROW(decrypt());
            continue;
        }
        try {
            decrypt();
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Invalid log range to decrypt");
        }
    }
}

// Decrypted piece by piece with a look at each piece's ciphertext (as
// vortelle-cat scans it): the same plain text, on every AES tier, and the
// pieces in order, each right after its bytes were decrypted.
TEST_F(LogCipherTest, PieceByPieceDecryptsAsTheWholeAndShowsEachPieceAfterIt) {
    const ByteString plain = RandomBytes(70000 + 9, 21);
    const ByteString log = EncryptData(plain, "", "", "SHA1");
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(log.data());
    const TLogCipher cipher(kPassphrase, "", "SHA1");
    for (const TAesTier tier : AvailableAesTiers()) {
        const testing_seam::TScopedAesTier pin(tier);
        for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{4096 + 48}}) {
            for (const std::size_t piece :
                 {std::size_t{16}, std::size_t{48}, std::size_t{4096}, std::size_t{1} << 20}) {
                SCOPED_TRACE(std::string(AesTierName(tier)) + ", from " + std::to_string(offset) +
                             ", pieces of " + std::to_string(piece));
                const std::span<const std::uint8_t> in(bytes + offset, log.size() - offset);
                const std::span<const std::uint8_t> previous =
                    offset == 0 ? std::span<const std::uint8_t>()
                                : std::span<const std::uint8_t>(bytes + offset - 16, 16);
                std::vector<std::uint8_t> out(in.size());
                std::size_t seen = 0;
                bool inOrder = true;
                cipher.DecryptRange(
                    offset, previous, in, out, log.size(), piece,
                    [&](std::span<const std::uint8_t> Cipher) {
                        const std::size_t end = seen + Cipher.size();
                        // Its plain text is there already.
                        inOrder =
                            inOrder && Cipher.data() == in.data() + seen &&
                            Cipher.size() == std::min(piece, in.size() - seen) &&
                            std::equal(out.begin() + std::ptrdiff_t(seen),
                                       out.begin() + std::ptrdiff_t(end),
                                       plain.begin() + std::ptrdiff_t(offset + seen),
                                       [](std::uint8_t A, char B) { return A == std::uint8_t(B); });
                        seen = end;
                    });
                EXPECT_TRUE(inOrder);
                EXPECT_EQ(seen, in.size());
                EXPECT_TRUE(
                    std::equal(out.begin(), out.end(), plain.begin() + std::ptrdiff_t(offset),
                               [](std::uint8_t A, char B) { return A == std::uint8_t(B); }));
            }
        }
    }
    // A piece that is no whole number of blocks is refused.
    std::vector<std::uint8_t> data(64), out(64);
    for (const std::size_t piece : {std::size_t{0}, std::size_t{17}}) {
        EXPECT_THROW(cipher.DecryptRange(0, {}, data, out, 64, piece, nullptr), Exception);
    }
}

TEST_F(LogCipherTest, OneCipherServesManyThreadsAtOnce) {
    const std::size_t size = 1 << 20;
    const ByteString plain = RandomBytes(size + 5, 11);
    const ByteString log = EncryptData(plain, "", "", "SHA1");
    const TLogCipher cipher(kPassphrase, "", "SHA1");
    std::vector<ByteString> results(4);
    std::vector<std::thread> threads;
    const std::size_t quarter = size / 4;
    for (std::size_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::size_t length = t == 3 ? log.size() - 3 * quarter : quarter;
            for (int round = 0; round < 8; ++round) {
                results[t] = DecryptAlone(cipher, log, t * quarter, length);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(results[0] + results[1] + results[2] + results[3], plain);
}

} // namespace
} // namespace vortelle
