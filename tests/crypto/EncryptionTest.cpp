#include "crypto/Encryption.h"
#include "tests/support/Hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <span>
#include <string>

namespace vortelle {
namespace {

using test::FromHex;
using test::Hex;
using test::RandomBytes;

const ByteString kPassphrase = "3E1A7C20-46B8-4F1D-8E02-1C9B5A7E64D3";

// Installs a known pass phrase as the configured one for a test.
class EncryptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaultPassphraseSource([] { return kPassphrase; });
    }
    void TearDown() override { SetDefaultPassphraseSource(nullptr); }

    static std::span<const std::uint8_t> Bytes(const std::string& Str) {
        return {reinterpret_cast<const std::uint8_t*>(Str.data()), Str.size()};
    }
    static std::span<std::uint8_t> Bytes(std::string& Str) {
        return {reinterpret_cast<std::uint8_t*>(Str.data()), Str.size()};
    }
};

// A log made independently of this code, with OpenSSL's command line:
// key = SHA-1 of the pass phrase and four zero bytes (AES-192), IV = the
// AES-192-ECB encryption of the zero block, three CBC blocks, then the last
// five bytes XORed with the ECB encryption of the third ciphertext block.
TEST_F(EncryptionTest, DecryptsALogMadeByAnotherImplementation) {
    const std::string log =
        FromHex("618ae0e74eb8644c25b19996f6ae7793cc04a4ef79bc18a04eb442208b8cfbb3"
                "ee4679e73f7c9bdc8ba8037cb8bc2b62803d1bc375");
    const std::string plain = "2026-12-15 06:00:01 INFO started\r\nworker ready\nBye!\n\n";
    EXPECT_EQ(DecryptData(log, "", "", "SHA1"), plain);
    EXPECT_EQ(DecryptData(log, kPassphrase, "", "SHA1"), plain);
    // A file shorter than a block is the keystream E(IV) alone.
    EXPECT_EQ(DecryptData(FromHex("1984dd9fca"), "", "", "SHA1"), "hello");
    EXPECT_EQ(Hex(EncryptData(plain, "", "", "SHA1")), Hex(log));
}

TEST_F(EncryptionTest, EveryLengthRoundTripsAndKeepsItsLength) {
    const std::string plain = RandomBytes(100, 1);
    for (std::size_t length = 0; length <= plain.size(); ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::string data = plain.substr(0, length);
        const ByteString encrypted = EncryptData(data, "", "", "SHA1");
        ASSERT_EQ(encrypted.size(), length);
        ASSERT_EQ(DecryptData(encrypted, "", "", "SHA1"), data);
    }
}

// Whole blocks decrypt on their own; only the final partial block depends on
// the last full ciphertext block through the cipher's forward direction.
TEST_F(EncryptionTest, BlocksAndTheFinalPartialBlockFollowTheFormat) {
    const std::string data = RandomBytes(53, 2);
    const std::string full = DecryptData(data.substr(0, 48), "", "", "SHA1");
    const std::string all = DecryptData(data, "", "", "SHA1");
    EXPECT_EQ(all.substr(0, 48), full);
    EXPECT_NE(all.substr(48), DecryptData(data.substr(48), "", "", "SHA1"))
        << "the tail's keystream comes from the last full block, not the IV";
}

