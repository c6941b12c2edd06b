/*
 * Turns bytes into hexadecimal text and back, and makes repeatable test data. FromHex undoes Hex
 * because both put the high four bits of a byte first.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace vortelle::test {

// Bytes as lower-case hexadecimal, so failures print readable values.
inline std::string Hex(const void* Data, std::size_t Size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* p = static_cast<const std::uint8_t*>(Data);
    std::string out;
    out.reserve(Size * 2);
    for (std::size_t i = 0; i < Size; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 15];
    }
    return out;
}

inline std::string Hex(std::string_view Bytes) {
    return Hex(Bytes.data(), Bytes.size());
}

// Hexadecimal text (spaces ignored) as bytes.
inline std::string FromHex(std::string_view HexText) {
    std::string out;
    int high = -1;
    for (const char c : HexText) {
        int v = -1;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else {
            // A skipped character does not break up a pair: "4 1" still gives the single byte
            // 0x41.
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high << 4 | v);
            high = -1;
        }
    }
    // A last digit without a partner adds no byte, so "abc" gives only 0xAB.
    return out;
}

// Size pseudo-random bytes, the same for the same Seed.
inline std::string RandomBytes(std::size_t Size, std::uint32_t Seed) {
    // The standard fixes the output of mt19937 for a given seed, so the bytes are the same on
    // every platform.
    std::mt19937 random(Seed);
    std::string bytes(Size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

} // namespace vortelle::test
