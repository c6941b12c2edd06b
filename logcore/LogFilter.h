#pragma once

// The lines of a large log that hold a match (or, inverted, that hold none),
// found in the background for the filtered view; with whole entries or lines
// of context, the rows TFilterGroups makes of them.
//
// Only where the lines start is kept, never their text: the view reads a
// line again when it shows it. The starts and line numbers are stored as
// small deltas in blocks with an absolute start each, so a filter that keeps
// every line of a log costs about two bytes a line, and any line is found
// by its index in a few steps.

#include "logcore/ChunkPool.h"
#include "logcore/ChunkRunner.h"
#include "logcore/EntryShape.h"
#include "logcore/FilterExpression.h"
#include "logcore/FilterGroups.h"
#include "logcore/LogDocument.h"
#include "logcore/TextMatcher.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vortelle {

// The rows kept in the log's order (their starts and numbers never go
// down), stored compactly: a row's kind and head ride in the low bits of its
// number's delta. Not thread-safe on its own: TLogFilter guards it.
class TFilterLines {
public:
    // Lines per block: a lookup decodes at most this many deltas.
    static constexpr std::size_t kBlockLines = 128;

    void Append(TFilterLine Line);
    std::uint64_t Size() const noexcept { return fSize; }
    // Row Index (below Size()).
    TFilterLine At(std::uint64_t Index) const;
    // The index of the first row that starts at or after Offset (it may be
    // a separator); Size() when none does.
    std::uint64_t IndexAt(std::uint64_t Offset) const;
    // The memory the lines take, in bytes.
    std::size_t MemoryBytes() const noexcept { return fMemory; }

private:
    struct TBlock {
        TFilterLine First;
        // The further lines of the block: start and number deltas, LEB128.
        std::vector<std::uint8_t> Deltas;
    };
    std::vector<TBlock> fBlocks;
    TFilterLine fLast;
    std::uint64_t fSize = 0;
    std::size_t fMemory = 0;
};

class TLogFilter {
public:
    static constexpr std::uint64_t kChunkBytes = 1 << 20;
    // How far past its chunk's end a match of a matcher without a fixed
    // length (a regular expression) is looked for in a line that goes on;
    // the rest of such a line is matched by the chunks it lies in.
    static constexpr std::uint64_t kMatchReach = 1 << 20;

    // Starts filtering Document: lines that hold a match of Matcher, or
    // when Invert those that hold none. ChunkBytes (at least 1) of the log
    // per chunk. The lines kept stop at MemoryLimit bytes of results
    // (MemoryLimitFor the log's size unless given); LimitReached then says so.
    // With Also, only the lines it takes as well are kept (it is called on
    // one thread at a time, a worker's).
    using TLineTest = std::function<bool(const TFilterLine&)>;
    TLogFilter(std::shared_ptr<const TLogDocument> Document,
               std::shared_ptr<const TTextMatcher> Matcher, bool Invert,
               std::uint64_t ChunkBytes = kChunkBytes,
               std::optional<std::size_t> MemoryLimit = std::nullopt, TLineTest Also = {});
    // As above, keeping the lines Expression keeps (or, when Invert, those it
    // does not); each line is looked for each of its terms once. With
    // Options grouped, the rows are those TFilterGroups makes of the lines,
    // the entries told by Shape (and Also applies to the entry).
    TLogFilter(std::shared_ptr<const TLogDocument> Document,
               std::shared_ptr<const TFilterExpression> Expression, bool Invert,
               std::uint64_t ChunkBytes = kChunkBytes,
               std::optional<std::size_t> MemoryLimit = std::nullopt, TLineTest Also = {},
               TFilterOptions Options = {}, TEntryShape Shape = {});
    ~TLogFilter();
    TLogFilter(const TLogFilter&) = delete;
    TLogFilter& operator=(const TLogFilter&) = delete;

    // The memory the results of a filter of a log of Size bytes may take:
    // 32 MiB and 5 % of the log, within the large view's own cap.
    static std::size_t MemoryLimitFor(std::uint64_t Size) noexcept;

    bool Finished() const noexcept { return fRunner.Finished(); }
    double Progress() const noexcept { return fRunner.Progress(); }
    // The first error a chunk threw (EReadError when the file shrank).
    std::exception_ptr Error() const { return fRunner.Error(); }
    void Cancel() noexcept { fRunner.Cancel(); }
    bool Invert() const noexcept { return fInvert; }
    const TFilterOptions& Options() const noexcept { return fOptions; }
    // True when the results reached the memory limit and the filter stopped
    // keeping lines: the lines after the last one kept were not looked at.
    bool LimitReached() const noexcept { return fLimitReached.load(); }

