#pragma once

// What the background jobs that match a chunk of a log (search, count,
// filter) share: a chunk that starts at a cut inside a long line is walked
// with the line before it in front, so matches are walked as they are in the
// line and anchors and word boundaries see what comes before; and a chunk
// whose text stops inside a line keeps its last character as context only,
// so "$" and a word's end see that the line goes on.

#include "crypto/SecureWipe.h"
#include "logcore/LogDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vortelle {

// True when a line starts at Offset of Document: at 0, or after a line
// break. Throws what reading the log throws.
bool StartsLine(const TLogDocument& Document, std::uint64_t Offset);

// The start of the line that holds the paragraph boundary Offset, or the
// first paragraph boundary within Reach bytes before Offset when the line
// starts further back.
std::uint64_t LineStartBefore(const TLogDocument& Document, std::uint64_t Offset,
                              std::uint64_t Reach);

// True when the line Chunk's last byte belongs to goes on past its TailEnd.
bool LineGoesOn(const TLogDocument& Document, const TTextChunk& Chunk);

// The shown text a matcher walks for a chunk read with its text: the line
// before it in front (back by at most Reach bytes) when it starts inside a
// line. Matches of the chunk are those that start at Offset() or later and
// before EndIndex(), and end by To().
class TChunkWalk {
public:
    TChunkWalk(const TLogDocument& Document, const TTextChunk& Chunk, std::uint64_t Reach);
    TChunkWalk(const TChunkWalk&) = delete;
    TChunkWalk& operator=(const TChunkWalk&) = delete;

    std::u16string_view Text() const noexcept { return fText; }
    // Where the chunk's own text starts in Text().
    std::size_t Offset() const noexcept { return fOffset; }
    // Where the text of the chunk's paragraphs ends (its tail follows).
    std::size_t EndIndex() const noexcept { return fEndIndex; }
    // Where matches must end: the text's end, less its last character when
    // the line goes on.
    std::size_t To() const noexcept { return fTo; }

private:
    TWiped<std::u16string> fJoined;
    std::u16string_view fText;
    std::size_t fOffset = 0;
    std::size_t fEndIndex = 0;
    std::size_t fTo = 0;
};

} // namespace vortelle
