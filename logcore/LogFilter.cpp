#include "logcore/LogFilter.h"

#include "crypto/SecureWipe.h"
#include "logcore/ChunkWalk.h"
#include "logcore/LineBreaks.h"
#include "logcore/LineLevel.h"
#include "logcore/LogText.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace vortelle {

namespace {

void PutDelta(std::vector<std::uint8_t>& Out, std::uint64_t Value) {
    while (Value >= 0x80) {
        Out.push_back(static_cast<std::uint8_t>(Value | 0x80));
        Value >>= 7;
    }
    Out.push_back(static_cast<std::uint8_t>(Value));
}

std::uint64_t GetDelta(const std::uint8_t*& At) noexcept {
    std::uint64_t value = 0;
    int shift = 0;
    for (;;) {
        const std::uint8_t byte = *At++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) {
            return value;
        }
        shift += 7;
    }
}

// The bits of a row's kind and head below its number's delta.
constexpr int kKindBits = 3;
constexpr std::uint64_t kRowHeadBit = 4;

// Line becomes the row after it, whose deltas At points to.
void StepDeltas(const std::uint8_t*& At, TFilterLine& Line) noexcept {
    Line.Start += GetDelta(At);
    const std::uint64_t number = GetDelta(At);
    Line.Number += number >> kKindBits;
    Line.Kind = static_cast<EFilterRow>(number & (kRowHeadBit - 1));
    Line.Head = (number & kRowHeadBit) != 0;
}

// The line breaks in Bytes, which end at a paragraph boundary (so a CR last
// is a break of its own): LF, CR LF and a lone CR each count once.
std::uint64_t CountChunkBreaks(const std::uint8_t* Bytes, std::size_t Size) noexcept {
    if (Size == 0) {
        return 0;
    }
    return CountBreaks(Bytes, Size - 1) + (IsBreakByte(Bytes[Size - 1]) ? 1 : 0);
}

// The offset just past the line break at or after At in Bytes[0, Size),
// or Size + 1 when none is there.
std::size_t PastBreak(const std::uint8_t* Bytes, std::size_t Size, std::size_t At) noexcept {
    At = FindBreakByte(Bytes, At, Size);
    if (At >= Size) {
        return Size + 1;
    }
    return Bytes[At] == '\r' && At + 1 < Size && Bytes[At + 1] == '\n' ? At + 2 : At + 1;
}

} // namespace

void TFilterLines::Append(TFilterLine Line) {
    if (fSize % kBlockLines == 0) {
        if (!fBlocks.empty()) {
            const std::size_t before = fBlocks.back().Deltas.capacity();
            fBlocks.back().Deltas.shrink_to_fit();
            fMemory -= before - fBlocks.back().Deltas.capacity();
        }
        const std::size_t capacity = fBlocks.capacity();
        fBlocks.push_back({Line, {}});
        fMemory += (fBlocks.capacity() - capacity) * sizeof(TBlock);
    } else {
        std::vector<std::uint8_t>& deltas = fBlocks.back().Deltas;
        const std::size_t capacity = deltas.capacity();
        PutDelta(deltas, Line.Start - fLast.Start);
        PutDelta(deltas, (Line.Number - fLast.Number) << kKindBits |
                             static_cast<std::uint64_t>(Line.Kind) | (Line.Head ? kRowHeadBit : 0));
        fMemory += deltas.capacity() - capacity;
    }
    fLast = Line;
    ++fSize;
}

TFilterLine TFilterLines::At(std::uint64_t Index) const {
    const TBlock& block = fBlocks[static_cast<std::size_t>(Index / kBlockLines)];
    TFilterLine line = block.First;
    const std::uint8_t* at = block.Deltas.data();
    for (std::uint64_t i = 0; i < Index % kBlockLines; ++i) {
        StepDeltas(at, line);
    }
    return line;
}

