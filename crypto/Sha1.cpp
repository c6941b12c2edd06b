#include "crypto/Sha1.h"

#include "crypto/CpuFeatures.h"
#include "crypto/Sha1Kernels.h"

#include <bit>
#include <utility>

namespace vortelle {

TSha1::~TSha1() {
    // Burnt here, where this class's Burn is the one that runs.
    if (fInitialized) {
        Burn();
    }
}

namespace {

// FIPS 180 4.2.1.
constexpr std::uint32_t kK[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

// Step T of FIPS 180 6.1.2 step 3. Instead of moving every working variable
// one place on, each step writes the new A where E was and rotates B in place:
// A of step T is V[-T mod 5], B to E follow it. The schedule lives in a ring
// of sixteen words, W[t] replacing W[t-16] in its slot; the first sixteen are
// the message words, loaded as the step that needs them comes.
template <int T>
[[gnu::always_inline]] inline void Step(std::uint32_t (&V)[5], std::uint32_t (&W)[16],
                                        const std::uint8_t* Block) {
    constexpr int a = (5 - T % 5) % 5, b = (a + 1) % 5, c = (a + 2) % 5, d = (a + 3) % 5,
                  e = (a + 4) % 5;
    if constexpr (T < 16) {
        W[T] = TSha1::LoadWord(Block + 4 * T);
    } else {
        W[T % 16] = std::rotl(W[(T - 3) % 16] ^ W[(T - 8) % 16] ^ W[(T - 14) % 16] ^ W[T % 16], 1);
    }
    // The functions of 4.1.1 in fewer operations: Ch as d ^ (b & (c ^ d));
    // Maj as (b & c) + (d & (b ^ c)), whose two terms never share a bit, so
    // each is added to E on its own.
    V[e] += W[T % 16] + kK[T / 20];
    if constexpr (T < 20) {
        V[e] += V[d] ^ (V[b] & (V[c] ^ V[d]));
    } else if constexpr (T >= 40 && T < 60) {
        V[e] += V[b] & V[c];
        V[e] += V[d] & (V[b] ^ V[c]);
    } else {
        V[e] += V[b] ^ V[c] ^ V[d];
    }
    V[e] += std::rotl(V[a], 5);
    V[b] = std::rotl(V[b], 30);
}

template <int... T>
[[gnu::always_inline]] inline void Steps(std::uint32_t (&V)[5], std::uint32_t (&W)[16],
                                         const std::uint8_t* Block,
                                         std::integer_sequence<int, T...>) {
    (Step<T>(V, W, Block), ...);
}

} // namespace

void TSha1::Compress(std::array<std::uint32_t, 5>& State, THashBlock& Buffer,
                     const std::uint8_t* In, std::size_t Blocks) {
    if (PreferredSha1Tier() == TSha1Tier::ShaNi) {
        sha1_kernels::CompressShaNi(State, Buffer, In, Blocks);
        return;
    }
    std::uint32_t w[16];
    std::uint32_t v[5] = {State[0], State[1], State[2], State[3], State[4]};
    for (; Blocks != 0; --Blocks, In += 64) {
        const std::uint32_t h[5] = {v[0], v[1], v[2], v[3], v[4]};
        // Eighty steps bring A back to V[0].
        Steps(v, w, StageBlock(Buffer, In), std::make_integer_sequence<int, 80>{});
        ClearBlock(Buffer);
        for (int i = 0; i < 5; ++i) {
            v[i] += h[i];
        }
    }
    for (int i = 0; i < 5; ++i) {
        State[i] = v[i];
    }
    // The message schedule holds message bits: clear it.
    SecureWipeObject(w);
}

bool TSha1::SelfTest() {
    // FIPS 180 examples (also RFC 3174 section 7.3).
    static constexpr std::uint8_t kAbc[20] = {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81,
                                              0x6A, 0xBA, 0x3E, 0x25, 0x71, 0x78, 0x50,
                                              0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D};
    static constexpr std::uint8_t kLong[20] = {0x84, 0x98, 0x3E, 0x44, 0x1C, 0x3B, 0xD2,
                                               0x6E, 0xBA, 0xAE, 0x4A, 0xA1, 0xF9, 0x51,
                                               0x29, 0xE5, 0xE5, 0x46, 0x70, 0xF1};
    TSha1 hash;
    std::uint8_t digest[20];
    hash.Init();
    hash.UpdateStr("abc");
    hash.Final(digest);
    const bool first = std::memcmp(digest, kAbc, 20) == 0;
    hash.Init();
    hash.UpdateStr("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
    hash.Final(digest);
    const bool second = std::memcmp(digest, kLong, 20) == 0;
    return first && second;
}

} // namespace vortelle
