#pragma once

// Level tokens remembered by the column they start at: most lines of a log
// share a layout whose token starts at a fixed byte after fields of fixed
// width (a timestamp, a pid, a logger), so a layout keeps the bytes before
// the column once, for all the levels it writes, and a small table of the
// tokens met at the column, picked by one byte of them. A line is told by
// one compare of its start and one of the bytes at the column, without a
// branch on which level it has. Every answer is one FindLevelToken gave a
// line alike up to where its token was decided (any digit for a digit).

#include "logcore/LineLevel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vortelle {

namespace columns_detail {

inline char DigitClass(char C) noexcept {
    return C >= '0' && C <= '9' ? '0' : C;
}

// The entry of a token's table its picked byte takes.
inline std::size_t EntryOf(char Picked) noexcept {
    return static_cast<unsigned char>(Picked) & 15u;
}

#if defined(__SSE2__)
// The 16 bytes at Bytes with each digit made '0'.
inline __m128i DigitClasses(const char* Bytes) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes));
    // Bytes of 0x80 and above are negative here, so never digits.
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    return _mm_or_si128(_mm_andnot_si128(digit, v), _mm_and_si128(digit, _mm_set1_epi8('0')));
}

// A bit for each of the 16 bytes where Folded equals Kept (16-aligned).
inline std::uint32_t SameBits(__m128i Folded, const char* Kept) noexcept {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(Folded, _mm_load_si128(reinterpret_cast<const __m128i*>(Kept)))));
}
#endif

} // namespace columns_detail

class TLevelColumns {
public:
    // The layouts kept, the last met first; the tokens kept for each; the
    // furthest column and the most bytes a token may take from it.
    static constexpr std::size_t kLayouts = 24;
    static constexpr std::size_t kLayoutTokens = 8;
    static constexpr std::size_t kColumnBytes = 64;
    static constexpr std::size_t kTokenBytes = 16;

    // Whether a token FindLevelToken decided from a line's first Reach
    // bytes can be kept: a level's token within kColumnBytes and with at
    // most kTokenBytes from its column to Reach.
    static bool Fits(TLevelToken Token, std::size_t Reach) noexcept;

    // The token of the layout and token Line matches; Level None when none
    // does (a kept token always has a level). Reads no byte past Line;
    // allocates nothing. The layout last matched is tried here, inline, on
    // the line's own bytes when it holds all the layout reads (most lines);
    // the others out of line.
    TLevelToken Find(std::string_view Line) noexcept;

    // Keeps Line's start, whose token FindLevelToken(Line, Reach) gave.
    // Precondition: Fits(Token, Reach) and Reach <= Line.size().
    void Remember(std::string_view Line, std::size_t Reach, TLevelToken Token) noexcept;

private:
    // A token's bytes from the column on, each digit written as '0', zero
    // past Reach; a bit for each (0 for an entry not in use).
    struct TEntry {
        alignas(16) std::array<char, kTokenBytes> Bytes{};
        std::uint16_t Bits = 0;
        std::uint16_t Reach = 0;
        std::uint16_t Offset = 0;
        ELevel Level = ELevel::None;
    };
    // The tokens' table: an entry for each value of a picked byte's low
    // four bits.
    static constexpr std::size_t kTableEntries = 16;

    struct TLayout {
        // The bytes before the column (the token's first at column 0), as
        // a token's, and a bit for each.
        alignas(16) std::array<char, kColumnBytes> Before{};
        std::uint64_t BeforeBits = 0;
        std::size_t BeforeBytes = 0;
        std::size_t Column = 0;
        // The byte of the tokens (counted from the column, within the
        // shortest) whose low bits pick the table's entry.
        std::size_t Pick = 0;
        std::array<TEntry, kTableEntries> Table{};
        std::array<TEntry, kLayoutTokens> Kept{};
        std::size_t KeptCount = 0;
        // The kept token replaced next once all are in use.
        std::size_t Replaced = 0;
        std::uint32_t UsedAt = 0;
    };

    // The token of Layout's entry that the line of Size bytes at Bytes
    // matches (Size, or at least the layout's column and kTokenBytes,
    // readable); Level None when none.
    static TLevelToken Match(const TLayout& Layout, const char* Bytes, std::size_t Size) noexcept;
    // Find, every layout tried.
    TLevelToken FindAmong(std::string_view Line) noexcept;
    // Chooses the layout's Pick among the kept tokens' bytes so that their
    // entries differ where they can, and fills the table.
    static void Rebuild(TLayout& Layout) noexcept;
    // The bit of a line's first four bytes (each digit as '0') among the
    // 64 of fLeads.
    static std::uint64_t LeadBit(std::string_view Line) noexcept;
    // Sets fFirstBytes and fLeads from the layouts kept.
    void RebuildLeads() noexcept;

    // What most lines that match no layout (a line without a level) are
    // told by before any layout is tried: the first bytes of the layouts
    // whose bytes before the column are fewer than four, and the bits of
    // the first four of the others.
    std::array<std::uint64_t, 4> fFirstBytes{};
    std::uint64_t fLeads = 0;
    std::array<TLayout, kLayouts> fLayouts{};
    std::size_t fCount = 0;
    std::size_t fLast = 0;
    std::uint32_t fClock = 0;
};

inline TLevelToken TLevelColumns::Match(const TLayout& Layout, const char* Bytes,
                                        std::size_t Size) noexcept {
#if defined(__SSE2__)
    using namespace columns_detail;
    for (std::size_t block = 0; block * 16 < Layout.BeforeBytes; ++block) {
        const auto want = static_cast<std::uint32_t>(Layout.BeforeBits >> (16 * block)) & 0xFFFFu;
        if ((SameBits(DigitClasses(Bytes + 16 * block), Layout.Before.data() + 16 * block) &
             want) != want) {
            return {};
        }
    }
    const std::size_t column = Layout.Column;
    const TEntry& entry = Layout.Table[EntryOf(DigitClass(Bytes[column + Layout.Pick]))];
    const std::uint32_t want = entry.Bits;
    if (want == 0 || entry.Reach > Size ||
        (SameBits(DigitClasses(Bytes + column), entry.Bytes.data()) & want) != want) {
        return {};
    }
    return {entry.Level, entry.Offset};
#else
    (void)Layout;
    (void)Bytes;
    (void)Size;
    return {};
#endif
}

inline TLevelToken TLevelColumns::Find(std::string_view Line) noexcept {
    if (TLayout& last = fLayouts[fLast]; fCount != 0 && Line.size() >= last.Column + kTokenBytes) {
        if (const TLevelToken token = Match(last, Line.data(), Line.size());
            token.Level != ELevel::None) {
            last.UsedAt = ++fClock;
            return token;
        }
    }
    return FindAmong(Line);
}

} // namespace vortelle
