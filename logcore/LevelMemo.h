#pragma once

// The level tokens of a log's lines found at a fraction of the parser's cost:
// lines of one layout repeat the fields before their token (a timestamp of
// the same shape, the same thread or logger), so the few layouts last met are
// remembered with the bytes their tokens were decided from, and a line that
// starts with the same bytes (any digit for a digit) gets the same token
// without a parse. Every other line is parsed (FindLevelToken), and the
// answer is always the one FindLevelToken gives. Starts whose token is a
// level at a column not far in are kept by that column (TLevelColumns), one
// place for all the levels of a layout; the others in slots of their own.

#include "logcore/LevelColumns.h"
#include "logcore/LineLevel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vortelle {

class TLevelMemo {
public:
    // The starts remembered apart from the columns, the last met first:
    // mostly lines without a level (an exception's first line, an access
    // log's), whose fields vary in width (an address's digits).
    static constexpr std::size_t kSlots = 32;
    // Where fewer than half of kWindow lines looked up match (a log of many
    // layouts interleaved line by line), the memo is left alone for a while:
    // kWindow lines, twice as many each time again, up to kMostSkipped.
    static constexpr std::uint32_t kWindow = 64;
    static constexpr std::uint32_t kMostSkipped = 8192;
    // The longest start remembered (a key=value line's level key may lie as
    // far in).
    static constexpr std::size_t kStartBytes = 256;

    // The bytes of a start compared at once by the wide tier: the starts of
    // most layouts' tokens lie within them.
    static constexpr std::size_t kHeadBytes = 64;

    // Compares starts by the widest break tier there is when the memo is
    // made (PreferredBreakTier: AVX2 and AVX-512 compare a line's first
    // kHeadBytes with every slot's at once; Portable 16 bytes at a time).
    TLevelMemo() noexcept;

    // FindLevelToken(Line). Not thread-safe (each walk has a memo of its own);
    // allocates nothing. The columns are looked in inline; the rest out of
    // line.
    TLevelToken Find(std::string_view Line) noexcept;
    // Find(Line).Level.
    ELevel Level(std::string_view Line) noexcept { return Find(Line).Level; }

private:
    struct TSlot {
        // The start's bytes, each digit written as '0'.
        alignas(16) std::array<char, kStartBytes> Start{};
        TLevelToken Token;
    };

    bool Matches(std::size_t Slot, std::string_view Line) const noexcept;
    // The slot among Candidates that Line matches, or kSlots: Candidates'
    // sizes are none above Line's size, and the slot last matched is tried
    // first.
    std::size_t FindSlot(std::uint32_t Candidates, std::string_view Line) const noexcept;
    TLevelToken Hit(std::size_t Slot) noexcept;
    // Parses Line and remembers its start where it can be.
    TLevelToken Miss(std::string_view Line) noexcept;
    // Whether Line is looked up in the columns: not a syslog line (a
    // priority's digits count for their values, so such a line is never
    // remembered and none is looked up), and the memo not left alone.
    bool TakesColumns(std::string_view Line) const noexcept {
        return !Line.empty() && Line.front() != '<' && fSkipped == 0;
    }
    // Find once the columns gave nothing, or for a line they do not take.
    TLevelToken FindUnkept(std::string_view Line) noexcept;
    static constexpr std::uint32_t AllSlots() noexcept {
        return static_cast<std::uint32_t>((std::uint64_t{1} << kSlots) - 1);
    }
    void Remember(std::string_view Line, std::size_t Reach, TLevelToken Token) noexcept;
    // Counts a look-up, and leaves the memo alone for a while when too few
    // match (EndWindow, once every kWindow look-ups).
    void Count(bool Hit) noexcept {
        fHits += Hit ? 1 : 0;
        if (++fLooks >= kWindow) {
            EndWindow();
        }
    }
    void EndWindow() noexcept;

    // What rules most slots out at a glance, side by side: each start's size
    // (0 for a slot not in use) and its byte before the last (where the
    // starts of one layout's levels differ), and when it last matched.
    std::array<std::uint16_t, kSlots> fSizes{};
    std::array<char, kSlots> fKeys{};
    std::array<std::uint32_t, kSlots> fUsedAt{};
    std::uint32_t fClock = 0;
    std::size_t fLastMatched = 0;
    std::array<TSlot, kSlots> fSlots{};
    // The wide tier: the first kHeadBytes of each slot's start (bytes past
    // its size zero), a bit for each of its bytes, and the slots whose
    // starts lie within them.
    alignas(64) std::array<std::array<char, kHeadBytes>, kSlots> fHeads{};
    std::array<std::uint64_t, kSlots> fHeadBits{};
    std::uint32_t fShortSlots = 0;
    // Whether any slot is in use: none is looked at before.
    bool fSlotsUsed = false;
    TLevelColumns fColumns;
    // 0: 16 bytes at a time (no wide tier); 2: AVX2; 5: AVX-512.
    int fWide = 0;
    std::uint32_t fLooks = 0;
    std::uint32_t fHits = 0;
    std::uint32_t fSkipped = 0;
    std::uint32_t fSkip = kWindow;
};

inline TLevelToken TLevelMemo::Find(std::string_view Line) noexcept {
    if (TakesColumns(Line)) {
        if (const TLevelToken token = fColumns.Find(Line); token.Level != ELevel::None) {
            Count(true);
            return token;
        }
    }
    return FindUnkept(Line);
}

} // namespace vortelle
