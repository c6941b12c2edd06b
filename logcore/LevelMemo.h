#pragma once

// The level tokens of a log's lines found at a fraction of the parser's cost:
// lines of one layout repeat the fields before their token (a timestamp of
// the same shape, the same thread or logger), so the few layouts last met are
// remembered with the bytes their tokens were decided from, and a line that
// starts with the same bytes (any digit for a digit) gets the same token
// without a parse. Every other line is parsed (FindLevelToken), and the
// answer is always the one FindLevelToken gives.

#include "logcore/LineLevel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vortelle {

class TLevelMemo {
public:
    // The layouts remembered: a run of one service's lines writes one start
    // per level.
    static constexpr std::size_t kSlots = 8;
    // The longest start remembered (a key=value line's level key may lie as
    // far in).
    static constexpr std::size_t kStartBytes = 256;

    // FindLevelToken(Line). Not thread-safe (each walk has a memo of its own);
    // allocates nothing.
    TLevelToken Find(std::string_view Line) noexcept;
    // Find(Line).Level.
    ELevel Level(std::string_view Line) noexcept { return Find(Line).Level; }

private:
    struct TSlot {
        // The start's bytes, each digit written as '0', zeros after Size.
        alignas(16) std::array<char, kStartBytes> Start{};
        std::size_t Size = 0;
        TLevelToken Token;
    };

    bool Matches(const TSlot& Slot, std::string_view Line) const noexcept;
    void Remember(std::string_view Line, std::size_t Reach, TLevelToken Token) noexcept;

    std::array<TSlot, kSlots> fSlots{};
    std::size_t fUsed = 0;
    // The slot last matched (looked at first), and the next one to reuse.
    std::size_t fLast = 0;
    std::size_t fNext = 0;
};

} // namespace vortelle
