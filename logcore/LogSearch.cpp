#include "logcore/LogSearch.h"

#include "logcore/ChunkWalk.h"
#include "logcore/TextFind.h"

#include <algorithm>
#include <span>

namespace vortelle {

TLogSearch::TLogSearch(std::shared_ptr<const TLogDocument> Document, TFindRequest Request,
                       std::uint64_t ChunkBytes)
    : fDocument(std::move(Document)), fRequest(std::move(Request)),
      fChunkBytes(CheckedChunkBytes(ChunkBytes)) {
    // In a single-byte code page the bytes are searched as they are: every
    // byte is one unit of the shown text, and no match holds a line break.
    const TCodePage& codePage = fDocument->CodePage();
    if (codePage.IsSingleByte() && !fRequest.Needle.empty()) {
        if (!fRequest.Matcher) {
            fBytes.emplace(fRequest.Needle, fRequest.MatchCase, ShownBytes(codePage));
        } else {
            fByteMatcher = fRequest.Matcher->ForSingleByte(codePage);
        }
    }
    std::uint64_t count = 0;
    if (!fRequest.Needle.empty()) {
        const std::uint64_t from = fRequest.From.Paragraph;
        const std::uint64_t size = fDocument->Size();
        const std::uint64_t end = fRequest.StopAt ? std::min(size, *fRequest.StopAt + 1) : size;
        const std::uint64_t span = fRequest.Backward
                                       ? from - std::min(from, fRequest.StopAt.value_or(0))
                                       : end - std::min(from, end);
        count = std::max<std::uint64_t>(1, (span + fChunkBytes - 1) / fChunkBytes);
    }
    fRunner.Start(count, [this](std::uint64_t Index) { return SearchChunk(Index); });
}

TLogSearch::~TLogSearch() {
    fRunner.Cancel();
}

void TLogSearch::ChunkAt(std::uint64_t Index, bool WithText, std::uint64_t Overhang,
                         TTextChunk& Chunk) const {
    const std::uint64_t paragraph = fRequest.From.Paragraph;
    if (!fRequest.Backward) {
        const std::uint64_t from = paragraph + Index * fChunkBytes;
        fDocument->ReadChunk(from, from + fChunkBytes, Chunk, WithText, Overhang);
        return;
    }
    // Backward the first chunk holds From's paragraph whole, however long it
    // is, and ends with it; each other one ends where the one after it starts.
    // No match may end past From, so the first one needs no overhang.
    const auto before = [paragraph](std::uint64_t Bytes) {
        return paragraph > Bytes ? paragraph - Bytes : 0;
    };
    if (Index == 0) {
        fDocument->ReadChunk(before(fChunkBytes), fRequest.FromEnd, Chunk, WithText);
        return;
    }
    fDocument->ReadChunk(before((Index + 1) * fChunkBytes), before(Index * fChunkBytes), Chunk,
                         WithText, Overhang);
}

bool TLogSearch::SearchBytes(std::uint64_t Index) {
    const std::uint64_t length = fRequest.Needle.size();
    // Single-byte: a place (paragraph, column) is the byte paragraph + column,
    // and a unit is a byte, so a match that starts in the chunk ends within
    // length - 1 bytes past it.
    const std::uint64_t fromByte =
        fRequest.From.Paragraph + static_cast<std::uint64_t>(fRequest.From.Column);
    const TChunkPool::TLease lease = fChunks.Take();
    const TTextChunk& chunk = *lease;
    ChunkAt(Index, false, length - 1, *lease);
    // Offsets in the plain bytes, which start at their base.
    const std::span<const std::uint8_t> bytes = chunk.Plain.Bytes();
    const auto in = [&chunk](std::uint64_t Offset) {
        return static_cast<std::size_t>(Offset - chunk.Plain.Base());
    };
    const std::optional<std::size_t> at =
        !fRequest.Backward ? fBytes->Find(bytes, in(Index == 0 ? fromByte : chunk.Start),
                                          in(chunk.End), in(chunk.TailEnd), false)
                           : fBytes->Find(bytes, in(chunk.Start), in(chunk.End),
                                          in(Index == 0 ? fromByte : chunk.TailEnd), true);
    if (!at) {
        return false;
    }
    const std::uint64_t start = chunk.Plain.Base() + *at;
    const TTextPos first = fDocument->BytePosition(chunk, start);
    const TTextPos second = fDocument->BytePosition(chunk, start + length);
    const std::lock_guard lock(fMutex);
    fMatches.push_back({Index, {first, second}});
    return true;
}

bool TLogSearch::SearchMatcherBytes(std::uint64_t Index) {
    const TByteMatcher& matcher = *fByteMatcher;
    // As SearchMatcher, on the bytes: a byte is a unit, but for CR LF, which
    // ends a line in two bytes as in one unit.
    const std::size_t fixed = fRequest.Matcher->FixedLength();
    const std::uint64_t reach = fixed != 0 ? static_cast<std::uint64_t>(fixed) + 1 : kMatchReach;
    const TChunkPool::TLease lease = fChunks.Take();
    const TTextChunk& chunk = *lease;
    ChunkAt(Index, false, reach, *lease);
    if (chunk.End == chunk.Start) {
        return false;
    }
    // A chunk that starts inside a line takes the line before it in front,
    // read afresh when the chunk's bytes do not reach back to it.
    const std::uint64_t begin = LineStartBefore(*fDocument, chunk.Start, reach);
    TPlainBytes whole;
    const TPlainBytes* plain = &chunk.Plain;
    if (begin < chunk.Plain.Base()) {
        fDocument->ReadPlain(begin, chunk.TailEnd, whole);
        plain = &whole;
    }
    const std::span<const std::uint8_t> bytes = plain->Range(begin, chunk.TailEnd);
    const auto offset = static_cast<std::size_t>(chunk.Start - begin);
    const auto endIndex = static_cast<std::size_t>(chunk.End - begin);
    // The last byte is context only when the line goes on past it.
    std::size_t to = bytes.size();
    if (to > offset && LineGoesOn(*fDocument, chunk)) {
        --to;
    }
    std::optional<TTextSpan> match;
    if (!fRequest.Backward) {
        const TMatchWindow window{
            Index == 0 ? offset + static_cast<std::size_t>(fRequest.From.Column) : 0, endIndex, to};
        matcher.ForEachMatch(bytes, window, [&](const TTextSpan& Match) {
            if (Match.First < offset) {
                return Match.Last;
            }
            match = Match;
            return kStopWalk;
        });
    } else {
        // The first chunk ends with From's paragraph, and no match ends past From.
        if (Index == 0) {
            const std::uint64_t fromByte =
                fRequest.From.Paragraph + static_cast<std::uint64_t>(fRequest.From.Column);
            to = std::min<std::size_t>(to, static_cast<std::size_t>(fromByte - begin));
        }
        match = matcher.FindLast(bytes, {0, endIndex, to});
        if (match && match->First < offset) {
            match.reset();
        }
    }
    if (!match) {
        return false;
    }
    const TTextPos first = fDocument->BytePosition(chunk, begin + match->First);
    const TTextPos second = fDocument->BytePosition(chunk, begin + match->Last);
    const std::lock_guard lock(fMutex);
    fMatches.push_back({Index, {first, second}});
    return true;
}

bool TLogSearch::SearchMatcher(std::uint64_t Index) {
    if (fByteMatcher) {
        return SearchMatcherBytes(Index);
    }
    const TTextMatcher& matcher = *fRequest.Matcher;
    // A match that starts in the chunk may go on past its end within its
    // line: a needle by up to 3 bytes a unit, with a character after it for
    // a word's end; a regular expression by up to kMatchReach.
    const std::size_t fixed = matcher.FixedLength();
    const std::uint64_t reach =
        fixed != 0 ? 3 * static_cast<std::uint64_t>(fixed) + 8 : kMatchReach;
    const TChunkPool::TLease lease = fChunks.Take();
    const TTextChunk& chunk = *lease;
    ChunkAt(Index, true, reach, *lease);
    // A chunk that starts at a cut inside a line is walked with the line
    // before it in front (back to the line's start, or by the reach).
    const TChunkWalk walk(*fDocument, chunk, reach);
    const std::u16string_view text = walk.Text();
    const std::size_t offset = walk.Offset();
    std::size_t to = walk.To();
    const std::size_t endIndex = walk.EndIndex();
    std::optional<TTextSpan> match;
    if (!fRequest.Backward) {
        // The first chunk starts at From's paragraph, and the walk goes on
        // from From; in the others it starts with the line, and walks past
        // the matches of the line before the chunk in one pass.
        const TMatchWindow window{
            Index == 0 ? offset + static_cast<std::size_t>(fRequest.From.Column) : 0, endIndex, to};
        matcher.ForEachMatch(text, window, [&](const TTextSpan& Match) {
            if (Match.First < offset) {
                return Match.Last;
            }
            match = Match;
            return kStopWalk;
        });
    } else {
        // The first chunk ends with From's paragraph, and no match ends past From.
        const auto tail = static_cast<std::size_t>(fRequest.FromTail);
        if (Index == 0) {
            to = text.size() >= offset + tail ? std::min(to, text.size() - tail) : 0;
        }
        match = matcher.FindLast(text, {0, endIndex, to});
        if (match && match->First < offset) {
            match.reset();
        }
    }
    if (!match) {
        return false;
    }
    const TTextPos first = fDocument->ChunkPosition(chunk, match->First - offset);
    const TTextPos second = fDocument->ChunkPosition(chunk, match->Last - offset);
    const std::lock_guard lock(fMutex);
    fMatches.push_back({Index, {first, second}});
    return true;
}

bool TLogSearch::SearchChunk(std::uint64_t Index) {
    if (fRequest.Matcher) {
        return SearchMatcher(Index);
    }
    if (fBytes) {
        return SearchBytes(Index);
    }
    const std::u16string_view needle(fRequest.Needle);
    const std::size_t length = needle.size();
    // The rest of a match that starts in the chunk is at most length - 1
    // units, each from at most 3 bytes (4 for a character of two units, one
    // of which may be all the match needs), and the decoder may need 3 bytes
    // more to know how the last of them ends.
    const TChunkPool::TLease lease = fChunks.Take();
    const TTextChunk& chunk = *lease;
    ChunkAt(Index, true, 3 * static_cast<std::uint64_t>(length) + 4, *lease);
    const std::u16string_view text(*chunk.Text);
    std::size_t at = std::u16string_view::npos;
    if (!fRequest.Backward) {
        // The first chunk starts at From's paragraph.
        at = FindText(text, needle, Index == 0 ? static_cast<std::size_t>(fRequest.From.Column) : 0,
                      fRequest.MatchCase);
        if (at != std::u16string_view::npos && at >= chunk.EndIndex) {
            at = std::u16string_view::npos;
        }
    } else {
        // The first chunk ends with From's paragraph; in the others a match
        // starts before the end and may end in the tail.
        const auto size = static_cast<std::ptrdiff_t>(text.size());
        const auto units = static_cast<std::ptrdiff_t>(length);
        const std::ptrdiff_t last =
            Index == 0 ? size - fRequest.FromTail - units
                       : std::min(static_cast<std::ptrdiff_t>(chunk.EndIndex) - 1, size - units);
        if (last >= 0) {
            at = FindLastText(text, needle, static_cast<std::size_t>(last), fRequest.MatchCase);
        }
    }
    if (at == std::u16string_view::npos) {
        return false;
    }
    const TTextPos first = fDocument->ChunkPosition(chunk, at);
    const TTextPos second = fDocument->ChunkPosition(chunk, at + length);
    const std::lock_guard lock(fMutex);
    fMatches.push_back({Index, {first, second}});
    return true;
}

std::optional<std::pair<TTextPos, TTextPos>> TLogSearch::Match() const {
    const std::optional<std::uint64_t> found = fRunner.Found();
    if (!found) {
        return std::nullopt;
    }
    const std::lock_guard lock(fMutex);
    for (const auto& match : fMatches) {
        if (match.first == *found) {
            return match.second;
        }
    }
    return std::nullopt;
}

} // namespace vortelle
