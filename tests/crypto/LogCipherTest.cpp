// Random-access decryption of a log against DecryptData over the whole log.

#include "crypto/LogCipher.h"
#include "crypto/Encryption.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

const ByteString kPassphrase = "log cipher test pass phrase";

class LogCipherTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaultPassphraseSource([] { return kPassphrase; });
    }
    void TearDown() override { SetDefaultPassphraseSource(nullptr); }

    static ByteString RandomBytes(std::size_t Size, std::uint32_t Seed) {
        std::mt19937 random(Seed);
        ByteString bytes(Size, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random() & 0xFF);
        }
        return bytes;
    }

    // The plain bytes [Offset, Offset + Size) of Log decrypted on their own,
    // in place, with only the block before them at hand.
    static ByteString DecryptAlone(const TLogCipher& Cipher, const ByteString& Log,
                                   std::uint64_t Offset, std::size_t Size) {
        const auto* const bytes = reinterpret_cast<const std::uint8_t*>(Log.data());
        std::vector<std::uint8_t> previous;
        if (Offset != 0) {
            previous.assign(bytes + Offset - 16, bytes + Offset);
        }
        ByteString range = Log.substr(Offset, Size);
        auto* const data = reinterpret_cast<std::uint8_t*>(range.data());
        Cipher.DecryptRange(Offset, previous.data(), data, data, Size, Log.size());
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
        const TLogCipher cipher("", "", "SHA1");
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

TEST_F(LogCipherTest, KeyDerivationAndVectorMatchDecryptData) {
    const ByteString log = RandomBytes(100, 7);
    struct Case {
        ByteString Key, IV, HashName;
    };
    const Case cases[] = {
        {"", "", "SHA1"},
        {"other", "", "MD5"},
        {"raw key of 24 bytes here", "", ""},
        {"", ByteString(16, '\x5A'), "SHA1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.HashName + "/" + c.Key);
        const TLogCipher cipher(c.Key, c.IV, c.HashName);
        ByteString out(log.size(), '\0');
        cipher.DecryptRange(0, nullptr, reinterpret_cast<const std::uint8_t*>(log.data()),
                            reinterpret_cast<std::uint8_t*>(out.data()), log.size(), log.size());
        EXPECT_EQ(out, DecryptData(log, c.Key, c.IV, c.HashName));
    }
    // A raw pass phrase of more than 32 bytes is no AES key.
    EXPECT_THROW(TLogCipher(ByteString(36, 'k'), "", "sha1"), ECipher);
    EXPECT_THROW(TLogCipher("", "short", "SHA1"), ECipher);
}

TEST_F(LogCipherTest, RangesThatBreakTheBlockRulesAreRefused) {
    const TLogCipher cipher("", "", "SHA1");
    std::uint8_t data[64] = {};
    const std::uint8_t previous[16] = {};
    // Not on a block boundary; a partial block before the end; past the end;
    // no previous block for a range that needs one.
    EXPECT_THROW(cipher.DecryptRange(8, previous, data, data, 16, 64), Exception);
    EXPECT_THROW(cipher.DecryptRange(16, previous, data, data, 20, 64), Exception);
    EXPECT_THROW(cipher.DecryptRange(48, previous, data, data, 32, 64), Exception);
    EXPECT_THROW(cipher.DecryptRange(16, nullptr, data, data, 16, 64), Exception);
    EXPECT_NO_THROW(cipher.DecryptRange(48, previous, data, data, 16, 64));
    EXPECT_NO_THROW(cipher.DecryptRange(48, previous, data, data, 10, 58));
}

TEST_F(LogCipherTest, OneCipherServesManyThreadsAtOnce) {
    const std::size_t size = 1 << 20;
    const ByteString plain = RandomBytes(size + 5, 11);
    const ByteString log = EncryptData(plain, "", "", "SHA1");
    const TLogCipher cipher("", "", "SHA1");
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
