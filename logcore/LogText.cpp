#include "logcore/LogText.h"

#include <cstdint>
#include <cstring>

namespace vortelle {

namespace {

// Index of the first CR or NUL in Data[From, Size), or Size. Four units are
// tested at a time: a lane is zero in v (NUL) or in v ^ CR (CR) exactly when
// the word has a zero lane, which the carry trick finds without branching.
std::size_t FindCrOrNul(const char16_t* Data, std::size_t From, std::size_t Size) noexcept {
    constexpr std::uint64_t kOnes = 0x0001000100010001u;
    constexpr std::uint64_t kHigh = 0x8000800080008000u;
    constexpr std::uint64_t kCRs = 0x000D000D000D000Du;
    const auto hasZeroLane = [](std::uint64_t Word) { return (Word - kOnes) & ~Word & kHigh; };
    for (; From + 4 <= Size; From += 4) {
        std::uint64_t word;
        std::memcpy(&word, Data + From, sizeof word);
        if ((hasZeroLane(word) | hasZeroLane(word ^ kCRs)) != 0) {
            break;
        }
    }
    for (; From < Size; ++From) {
        if (Data[From] == u'\r' || Data[From] == u'\0') {
            return From;
        }
    }
    return Size;
}

} // namespace

std::size_t MendMemoText(std::span<char16_t> Text, bool& AfterCR) noexcept {
    char16_t* const data = Text.data();
    const std::size_t size = Text.size();
    if (size == 0) {
        return 0;
    }
    std::size_t in = 0;
    if (AfterCR && data[0] == u'\n') {
        // The LF of a CR LF pair split between pieces: the CR made the break.
        in = 1;
    }
    AfterCR = false;
    std::size_t out = 0;
    while (in < size) {
        // Text up to the next CR or NUL stays as it is (LF included); it only
        // moves down once a CR LF pair has shortened the text.
        const std::size_t next = FindCrOrNul(data, in, size);
        if (out != in) {
            std::memmove(data + out, data + in, (next - in) * sizeof(char16_t));
        }
        out += next - in;
        in = next;
        if (in == size) {
            break;
        }
        if (data[in] == u'\0') {
            data[out++] = kNulSymbol;
            ++in;
            continue;
        }
        data[out++] = u'\n';
        ++in;
        if (in == size) {
            AfterCR = true;
        } else if (data[in] == u'\n') {
            ++in;
        }
    }
    return out;
}

void MendMemoText(std::u16string& Text) noexcept {
    bool afterCR = false;
    // Shortening within the capacity keeps the buffer: no copy is left behind.
    Text.resize(MendMemoText(Text, afterCR));
}

} // namespace vortelle