std::uint64_t TFilterLines::IndexAt(std::uint64_t Offset) const {
    // The last block that starts at or before Offset holds the answer, or
    // its end does.
    const auto after = std::upper_bound(
        fBlocks.begin(), fBlocks.end(), Offset,
        [](std::uint64_t Value, const TBlock& Block) { return Value < Block.First.Start; });
    if (after == fBlocks.begin()) {
        return 0;
    }
    const auto block = static_cast<std::uint64_t>(after - fBlocks.begin() - 1);
    std::uint64_t index = block * kBlockLines;
    TFilterLine line = fBlocks[static_cast<std::size_t>(block)].First;
    const std::uint8_t* at = fBlocks[static_cast<std::size_t>(block)].Deltas.data();
    while (line.Start < Offset && index + 1 < fSize && (index + 1) % kBlockLines != 0) {
        StepDeltas(at, line);
        ++index;
    }
    return line.Start < Offset ? index + 1 : index;
}

TLogFilter::TLogFilter(std::shared_ptr<const TLogDocument> Document,
                       std::shared_ptr<const TTextMatcher> Matcher, bool Invert,
                       std::uint64_t ChunkBytes, std::optional<std::size_t> MemoryLimit,
                       TLineTest Also)
    : TLogFilter(std::move(Document), std::make_shared<const TFilterExpression>(std::move(Matcher)),
                 Invert, ChunkBytes, MemoryLimit, std::move(Also)) {}

TLogFilter::TLogFilter(std::shared_ptr<const TLogDocument> Document,
                       std::shared_ptr<const TFilterExpression> Expression, bool Invert,
                       std::uint64_t ChunkBytes, std::optional<std::size_t> MemoryLimit,
                       TLineTest Also, TFilterOptions Options, TEntryShape Shape)
    : fDocument(std::move(Document)), fExpression(std::move(Expression)), fInvert(Invert),
      fEveryLine(Keeps(0)), fAlso(std::move(Also)), fChunkBytes(CheckedChunkBytes(ChunkBytes)),
      fMemoryLimit(MemoryLimit.value_or(MemoryLimitFor(fDocument->Size()))), fOptions(Options),
      fShape(Shape) {
    if (fOptions.Grouped()) {
        // The rows are made in the log's order by the merge; the marks'
        // test applies to what the groups keep.
        fGroups.emplace(
            fOptions, [this](std::uint64_t Matched) { return Keeps(Matched); }, std::move(fAlso),
            [this](const TFilterLine& Row) { return TakeRow(Row); });
        fAlso = {};
    }
    if (fDocument->CodePage().IsSingleByte()) {
        for (const auto& matcher : fExpression->Matchers()) {
            fBytes.push_back(matcher->ForSingleByte(fDocument->CodePage()));
            if (fBytes.back() == nullptr) {
                fBytes.clear();
                break;
            }
        }
    }
    const std::uint64_t count =
        std::max<std::uint64_t>(1, (fDocument->Size() + fChunkBytes - 1) / fChunkBytes);
    fChunkCount = count;
    fRunner.Start(count, [this](std::uint64_t Index) { return FilterChunk(Index); });
}

TLogFilter::~TLogFilter() {
    fRunner.Cancel();
}

std::size_t TLogFilter::MemoryLimitFor(std::uint64_t Size) noexcept {
    return (std::size_t{32} << 20) + static_cast<std::size_t>(Size / 20);
}

TFilterLine TLogFilter::Line(std::uint64_t Index) const {
    const std::lock_guard lock(fMutex);
    return fLines.At(Index);
}

std::uint64_t TLogFilter::IndexAt(std::uint64_t Offset) const {
    const std::lock_guard lock(fMutex);
    return fLines.IndexAt(Offset);
}

std::size_t TLogFilter::MemoryBytes() const {
    const std::lock_guard lock(fMutex);
    return fLines.MemoryBytes();
}

