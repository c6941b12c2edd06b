#include "logcore/LogCount.h"

#include "logcore/ChunkWalk.h"

#include <algorithm>
#include <numeric>

namespace vortelle {

TLogCount::TLogCount(std::shared_ptr<const TLogDocument> Document,
                     std::shared_ptr<const TTextMatcher> Matcher, std::uint64_t ChunkBytes,
                     TMatchSink Sink)
    : fDocument(std::move(Document)), fMatcher(std::move(Matcher)), fSink(std::move(Sink)),
      fChunkSize(CheckedChunkBytes(ChunkBytes)) {
    if (fDocument->CodePage().IsSingleByte()) {
        fBytes = fMatcher->ForSingleByte(fDocument->CodePage());
    }
    fCounts.resize(ChunkCount());
    fRunner.Start(fCounts.size(), [this](std::uint64_t Index) {
        fCounts[Index] = CountChunk(Index, std::nullopt);
        return false;
    });
}

TLogCount::TLogCount(std::shared_ptr<const TWiped<std::u16string>> Shown,
                     std::shared_ptr<const TTextMatcher> Matcher, std::size_t ChunkUnits,
                     TMatchSink Sink)
    : fText(std::move(Shown)), fMatcher(std::move(Matcher)), fSink(std::move(Sink)),
      fChunkSize(CheckedChunkBytes(ChunkUnits)) {
    fCounts.resize(ChunkCount());
    fRunner.Start(fCounts.size(), [this](std::uint64_t Index) {
        fCounts[Index] = CountChunk(Index, std::nullopt);
        return false;
    });
}

TLogCount::~TLogCount() {
    Cancel();
}

std::uint64_t TLogCount::ChunkCount() const {
    const std::uint64_t size = fDocument ? fDocument->Size() : (*fText)->size();
    return std::max<std::uint64_t>(1, (size + fChunkSize - 1) / fChunkSize);
}

std::exception_ptr TLogCount::Error() const {
    if (std::exception_ptr error = fRunner.Error()) {
        return error;
    }
    return fLocator ? fLocator->Error() : nullptr;
}

void TLogCount::Cancel() noexcept {
    if (fLocator) {
        fLocator->Cancel();
    }
    fRunner.Cancel();
}

std::optional<std::uint64_t> TLogCount::Total() const {
    if (!fRunner.Finished() || fRunner.Cancelled() || fRunner.Error()) {
        return std::nullopt;
    }
    return std::accumulate(fCounts.begin(), fCounts.end(), std::uint64_t{0});
}

void TLogCount::Locate(TTextPos First) {
    fLocator.reset();
    std::uint64_t index = 0;
    if (fDocument) {
        index = First.Paragraph / fChunkSize;
    } else {
        // A chunk starts at the first line start at or after its multiple, so
        // a long line may leave the chunks before it empty.
        const auto column = static_cast<std::size_t>(std::max<std::ptrdiff_t>(First.Column, 0));
        index = column / fChunkSize;
        while (index > 0 && LineStartFrom(static_cast<std::size_t>(index * fChunkSize)) > column) {
            --index;
        }
    }
    fLocateChunk = std::min<std::uint64_t>(index, fCounts.size() - 1);
    fLocator = std::make_unique<TChunkRunner>();
    fLocator->Start(1, [this, First](std::uint64_t) {
        fLocateBefore = CountChunk(fLocateChunk, First);
        return false;
    });
}

std::optional<std::uint64_t> TLogCount::Number() const {
    const std::optional<std::uint64_t> total = Total();
    if (!total || !fLocator || !fLocator->Finished() || fLocator->Cancelled() ||
        fLocator->Error()) {
        return std::nullopt;
    }
    const auto chunk = static_cast<std::ptrdiff_t>(fLocateChunk);
    return std::accumulate(fCounts.begin(), fCounts.begin() + chunk, std::uint64_t{0}) +
           fLocateBefore + 1;
}

std::uint64_t TLogCount::CountChunk(std::uint64_t Index, std::optional<TTextPos> Before) {
    return fDocument ? CountDocumentChunk(Index, Before) : CountTextChunk(Index, Before);
}

std::size_t TLogCount::LineStartFrom(std::size_t Unit) const {
    const std::u16string_view text(**fText);
    if (Unit == 0 || Unit >= text.size()) {
        return std::min(Unit, text.size());
    }
    const std::size_t lineBreak = text.find(u'\n', Unit - 1);
    return lineBreak == text.npos ? text.size() : lineBreak + 1;
}

std::uint64_t TLogCount::CountTextChunk(std::uint64_t Index, std::optional<TTextPos> Before) const {
    // Chunks start at lines, and no match holds a line break: the walk of
    // each chunk is the walk of the whole text there.
    const std::u16string_view text(**fText);
    const std::size_t start = LineStartFrom(static_cast<std::size_t>(Index * fChunkSize));
    std::size_t end = LineStartFrom(static_cast<std::size_t>((Index + 1) * fChunkSize));
    if (Before) {
        end = std::min(end, static_cast<std::size_t>(std::max<std::ptrdiff_t>(Before->Column, 0)));
    }
    if (start >= end) {
        return 0;
    }
    if (!fSink || Before) {
        return fMatcher->Count(text, {start, end, text.size()});
    }
    std::uint64_t count = 0;
    fMatcher->ForEachMatch(text, {start, end, text.size()}, [&](const TTextSpan& Match) {
        ++count;
        fSink(Match.First);
        return Match.Last;
    });
    return count;
}

std::uint64_t TLogCount::CountDocumentChunk(std::uint64_t Index, std::optional<TTextPos> Before) {
    // A match that starts in the chunk may go on past its end within its
    // line: a needle by up to 3 bytes a unit, with a character after it for
    // a word's end; a regular expression by up to kMatchReach.
    const std::size_t fixed = fMatcher->FixedLength();
    const std::uint64_t reach =
        fixed != 0 ? 3 * static_cast<std::uint64_t>(fixed) + 8 : kMatchReach;
    const TChunkPool::TLease lease = fChunks.Take();
    const TTextChunk& chunk = *lease;
    fDocument->ReadChunk(Index * fChunkSize, (Index + 1) * fChunkSize, *lease, fBytes == nullptr,
                         reach);
    if (fBytes) {
        if (StartsLine(*fDocument, chunk.Start)) {
            return CountBytes(chunk, Before);
        }
        // A chunk that starts inside a long line is counted on its text,
        // with the line before it: the rare case.
        fDocument->ReadChunk(Index * fChunkSize, (Index + 1) * fChunkSize, *lease, true, reach);
    }
    // A chunk that starts at a cut inside a line is walked with the line
    // before it in front (back to the line's start, or by kMatchReach), as
    // matches are walked in the line (even those of a needle, whose walk
    // through a run such as "aaaa" depends on where it began); those that
    // start in front are the chunk before's.
    const TChunkWalk walk(*fDocument, chunk, kMatchReach);
    const std::u16string_view text = walk.Text();
    const std::size_t offset = walk.Offset();
    const std::size_t to = walk.To();
    std::size_t startBefore = walk.EndIndex();
    if (Before) {
        // The place's index: the text of the chunk's paragraphs before its
        // paragraph, and its column.
        const TTextChunk head = fDocument->ReadChunk(chunk.Start, Before->Paragraph);
        startBefore = std::min(startBefore, offset + head.Text->size() +
                                                static_cast<std::size_t>(Before->Column));
    }
    // A match's byte, for the sink: its share of the chunk's text, as long
    // lines of multi-byte characters make units and bytes differ.
    const std::uint64_t chunkBytes = chunk.End - chunk.Start;
    const std::size_t chunkUnits = std::max<std::size_t>(walk.EndIndex() - offset, 1);
    const bool tell = fSink && !Before;
    std::uint64_t count = 0;
    fMatcher->ForEachMatch(text, {0, startBefore, to}, [&](const TTextSpan& Match) {
        if (Match.First >= offset) {
            ++count;
            if (tell) {
                const std::uint64_t units = std::min(Match.First - offset, chunkUnits);
                fSink(chunk.Start + units * chunkBytes / chunkUnits);
            }
        }
        return Match.Last;
    });
    return count;
}

std::uint64_t TLogCount::CountBytes(const TTextChunk& Chunk, std::optional<TTextPos> Before) const {
    // A byte is a unit of the shown text, so a place is its paragraph's byte
    // plus its column.
    const std::span<const std::uint8_t> bytes = Chunk.Plain.Range(Chunk.Start, Chunk.TailEnd);
    std::size_t to = bytes.size();
    if (to > 0 && LineGoesOn(*fDocument, Chunk)) {
        --to;
    }
    auto startBefore = static_cast<std::size_t>(Chunk.End - Chunk.Start);
    if (Before) {
        const std::uint64_t at = Before->Paragraph + static_cast<std::uint64_t>(Before->Column);
        startBefore = std::min<std::size_t>(
            startBefore, at > Chunk.Start ? static_cast<std::size_t>(at - Chunk.Start) : 0);
    }
    std::uint64_t count = 0;
    if (fSink && !Before) {
        fBytes->ForEachMatch(bytes, {0, startBefore, to}, [&](const TTextSpan& Match) {
            ++count;
            fSink(Chunk.Start + Match.First);
            return Match.Last;
        });
        return count;
    }
    fBytes->ForEachMatch(bytes, {0, startBefore, to}, [&count](const TTextSpan& Match) {
        ++count;
        return Match.Last;
    });
    return count;
}

} // namespace vortelle
