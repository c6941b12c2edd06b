#pragma once

// The lines of a block of decrypted bytes, one after another, found from bit
// masks of their breaks (MarkBreakEnds, by the widest break tier) instead of
// a search per line: each line's end is the next set bit, so a walk that
// looks at only the start of long lines still skips their rest in registers.
// Breaks as LineBreaks counts them: LF, CR LF and a lone CR.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace vortelle {

// One line: Data[Start, End) without its break, Next the start of the line
// after it.
struct TCursorLine {
    std::size_t Start = 0;
    // The first CR or LF at or after Start, or the walk's To when none is
    // before it.
    std::size_t End = 0;
    // Past the break (a CR LF is one): End + 1 or End + 2, To when the line
    // has no break before To. May be To + 1: a CR just before To whose LF is
    // the byte at To.
    std::size_t Next = 0;
    friend bool operator==(const TCursorLine&, const TCursorLine&) = default;
};

class TLineCursor {
public:
    // Bytes marked at a time, and the most a cursor takes.
    static constexpr std::size_t kDefaultBlockBytes = 4096;
    static constexpr std::size_t kMostBlockBytes = 4096;

    // Walks the lines that start in Data[From, To), the first at From.
    // Readable >= To bytes may be read from Data (a CR at To - 1 pairs with
    // Data[To] when To < Readable). BlockBytes, a multiple of 64 from 64 to
    // kMostBlockBytes, is how far ahead breaks are marked at a time.
    TLineCursor(const std::uint8_t* Data, std::size_t From, std::size_t To, std::size_t Readable,
                std::size_t BlockBytes = kDefaultBlockBytes) noexcept;

    // The next line into Line; false once the lines start at To or beyond.
    bool Next(TCursorLine& Line) noexcept;

private:
    // The first break end at or after At, or To when none is before To.
    std::size_t NextBreakEnd(std::size_t At) noexcept;
    void Mark(std::size_t At) noexcept;

    const std::uint8_t* fData;
    std::size_t fAt;
    std::size_t fTo;
    std::size_t fReadable;
    std::size_t fBlockBytes;
    // The bytes [fMarkedFrom, fMarkedTo) are marked in fMasks.
    std::size_t fMarkedFrom = 0;
    std::size_t fMarkedTo = 0;
    std::array<std::uint64_t, kMostBlockBytes / 64> fMasks;
};

inline std::size_t TLineCursor::NextBreakEnd(std::size_t At) noexcept {
    if (At >= fMarkedTo) {
        if (At >= fTo) {
            return fTo;
        }
        Mark(At);
    }
    std::size_t word = (At - fMarkedFrom) / 64;
    std::uint64_t bits = fMasks[word] & (~std::uint64_t{0} << ((At - fMarkedFrom) % 64));
    while (bits == 0) {
        ++word;
        if (fMarkedFrom + word * 64 >= fMarkedTo) {
            if (fMarkedTo >= fTo) {
                return fTo;
            }
            Mark(fMarkedTo);
            word = 0;
        }
        bits = fMasks[word];
    }
    return fMarkedFrom + word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

inline bool TLineCursor::Next(TCursorLine& Line) noexcept {
    if (fAt >= fTo) {
        return false;
    }
    const std::size_t start = fAt;
    const std::size_t end = NextBreakEnd(start);
    Line.Start = start;
    if (end < fTo) {
        // A break that ends with an LF began at the CR before it, if any.
        Line.End = fData[end] == '\n' && end > start && fData[end - 1] == '\r' ? end - 1 : end;
        Line.Next = end + 1;
    } else if (fTo > start && fData[fTo - 1] == '\r') {
        // A CR left unmarked at To - 1 pairs with the LF at To.
        Line.End = fTo - 1;
        Line.Next = fTo + 1;
    } else {
        Line.End = fTo;
        Line.Next = fTo;
    }
    fAt = Line.Next;
    return true;
}

} // namespace vortelle