bool TLogFilter::FilterChunk(std::uint64_t Index) {
    if (fLimitReached.load()) {
        return true;
    }
    std::uint64_t reach = 0;
    for (const auto& matcher : fExpression->Matchers()) {
        const std::size_t fixed = matcher->FixedLength();
        reach =
            std::max(reach, fixed != 0 ? 3 * static_cast<std::uint64_t>(fixed) + 8 : kMatchReach);
    }
    const std::uint64_t from = Index * fChunkBytes;
    const TChunkPool::TLease lease = fChunks.Take();
    TTextChunk& chunk = *lease;
    fDocument->ReadChunk(from, from + fChunkBytes, chunk, fBytes.empty(), reach);
    TPiece piece;
    if (chunk.Start == chunk.End) {
        Merge(Index, std::move(piece));
        return fLimitReached.load();
    }
    const bool head = !StartsLine(*fDocument, chunk.Start);
    if (!fBytes.empty() && !head) {
        MatchBytes(chunk, piece);
    } else {
        if (!fBytes.empty()) {
            // A chunk that starts inside a long line matches with that line's
            // text before it as context: the rare case goes through the text.
            fDocument->ReadChunk(from, from + fChunkBytes, chunk, true, reach);
        }
        MatchText(chunk, head, piece);
    }
    Merge(Index, std::move(piece));
    return fLimitReached.load();
}

// A line of a chunk that holds a match: its ordinal among the chunk's lines
// (the first line, or the head, is 0) and its start in the chunk's bytes when
// known (kUnknown when it was matched in the text), and the terms with a
// match in it.
struct TLogFilter::TMatchedLine {
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    std::uint64_t Ordinal = 0;
    std::size_t Start = kUnknown;
    std::uint64_t Terms = 1;
};

namespace {

// The lines that hold a match of one term or another, as one list in the
// lines' order with each line once. Each term's lines are in order already.
template <typename TLine> void JoinTermLines(std::vector<TLine>& Lines, bool SeveralTerms) {
    if (!SeveralTerms) {
        return;
    }
    std::stable_sort(Lines.begin(), Lines.end(),
                     [](const TLine& A, const TLine& B) { return A.Ordinal < B.Ordinal; });
    std::size_t out = 0;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (out > 0 && Lines[out - 1].Ordinal == Lines[i].Ordinal) {
            Lines[out - 1].Terms |= Lines[i].Terms;
            Lines[out - 1].Start = std::min(Lines[out - 1].Start, Lines[i].Start);
        } else {
            Lines[out++] = Lines[i];
        }
    }
    Lines.resize(out);
}

} // namespace

