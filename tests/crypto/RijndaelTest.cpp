/*
 * Checks the Rijndael cipher against published vectors, against its own results for padded keys,
 * and through its life from construction to destruction. In most tests a cipher gets its key from
 * Init, works on single 16-byte blocks and is then burnt or destroyed. The testing_seam functions
 * expose the round count, round keys and vectors, which the block results alone would not show.
 * The destruction test passes its findings through namespace-level variables, which a hook fills
 * while the cipher is being destroyed.
 */
#include "crypto/Rijndael.h"
#include "tests/support/Hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace vortelle {
namespace {

using test::FromHex;
using test::Hex;

// Uses a fresh cipher for each call, so no earlier key can affect the result. Key must hold at
// least Bits / 8 bytes and Plain a full 16-byte block, since only bare pointers are passed on.
std::string EncryptBlock(const std::string& Key, std::uint32_t Bits, const std::string& Plain) {
    TRijndael cipher;
    cipher.Init(Key.data(), Bits, nullptr);
    std::string out(16, '\0');
    cipher.EncryptECB(Plain.data(), out.data());
    return Hex(out);
}

// FIPS-197 Appendix C: plaintext 00112233445566778899aabbccddeeff under the
// keys 000102...0f, ...17 and ...1f.
TEST(RijndaelTest, Fips197AppendixC) {
    struct TCase {
        const char* Name;
        std::uint32_t Bits;
        const char* Cipher;
    };
    const TCase cases[] = {{"C.1 AES-128", 128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                           {"C.2 AES-192", 192, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                           {"C.3 AES-256", 256, "8ea2b7ca516745bfeafc49904b496089"}};
    // One 32-byte key serves all three cases because Init is told the size in bits: 128 takes
    // bytes 00 to 0f, 192 takes 00 to 17.
    const std::string key =
        FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const std::string plain = FromHex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRijndael cipher;
        cipher.Init(key.data(), c.Bits, nullptr);
        // The round count is the key length in 32-bit words plus 6: 128 / 32 + 6 = 10, then 12 and
        // 14.
        EXPECT_EQ(testing_seam::RijndaelRounds(cipher), 6 + c.Bits / 32);

        std::string out(16, '\0');
        cipher.EncryptECB(plain.data(), out.data());
        EXPECT_EQ(Hex(out), c.Cipher) << "out of place";
        std::string back(16, '\0');
        cipher.DecryptECB(out.data(), back.data());
        EXPECT_EQ(back, plain) << "out of place";

        // Input and output are now the same buffer, so a routine that wrote output before it had
        // read the whole block would fail only here.
        std::string block = plain;
        cipher.EncryptECB(block.data(), block.data());
        EXPECT_EQ(Hex(block), c.Cipher) << "in place";
        cipher.DecryptECB(block.data(), block.data());
        EXPECT_EQ(block, plain) << "in place";
    }
}

// Key sizes between the standard ones use the whole key bytes, zero-padded
// to the next standard length, which also picks the round count.
TEST(RijndaelTest, OddKeySizesArePaddedToTheNextStandardLength) {
    // No byte of this key is zero, so reading a byte too many or too few changes the padded key
    // and shows up in the result.
    const std::string key =
        FromHex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b603deb1015ca71be");
    const std::string plain = FromHex("6bc1bee22e409f96e93d7e117393172a");
    struct TCase {
        std::uint32_t Bits;
        std::uint32_t Rounds;
        std::size_t UsedBytes;
        std::uint32_t PaddedBits;
    };
    // 132 bits make 16 whole bytes, the 4 spare bits are dropped and the key stays AES-128. 136
    // bits make 17 bytes, which no longer fit, so 7 zero bytes fill them up to 24 and 12 rounds
    // apply.
    const TCase cases[] = {
        {4, 10, 0, 128},    {128, 10, 16, 128}, {132, 10, 16, 128}, {136, 12, 17, 192},
        {160, 12, 20, 192}, {192, 12, 24, 192}, {200, 14, 25, 256}, {256, 14, 32, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Bits) + " bits");
        TRijndael cipher;
        cipher.Init(key.data(), c.Bits, nullptr);
        EXPECT_EQ(testing_seam::RijndaelRounds(cipher), c.Rounds);
        std::string padded = key.substr(0, c.UsedBytes);
        padded.resize(c.PaddedBits / 8, '\0');
        std::string out(16, '\0');
        cipher.EncryptECB(plain.data(), out.data());
        // Both sides come from the same cipher, so this proves only that the two keys are
        // equivalent; the standard vectors above vouch for the values.
        EXPECT_EQ(Hex(out), EncryptBlock(padded, c.PaddedBits, plain));
    }
    // 4 bits use no key byte at all: AES-128 under the zero key, whose
    // encryption of the zero block is a well-known value.
    EXPECT_EQ(EncryptBlock(key, 4, std::string(16, '\0')), "66e94bd4ef8a2c3b884cfa59ca342b2e");
}

TEST(RijndaelTest, BurnClearsRoundKeysAndVectors) {
    const std::string key(32, '\x5A');
    TRijndael cipher;
    EXPECT_TRUE(testing_seam::RijndaelKeysAreZero(cipher));
    EXPECT_TRUE(testing_seam::RijndaelVectorsAreBurnt(cipher)) << "a new cipher starts burnt";
    EXPECT_EQ(cipher.CipherMode(), TCipherMode::cmCBC);

    cipher.Init(key.data(), 256, nullptr);
    EXPECT_FALSE(testing_seam::RijndaelKeysAreZero(cipher));
    cipher.Burn();
    EXPECT_EQ(testing_seam::RijndaelRounds(cipher), 0u);
    EXPECT_TRUE(testing_seam::RijndaelKeysAreZero(cipher));
    EXPECT_TRUE(testing_seam::RijndaelVectorsAreBurnt(cipher));
    EXPECT_FALSE(cipher.Initialized());
    // Burning twice must be harmless, as an explicit Burn can be followed by the one at
    // destruction.
    cipher.Burn();
    EXPECT_TRUE(testing_seam::RijndaelKeysAreZero(cipher));
}

// The hook captures nothing, so it leaves its findings here. The starting values make the test
// fail if the hook never runs.
const TCipher* gDestroyed = nullptr;
bool gKeysZeroAtDestruction = false;
bool gVectorsBurntAtDestruction = false;

// Destroying an initialised cipher through a pointer to its base still runs
// the Rijndael burn, so the round keys do not outlive it.
TEST(RijndaelTest, DestroyingThroughTheBaseBurnsAsTheMostDerivedClass) {
    // The cast holds because the only cipher destroyed while the hook is set is a TRijndael.
    testing_seam::SetCipherDestroyHook([](const TCipher& Cipher) {
        const auto& rijndael = static_cast<const TRijndael&>(Cipher);
        gDestroyed = &Cipher;
        gKeysZeroAtDestruction = testing_seam::RijndaelKeysAreZero(rijndael);
        gVectorsBurntAtDestruction = testing_seam::RijndaelVectorsAreBurnt(rijndael);
    });
    const std::string key(24, '\x11');
    std::unique_ptr<TCipher> cipher = std::make_unique<TRijndael>();
    cipher->Init(key.data(), 192, nullptr);
    // Taken before the reset, which empties the pointer; afterwards it is only compared, never
    // followed.
    const TCipher* address = cipher.get();
    cipher.reset();
    testing_seam::SetCipherDestroyHook(nullptr);
    EXPECT_EQ(gDestroyed, address);
    EXPECT_TRUE(gKeysZeroAtDestruction);
    EXPECT_TRUE(gVectorsBurntAtDestruction);
}

TEST(RijndaelTest, BlockOperationsNeedAKey) {
    TRijndael cipher;
    std::uint8_t block[16] = {};
    // The first pass meets a cipher that never had a key; the Init and Burn at its end prepare the
    // burnt one for the second.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "new" : "burnt");
        EXPECT_THROW(cipher.EncryptECB(block, block), EBlockCipher);
        try {
            cipher.DecryptECB(block, block);
            ADD_FAILURE() << "no error raised";
        } catch (const EBlockCipher& e) {
            EXPECT_STREQ(e.what(), "Cipher not initialized");
        }
        cipher.Init(block, 128, nullptr);
        cipher.Burn();
    }
}