TEST_F(EncryptionTest, KeyDerivationByHashName) {
    const std::string data = RandomBytes(40, 3);
    struct TCase {
        const char* Name;
        ByteString Key;
        ByteString HashName;
        ByteString RawKey; // the same cipher keyed directly
    };
    const TCase cases[] = {
        {"SHA1 of the pass phrase", "secret", "SHA1", SHA1Digest("secret", false)},
        {"MD5 of the pass phrase", "secret", "MD5", MD5Digest("secret", false)},
        {"raw 16-byte key", "0123456789abcdef", "", "0123456789abcdef"},
        {"raw key of 20 bytes", "01234567890123456789", "none", "01234567890123456789"},
        {"raw key of 32 bytes", std::string(32, 'k'), "sha256", std::string(32, 'k')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRijndael cipher;
        cipher.Init(c.RawKey.data(), static_cast<std::uint32_t>(c.RawKey.size() * 8), nullptr);
        std::string expected(data.size(), '\0');
        cipher.Decrypt(data.data(), expected.data(), static_cast<std::uint32_t>(data.size()));
        EXPECT_EQ(Hex(DecryptData(data, c.Key, "", c.HashName)), Hex(expected));
    }
}

TEST_F(EncryptionTest, KeysThatTheCipherRefuses) {
    // The hash name is compared exactly: "sha1" uses the 36-byte default
    // pass phrase raw, which is too long for a key.
    for (const ByteString name : {"sha1", "", "Md5"}) {
        SCOPED_TRACE(name);
        try {
            DecryptData("data", "", "", name);
            ADD_FAILURE() << "no error raised";
        } catch (const ECipher& e) {
            EXPECT_STREQ(e.what(), "Invalid key size");
        }
    }
    EXPECT_THROW(DecryptData("", std::string(33, 'k'), "", ""), ECipher);
}

TEST_F(EncryptionTest, AnExplicitIVReplacesTheDerivedOne) {
    const std::string data = RandomBytes(40, 4);
    const std::string iv = RandomBytes(16, 5);
    TRijndael cipher;
    const ByteString key = SHA1Digest(kPassphrase, false);
    cipher.Init(key.data(), 160, iv.data());
    std::string expected(data.size(), '\0');
    cipher.Decrypt(data.data(), expected.data(), 40);
    EXPECT_EQ(DecryptData(data, "", iv + "ignored", "SHA1"), expected);
    // An IV too short to hold a block would be read past its end: refused.
    EXPECT_THROW(DecryptData(data, "", "short", "SHA1"), ECipher);
}

TEST_F(EncryptionTest, WithoutAConfiguredPassPhraseTheCallerIsTold) {
    SetDefaultPassphraseSource(nullptr);
    EXPECT_THROW(DecryptData("data", "", "", "SHA1"), Exception);
    EXPECT_EQ(DecryptData("", "given", "", "SHA1"), "") << "a given pass phrase needs no setting";
}

TEST_F(EncryptionTest, DigestHelpers) {
    EXPECT_EQ(SHA1Digest("abc", true), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(Hex(SHA1Digest("abc", false)), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(MD5Digest("abc", true), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(MD5Digest("", false).size(), 16u);

    const std::tuple<int, int, const char*> hex[] = {
        {0, 2, "00"},   {0, 0, ""},     {5, 0, "5"},     {10, 1, "A"},
        {171, 2, "AB"}, {255, 1, "FF"}, {15, 4, "000F"}, {16, 2, "10"}};
    for (const auto& [value, digits, expected] : hex) {
        EXPECT_EQ(ByteToHex(static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(digits)),
                  expected)
            << value << " with " << digits << " digits";
    }
    EXPECT_EQ(IntToAnsiStr(0), "0");
    EXPECT_EQ(IntToAnsiStr(-2147483647 - 1), "-2147483648");
}

// Fed in pieces of any sizes, the streaming decryptor gives exactly what one
// call of DecryptData gives.
TEST_F(EncryptionTest, StreamingMatchesOneCallForEveryLengthAndSplit) {
    const std::string data = RandomBytes(200, 6);
    std::mt19937 random(7);
    for (std::size_t length = 0; length <= data.size(); ++length) {
        const std::string log = data.substr(0, length);
        const ByteString expected = DecryptData(log, "", "", "SHA1");
        for (int trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE("length " + std::to_string(length) + ", trial " + std::to_string(trial));
            TLogDecryptor decryptor(kPassphrase, "", "SHA1");
            std::string out(length + 16, '\0');
            std::size_t written = 0;
            std::size_t fed = 0;
            while (fed < length) {
                const std::size_t piece =
                    trial == 0 ? 1 : std::min<std::size_t>(random() % 40, length - fed);
                written +=
                    decryptor.Update(Bytes(log).subspan(fed, piece), Bytes(out).subspan(written));
                fed += piece;
                ASSERT_LT(decryptor.Pending(), 16u);
                ASSERT_EQ(written + decryptor.Pending(), fed);
            }
            written += decryptor.Finish(Bytes(out).subspan(written));
            out.resize(written);
            ASSERT_EQ(Hex(out), Hex(expected));
        }
    }
}

TEST_F(EncryptionTest, StreamingInPlaceWithWholeBlockPieces) {
    const std::string log = RandomBytes(16 * 10 + 7, 8);
    std::string buffer = log;
    const std::span<std::uint8_t> p = Bytes(buffer);
    TLogDecryptor decryptor(kPassphrase, "", "SHA1");
    EXPECT_EQ(decryptor.Update(p.first(64), p.first(64)), 64u);
    EXPECT_EQ(decryptor.Update(p.subspan(64), p.subspan(64)), 96u);
    std::uint8_t tail[16];
    ASSERT_EQ(decryptor.Finish(tail), 7u);
    std::memcpy(p.data() + 160, tail, 7);
    EXPECT_EQ(buffer, DecryptData(log, "", "", "SHA1"));
    EXPECT_THROW(decryptor.Update(p.first(1), p), Exception) << "nothing after the end";
    EXPECT_THROW(decryptor.Finish(tail), Exception) << "nothing after the end";
}

// Out must have room for every byte a call makes final; a call refused for
// want of room takes nothing, so it can be repeated with room.
TEST_F(EncryptionTest, StreamingRefusesAnOutputWithoutRoom) {
    const std::string log = RandomBytes(63, 9);
    const ByteString expected = DecryptData(log, "", "", "SHA1");
    const std::span<const std::uint8_t> in = Bytes(log);
    TLogDecryptor decryptor(kPassphrase, "", "SHA1");
    std::string out(64, '\0');
    ASSERT_EQ(decryptor.Update(in.first(5), {}), 0u) << "nothing final yet";
    // 5 held back and 11 more make one block; 5 and 27 make two.
    EXPECT_THROW(decryptor.Update(in.subspan(5, 11), Bytes(out).first(15)), Exception);
    EXPECT_THROW(decryptor.Update(in.subspan(5, 27), Bytes(out).first(31)), Exception);
    ASSERT_EQ(decryptor.Pending(), 5u);
    ASSERT_EQ(decryptor.Update(in.subspan(5, 27), Bytes(out).first(32)), 32u);
    ASSERT_EQ(decryptor.Update(in.subspan(32, 31), Bytes(out).subspan(32, 16)), 16u);
    ASSERT_EQ(decryptor.Pending(), 15u);
    EXPECT_THROW(decryptor.Finish(Bytes(out).subspan(48, 14)), Exception);
    ASSERT_EQ(decryptor.Finish(Bytes(out).subspan(48, 15)), 15u) << "not finished by a refusal";
    out.resize(63);
    EXPECT_EQ(Hex(out), Hex(expected));
}

} // namespace
} // namespace vortelle
