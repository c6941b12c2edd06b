// The one key derivation behind DecryptData, EncryptData, TLogDecryptor and
// TLogCipher.

#include "crypto/LogKey.h"
#include "crypto/Encryption.h"
#include "crypto/LogCipher.h"
#include "tests/support/Hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>

namespace vortelle {
namespace {

using test::Hex;
using test::RandomBytes;

// It is 24 bytes long, so it is also accepted as a raw key when the hash name selects no digest.
const ByteString kPassphrase = "log key test pass phrase";

class LogKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaultPassphraseSource([] { return kPassphrase; });
    }
    // Clears the global source so that the pass phrase does not carry over into other tests.
    void TearDown() override { SetDefaultPassphraseSource(nullptr); }

    // Both overloads return views into the string without copying. The string must outlive the
    // view and must not be resized while it is in use.
    static std::span<const std::uint8_t> Bytes(const ByteString& Str) {
        return {reinterpret_cast<const std::uint8_t*>(Str.data()), Str.size()};
    }
    static std::span<std::uint8_t> Bytes(ByteString& Str) {
        return {reinterpret_cast<std::uint8_t*>(Str.data()), Str.size()};
    }

    // Decrypts the log with one Update followed by Finish. The buffer starts 15 bytes longer than
    // the log and is then trimmed to the number of bytes the two calls report.
    static ByteString Streamed(const ByteString& Log, const ByteString& Passphrase,
                               const ByteString& IV, const ByteString& HashName) {
        TLogDecryptor decryptor(Passphrase, IV, HashName);
        ByteString out(Log.size() + 15, '\0');
        std::size_t written = decryptor.Update(Bytes(Log), Bytes(out));
        // Finish writes directly behind the output of Update, so the view has to start at the
        // count written so far.
        written += decryptor.Finish(Bytes(out).subspan(written));
        out.resize(written);
        return out;
    }

    // Decrypts the whole log as a single range, in place on a copy. At offset 0 the previous block
    // must be empty, and as the range ends where the log does, its length need not be a multiple
    // of 16.
    static ByteString Ranged(const ByteString& Log, const ByteString& Passphrase,
                             const ByteString& IV, const ByteString& HashName) {
        const TLogCipher cipher(Passphrase, IV, HashName);
        ByteString out = Log;
        cipher.DecryptRange(0, {}, Bytes(out), out.size());
        return out;
    }
};

