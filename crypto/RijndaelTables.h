#pragma once

// The Rijndael lookup tables, derived at compile time from the definitions of
// FIPS-197 (the S-box of section 5.1.1, MixColumns of 5.1.3 and their inverses)
// and built into the program as constants.
//
// Words are little-endian: byte 0 of a column (state row 0) is the least
// significant byte, matching how round keys and blocks are loaded.

#include <array>
#include <cstdint>

namespace vortelle::rijndael_tables {

using TTable = std::array<std::uint32_t, 256>;
using TByteTable = std::array<std::uint8_t, 256>;

constexpr std::uint8_t XTime(std::uint8_t x) {
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1B : 0x00));
}

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (FIPS-197 4.2).
constexpr std::uint8_t GfMul(std::uint8_t a, std::uint8_t b) {
    std::uint8_t r = 0;
    while (b != 0) {
        if ((b & 1) != 0) {
            r ^= a;
        }
        a = XTime(a);
        b >>= 1;
    }
    return r;
}

constexpr std::uint8_t RotL8(std::uint8_t x, int n) {
    return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr std::uint32_t RotL32(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// FIPS-197 5.1.1: multiplicative inverse (x^254), then the affine transformation.
constexpr TByteTable MakeSBox() {
    TByteTable s{};
    for (int x = 0; x < 256; ++x) {
        std::uint8_t inv = 0;
        if (x != 0) {
            std::uint8_t power = static_cast<std::uint8_t>(x);
            inv = 1;
            for (int e = 254; e != 0; e >>= 1) {
                if ((e & 1) != 0) {
                    inv = GfMul(inv, power);
                }
                power = GfMul(power, power);
            }
        }
        s[x] = static_cast<std::uint8_t>(inv ^ RotL8(inv, 1) ^ RotL8(inv, 2) ^ RotL8(inv, 3) ^
                                         RotL8(inv, 4) ^ 0x63);
    }
    return s;
}

constexpr TByteTable MakeInvSBox(const TByteTable& s) {
    TByteTable inv{};
    for (int x = 0; x < 256; ++x) {
        inv[s[x]] = static_cast<std::uint8_t>(x);
    }
    return inv;
}

constexpr std::uint32_t Column(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return static_cast<std::uint32_t>(b0) | static_cast<std::uint32_t>(b1) << 8 |
           static_cast<std::uint32_t>(b2) << 16 | static_cast<std::uint32_t>(b3) << 24;
}

// Table r gives the column contributed by state row r of a byte; row r's table
// is row 0's rotated by 8r bits.
constexpr std::array<TTable, 4> Rotations(const TTable& t0) {
    std::array<TTable, 4> t{};
    for (int i = 0; i < 256; ++i) {
        for (int r = 0; r < 4; ++r) {
            t[r][i] = r == 0 ? t0[i] : RotL32(t0[i], 8 * r);
        }
    }
    return t;
}

// SubBytes then MixColumns (column 2,1,1,3).
constexpr std::array<TTable, 4> MakeEncTables(const TByteTable& s) {
    TTable t0{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t v = s[x];
        t0[x] = Column(GfMul(v, 2), v, v, GfMul(v, 3));
    }
    return Rotations(t0);
}

// InvMixColumns alone on a byte (column 14,9,13,11).
constexpr std::array<TTable, 4> MakeInvMixTables() {
    TTable t0{};
    for (int x = 0; x < 256; ++x) {
        const auto v = static_cast<std::uint8_t>(x);
        t0[x] = Column(GfMul(v, 14), GfMul(v, 9), GfMul(v, 13), GfMul(v, 11));
    }
    return Rotations(t0);
}

// InvSubBytes then InvMixColumns.
constexpr std::array<TTable, 4> MakeDecTables(const TByteTable& inv) {
    TTable t0{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t v = inv[x];
        t0[x] = Column(GfMul(v, 14), GfMul(v, 9), GfMul(v, 13), GfMul(v, 11));
    }
    return Rotations(t0);
}

inline constexpr TByteTable SBox = MakeSBox();
inline constexpr TByteTable InvSBox = MakeInvSBox(SBox);
inline constexpr std::array<TTable, 4> Te = MakeEncTables(SBox);
inline constexpr std::array<TTable, 4> Td = MakeDecTables(InvSBox);
inline constexpr std::array<TTable, 4> InvMix = MakeInvMixTables();

// FIPS-197 Appendix A: the S-box starts 63 7c 77 7b and maps 0x53 to 0xed.
static_assert(SBox[0x00] == 0x63 && SBox[0x01] == 0x7C && SBox[0x53] == 0xED);
static_assert(InvSBox[0x63] == 0x00);

} // namespace vortelle::rijndael_tables
