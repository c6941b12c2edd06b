#pragma once

// The levels of a shown text's lines, taken in order as a memo colours them:
// a head line by its own level token, a continuation line (a stack trace's
// "at ..." lines, an indented message) by the level of the entry before it.
// What a head line looks like is learnt from the first lines of the text,
// and from the lines that follow for as long as none of those shows a head
// (a long banner). The text is UTF-16; level tokens are ASCII, so each line
// is read as 8-bit text, every other character one non-ASCII byte.

#include "crypto/SecureWipe.h"
#include "logcore/EntryShape.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace vortelle {

// The first kLevelBytes units of a line as the 8-bit text that level tokens
// and timestamps are read from, the line's shape kept (every unit past
// U+00FF one non-ASCII byte). A piece of the log: wiped when done with.
class TNarrowLine {
public:
    explicit TNarrowLine(std::u16string_view Units) noexcept;
    ~TNarrowLine() { SecureWipe(fBytes.data(), fSize); }
    TNarrowLine(const TNarrowLine&) = delete;
    TNarrowLine& operator=(const TNarrowLine&) = delete;
    std::string_view View() const noexcept { return {fBytes.data(), fSize}; }

private:
    std::array<char, kLevelBytes> fBytes;
    std::size_t fSize;
};

class TTextLevels {
public:
    // The text, in UTF-16 units, whose lines the shape is learnt from.
    static constexpr std::size_t kShapeUnits = std::size_t{64} << 10;

    explicit TTextLevels(std::size_t ShapeUnits = kShapeUnits) noexcept : fShapeUnits(ShapeUnits) {}

    // Learns the shape afresh from the lines ("\n", "\r\n" or "\r" breaks) in
    // the first ShapeUnits units of Text; what was learnt before is
    // forgotten.
    void Learn(std::u16string_view Text) noexcept;
    // The level of Line (without its break), the line after one of level
    // Before. Allocates nothing; the copy of the line it reads is wiped.
    ELevel Next(std::u16string_view Line, ELevel Before) noexcept;
    // The same, and Started tells whether Line starts an entry of its own.
    ELevel Next(std::u16string_view Line, ELevel Before, bool& Started) noexcept;

private:
    std::size_t fShapeUnits;
    TEntryShape fShape;
};

} // namespace vortelle