    // The rows kept so far: those of the chunks done from the log's start
    // on without a gap. Grows while the filter runs; safe to call then.
    std::uint64_t Count() const noexcept { return fCount.load(); }
    // Of those rows, the lines kept (with whole entries: the entries), and
    // the rows that are lines (all but the separators).
    std::uint64_t KeptCount() const noexcept { return fGroups ? fKeptCount.load() : fCount.load(); }
    std::uint64_t LineCount() const noexcept { return fGroups ? fLineCount.load() : fCount.load(); }
    // Row Index (below Count()).
    TFilterLine Line(std::uint64_t Index) const;
    // The index of the first row kept that starts at or after Offset, or
    // Count() when none does (yet).
    std::uint64_t IndexAt(std::uint64_t Offset) const;
    // The memory the results take, in bytes.
    std::size_t MemoryBytes() const;

private:
    // What a chunk found, handed to the merge in the log's order.
    struct TPiece {
        // The chunk starts inside a line that began in an earlier chunk: its
        // head up to its first line break (or its end) is more of that line.
        bool Head = false;
        // The terms with a match in the head, the open line: bit i is term i's.
        std::uint64_t HeadMatched = 0;
        // The head's line ends in this chunk.
        bool HeadCloses = false;
        // The lines that start in the chunk and end in it and are kept: the
        // start and the line breaks of the chunk before it.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> Kept;
        // The last line starts in the chunk and goes on past its end.
        bool Open = false;
        std::uint64_t OpenStart = 0;
        std::uint64_t OpenBreaks = 0;
        std::uint64_t OpenMatched = 0;
        // The line breaks in the chunk.
        std::uint64_t Breaks = 0;
        // Grouped: every line that starts in the chunk (the open one last),
        // kHeadBit set where it starts an entry, and the terms matched in
        // those that hold a match, by their ordinal among the chunk's lines
        // (the head's line is 0).
        std::vector<std::uint64_t> Starts;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> Matched;
    };
    static constexpr std::uint64_t kHeadBit = std::uint64_t{1} << 63;

    struct TMatchedLine;
    bool FilterChunk(std::uint64_t Index);
    // The matched lines of a chunk as text, and as the bytes of a single-byte
    // code page; each gives, in order, the line starts (indexes into the text
    // or bytes) that hold a match, with Head when the head holds one.
    void MatchText(const TTextChunk& Chunk, bool Head, TPiece& Piece) const;
    void MatchBytes(const TTextChunk& Chunk, TPiece& Piece) const;
    // Whether a line whose terms with a match are Matched is kept.
    bool Keeps(std::uint64_t Matched) const noexcept {
        return fExpression->Evaluate(Matched) != fInvert;
    }
    void LinesToPiece(const std::uint8_t* Bytes, std::size_t Size, std::uint64_t ChunkStart,
                      bool Head, const std::vector<TMatchedLine>& Matched, TPiece& Piece) const;
    // Grouped: every line of the chunk into the piece.
    void LinesToRows(std::span<const std::uint8_t> Tail, std::size_t Size, std::uint64_t ChunkStart,
                     bool Head, const std::vector<TMatchedLine>& Matched, TPiece& Piece) const;
    void Merge(std::uint64_t Index, TPiece Piece);
    void MergeRows(const TPiece& Piece, std::uint64_t Before);
    // Takes a row into the results; false (the limit reached) when full.
    bool TakeRow(const TFilterLine& Row);
    void Keep(TFilterLine Line);

    std::shared_ptr<const TLogDocument> fDocument;
    std::shared_ptr<const TFilterExpression> fExpression;
    // The terms' matchers on the raw bytes; empty when one has none.
    std::vector<std::shared_ptr<const TByteMatcher>> fBytes;
    bool fInvert;
    // A line with no match of any term is kept: every line is looked at.
    bool fEveryLine = false;
    TLineTest fAlso;
    std::uint64_t fChunkBytes;
    std::size_t fMemoryLimit;
    TFilterOptions fOptions;
    TEntryShape fShape;
    std::uint64_t fChunkCount = 0;

    mutable std::mutex fMutex;
    TFilterLines fLines;
    std::map<std::uint64_t, TPiece> fPending;
    std::uint64_t fNextMerge = 0;
    std::uint64_t fBreaksMerged = 0;
    std::optional<TFilterLine> fOpenLine;
    std::uint64_t fOpenMatched = 0;
    std::optional<TFilterGroups> fGroups;
    bool fOpenHead = false;
    std::atomic<std::uint64_t> fCount{0};
    std::atomic<std::uint64_t> fKeptCount{0};
    std::atomic<std::uint64_t> fLineCount{0};
    std::atomic<bool> fLimitReached{false};

    TChunkPool fChunks;
    TChunkRunner fRunner;
};

} // namespace vortelle