// The lines of the chunk's bytes [Start, End) (Bytes[0, Size)) and which of
// them hold a match, turned into what the merge takes.
void TLogFilter::LinesToPiece(const std::uint8_t* Bytes, std::size_t Size, std::uint64_t ChunkStart,
                              bool Head, const std::vector<TMatchedLine>& Matched,
                              TPiece& Piece) const {
    const bool atLogEnd = ChunkStart + Size >= fDocument->Size();
    std::size_t next = 0; // into Matched
    const auto matched = [&](std::uint64_t Ordinal) {
        while (next < Matched.size() && Matched[next].Ordinal < Ordinal) {
            ++next;
        }
        return next < Matched.size() && Matched[next].Ordinal == Ordinal ? Matched[next].Terms
                                                                         : std::uint64_t{0};
    };
    Piece.Head = Head;
    std::size_t at = 0;
    std::uint64_t ordinal = 0;
    if (Head) {
        Piece.HeadMatched = matched(0);
        const std::size_t past = PastBreak(Bytes, Size, 0);
        if (past > Size) {
            Piece.HeadCloses = atLogEnd;
            return;
        }
        Piece.HeadCloses = true;
        at = past;
        ordinal = 1;
    }
    const std::uint64_t total = CountChunkBreaks(Bytes, Size);
    Piece.Breaks = total;
    // The line after the last break, unless the bytes end with one: it goes
    // on into the next chunk unless the log ends here.
    const bool lastOpen = !IsBreakByte(Bytes[Size - 1]) && !atLogEnd;
    const auto keepOrOpen = [&](std::uint64_t Ordinal, std::size_t Start, std::uint64_t Terms) {
        if (Ordinal == total && lastOpen) {
            Piece.Open = true;
            Piece.OpenStart = ChunkStart + Start;
            Piece.OpenBreaks = Ordinal;
            Piece.OpenMatched = Terms;
        } else if (Keeps(Terms)) {
            Piece.Kept.emplace_back(ChunkStart + Start, Ordinal);
        }
    };
    if (fEveryLine) {
        // Every line is looked at: most are kept.
        while (at < Size) {
            keepOrOpen(ordinal, at, matched(ordinal));
            at = PastBreak(Bytes, Size, at);
            ++ordinal;
        }
        return;
    }
    for (const TMatchedLine& line : Matched) {
        if (line.Ordinal < ordinal || (Head && line.Ordinal == 0)) {
            continue;
        }
        if (line.Start != TMatchedLine::kUnknown) {
            at = line.Start;
            ordinal = line.Ordinal;
        }
        while (ordinal < line.Ordinal) {
            at = PastBreak(Bytes, Size, at);
            ++ordinal;
        }
        if (at >= Size) {
            break;
        }
        keepOrOpen(ordinal, at, line.Terms);
    }
    // The last line goes on without a match so far: the next chunk's head
    // may still hold one.
    if (lastOpen && !Piece.Open) {
        std::size_t start = Size;
        while (start > at && !IsBreakByte(Bytes[start - 1])) {
            --start;
        }
        Piece.Open = true;
        Piece.OpenStart = ChunkStart + start;
        Piece.OpenBreaks = total;
        Piece.OpenMatched = 0;
    }
}

void TLogFilter::LinesToRows(std::span<const std::uint8_t> Tail, std::size_t Size,
                             std::uint64_t ChunkStart, bool Head,
                             const std::vector<TMatchedLine>& Matched, TPiece& Piece) const {
    const std::uint8_t* const bytes = Tail.data();
    const bool atLogEnd = ChunkStart + Size >= fDocument->Size();
    Piece.Head = Head;
    std::size_t at = 0;
    if (Head) {
        Piece.HeadMatched = !Matched.empty() && Matched.front().Ordinal == 0 ? Matched.front().Terms
                                                                             : std::uint64_t{0};
        const std::size_t past = PastBreak(bytes, Size, 0);
        if (past > Size) {
            Piece.HeadCloses = atLogEnd;
            return;
        }
        Piece.HeadCloses = true;
        at = past;
    }
    Piece.Breaks = CountChunkBreaks(bytes, Size);
    for (const TMatchedLine& line : Matched) {
        if (!Head || line.Ordinal != 0) {
            Piece.Matched.emplace_back(line.Ordinal, line.Terms);
        }
    }
    const bool heads = fOptions.WholeEntries && fShape.KnowsHeads();
    TLevelMemo memo;
    while (at < Size) {
        bool head = true;
        if (heads) {
            // The head is judged on the line's first bytes, read past the
            // chunk's end when it is cut there.
            const std::size_t limit = std::min(Tail.size(), at + kLevelBytes);
            const std::size_t lineEnd = std::min(FindBreakByte(bytes, at, limit), limit);
            ELevel own = ELevel::None;
            head = fShape.StartsEntry(
                std::string_view(reinterpret_cast<const char*>(bytes + at), lineEnd - at), own,
                memo);
        }
        Piece.Starts.push_back((ChunkStart + at) | (head ? kHeadBit : 0));
        at = PastBreak(bytes, Size, at);
    }
    // The last line goes on into the next chunk unless the log ends here:
    // its head may still hold a match.
    Piece.Open = !Piece.Starts.empty() && !IsBreakByte(bytes[Size - 1]) && !atLogEnd;
}

