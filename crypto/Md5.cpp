#include "crypto/Md5.h"

#include <bit>
#include <utility>

namespace vortelle {

TMd5::~TMd5() {
    // Burnt here, where this class's Burn is the one that runs.
    if (fInitialized) {
        Burn();
    }
}

namespace {

// RFC 1321 3.4: T[i] = floor(2^32 * abs(sin(i + 1))).
constexpr std::uint32_t kT[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

// Per-round shift amounts, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Operation I (0 to 63) of RFC 1321 3.4. The new value goes where A was, so
// A of operation I is V[-I mod 4] and B, C, D follow it; nothing moves.
// Every index is a constant, every T[i] an immediate.
template <int I>
[[gnu::always_inline]] inline void Step(std::uint32_t (&V)[4], const std::uint32_t (&X)[16]) {
    constexpr int a = (4 - I % 4) % 4, b = (a + 1) % 4, c = (a + 2) % 4, d = (a + 3) % 4;
    constexpr int round = I / 16;
    constexpr int k = round == 0   ? I
                      : round == 1 ? (5 * I + 1) % 16
                      : round == 2 ? (3 * I + 5) % 16
                                   : (7 * I) % 16;
    // The functions in fewer operations: F as d ^ (b & (c ^ d)); G as
    // (b & d) + (c & ~d), whose terms never share a bit, each added on its
    // own so the one that does not wait for B goes first; I as c ^ (b | ~d).
    std::uint32_t sum = V[a] + X[k] + kT[I];
    if constexpr (round == 0) {
        sum += V[d] ^ (V[b] & (V[c] ^ V[d]));
    } else if constexpr (round == 1) {
        sum += V[c] & ~V[d];
        sum += V[b] & V[d];
    } else if constexpr (round == 2) {
        sum += V[b] ^ V[c] ^ V[d];
    } else {
        sum += V[c] ^ (V[b] | ~V[d]);
    }
    V[a] = V[b] + std::rotl(sum, kShift[round][I % 4]);
}

template <int... I>
[[gnu::always_inline]] inline void Steps(std::uint32_t (&V)[4], const std::uint32_t (&X)[16],
                                         std::integer_sequence<int, I...>) {
    (Step<I>(V, X), ...);
}

} // namespace

void TMd5::Compress(std::array<std::uint32_t, 4>& State, THashBlock& Buffer, const std::uint8_t* In,
                    std::size_t Blocks) {
    std::uint32_t x[16];
    std::uint32_t v[4] = {State[0], State[1], State[2], State[3]};
    for (; Blocks != 0; --Blocks, In += 64) {
        // Each message word is read from the block once.
        const std::uint8_t* block = StageBlock(Buffer, In);
        for (int i = 0; i < 16; ++i) {
            x[i] = LoadWord(block + 4 * i);
        }
        ClearBlock(Buffer);
        const std::uint32_t h[4] = {v[0], v[1], v[2], v[3]};
        // Sixty-four operations bring A back to V[0].
        Steps(v, x, std::make_integer_sequence<int, 64>{});
        for (int i = 0; i < 4; ++i) {
            v[i] += h[i];
        }
    }
    for (int i = 0; i < 4; ++i) {
        State[i] = v[i];
    }
    SecureWipeObject(x);
}

bool TMd5::SelfTest() {
    // RFC 1321 appendix A.5 test suite.
    static constexpr std::uint8_t kAbc[16] = {0x90, 0x01, 0x50, 0x98, 0x3C, 0xD2, 0x4F, 0xB0,
                                              0xD6, 0x96, 0x3F, 0x7D, 0x28, 0xE1, 0x7F, 0x72};
    static constexpr std::uint8_t kAlphabet[16] = {0xC3, 0xFC, 0xD3, 0xD7, 0x61, 0x92, 0xE4, 0x00,
                                                   0x7D, 0xFB, 0x49, 0x6C, 0xCA, 0x67, 0xE1, 0x3B};
    TMd5 hash;
    std::uint8_t digest[16];
    hash.Init();
    hash.UpdateStr("abc");
    hash.Final(digest);
    const bool first = std::memcmp(digest, kAbc, 16) == 0;
    hash.Init();
    hash.UpdateStr("abcdefghijklmnopqrstuvwxyz");
    hash.Final(digest);
    const bool second = std::memcmp(digest, kAlphabet, 16) == 0;
    return first && second;
}

} // namespace vortelle
