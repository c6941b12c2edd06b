#include "logcore/LevelColumns.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vortelle {

using namespace columns_detail;

bool TLevelColumns::Fits(TLevelToken Token, std::size_t Reach) noexcept {
#if defined(__SSE2__)
    return Token.Level != ELevel::None && Token.Offset <= kColumnBytes && Token.Offset < Reach &&
           Reach - Token.Offset <= kTokenBytes;
#else
    (void)Token;
    (void)Reach;
    return false;
#endif
}

std::uint64_t TLevelColumns::LeadBit(std::string_view Line) noexcept {
    std::uint32_t lead = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        lead = lead << 8 | static_cast<unsigned char>(DigitClass(Line[i]));
    }
    return std::uint64_t{1} << ((lead * 0x9E3779B1u) >> 26);
}

void TLevelColumns::RebuildLeads() noexcept {
    fFirstBytes.fill(0);
    fLeads = 0;
    for (std::size_t i = 0; i < fCount; ++i) {
        const TLayout& layout = fLayouts[i];
        if (layout.BeforeBytes >= 4) {
            fLeads |= LeadBit(std::string_view(layout.Before.data(), 4));
        } else {
            const auto first = static_cast<unsigned char>(layout.Before[0]);
            fFirstBytes[first / 64] |= std::uint64_t{1} << (first % 64);
        }
    }
}

TLevelToken TLevelColumns::FindAmong(std::string_view Line) noexcept {
#if defined(__SSE2__)
    const std::size_t size = Line.size();
    if (size == 0 || fCount == 0) {
        return {};
    }
    // A layout's bytes before its column are digits' classes already.
    const auto first = static_cast<unsigned char>(DigitClass(Line[0]));
    if ((fFirstBytes[first / 64] >> (first % 64) & 1) == 0 &&
        (size < 4 || (fLeads & LeadBit(Line)) == 0)) {
        return {};
    }
    // A layout reads the line's bytes up to its column and kTokenBytes
    // after it: a line that ends before them is copied out first, so that
    // no byte past it is read. The copy's zeros are never taken for the
    // line's: an entry matches only a line that holds its Reach.
    alignas(16) std::array<char, kColumnBytes + kTokenBytes> padded;
    bool copied = false;
    // The line's first bytes folded once, as far as the layouts tried ask.
    __m128i folded[kColumnBytes / 16];
    std::size_t foldedBlocks = 0;
    for (std::size_t k = 0; k < fCount; ++k) {
        // The layout last matched first, then the others in order: a run
        // of one service's lines keeps to one layout.
        const std::size_t i = k == 0 ? fLast : k <= fLast ? k - 1 : k;
        const TLayout& layout = fLayouts[i];
        const std::size_t column = layout.Column;
        if (column > size) {
            continue;
        }
        const char* bytes = Line.data();
        if (size < column + kTokenBytes) {
            if (!copied) {
                padded.fill(0);
                std::memcpy(padded.data(), Line.data(), size);
                copied = true;
            }
            bytes = padded.data();
        }
        bool before = true;
        for (std::size_t block = 0; block * 16 < layout.BeforeBytes; ++block) {
            if (block == foldedBlocks) {
                folded[block] = DigitClasses(bytes + 16 * block);
                ++foldedBlocks;
            }
            const auto want =
                static_cast<std::uint32_t>(layout.BeforeBits >> (16 * block)) & 0xFFFFu;
            if ((SameBits(folded[block], layout.Before.data() + 16 * block) & want) != want) {
                before = false;
                break;
            }
        }
        if (!before) {
            continue;
        }
        // One entry, picked by a byte of the token, compared whole.
        const TEntry& entry = layout.Table[EntryOf(DigitClass(bytes[column + layout.Pick]))];
        const std::uint32_t want = entry.Bits;
        if (want == 0 || entry.Reach > size ||
            (SameBits(DigitClasses(bytes + column), entry.Bytes.data()) & want) != want) {
            continue;
        }
        fLast = i;
        fLayouts[i].UsedAt = ++fClock;
        // Returned whole, in registers: a caller that read a token written
        // field by field would wait on the stores.
        return {entry.Level, entry.Offset};
    }
    return {};
#else
    (void)Line;
    return {};
#endif
}

