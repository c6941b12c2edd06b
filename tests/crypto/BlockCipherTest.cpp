/*
 * Checks the block cipher against published vectors and against itself: the chaining modes, the
 * CBC rules for partial blocks and split calls, key handling, and the string and stream helpers.
 * The mode tests share one table of vectors, from which MakeCipher builds a keyed cipher, while
 * the CBC tests share a fixture keyed without a vector. A cipher carries its chaining value from
 * call to call, so the tests call Reset wherever a message has to start over. Errors are told
 * apart by class: a bad key size raises a plain ECipher, use without a key the derived
 * EBlockCipher.
 */
#include "crypto/Md5.h"
#include "crypto/Rijndael.h"
#include "crypto/Sha1.h"
#include "crypto/Streams.h"
#include "tests/support/Hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace vortelle {
namespace {

using test::FromHex;
using test::Hex;

// NIST SP 800-38A Appendix F: the four plaintext blocks shared by every mode.
const std::string kPlain = FromHex("6bc1bee22e409f96e93d7e117393172a"
                                   "ae2d8a571e03ac9c9eb76fac45af8e51"
                                   "30c81c46a35ce411e5fbc1191a0a52ef"
                                   "f69f2445df4f9b17ad2b417be66c3710");
const std::string kKey128 = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
const std::string kIV = FromHex("000102030405060708090a0b0c0d0e0f");

// One published answer: the first Length bytes of kPlain encrypt to the bytes that Cipher holds as
// hex digits. The key size is not stored but follows from the length of Key.
struct TModeVector {
    const char* Name;
    TCipherMode Mode;
    std::string Key;
    std::string IV;
    std::size_t Length;
    const char* Cipher;
};

const std::vector<TModeVector>& ModeVectors() {
    // Built on the first call, from inside a test, when the key and vector constants above are
    // already constructed; later calls return the same table.
    static const std::vector<TModeVector> vectors = {
        {"F.2.1 CBC-AES128", TCipherMode::cmCBC, kKey128, kIV, 64,
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"F.2.3 CBC-AES192", TCipherMode::cmCBC,
         FromHex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b"), kIV, 64,
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {"F.2.5 CBC-AES256", TCipherMode::cmCBC,
         FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"), kIV, 64,
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
        {"F.3.7 CFB8-AES128", TCipherMode::cmCFB8bit, kKey128, kIV, 18,
         "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
        {"F.3.13 CFB128-AES128", TCipherMode::cmCFBblock, kKey128, kIV, 64,
         "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
         "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
        {"F.4.1 OFB-AES128", TCipherMode::cmOFB, kKey128, kIV, 64,
         "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
         "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
        {"F.5.1 CTR-AES128", TCipherMode::cmCTR, kKey128,
         FromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"), 64,
         "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
         "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    };
    return vectors;
}

std::unique_ptr<TRijndael> MakeCipher(const TModeVector& v) {
    auto cipher = std::make_unique<TRijndael>();
    // Init counts the key in bits: the 24-byte key of F.2.3 gives 192.
    cipher->Init(v.Key.data(), static_cast<std::uint32_t>(v.Key.size() * 8), v.IV.data());
    cipher->SetCipherMode(v.Mode);
    return cipher;
}

// Each vector runs in place and out of place, in one call and block by block
// with the chaining value carried across calls.
TEST(BlockCipherTest, Sp800_38aVectorsInEveryMode) {
    for (const auto& v : ModeVectors()) {
        SCOPED_TRACE(v.Name);
        const std::string plain = kPlain.substr(0, v.Length);
        const std::string expected = FromHex(v.Cipher);
        // Once as a single call, once in calls of 16 bytes.
        for (const std::size_t step : {v.Length, std::size_t{16}}) {
            SCOPED_TRACE("calls of " + std::to_string(step) + " bytes");
            auto cipher = MakeCipher(v);
            std::string out(v.Length, '\0');
            for (std::size_t i = 0; i < v.Length; i += step) {
                // The last call may be short: the 18 bytes of the CFB8 vector go as 16 and then 2.
                const auto n = static_cast<std::uint32_t>(std::min(step, v.Length - i));
                cipher->Encrypt(plain.data() + i, out.data() + i, n);
            }
            EXPECT_EQ(Hex(out), Hex(expected)) << "encrypt, out of place";

            // Encryption has moved the chaining value, and decryption must start from the same
            // vector.
            cipher->Reset();
            std::string inPlace = expected;
            for (std::size_t i = 0; i < v.Length; i += step) {
                const auto n = static_cast<std::uint32_t>(std::min(step, v.Length - i));
                cipher->Decrypt(inPlace.data() + i, inPlace.data() + i, n);
            }
            EXPECT_EQ(Hex(inPlace), Hex(plain)) << "decrypt, in place";
        }
    }
}

// The lengths from 0 to 100 include many that end in a partial block, which the published CBC
// vectors do not cover. One cipher serves all lengths of a mode, hence the Reset before each pass.
TEST(BlockCipherTest, EveryModeRoundTripsEveryLengthInPlaceAndNot) {
    std::mt19937 random(20261215);
    std::string data(100, '\0');
    for (auto& c : data) {
        c = static_cast<char>(random());
    }
    for (const auto& v : ModeVectors()) {
        SCOPED_TRACE(v.Name);
        auto cipher = MakeCipher(v);
        for (std::size_t length = 0; length <= data.size(); ++length) {
            SCOPED_TRACE("length " + std::to_string(length));
            const std::string plain = data.substr(0, length);
            std::string encrypted(length, '\0');
            cipher->Reset();
            cipher->Encrypt(plain.data(), encrypted.data(), static_cast<std::uint32_t>(length));
            std::string inPlace = plain;
            cipher->Reset();
            cipher->Encrypt(inPlace.data(), inPlace.data(), static_cast<std::uint32_t>(length));
            ASSERT_EQ(inPlace, encrypted);
            cipher->Reset();
            cipher->Decrypt(inPlace.data(), inPlace.data(), static_cast<std::uint32_t>(length));
            ASSERT_EQ(inPlace, plain);
        }
    }
}

// Keys a cipher with 128 bits and no vector, and leaves its mode at the default, CBC. GoogleTest
// builds a new fixture for each test, so no chaining value leaks from one test to the next.
class CbcTest : public ::testing::Test {
protected:
    void SetUp() override { fCipher.Init(kKey128.data(), 128, nullptr); }
    // Continues from the current chaining value and does not reset, so calls in a row act as
    // pieces of one message.
    std::string Decrypt(const std::string& In) {
        std::string out(In.size(), '\0');
        fCipher.Decrypt(In.data(), out.data(), static_cast<std::uint32_t>(In.size()));
        return out;
    }
    std::string ChainingValue() {
        std::string cv(16, '\0');
        fCipher.GetIV(cv.data());
        return cv;
    }
    // Encrypts a single block outside the chain. The tests call it between reading the chaining
    // value and decrypting, so they rely on it leaving that value alone.
    std::string E(const std::string& Block) {
        std::string out(16, '\0');
        fCipher.EncryptECB(Block.data(), out.data());
        return out;
    }
    TRijndael fCipher;
};

TEST_F(CbcTest, WithoutAVectorTheIVIsTheEncryptedZeroBlock) {
    EXPECT_EQ(Hex(ChainingValue()), Hex(E(std::string(16, '\0'))));
}

TEST_F(CbcTest, APartialBlockIsXoredWithTheEncryptedChainingValue) {
    // Fewer than 16 bytes right after Init: the keystream is E(IV).
    const std::string iv = ChainingValue();
    // Worked out from the value read before Decrypt, because decrypting replaces it.
    const std::string keystream = E(iv);
    const std::string in = "short";
    const std::string out = Decrypt(in);
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(static_cast<char>(in[i] ^ keystream[i]), out[i]) << "byte " << i;
    }
    EXPECT_EQ(Hex(ChainingValue()), Hex(keystream)) << "CV keeps the encrypted value";
    // XOR with the same keystream undoes itself, but only if encryption starts from the same
    // vector again.
    fCipher.Reset();
    std::string back(out.size(), '\0');
    fCipher.Encrypt(out.data(), back.data(), static_cast<std::uint32_t>(out.size()));
    EXPECT_EQ(back, in);
}

TEST_F(CbcTest, SplittingMatchesOneCallOnlyAtBlockBoundaries) {
    // 37 bytes are two whole blocks and a tail of 5.
    const std::string data = kPlain.substr(0, 37);
    const std::string whole = Decrypt(data);
    fCipher.Reset();
    // After 32 bytes the chaining value is the second ciphertext block, just what the tail of 5
    // meets in the single call.
    std::string split = Decrypt(data.substr(0, 32));
    split += Decrypt(data.substr(32));
    EXPECT_EQ(split, whole) << "32 then 5";
    fCipher.Reset();
    // The 5 bytes count as a final partial block: they use up E(IV) and leave it as the chaining
    // value. The next call then takes its blocks from byte 5 on, out of step with the single call.
    split = Decrypt(data.substr(0, 5));
    split += Decrypt(data.substr(5));
    EXPECT_NE(split, whole) << "5 then 32";
}

TEST_F(CbcTest, ChainingValueFollowsTheCiphertext) {
    const std::string before = ChainingValue();
    EXPECT_EQ(Decrypt(""), "");
    EXPECT_EQ(ChainingValue(), before) << "0 bytes change nothing";
    Decrypt(kPlain.substr(0, 32));
    // Bytes 16 to 31 are the second of the two blocks just decrypted, that is, the last ciphertext
    // block read.
    EXPECT_EQ(Hex(ChainingValue()), Hex(kPlain.substr(16, 16))) << "after two blocks";
    const std::string iv(16, '\x42');
    fCipher.SetIV(iv.data());
    EXPECT_EQ(ChainingValue(), iv);
}

TEST(BlockCipherTest, OperationsOnACipherWithoutAKeyRaise) {
    TRijndael cipher;
    EXPECT_FALSE(cipher.Initialized());
    // Shared by all the operations and zero at the start, so a write by one of them would show in
    // the check after it.
    std::uint8_t block[16] = {};
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"Reset", [&] { cipher.Reset(); }},
        {"GetIV", [&] { cipher.GetIV(block); }},
        {"SetIV", [&] { cipher.SetIV(block); }},
        {"Decrypt of 0 bytes", [&] { cipher.Decrypt(block, block, 0); }},
        {"Encrypt", [&] { cipher.Encrypt(block, block, 16); }},
        {"DecryptCFB8bit", [&] { cipher.DecryptCFB8bit(block, block, 1); }},
        {"EncryptCFBblock", [&] { cipher.EncryptCFBblock(block, block, 16); }},
        {"DecryptOFB", [&] { cipher.DecryptOFB(block, block, 16); }},
        {"EncryptCTR", [&] { cipher.EncryptCTR(block, block, 16); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        // Caught by hand instead of with EXPECT_THROW, since the class and the message are both
        // checked.
        try {
            operation();
            ADD_FAILURE() << "no error raised";
        } catch (const ECipher& e) { // a handler for cipher errors gets block-cipher errors too
            EXPECT_NE(dynamic_cast<const EBlockCipher*>(&e), nullptr);
            EXPECT_STREQ(e.what(), "Cipher not initialized");
        }
        EXPECT_EQ(Hex(block, 16), std::string(32, '0')) << "nothing written";
    }
}

TEST(BlockCipherTest, KeySizeRule) {
    const std::string key(32, '\x01');
    struct TCase {
        std::uint32_t Bits;
        bool Accepted;
    };
    // The accepted sizes are multiples of 4 bits from 4 to 256. 130 is no multiple of 4; 260 is
    // one but too large, and so is 0xFFFFFFFC, which is also close to the top of the 32-bit range.
    const TCase cases[] = {{0, false},   {2, false},          {130, false}, {257, false},
                           {260, false}, {4, true},           {128, true},  {160, true},
                           {256, true},  {0xFFFFFFFCu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Bits) + " bits");
        TRijndael cipher;
        // A good key goes in first, so that the checks at the end can show that a refused one
        // removes it.
        cipher.Init(key.data(), 128, nullptr);
        if (c.Accepted) {
            EXPECT_NO_THROW(cipher.Init(key.data(), c.Bits, nullptr));
            EXPECT_TRUE(cipher.Initialized());
            continue;
        }
        try {
            cipher.Init(key.data(), c.Bits, nullptr);
            // Does not throw, so the checks below still run.
            ADD_FAILURE() << "accepted";
        } catch (const EBlockCipher&) {
            ADD_FAILURE() << "wrong error class";
        } catch (const ECipher& e) {
            EXPECT_STREQ(e.what(), "Invalid key size");
        }
        // The earlier key is gone.
        EXPECT_FALSE(cipher.Initialized());
        std::uint8_t block[16] = {};
        EXPECT_THROW(cipher.Decrypt(block, block, 16), EBlockCipher);
    }
}

TEST(BlockCipherTest, AModeValueAboveCtrDoesNothing) {
    TRijndael cipher;
    cipher.Init(kKey128.data(), 128, nullptr);
    // No Reset stands between the two calls below. A mode that did run would decrypt from a moved
    // chaining value and not give the plaintext back.
    cipher.SetCipherMode(static_cast<TCipherMode>(5));
    std::string data = kPlain;
    cipher.Encrypt(data.data(), data.data(), 64);
    cipher.Decrypt(data.data(), data.data(), 64);
    EXPECT_EQ(data, kPlain);
}

// A hash class whose every use fails, to show how InitStr reports errors.
class TFailingHash final : public THash {
public:
    explicit TFailingHash(TComponent* AOwner) : THash(AOwner) {}
    static constexpr std::int32_t GetId() { return 99; }
    static Text GetAlgorithm() { return u"Failing"; }
    static constexpr std::int32_t GetHashSize() { return 160; }
    static bool SelfTest() { return false; }
    // The message does not reach the caller of InitStr, which gets an ECipher with a text of its
    // own.
    void Init() override { throw Exception("boom"); }
};

TEST(BlockCipherTest, InitStrKeysWithTheDigestOfTheKeyString) {
    TRijndael byString;
    byString.InitStr("pass phrase", THashClass::Of<TSha1>());
    const std::string digest = FromHex("735f11856325228746c3f9463ab8d1f8d5374314"); // sha1sum
    TRijndael byDigest;
    // A SHA-1 digest has 20 bytes, hence 160 bits. Neither cipher is given a vector, so equal
    // output shows equal starting vectors as well as equal keys.
    byDigest.Init(digest.data(), 160, nullptr);
    std::string a = kPlain, b = kPlain;
    byString.Encrypt(a.data(), a.data(), 64);
    byDigest.Encrypt(b.data(), b.data(), 64);
    EXPECT_EQ(Hex(a), Hex(b));
    EXPECT_EQ(byString.ComponentCount(), 0u) << "the hash is freed at once";

    // UTF-16 text is hashed as its little-endian bytes.
    byString.InitUnicodeStr(u"ab", THashClass::Of<TMd5>());
    // "ab" in UTF-16 is the bytes 61 00 62 00. The length 4 has to be given, as a string made from
    // the bare literal would end at the first zero, after "a".
    TRijndael byBytes;
    byBytes.InitStr(std::string("a\0b\0", 4), THashClass::Of<TMd5>());
    // Both buffers were encrypted in place above and need the plaintext again.
    a = kPlain;
    b = kPlain;
    byString.Encrypt(a.data(), a.data(), 64);
    byBytes.Encrypt(b.data(), b.data(), 64);
    EXPECT_EQ(Hex(a), Hex(b));

    try {
        byString.InitStr("x", THashClass::Of<TFailingHash>());
        ADD_FAILURE() << "no error raised";
    } catch (const ECipher& e) {
        EXPECT_STREQ(e.what(), "Unable to allocate sufficient memory for hash digest");
    }
    EXPECT_FALSE(byString.Initialized()) << "the earlier key is burnt";
}

// RFC 4648 section 10 test vectors.
TEST(BlockCipherTest, Base64) {
    // The lengths leave 0, 1 and 2 bytes over after groups of three, which gives no padding, "=="
    // and "=": "foob" is one full group and one byte, so 8 characters ending in "==".
    const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64Encode(plain), encoded);
        EXPECT_EQ(Base64Decode(encoded), plain);
    }
    EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), "foobar") << "line breaks are skipped";
}

TEST(BlockCipherTest, StringConveniencesUse8BitCfbWhateverTheMode) {
    TRijndael cipher;
    cipher.Init(kKey128.data(), 128, kIV.data());
    const ByteString inCbc = cipher.EncryptString(kPlain.substr(0, 18));
    // Both calls must start from kIV; otherwise the outputs would differ for that reason and say
    // nothing about the mode.
    cipher.Reset();
    cipher.SetCipherMode(TCipherMode::cmOFB);
    EXPECT_EQ(cipher.EncryptString(kPlain.substr(0, 18)), inCbc);
    // SP 800-38A F.3.7 once more, Base64-encoded.
    EXPECT_EQ(inCbc, Base64Encode(FromHex("3b79424c9c0dd436bace9e0ed4586a4f32b9")));
    cipher.Reset();
    EXPECT_EQ(cipher.DecryptString(inCbc), kPlain.substr(0, 18));

    cipher.Reset();
    // The mode is still OFB here, and the text has letters outside ASCII, so the round trip covers
    // UTF-16 units above 0x7F.
    const Text encrypted = cipher.EncryptUnicodeString(u"Grüße, мир");
    cipher.Reset();
    EXPECT_EQ(cipher.DecryptUnicodeString(encrypted), u"Grüße, мир");
}

TEST(BlockCipherTest, StreamConveniencesProcessWhatTheStreamHolds) {
    TRijndael cipher;
    cipher.Init(kKey128.data(), 128, kIV.data());
    // 64 bytes and 4 more, so the stream has to end in a partial block exactly as the single call
    // does.
    std::string expected = kPlain + "tail";
    cipher.Encrypt(expected.data(), expected.data(), static_cast<std::uint32_t>(expected.size()));

    cipher.Reset();
    TMemoryStream in(kPlain + "tail");
    TMemoryStream out;
    EXPECT_EQ(cipher.EncryptStream(in, out, 1000), 68u) << "stops at the end of the stream";
    EXPECT_EQ(Hex(out.Data()), Hex(expected));

    cipher.Reset();
    TMemoryStream memory(std::string(20000, 'x'));
    // One call handles at most 16384 bytes here, so the last 3616 of the 20000 stay as they were.
    EXPECT_EQ(cipher.PartialEncryptStream(memory, 20000), 16384u);
    cipher.Reset();
    // Counting 16384 again needs the stream back at its start: from position 16384 only 3616 bytes
    // would be left to read.
    EXPECT_EQ(cipher.PartialDecryptStream(memory, 20000), 16384u);
    EXPECT_EQ(memory.Data(), std::string(20000, 'x'));
}

} // namespace
} // namespace vortelle
