#include "logcore/LineIndex.h"

#include "sysutil/File.h"

#include <algorithm>

namespace vortelle {

namespace {

constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;

} // namespace

TLineIndex::TLineIndex(std::uint64_t ChunkCount, std::uint64_t LogSize)
    : fLogSize(LogSize), fChunks(ChunkCount) {}

void TLineIndex::Record(std::uint64_t Index, std::uint64_t Start, std::uint64_t End,
                        std::uint64_t Breaks) noexcept {
    TChunkLines& chunk = fChunks[Index];
    chunk.Start.store(Start, std::memory_order_relaxed);
    chunk.End.store(End, std::memory_order_relaxed);
    // Published last: a reader that sees the count sees the bytes too.
    chunk.Breaks.store(Breaks, std::memory_order_release);
}

std::optional<std::uint64_t> TLineIndex::LineCount() const noexcept {
    std::uint64_t breaks = 0;
    for (const TChunkLines& chunk : fChunks) {
        const std::uint64_t count = chunk.Breaks.load(std::memory_order_acquire);
        if (count == kUncounted) {
            return std::nullopt;
        }
        breaks += count;
    }
    return breaks + 1;
}

std::optional<TLineIndex::TBreak> TLineIndex::FindBreak(const TLogDocument& Document,
                                                        std::uint64_t Break, TPlainBytes& Plain,
                                                        bool& Past) const {
    Past = false;
    std::uint64_t before = 0;
    for (const TChunkLines& chunk : fChunks) {
        const std::uint64_t count = chunk.Breaks.load(std::memory_order_acquire);
        if (count == kUncounted) {
            return std::nullopt;
        }
        if (before + count < Break) {
            before += count;
            continue;
        }
        // The break is in this chunk: read it (unless the last lookup did)
        // and walk its breaks as the count did.
        const std::uint64_t start = chunk.Start.load(std::memory_order_relaxed);
        const std::uint64_t end = chunk.End.load(std::memory_order_relaxed);
        if (Plain.Size() == 0 || Plain.Base() > start || Plain.End() < end) {
            Document.ReadPlain(start, end, Plain);
        }
        const std::span<const std::uint8_t> bytes = Plain.Range(start, end);
        std::uint64_t left = Break - before;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::uint8_t byte = bytes[i];
            if (byte != kCR && byte != kLF) {
                continue;
            }
            // A CR takes the LF after it; the chunk ends at a boundary, never
            // between the two.
            const std::size_t length =
                byte == kCR && i + 1 < bytes.size() && bytes[i + 1] == kLF ? 2 : 1;
            if (--left == 0) {
                return TBreak{start + i, start + i + length};
            }
            i += length - 1;
        }
        // The count said otherwise: the bytes read are not those counted.
        throw EReadError();
    }
    Past = true;
    return std::nullopt;
}

std::optional<TLineSpan> TLineIndex::Locate(const TLogDocument& Document,
                                            std::uint64_t Line) const {
    const std::optional<std::uint64_t> count = LineCount();
    if (count && Line > *count) {
        Line = *count;
    }
    Line = std::max<std::uint64_t>(Line, 1);
    // One buffer for both lookups: the start and the end are mostly in the
    // same chunk.
    TPlainBytes plain;
    bool past = false;
    TLineSpan span;
    if (Line > 1) {
        const std::optional<TBreak> before = FindBreak(Document, Line - 1, plain, past);
        if (!before) {
            // Past the last break: every chunk is counted now, the line count
            // is known and the line is taken within it.
            return past ? Locate(Document, Line) : std::nullopt;
        }
        span.Start = before->End;
    }
    const std::optional<TBreak> after = FindBreak(Document, Line, plain, past);
    if (after) {
        span.TextEnd = after->Begin;
    } else if (past) {
        span.TextEnd = fLogSize;
    } else {
        return std::nullopt;
    }
    return span;
}

std::optional<std::vector<std::uint64_t>>
TLineIndex::LineNumbersAt(const TLogDocument& Document,
                          std::span<const std::uint64_t> Starts) const {
    std::vector<std::uint64_t> numbers;
    numbers.reserve(Starts.size());
    if (fChunks.empty()) {
        // An empty log: its one line.
        numbers.assign(Starts.size(), 1);
        return numbers;
    }
    TPlainBytes plain;
    // The chunk reached, the breaks before it, and the place and line the
    // count within it has got to.
    std::size_t chunk = 0;
    std::uint64_t before = 0;
    std::uint64_t at = 0;
    std::uint64_t line = 1;
    bool inChunk = false;
    for (const std::uint64_t start : Starts) {
        for (;;) {
            if (chunk >= fChunks.size()) {
                return std::nullopt;
            }
            const TChunkLines& lines = fChunks[chunk];
            const std::uint64_t count = lines.Breaks.load(std::memory_order_acquire);
            if (count == kUncounted) {
                return std::nullopt;
            }
            if (start < lines.End.load(std::memory_order_relaxed) || chunk + 1 == fChunks.size()) {
                break;
            }
            before += count;
            ++chunk;
            inChunk = false;
        }
        if (!inChunk) {
            at = fChunks[chunk].Start.load(std::memory_order_relaxed);
            line = before + 1;
            inChunk = true;
        }
        if (start > at) {
            // A line start never splits a CR LF: the bytes before it count
            // alone.
            Document.ReadPlain(at, start, plain);
            const std::span<const std::uint8_t> bytes = plain.Range(at, start);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (bytes[i] == kCR || (bytes[i] == kLF && (i == 0 || bytes[i - 1] != kCR))) {
                    ++line;
                }
            }
            at = start;
        }
        numbers.push_back(line);
    }
    return numbers;
}

} // namespace vortelle