void TLevelColumns::Rebuild(TLayout& Layout) noexcept {
    std::size_t shortest = kTokenBytes;
    for (std::size_t t = 0; t < Layout.KeptCount; ++t) {
        shortest = std::min<std::size_t>(shortest, std::popcount(Layout.Kept[t].Bits));
    }
    // The byte whose low bits take the most values among the tokens (the
    // first letter of a level word, the letter after a JSON key's quotes).
    std::size_t best = 0;
    int bestValues = 0;
    for (std::size_t pick = 0; pick < shortest; ++pick) {
        std::uint32_t values = 0;
        for (std::size_t t = 0; t < Layout.KeptCount; ++t) {
            values |= 1u << EntryOf(Layout.Kept[t].Bytes[pick]);
        }
        if (std::popcount(values) > bestValues) {
            bestValues = std::popcount(values);
            best = pick;
        }
    }
    Layout.Pick = best;
    Layout.Table.fill(TEntry{});
    // Oldest first, so that of two tokens with one entry the newer stays.
    for (std::size_t n = 0; n < Layout.KeptCount; ++n) {
        const std::size_t t = (Layout.Replaced + n) % Layout.KeptCount;
        const TEntry& kept = Layout.Kept[t];
        Layout.Table[EntryOf(kept.Bytes[best])] = kept;
    }
}

void TLevelColumns::Remember(std::string_view Line, std::size_t Reach, TLevelToken Token) noexcept {
    const std::size_t column = Token.Offset;
    // A token at the line's start (a level word, a bracketed group) keeps
    // to a layout of its first byte: layouts of several frameworks start
    // there, and their tokens would crowd one table.
    const std::size_t beforeBytes = column == 0 ? 1 : column;
    std::array<char, kColumnBytes> before{};
    for (std::size_t i = 0; i < beforeBytes; ++i) {
        before[i] = DigitClass(Line[i]);
    }
    std::size_t found = kLayouts;
    for (std::size_t i = 0; i < fCount; ++i) {
        if (fLayouts[i].Column == column && fLayouts[i].Before == before) {
            found = i;
            break;
        }
    }
    if (found == kLayouts) {
        // A layout not in use, else the one matched longest ago.
        if (fCount < kLayouts) {
            found = fCount++;
        } else {
            found = 0;
            for (std::size_t i = 1; i < kLayouts; ++i) {
                if (fLayouts[i].UsedAt < fLayouts[found].UsedAt) {
                    found = i;
                }
            }
        }
        TLayout& fresh = fLayouts[found];
        fresh.Before = before;
        fresh.BeforeBits =
            beforeBytes >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << beforeBytes) - 1;
        fresh.BeforeBytes = beforeBytes;
        fresh.Column = column;
        fresh.KeptCount = 0;
        fresh.Replaced = 0;
        RebuildLeads();
    }
    TLayout& layout = fLayouts[found];
    std::size_t t = layout.KeptCount;
    if (t < kLayoutTokens) {
        ++layout.KeptCount;
    } else {
        t = layout.Replaced;
        layout.Replaced = (layout.Replaced + 1) % kLayoutTokens;
    }
    TEntry& kept = layout.Kept[t];
    kept.Bytes.fill(0);
    for (std::size_t i = column; i < Reach; ++i) {
        kept.Bytes[i - column] = DigitClass(Line[i]);
    }
    kept.Bits = static_cast<std::uint16_t>((1u << (Reach - column)) - 1);
    kept.Reach = static_cast<std::uint16_t>(Reach);
    kept.Offset = static_cast<std::uint16_t>(Token.Offset);
    kept.Level = Token.Level;
    Rebuild(layout);
    layout.UsedAt = ++fClock;
    fLast = found;
}

} // namespace vortelle
