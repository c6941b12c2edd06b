#pragma once

// Counting the matches of a find over a whole log in the background, and
// numbering one of them: "Match n of m". Matches are counted one after the
// other, each search going on where the match before ended, as F3 walks them.
//
// The text is counted in chunks on worker threads; a chunk owns the matches
// that start in it (as TLogSearch owns them), and its count is kept, so the
// number of a match needs only its own chunk walked again, up to it.

#include "crypto/SecureWipe.h"
#include "logcore/ChunkPool.h"
#include "logcore/ChunkRunner.h"
#include "logcore/LogDocument.h"
#include "logcore/TextMatcher.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vortelle {

class TLogCount {
public:
    static constexpr std::uint64_t kChunkBytes = 1 << 20;
    static constexpr std::size_t kTextChunkUnits = 1 << 16;
    // How far back a chunk that starts inside a long line looks for the
    // line's start, to walk the matches from there (as TLogSearch does).
    static constexpr std::uint64_t kMatchReach = 1 << 20;

    // Told where each match counted starts, on the worker that counts it:
    // the log's byte (estimated from its share of its chunk's text where the
    // text is not the log's bytes), or the shown text's unit.
    using TMatchSink = std::function<void(std::uint64_t At)>;

    // Counts Matcher's matches in the shown text of Document, ChunkBytes (at
    // least 1) of the log per chunk, each told to Sink when given.
    TLogCount(std::shared_ptr<const TLogDocument> Document,
              std::shared_ptr<const TTextMatcher> Matcher, std::uint64_t ChunkBytes = kChunkBytes,
              TMatchSink Sink = nullptr);
    // Counts them in Shown (lines joined by "\n"), where a place is
    // {0, index}; chunks of about ChunkUnits (at least 1) start at lines.
    TLogCount(std::shared_ptr<const TWiped<std::u16string>> Shown,
              std::shared_ptr<const TTextMatcher> Matcher, std::size_t ChunkUnits = kTextChunkUnits,
              TMatchSink Sink = nullptr);
    ~TLogCount();
    TLogCount(const TLogCount&) = delete;
    TLogCount& operator=(const TLogCount&) = delete;

    // True when neither the count nor a numbering runs.
    bool Finished() const noexcept {
        return fRunner.Finished() && (!fLocator || fLocator->Finished());
    }
    // How far the count is, and its error or the numbering's (EReadError
    // when the file shrank).
    double Progress() const noexcept { return fRunner.Progress(); }
    std::exception_ptr Error() const;
    // Stops counting and numbering; Total and Number stay unknown.
    void Cancel() noexcept;
    // The count of matches, once finished.
    std::optional<std::uint64_t> Total() const;

    // Starts numbering the match that starts at First (in place of the one
    // before): n is the count of matches that start before it, plus one.
    void Locate(TTextPos First);
    // n, once both the count and the numbering are done.
    std::optional<std::uint64_t> Number() const;

private:
    std::uint64_t ChunkCount() const;
    // The matches of chunk Index that start before Before (all when none).
    std::uint64_t CountChunk(std::uint64_t Index, std::optional<TTextPos> Before);
    std::uint64_t CountDocumentChunk(std::uint64_t Index, std::optional<TTextPos> Before);
    // The same on the raw bytes of a chunk that starts at a line start.
    std::uint64_t CountBytes(const TTextChunk& Chunk, std::optional<TTextPos> Before) const;
    std::uint64_t CountTextChunk(std::uint64_t Index, std::optional<TTextPos> Before) const;
    // The first line start at or after Unit in the text.
    std::size_t LineStartFrom(std::size_t Unit) const;

    std::shared_ptr<const TLogDocument> fDocument;
    std::shared_ptr<const TWiped<std::u16string>> fText;
    std::shared_ptr<const TTextMatcher> fMatcher;
    // Told the matches of the count, not those of a numbering.
    TMatchSink fSink;
    // The matcher on the raw bytes of a single-byte log, when it has one.
    std::shared_ptr<const TByteMatcher> fBytes;
    std::uint64_t fChunkSize;
    // Each chunk's count, written by the worker that counted it.
    std::vector<std::uint64_t> fCounts;
    TChunkPool fChunks;
    TChunkRunner fRunner;
    // The numbering: the chunk of the match, and its matches before it.
    std::uint64_t fLocateChunk = 0;
    std::uint64_t fLocateBefore = 0;
    std::unique_ptr<TChunkRunner> fLocator;
};

} // namespace vortelle
