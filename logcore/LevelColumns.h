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

namespace vortelle {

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
    // allocates nothing.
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

    static TLevelToken Match(const TLayout& Layout, const char* Bytes, std::size_t Size) noexcept;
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

} // namespace vortelle