// The hash name decides how the pass phrase becomes a key. Exactly "SHA1" or "MD5" gives a digest
// of 20 or 16 bytes; the other names tried here, lowercase "sha1" among them, leave the pass
// phrase bytes as the key.
TEST_F(LogKeyTest, KeyAndVectorByHashName) {
    const ByteString iv = RandomBytes(16, 1);
    struct TCase {
        const char* Name;
        ByteString Passphrase;
        ByteString IV;
        ByteString HashName;
        ByteString Key; // the bytes AES is keyed with
    };
    const TCase cases[] = {
        {"SHA-1 of the pass phrase", "secret", "", "SHA1", SHA1Digest("secret", false)},
        {"MD5 of the pass phrase", "secret", "", "MD5", MD5Digest("secret", false)},
        {"SHA-1 of an empty pass phrase", "", "", "SHA1", SHA1Digest("", false)},
        {"raw 16 bytes", "0123456789abcdef", "", "", "0123456789abcdef"},
        {"raw 20 bytes, the name compared exactly", "01234567890123456789", "", "sha1",
         "01234567890123456789"},
        {"raw 32 bytes", ByteString(32, 'k'), "", "sha256", ByteString(32, 'k')},
        {"a given vector, bytes past 16 ignored", "secret", iv + "ignored", "SHA1",
         SHA1Digest("secret", false)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TLogKey key = DeriveLogKey(c.Passphrase, c.IV, c.HashName);
        EXPECT_EQ(key.KeyBits(), c.Key.size() * 8);
        // Key() spans the full kMaxKeyBytes, with zeros behind a shorter key. A SHA-1 key is 20
        // digest bytes followed by zeros, and KeyBits, here 160, tells how much of the span
        // counts.
        ByteString padded = c.Key;
        padded.resize(TLogKey::kMaxKeyBytes, '\0');
        EXPECT_EQ(Hex(key.Key().data(), key.Key().size()), Hex(padded));

        // A given vector counts only up to 16 bytes, so the 23 bytes of iv + "ignored" are cut
        // back to iv. An empty one stays empty here and is replaced below.
        ByteString vector = c.IV.substr(0, 16);
        if (c.IV.empty()) {
            // The encryption of the zero block under the key.
            TRijndael cipher;
            cipher.Init(c.Key.data(), static_cast<std::uint32_t>(c.Key.size() * 8), nullptr);
            // The block must be 16 zero bytes before the call, as EncryptECB reads and overwrites
            // the same buffer.
            vector.assign(16, '\0');
            cipher.EncryptECB(vector.data(), vector.data());
        }
        EXPECT_EQ(Hex(key.IV().data(), key.IV().size()), Hex(vector));
    }
}

// DecryptData (an empty key meaning the configured pass phrase), the
// streaming and the random-access decryptor key the same cipher, and
// EncryptData its inverse.
TEST_F(LogKeyTest, EveryDecryptorKeysTheSameCipher) {
    // Random bytes can serve as a log because decryption accepts any content and keeps the length.
    // 100 bytes are six whole blocks and a tail of four, so the partial block is compared too.
    const ByteString log = RandomBytes(100, 7);
    struct TCase {
        ByteString Key; // as DecryptData takes it
        ByteString IV;
        ByteString HashName;
    };
    const TCase cases[] = {
        {"", "", "SHA1"},
        {"other", "", "MD5"},
        {"raw key of 24 bytes here", "", ""},
        {"", ByteString(16, '\x5A'), "SHA1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.HashName + "/" + c.Key);
        // Repeats the substitution that DecryptData makes for an empty key, since Streamed and
        // Ranged pass the pass phrase on unchanged.
        const ByteString passphrase = c.Key.empty() ? kPassphrase : c.Key;
        const ByteString plain = DecryptData(log, c.Key, c.IV, c.HashName);
        EXPECT_EQ(Hex(Streamed(log, passphrase, c.IV, c.HashName)), Hex(plain));
        EXPECT_EQ(Hex(Ranged(log, passphrase, c.IV, c.HashName)), Hex(plain));
        // Encrypting the plain text must give back the very same log, which holds only if key and
        // vector match in both directions.
        EXPECT_EQ(Hex(EncryptData(plain, c.Key, c.IV, c.HashName)), Hex(log));
    }
}

// Only DecryptData and EncryptData read the configured pass phrase for an
// empty key; the decryptors take an empty pass phrase as it is.
TEST_F(LogKeyTest, AnEmptyPassPhraseIsNotTheConfiguredOne) {
    // Undoes SetUp, so a call that falls back on the configured pass phrase has nothing to use and
    // must raise.
    SetDefaultPassphraseSource(nullptr);
    const ByteString log = RandomBytes(40, 9);
    const ByteString key = SHA1Digest("", false);
    TRijndael cipher;
    // The expected text is built with the cipher itself: the SHA-1 digest of no input is 20 bytes,
    // hence 160 bits, and no vector is passed.
    cipher.Init(key.data(), 160, nullptr);
    ByteString expected(log.size(), '\0');
    cipher.Decrypt(log.data(), expected.data(), static_cast<std::uint32_t>(log.size()));

    EXPECT_EQ(Hex(Streamed(log, "", "", "SHA1")), Hex(expected));
    EXPECT_EQ(Hex(Ranged(log, "", "", "SHA1")), Hex(expected));
    EXPECT_THROW(DecryptData(log, "", "", "SHA1"), Exception) << "no pass phrase configured";
    EXPECT_THROW(EncryptData(log, "", "", "SHA1"), Exception) << "no pass phrase configured";
}

// Every way in refuses the same keys with the same error, the vector checked
// before the key.
TEST_F(LogKeyTest, RefusedKeysAndVectors) {
    struct TCase {
        ByteString Passphrase;
        ByteString IV;
        ByteString HashName;
        const char* Message;
    };
    // In the second row both the 33-byte key and the 15-byte vector are wrong, and the vector's
    // message must win. In the fourth, "sha1" is not the name of a digest, so the 36 bytes are
    // taken as a raw key and refused. The last has a raw key of no bytes.
    const TCase cases[] = {
        {"secret", "short", "SHA1", "Invalid initialization vector size"},
        {ByteString(33, 'k'), ByteString(15, 'v'), "", "Invalid initialization vector size"},
        {ByteString(33, 'k'), "", "", "Invalid key size"},
        {ByteString(36, 'k'), "", "sha1", "Invalid key size"},
        {"", "", "none", "Invalid key size"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Passphrase.size()) + " bytes, " + c.HashName);
        // Returns the error text so that every way in can be compared with the same expected
        // string. Exceptions other than ECipher pass through and fail the test.
        const auto message = [](auto&& Work) -> std::string {
            try {
                Work();
            } catch (const ECipher& e) {
                return e.what();
            }
            return "no error raised";
        };
        EXPECT_EQ(message([&] { DeriveLogKey(c.Passphrase, c.IV, c.HashName); }), c.Message);
        EXPECT_EQ(message([&] { TLogDecryptor(c.Passphrase, c.IV, c.HashName); }), c.Message);
        EXPECT_EQ(message([&] { TLogCipher(c.Passphrase, c.IV, c.HashName); }), c.Message);
        // For DecryptData an empty key means the configured pass phrase, whose 24 bytes are a
        // valid raw key under the name "none". No error would come, so that row is left out here.
        if (!c.Passphrase.empty()) {
            EXPECT_EQ(message([&] { DecryptData("data", c.Passphrase, c.IV, c.HashName); }),
                      c.Message);
        }
    }
}

// A moved key leaves nothing of itself behind.
TEST_F(LogKeyTest, AMovedKeyIsWiped) {
    // Not const, because a const key could not be moved from and wiped.
    TLogKey key = DeriveLogKey("secret", "", "SHA1");
    const TLogKey moved = std::move(key);
    const auto zero = [](std::span<const std::uint8_t> Bytes) {
        return std::all_of(Bytes.begin(), Bytes.end(), [](std::uint8_t B) { return B == 0; });
    };
    EXPECT_TRUE(zero(key.Key())); // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(zero(key.IV()));  // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(zero(moved.Key()));
    // The size must travel with the key: 20 digest bytes are 160 bits.
    EXPECT_EQ(moved.KeyBits(), 160u);
}

} // namespace
} // namespace vortelle
