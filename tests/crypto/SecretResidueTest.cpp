// After a decryption, the stack below the caller must hold no copy of the
// pass phrase, the derived key or the round keys, and after a digest's hex
// form none of its digits: every routine wipes the locals that held them. The test looks at the dead stack the routines used,
// so it runs only in a plain build (sanitizers move locals elsewhere, and
// valgrind rightly calls reading below the stack pointer an error).

#include "crypto/CpuFeatures.h"
#include "crypto/Encryption.h"
#include "crypto/Rijndael.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace vortelle {
namespace {

constexpr std::size_t kScan = 64 * 1024;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Fills the stack below the caller with a known byte, so that only what the
// next routine writes can be found there.
[[gnu::noinline]] void PaintStack() {
    volatile std::uint8_t area[kScan];
    for (auto& b : area) {
        b = 0xA5;
    }
}

// A copy of the kScan bytes of stack below this frame.
[[gnu::noinline]] std::vector<std::uint8_t> DeadStack() {
    auto* top = static_cast<std::uint8_t*>(__builtin_frame_address(0));
    std::vector<std::uint8_t> copy(kScan);
    // The bytes just below this frame are about to be the copy routine's own.
    volatile const std::uint8_t* p = top - kScan - 1024;
    for (std::size_t i = 0; i < kScan; ++i) {
        copy[i] = p[i];
    }
    return copy;
}

bool Holds(const std::vector<std::uint8_t>& Stack, const ByteString& Needle) {
    return std::search(Stack.begin(), Stack.end(), Needle.begin(), Needle.end()) != Stack.end();
}

[[gnu::noinline]] void Decrypt(const ByteString& Key, const ByteString& HashName) {
    const ByteString data(4096 + 5, 'x');
    volatile const auto plain = DecryptData(data, Key, "", HashName);
    (void)plain;
}

[[gnu::noinline]] void Stream(const ByteString& Key, const ByteString& HashName) {
    TLogDecryptor decryptor(Key, "", HashName);
    std::vector<std::uint8_t> buffer(4096 + 32, 'y');
    const std::span<std::uint8_t> bytes(buffer);
    decryptor.Update(bytes.first(4096 + 5), bytes.subspan(16));
    decryptor.Finish(bytes);
}

TEST(SecretResidue, NoKeyMaterialIsLeftOnTheStack) {
    if (kSanitized) {
        GTEST_SKIP() << "sanitizers keep locals off the stack";
    }
    // Short enough to live inside a std::string object, not on the heap.
    const ByteString phrase = "Qx7!pZ2#mK9w";
    const ByteString rawKey = "k3Y-0f-16-bytes!";
    const ByteString derived = SHA1Digest(phrase, false).substr(0, 16);
    struct TCase {
        const char* Name;
        void (*Work)(const ByteString&, const ByteString&);
        ByteString Key;
        ByteString HashName;
        std::vector<ByteString> Secrets;
    };
    const TCase cases[] = {
        {"DecryptData SHA1", Decrypt, phrase, "SHA1", {phrase, derived}},
        {"DecryptData raw key", Decrypt, rawKey, "none", {rawKey}},
        {"streaming SHA1", Stream, phrase, "SHA1", {phrase, derived}},
        {"streaming raw key", Stream, rawKey, "none", {rawKey}},
    };
    // The pass phrase goes through SHA-1 on its tier, the key through AES on
    // its tier: every pairing.
    for (const TSha1Tier shaTier : AvailableSha1Tiers()) {
        const testing_seam::TScopedSha1Tier pinSha(shaTier);
        for (const TAesTier tier : AvailableAesTiers()) {
            const testing_seam::TScopedAesTier pin(tier);
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.Name) + ", tier " + AesTierName(tier) + ", SHA-1 " +
                             Sha1TierName(shaTier));
                PaintStack();
                c.Work(c.Key, c.HashName);
                const std::vector<std::uint8_t> stack = DeadStack();
                for (std::size_t i = 0; i < c.Secrets.size(); ++i) {
                    EXPECT_FALSE(Holds(stack, c.Secrets[i])) << "secret " << i;
                }
            }
        }
    }
}

[[gnu::noinline]] void HexDigest(const ByteString& Input, const ByteString& HashName) {
    // Puts the digest's frames below the bytes DeadStack leaves out as its own.
    volatile std::uint8_t depth[2048];
    depth[0] = 0;
    (void)depth[0];
    volatile const auto hex = HashName == "MD5" ? MD5Digest(Input, true) : SHA1Digest(Input, true);
    (void)hex;
}

// The hex form of a digest is made two digits at a time, in short strings
// that keep their characters inside the string object on the stack: none of
// them may be left there.
TEST(SecretResidue, NoHexDigitsOfADigestAreLeftOnTheStack) {
    if (kSanitized) {
        GTEST_SKIP() << "sanitizers keep locals off the stack";
    }
    const ByteString inputs[] = {"Qx7!pZ2#mK9w", "abc", ""};
    for (const TSha1Tier shaTier : AvailableSha1Tiers()) {
        const testing_seam::TScopedSha1Tier pinSha(shaTier);
        for (const char* hashName : {"MD5", "SHA1"}) {
            for (const ByteString& input : inputs) {
                SCOPED_TRACE(std::string(hashName) + " of \"" + input + "\", SHA-1 " +
                             Sha1TierName(shaTier));
                const ByteString raw = hashName == ByteString("MD5") ? MD5Digest(input, false)
                                                                     : SHA1Digest(input, false);
                // Each byte's two digits as a short string holds them: with
                // the terminating NUL.
                std::vector<ByteString> pairs;
                for (const char b : raw) {
                    pairs.push_back(ByteToHex(static_cast<std::uint8_t>(b), 2) + '\0');
                }
                PaintStack();
                HexDigest(input, hashName);
                const std::vector<std::uint8_t> stack = DeadStack();
                for (std::size_t i = 0; i < pairs.size(); ++i) {
                    EXPECT_FALSE(Holds(stack, pairs[i])) << "digits of digest byte " << i;
                }
            }
        }
    }
}

} // namespace
} // namespace vortelle
