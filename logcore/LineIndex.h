#pragma once

// The lines of a large log as the memo counts them (lone CR, lone LF and
// CR LF each end one line; LF CR ends two): the index counts the line breaks
// of each of its chunks here, so any line can be found by reading one or two
// chunks. A few integers per chunk; filled from the index's worker threads and
// read from the window's thread while the index still runs.

#include "logcore/LogDocument.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vortelle {

// A line: its text is bytes [Start, TextEnd) of the log, its line break (if
// any) follows. Start is a paragraph boundary; TextEnd ends the text of a
// paragraph.
struct TLineSpan {
    std::uint64_t Start = 0;
    std::uint64_t TextEnd = 0;
    friend bool operator==(const TLineSpan&, const TLineSpan&) = default;
};

class TLineIndex {
public:
    // An index of ChunkCount chunks, none counted yet, of a log of LogSize
    // bytes.
    TLineIndex(std::uint64_t ChunkCount, std::uint64_t LogSize);

    // Chunk Index holds the bytes [Start, End) (paragraph boundaries) with
    // Breaks line breaks. Once per chunk, from any thread.
    void Record(std::uint64_t Index, std::uint64_t Start, std::uint64_t End,
                std::uint64_t Breaks) noexcept;

    // The lines of the log (line breaks + 1) once every chunk is counted.
    std::optional<std::uint64_t> LineCount() const noexcept;

    // Line Line (counted from 1; a line past the last is the last) of
    // Document, or nullopt while the chunks up to its end are not all counted.
    // Reads the chunks that hold its start and its end; throws what reading
    // the document throws.
    std::optional<TLineSpan> Locate(const TLogDocument& Document, std::uint64_t Line) const;
    // The numbers (from 1) of the lines that start at Starts (ascending line
    // starts), or nullopt while a chunk up to the last of them is not
    // counted. Reads the chunks from their starts up to the lines; throws
    // what reading the document throws.
    std::optional<std::vector<std::uint64_t>>
    LineNumbersAt(const TLogDocument& Document, std::span<const std::uint64_t> Starts) const;

private:
    static constexpr std::uint64_t kUncounted = UINT64_MAX;
    struct TChunkLines {
        std::atomic<std::uint64_t> Start{0};
        std::atomic<std::uint64_t> End{0};
        std::atomic<std::uint64_t> Breaks{kUncounted};
    };
    // The line break numbered Break (from 1) of the log: its bytes
    // [Begin, End), or nullopt while uncounted chunks come before it or it lies
    // past the last break (then Past is set).
    struct TBreak {
        std::uint64_t Begin = 0;
        std::uint64_t End = 0;
    };
    std::optional<TBreak> FindBreak(const TLogDocument& Document, std::uint64_t Break,
                                    TPlainBytes& Plain, bool& Past) const;

    std::uint64_t fLogSize;
    std::vector<TChunkLines> fChunks;
};

} // namespace vortelle