void TLogFilter::MatchBytes(const TTextChunk& Chunk, TPiece& Piece) const {
    const std::span<const std::uint8_t> bytes = Chunk.Plain.Range(Chunk.Start, Chunk.TailEnd);
    const std::uint8_t* const data = bytes.data();
    const std::size_t end = static_cast<std::size_t>(Chunk.End - Chunk.Start);
    std::size_t to = bytes.size();
    // A piece that stops inside a line keeps its last byte as context only,
    // so "$" and a word's end see that the line goes on.
    if (to > end && LineGoesOn(*fDocument, Chunk)) {
        --to;
    }
    std::vector<TMatchedLine> matched;
    for (std::size_t term = 0; term < fBytes.size(); ++term) {
        std::size_t counted = 0;
        std::uint64_t ordinal = 0;
        const std::uint64_t bit = std::uint64_t{1} << term;
        fBytes[term]->ForEachMatch(bytes, {0, end, to}, [&](const TTextSpan& Match) -> std::size_t {
            ordinal += CountBreaks(data + counted, Match.First - counted);
            std::size_t lineStart = Match.First;
            while (lineStart > counted && !IsBreakByte(data[lineStart - 1])) {
                --lineStart;
            }
            counted = lineStart;
            matched.push_back({ordinal, lineStart, bit});
            const std::size_t past = PastBreak(data, end, Match.Last);
            if (past >= end) {
                return kStopWalk;
            }
            ++ordinal;
            counted = past;
            return past;
        });
    }
    JoinTermLines(matched, fBytes.size() > 1);
    if (fGroups) {
        LinesToRows(bytes, end, Chunk.Start, false, matched, Piece);
    } else {
        LinesToPiece(data, end, Chunk.Start, false, matched, Piece);
    }
}

void TLogFilter::MatchText(const TTextChunk& Chunk, bool Head, TPiece& Piece) const {
    // A chunk that starts inside a line is walked with the line before it in
    // front (back to the line's start, or by the reach): anchors and word
    // boundaries see it, and matches that start in it were the earlier
    // chunk's.
    const TChunkWalk walk(*fDocument, Chunk, kMatchReach);
    const std::u16string_view text = walk.Text();
    const std::size_t offset = walk.Offset();
    const std::size_t to = walk.To();
    const std::size_t endIndex = walk.EndIndex();
    const auto& matchers = fExpression->Matchers();
    std::vector<TMatchedLine> matched;
    for (std::size_t term = 0; term < matchers.size(); ++term) {
        std::size_t counted = offset;
        std::uint64_t ordinal = 0;
        const std::uint64_t bit = std::uint64_t{1} << term;
        matchers[term]->ForEachMatch(
            text, {offset, endIndex, to}, [&](const TTextSpan& Match) -> std::size_t {
                ordinal += static_cast<std::uint64_t>(
                    std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                               text.begin() + static_cast<std::ptrdiff_t>(Match.First), u'\n'));
                matched.push_back({ordinal, TMatchedLine::kUnknown, bit});
                const std::size_t lineEnd = text.find(u'\n', Match.Last);
                if (lineEnd == std::u16string_view::npos || lineEnd + 1 >= endIndex) {
                    return kStopWalk;
                }
                ++ordinal;
                counted = lineEnd + 1;
                return counted;
            });
    }
    JoinTermLines(matched, matchers.size() > 1);
    if (fGroups) {
        LinesToRows(Chunk.Plain.Range(Chunk.Start, Chunk.TailEnd),
                    static_cast<std::size_t>(Chunk.End - Chunk.Start), Chunk.Start, Head, matched,
                    Piece);
        return;
    }
    const std::span<const std::uint8_t> bytes = Chunk.Plain.Range(Chunk.Start, Chunk.End);
    LinesToPiece(bytes.data(), bytes.size(), Chunk.Start, Head, matched, Piece);
}

