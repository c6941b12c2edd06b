/*
 * Builds the text a matcher walks for one chunk, with context on both sides. TChunkWalk asks
 * LineStartBefore how far back to go, joins that text in front of the chunk's, then asks
 * LineGoesOn whether the last character must be held back.
 */
#include "logcore/ChunkWalk.h"

#include "logcore/LineBreaks.h"
#include "logcore/LogText.h"

namespace vortelle {

bool StartsLine(const TLogDocument& Document, std::uint64_t Offset) {
    if (Offset == 0) {
        return true;
    }
    const TPlainBytes before = Document.ReadPlain(Offset - 1, Offset);
    return IsBreakByte(before.At(Offset - 1));
}

std::uint64_t LineStartBefore(const TLogDocument& Document, std::uint64_t Offset,
                              std::uint64_t Reach) {
    std::uint64_t begin = Offset;
    if (!StartsLine(Document, Offset)) {
        do {
            // Stepping back one byte first lands in the paragraph before. The walk ends at a line
            // start, or at the first boundary Reach bytes or more back.
            begin = Document.ParagraphStartAt(begin - 1);
        } while (begin > 0 && Offset - begin < Reach && !StartsLine(Document, begin));
    }
    return begin;
}

bool LineGoesOn(const TLogDocument& Document, const TTextChunk& Chunk) {
    // Asking about TailEnd + 1 tests the byte at TailEnd: if that is a break, the line ends here.
    return Chunk.TailEnd > Chunk.Start && Chunk.TailEnd < Document.Size() &&
           !IsBreakByte(Chunk.Plain.At(Chunk.TailEnd - 1)) &&
           !StartsLine(Document, Chunk.TailEnd + 1);
}

TChunkWalk::TChunkWalk(const TLogDocument& Document, const TTextChunk& Chunk, std::uint64_t Reach)
    : fText(*Chunk.Text) {
    if (const std::uint64_t begin = LineStartBefore(Document, Chunk.Start, Reach);
        begin < Chunk.Start) {
        const TTextChunk before = Document.ReadChunk(begin, Chunk.Start);
        fOffset = before.Text->size();
        fJoined->reserve(fOffset + fText.size());
        fJoined->assign(*before.Text);
        fJoined->append(fText);
        // Without a join, fText still views the chunk's own text, so the chunk must outlive this
        // object.
        fText = *fJoined;
    }
    fEndIndex = fOffset + Chunk.EndIndex;
    fTo = fText.size();
    if (fTo > fOffset && LineGoesOn(Document, Chunk)) {
        // A surrogate pair is held back whole: a text of 10 units ends at 8 instead of 9.
        const bool pair =
            fTo - fOffset >= 2 && IsLowSurrogate(fText[fTo - 1]) && IsHighSurrogate(fText[fTo - 2]);
        fTo -= pair ? 2 : 1;
    }
}

} // namespace vortelle
