/*
 * Runs the same AES work through each tier that AvailableAesTiers lists, so how many kernels are
 * covered depends on the processor running the tests. A TScopedAesTier is put in place before each
 * cipher is made and lives to the end of its scope, which ties that cipher's calls to one tier.
 * Three kinds of evidence are used: fixed vectors, the portable tier's output for random input,
 * and a flag raised by ciphertext blocks planted on purpose. Within a tier one TRijndael object is
 * reused, so the tests also rely on Init and Reset clearing what the calls before them left
 * behind.
 */
#include "crypto/CpuFeatures.h"
#include "crypto/Rijndael.h"
#include "tests/support/Hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace vortelle {
namespace {

using test::FromHex;
using test::Hex;
using testing_seam::TScopedAesTier;

std::string Tiers() {
    std::string names;
    for (const TAesTier tier : AvailableAesTiers()) {
        names += std::string(names.empty() ? "" : ", ") + AesTierName(tier);
    }
    return names;
}

// Every tier this processor has reproduces the published answers.
TEST(AesTierTest, KnownAnswersOnEveryTier) {
    // Puts the tier names into the test report, since a pass says nothing about tiers this
    // processor lacks.
    RecordProperty("tiers", Tiers());
    const std::string key =
        FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const std::string plain = FromHex("00112233445566778899aabbccddeeff");
    // FIPS-197 Appendix C.
    const std::pair<std::uint32_t, const char*> ecb[] = {{128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                                                         {192, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                                                         {256, "8ea2b7ca516745bfeafc49904b496089"}};
    // NIST SP 800-38A F.2.4: CBC-AES192 decryption.
    const std::string cbcKey = FromHex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
    const std::string iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const std::string cbcCipher =
        FromHex("4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
                "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd");
    const std::string cbcPlain =
        FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    for (const TAesTier tier : AvailableAesTiers()) {
        SCOPED_TRACE(AesTierName(tier));
        const TScopedAesTier pin(tier);
        TRijndael cipher;
        for (const auto& [bits, expected] : ecb) {
            // One 32-byte key serves all three sizes: 128 bits take its first 16 bytes and 192
            // bits its first 24. The vector is null because ECB chains nothing.
            cipher.Init(key.data(), bits, nullptr);
            std::string block = plain;
            // Source and destination are the same buffer, so the decryption below starts from the
            // ciphertext left there.
            cipher.EncryptECB(block.data(), block.data());
            EXPECT_EQ(Hex(block), expected);
            cipher.DecryptECB(block.data(), block.data());
            EXPECT_EQ(block, plain);
        }
        cipher.Init(cbcKey.data(), 192, iv.data());
        std::string text = cbcCipher;
        cipher.Decrypt(text.data(), text.data(), 64);
        EXPECT_EQ(Hex(text), Hex(cbcPlain));
    }
}

// Random keys of every accepted size, random vectors, every length from 0
// to 4096 bytes, in place and not, whole and split at a block boundary: each
// tier gives exactly the bytes of the portable one.
TEST(AesTierTest, EveryTierMatchesThePortableOne) {
    // A fixed seed gives the same sequence on every run, so a failing length can be met again.
    // Adding or reordering draws changes all data after them.
    std::mt19937 random(42);
    const auto bytes = [&](std::size_t n) {
        std::string out(n, '\0');
        for (auto& c : out) {
            c = static_cast<char>(random());
        }
        return out;
    };
    const std::string data = bytes(4096);
    for (std::size_t length = 0; length <= data.size(); ++length) {
        // Key sizes go from 4 to 256 bits in steps of 4 and then start over: length 0 gives 4
        // bits, length 63 gives 256, length 64 gives 4 again.
        const std::uint32_t bits = 4 * (1 + static_cast<std::uint32_t>(length % 64));
        const std::string key = bytes(32);
        const std::string iv = bytes(16);
        const std::string in = data.substr(0, length);
        // The cut is a multiple of 16 from 0 up to the last whole block: length 40 allows 0, 16 or
        // 32. Either call below may therefore get no bytes at all.
        const std::size_t cut = 16 * (random() % (length / 16 + 1));

        std::string expected(length, '\0');
        {
            // The braces end this pin before the loop sets its own.
            const TScopedAesTier pin(TAesTier::Portable);
            TRijndael reference;
            reference.Init(key.data(), bits, iv.data());
            reference.Decrypt(in.data(), expected.data(), static_cast<std::uint32_t>(length));
        }
        for (const TAesTier tier : AvailableAesTiers()) {
            SCOPED_TRACE(std::string(AesTierName(tier)) + ", length " + std::to_string(length) +
                         ", key bits " + std::to_string(bits));
            const TScopedAesTier pin(tier);
            TRijndael cipher;
            cipher.Init(key.data(), bits, iv.data());
            std::string out(length, '\0');
            cipher.Decrypt(in.data(), out.data(), static_cast<std::uint32_t>(length));
            ASSERT_EQ(Hex(out), Hex(expected)) << "out of place";

            // Takes the chaining back to the vector given to Init; without it the next call would
            // chain on from the last block decrypted.
            cipher.Reset();
            std::string inPlace = in;
            cipher.Decrypt(inPlace.data(), inPlace.data(), static_cast<std::uint32_t>(cut));
            cipher.Decrypt(inPlace.data() + cut, inPlace.data() + cut,
                           static_cast<std::uint32_t>(length - cut));
            ASSERT_EQ(Hex(inPlace), Hex(expected)) << "in place, split at " << cut;

            cipher.Reset();
            std::string encrypted(length, '\0');
            // Lengths that are no multiple of 16 come through here too, so the short tail has to
            // survive the round trip as well.
            cipher.Encrypt(expected.data(), encrypted.data(), static_cast<std::uint32_t>(length));
            ASSERT_EQ(Hex(encrypted), Hex(in)) << "encryption undoes it";
        }
    }
}

// CBC decryption notes a ciphertext block equal to its chaining value (the
// block before it, the vector for the first) on every tier: planted at every
// block of ciphertext long enough for each kernel's wide loop, its narrower
// ones and its tail, decrypted whole, in place in two calls (the second
// chaining on from the first) and one block at a time; Reset forgets it.
TEST(AesTierTest, EveryTierNotesABlockThatRepeatsItsChainingValue) {
    std::mt19937 random(7);
    const auto bytes = [&](std::size_t n) {
        std::string out(n, '\0');
        for (auto& c : out) {
            c = static_cast<char>(random());
        }
        return out;
    };
    // 63 blocks; with the 5 extra bytes below the ciphertext is 1013 bytes and ends in a partial
    // block.
    constexpr std::size_t kBlocks = 16 * 3 + 8 + 4 + 3;
    const std::string key = bytes(24);
    const std::string iv = bytes(16);
    const std::string randomCipher = bytes(16 * kBlocks + 5);
    for (const TAesTier tier : AvailableAesTiers()) {
        const TScopedAesTier pin(tier);
        // -1: nothing planted.
        for (int planted = -1; planted < static_cast<int>(kBlocks); ++planted) {
            SCOPED_TRACE(std::string(AesTierName(tier)) + ", block " + std::to_string(planted));
            std::string in = randomCipher;
            if (planted == 0) {
                in.replace(0, 16, iv);
            } else if (planted > 0) {
                // Copies the block before over this one: for planted 2, bytes 16 to 31 land on
                // bytes 32 to 47.
                in.replace(16 * std::size_t(planted), 16,
                           in.substr(16 * std::size_t(planted - 1), 16));
            }
            const bool expected = planted >= 0;
            const auto size = static_cast<std::uint32_t>(in.size());
            TRijndael cipher;
            cipher.Init(key.data(), 192, iv.data());
            EXPECT_FALSE(cipher.CbcRepeatSeen());
            std::string out(in.size(), '\0');
            cipher.Decrypt(in.data(), out.data(), size);
            EXPECT_EQ(cipher.CbcRepeatSeen(), expected) << "whole";

            cipher.Reset();
            EXPECT_FALSE(cipher.CbcRepeatSeen());
            // From 1 to 62 blocks, so neither call is empty; the second gets at least 21 bytes.
            // When the cut falls right before the planted block, only the chaining value carried
            // over from the first call can reveal the repeat, and a repeat met in the first call
            // must still be noted after the second.
            const std::uint32_t cut =
                16 * (1 + static_cast<std::uint32_t>(random() % (kBlocks - 1)));
            std::string inPlace = in;
            cipher.Decrypt(inPlace.data(), inPlace.data(), cut);
            cipher.Decrypt(inPlace.data() + cut, inPlace.data() + cut, size - cut);
            EXPECT_EQ(cipher.CbcRepeatSeen(), expected) << "in place, split at " << cut;
            // Compared here because the loop below writes into out again.
            EXPECT_EQ(inPlace, out);

            cipher.Reset();
            // Each call sees one block, so every comparison depends on carried state. The last
            // call, at 1008, passes the remaining 5 bytes.
            for (std::uint32_t at = 0; at < size; at += 16) {
                cipher.Decrypt(in.data() + at, out.data() + at,
                               std::min<std::uint32_t>(16, size - at));
            }
            EXPECT_EQ(cipher.CbcRepeatSeen(), expected) << "block by block";
        }
    }
}

} // namespace
} // namespace vortelle