TEST(RijndaelTest, ClassLevelValuesAndSelfTest) {
    EXPECT_EQ(TRijndael::GetId(), 9);
    EXPECT_EQ(TRijndael::GetAlgorithm(), u"Rijndael");
    EXPECT_EQ(TRijndael::GetMaxKeySize(), 256);
    EXPECT_EQ(TRijndael::GetBlockSize(), 128);
    EXPECT_TRUE(TRijndael::SelfTest());

    // The same values must come through the virtual calls on a base pointer, where a missing
    // override would give the base's answers.
    std::unique_ptr<TBlockCipher> cipher = std::make_unique<TRijndael>();
    EXPECT_EQ(cipher->Id(), 9);
    EXPECT_EQ(cipher->Algorithm(), u"Rijndael");
    EXPECT_EQ(cipher->MaxKeySize(), 256);
    EXPECT_EQ(cipher->BlockSize(), 128);

    EXPECT_EQ(TCipher::GetId(), -1);
    EXPECT_EQ(TCipher::GetAlgorithm(), u"");
    EXPECT_EQ(TCipher::GetMaxKeySize(), -1);
    EXPECT_EQ(TBlockCipher::GetBlockSize(), -1);
    EXPECT_FALSE(TCipher::SelfTest());
}

} // namespace
} // namespace vortelle
