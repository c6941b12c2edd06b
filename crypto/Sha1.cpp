#include "crypto/Sha1.h"

#include <bit>

namespace vortelle {

TSha1::~TSha1() {
    // Burnt here, where this class's Burn is the one that runs.
    if (fInitialized) {
        Burn();
    }
}

void TSha1::Compress(std::array<std::uint32_t, 5>& State, const std::uint8_t* Block) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = LoadWord(Block + 4 * t);
    }
    for (int t = 16; t < 80; ++t) {
        w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    }
    std::uint32_t a = State[0], b = State[1], c = State[2], d = State[3], e = State[4];

    // FIPS 180 6.1.2 step 3, with the four functions of 4.1.1; each group of
    // twenty steps is unrolled by the compiler.
    auto step = [&](std::uint32_t f, std::uint32_t k, int t) {
        const std::uint32_t temp = std::rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = temp;
    };
#pragma GCC unroll 20
    for (int t = 0; t < 20; ++t) {
        step((b & c) | (~b & d), 0x5A827999, t);
    }
#pragma GCC unroll 20
    for (int t = 20; t < 40; ++t) {
        step(b ^ c ^ d, 0x6ED9EBA1, t);
    }
#pragma GCC unroll 20
    for (int t = 40; t < 60; ++t) {
        step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, t);
    }
#pragma GCC unroll 20
    for (int t = 60; t < 80; ++t) {
        step(b ^ c ^ d, 0xCA62C1D6, t);
    }
    State[0] += a;
    State[1] += b;
    State[2] += c;
    State[3] += d;
    State[4] += e;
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
