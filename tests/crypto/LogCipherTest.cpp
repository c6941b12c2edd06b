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

// Reaches the code by two routes: through the default source for EncryptData and DecryptData,
// which are called with an empty pass phrase, and directly as the argument of TLogCipher. Both
// sides must use the same value, or the comparisons below would fail.
const ByteString kPassphrase = "log cipher test pass phrase";

class LogCipherTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaultPassphraseSource([] { return kPassphrase; });
    }
    // Clears the source again, so that a later test in this process does not inherit the pass
    // phrase.
    void TearDown() override { SetDefaultPassphraseSource(nullptr); }

    // The plain bytes [Offset, Offset + Size) of Log decrypted on their own,
    // in place, with only the block before them at hand; decrypting them
    // into another buffer gives the same bytes.
    static ByteString DecryptAlone(const TLogCipher& Cipher, const ByteString& Log,
                                   std::uint64_t Offset, std::size_t Size) {
        const auto* const bytes = reinterpret_cast<const std::uint8_t*>(Log.data());
        // Previous is ciphertext, copied out of Log: for Offset 48 it is bytes 32 to 47, for
        // Offset 0 it is empty. An Offset between 1 and 15 would start the copy before the log, so
        // callers pass multiples of 16.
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
        // This check does not end the function, so the caller still compares the returned range
        // with the plain text.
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
        // Rounded down: 31 bytes give 1 block and a tail of 15.
        const std::size_t blocks = length / 16;
        // Every start block; ranges of whole blocks and ranges up to the end.
        for (std::size_t first = 0; first <= blocks; first += blocks < 40 ? 1 : 97) {
            // Below 40 blocks each start is tried, up to first == blocks, where the offset is that
            // of the tail or, if the length divides by 16, the end of the log with nothing left to
            // decrypt. Longer logs are sampled: 4096 bytes are 256 blocks, started at 0, 97 and
            // 194.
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
    // One byte more than a block, so that the whole array serves as the previous block that is too
    // long.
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
    // A size that is not a multiple of 16 is accepted only when the range ends with the log: 48 +
    // 10 = 58 passes for a log of 58 bytes, while 16 + 20 = 36 is refused for one of 64.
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
            // The buffer starts at data[0] whatever the offset, which only states the position
            // claimed in the log. The decrypted bytes are not looked at, so reusing the buffer
            // from case to case does no harm.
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

// The decryption of a range tells whether a block of it equals the block
// before it, the block before the range included: where a run of repeated
// blocks lies inside the range, starts on its first block or ends there, on
// every AES tier; never for encrypted data.
TEST_F(LogCipherTest, ARangeTellsWhetherABlockOfItRepeatsTheOneBefore) {
    const ByteString log = EncryptData(RandomBytes(20000 + 5, 23), "", "", "SHA1");
    const TLogCipher cipher(kPassphrase, "", "SHA1");
    constexpr std::uint64_t kOffset = 4096;
    constexpr std::size_t kSize = 8192;
    struct TCase {
        const char* Name;
        std::size_t From; // the first of two equal blocks, in the log
        bool Seen;
    };
    // The range covers bytes 4096 to 12287. A pair from 12256 ends exactly there and is seen; one
    // from 12272 has its second block at 12288, outside. A pair from 4048 ends at 4079, before the
    // previous block that is handed in. From 0 stands for no change.
    const TCase cases[] = {
        {"none", 0, false},
        {"inside the range", kOffset + 1600, true},
        {"the block before the range and its first", kOffset - 16, true},
        {"its last two blocks", kOffset + kSize - 32, true},
        {"its last block and the one after it", kOffset + kSize - 16, false},
        {"before the range", kOffset - 48, false},
    };
    for (const TAesTier tier : AvailableAesTiers()) {
        const testing_seam::TScopedAesTier pin(tier);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(AesTierName(tier)) + ": " + c.Name);
            ByteString changed = log;
            if (c.From != 0) {
                // Repeats a block in the ciphertext, not in the plain text; 16 bytes replace 16,
                // so the log keeps its size.
                changed.replace(c.From + 16, 16, changed.substr(c.From, 16));
            }
            const auto* const bytes = reinterpret_cast<const std::uint8_t*>(changed.data());
            std::vector<std::uint8_t> out(kSize);
            EXPECT_EQ(cipher.DecryptRange(kOffset, {bytes + kOffset - 16, 16},
                                          {bytes + kOffset, kSize}, out, changed.size()),
                      c.Seen);
            std::vector<std::uint8_t> whole(bytes, bytes + changed.size());
            // Over the whole log each changed case must be reported, also the two whose pair the
            // range above misses.
            EXPECT_EQ(cipher.DecryptRange(0, {}, whole, whole.size()), c.From != 0);
        }
    }
}

TEST_F(LogCipherTest, OneCipherServesManyThreadsAtOnce) {
    const std::size_t size = 1 << 20;
    const ByteString plain = RandomBytes(size + 5, 11);
    const ByteString log = EncryptData(plain, "", "", "SHA1");
    const TLogCipher cipher(kPassphrase, "", "SHA1");
    std::vector<ByteString> results(4);
    std::vector<std::thread> threads;
    // 262144 bytes, a multiple of 16, so that each thread starts on a block boundary. The last one
    // also takes the 5 bytes of the tail, 262149 in all.
    const std::size_t quarter = size / 4;
    for (std::size_t t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own element of results, which has its full size before the first thread starts
        // and so does not move.
        threads.emplace_back([&, t] {
            const std::size_t length = t == 3 ? log.size() - 3 * quarter : quarter;
            for (int round = 0; round < 8; ++round) {
                results[t] = DecryptAlone(cipher, log, t * quarter, length);
            }
        });
    }
    // The threads use locals of this test by reference, and results may be read only once they
    // have all ended.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(results[0] + results[1] + results[2] + results[3], plain);
}

} // namespace
} // namespace vortelle