void TLogFilter::Keep(TFilterLine Line) {
    if (fLimitReached.load() || (fAlso && !fAlso(Line))) {
        return;
    }
    if (fLines.MemoryBytes() >= fMemoryLimit) {
        fLimitReached.store(true);
        return;
    }
    fLines.Append(Line);
    fCount.store(fLines.Size());
}

bool TLogFilter::TakeRow(const TFilterLine& Row) {
    // The open entry's lines are counted too: an entry longer than the
    // results can hold stops the filter as they would.
    if (fLimitReached.load() || fLines.MemoryBytes() + fGroups->OpenBytes() >= fMemoryLimit) {
        fLimitReached.store(true);
        return false;
    }
    fLines.Append(Row);
    return true;
}

void TLogFilter::MergeRows(const TPiece& Piece, std::uint64_t Before) {
    if (Piece.Head && fOpenLine) {
        fOpenMatched |= Piece.HeadMatched;
        if (Piece.HeadCloses) {
            fGroups->Add(fOpenLine->Start, fOpenLine->Number, fOpenMatched, fOpenHead);
            fOpenLine.reset();
        }
    }
    const std::uint64_t first = Piece.Head ? 1 : 0;
    std::size_t next = 0; // into Piece.Matched
    for (std::size_t i = 0; i < Piece.Starts.size(); ++i) {
        const std::uint64_t ordinal = first + i;
        while (next < Piece.Matched.size() && Piece.Matched[next].first < ordinal) {
            ++next;
        }
        const std::uint64_t matched =
            next < Piece.Matched.size() && Piece.Matched[next].first == ordinal
                ? Piece.Matched[next].second
                : 0;
        const std::uint64_t start = Piece.Starts[i] & ~kHeadBit;
        const bool head = (Piece.Starts[i] & kHeadBit) != 0;
        const std::uint64_t number = 1 + Before + ordinal;
        if (Piece.Open && i + 1 == Piece.Starts.size()) {
            fOpenLine = TFilterLine{start, number};
            fOpenMatched = matched;
            fOpenHead = head;
        } else {
            fGroups->Add(start, number, matched, head);
        }
    }
}

void TLogFilter::Merge(std::uint64_t Index, TPiece Piece) {
    const std::lock_guard lock(fMutex);
    fPending.emplace(Index, std::move(Piece));
    for (auto it = fPending.find(fNextMerge); it != fPending.end();
         it = fPending.find(fNextMerge)) {
        const TPiece& piece = it->second;
        const std::uint64_t before = fBreaksMerged;
        if (fGroups) {
            MergeRows(piece, before);
            fBreaksMerged += piece.Breaks;
            fPending.erase(it);
            if (++fNextMerge == fChunkCount) {
                if (fOpenLine) {
                    fGroups->Add(fOpenLine->Start, fOpenLine->Number, fOpenMatched, fOpenHead);
                    fOpenLine.reset();
                }
                fGroups->Finish();
            }
            fCount.store(fLines.Size());
            fKeptCount.store(fGroups->Kept());
            fLineCount.store(fGroups->Lines());
            continue;
        }
        if (piece.Head && fOpenLine) {
            fOpenMatched |= piece.HeadMatched;
            if (piece.HeadCloses) {
                if (Keeps(fOpenMatched)) {
                    Keep(*fOpenLine);
                }
                fOpenLine.reset();
            }
        }
        for (const auto& [start, breaks] : piece.Kept) {
            Keep({start, 1 + before + breaks});
        }
        if (piece.Open) {
            fOpenLine = TFilterLine{piece.OpenStart, 1 + before + piece.OpenBreaks};
            fOpenMatched = piece.OpenMatched;
        }
        fBreaksMerged += piece.Breaks;
        fPending.erase(it);
        ++fNextMerge;
    }
}

} // namespace vortelle
