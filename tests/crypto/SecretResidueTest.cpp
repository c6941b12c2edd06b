// After a decryption, the stack below the caller must hold no copy of the
// pass phrase, the derived key or the round keys, and after a digest's hex
// form none of its digits: every routine wipes the locals that held them. The test looks at the
// dead stack the routines used, so it runs only in a plain build (sanitizers move locals elsewhere,
// and valgrind rightly calls reading below the stack pointer an error).

#include "crypto/CpuFeatures.h"
#include "crypto/Encryption.h"
#include "crypto/Rijndael.h"
#include "crypto/SecureWipe.h"
#include "crypto/Streams.h"
#include "tests/support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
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

constexpr std::uint8_t kMask = 0x5A;

// The bytes whose masked form is Masked, for a stream to take over; the
// test's own copy of the marker stays masked.
[[gnu::noinline]] std::string Unmasked(const std::string& Masked) {
    std::string text;
    text.reserve(Masked.size());
    for (const char c : Masked) {
        text += static_cast<char>(c ^ kMask);
    }
    return text;
}

// Writes the bytes whose masked form is Masked to Stream, leaving no copy.
[[gnu::noinline]] void WriteUnmasked(TMemoryStream& Stream, const std::string& Masked) {
    TWiped<std::string> text(Unmasked(Masked));
    Stream.Write(text->data(), text->size());
}

// A memory stream grows by moving its bytes to a larger buffer: the buffer
// left behind goes back to the heap wiped, so once the stream is gone no
// copy of what was written to it remains in freed memory.
TEST(MemoryStreamSecretResidue, GrowingLeavesNoCopyInFreedBuffers) {
    if (kSanitized) {
        GTEST_SKIP() << "process memory is searched in plain builds only";
    }
    std::string masked = "Memory-stream marker 6b2e91d4";
    for (char& c : masked) {
        c = static_cast<char>(c ^ kMask);
    }
    // Past the allocator's own words at the start of a freed block.
    const std::string filler(64, '.');
    for (const bool fromString : {false, true}) {
        SCOPED_TRACE(fromString ? "made from a string" : "made empty");
        {
            std::optional<TMemoryStream> stream;
            if (fromString) {
                TWiped<std::string> text(Unmasked(masked));
                text->insert(0, filler);
                stream.emplace(std::move(*text));
                stream->Seek(stream->Size());
            } else {
                stream.emplace();
                stream->Write(filler.data(), filler.size());
                WriteUnmasked(*stream, masked);
            }
            // Growing a piece at a time, through many buffers.
            for (int i = 0; i < 200; ++i) {
                stream->Write(filler.data(), filler.size());
            }
            ASSERT_EQ(stream->Size(), 201 * filler.size() + masked.size());
        }
        EXPECT_FALSE(test::ProcessMemoryHolds(masked, kMask));
    }
}

} // namespace
} // namespace vortelle
