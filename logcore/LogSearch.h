#pragma once

// Finding text in a large log, in the background, as the memo finds it.

#include "logcore/ByteNeedle.h"
#include "logcore/ChunkPool.h"
#include "logcore/ChunkRunner.h"
#include "logcore/LogDocument.h"
#include "logcore/TextMatcher.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vortelle {

// Where a search starts and what it looks for.
struct TFindRequest {
    std::u16string Needle;
    bool MatchCase = false;
    bool Backward = false;
    // Forward: the first match at or after From. Backward: the last match
    // that ends at or before From; FromTail is the count of shown units of
    // From's paragraph (with its "\n") that come after From.Column, and
    // FromEnd the start of the paragraph after it (or the log's size).
    TTextPos From;
    std::ptrdiff_t FromTail = 0;
    std::uint64_t FromEnd = 0;
    // When set, matches are this matcher's (a regular expression, a whole
    // word) and Needle only names the search; else Needle is found as it is.
    std::shared_ptr<const TTextMatcher> Matcher;
    // When set, the search stops at the chunk that holds the byte StopAt
    // (forward) or goes back no further than it (backward): a search that
    // wrapped around the log's end or start ends where the first one began.
    std::optional<std::uint64_t> StopAt;
};

// Finds the needle in the shown text, line by line as the memo finds: a match
// never spans a line break, but goes on across the cuts of a long line.
//
// The log is searched in chunks of whole paragraphs on worker threads, from
// From onwards (forward) or back from it (backward). A chunk owns the matches
// that start in it, and reads on past its end by as much of the line as a
// match can still need, so one crossing into the next chunk is found once.
class TLogSearch {
public:
    static constexpr std::uint64_t kChunkBytes = 1 << 20;
    // How far past its chunk's end a match of a matcher without a fixed
    // length (a regular expression) is looked for: a match that starts in
    // a chunk and goes on for more than this into a long line is not seen.
    static constexpr std::uint64_t kMatchReach = 1 << 20;

    // Starts the search, ChunkBytes (at least 1) of the log per chunk.
    TLogSearch(std::shared_ptr<const TLogDocument> Document, TFindRequest Request,
               std::uint64_t ChunkBytes = kChunkBytes);
    ~TLogSearch();

    bool Finished() const noexcept { return fRunner.Finished(); }
    double Progress() const noexcept { return fRunner.Progress(); }
    std::exception_ptr Error() const { return fRunner.Error(); }
    void Cancel() noexcept { fRunner.Cancel(); }
    const TFindRequest& Request() const noexcept { return fRequest; }

    // The match [first, second), once Finished(); none when not found.
    std::optional<std::pair<TTextPos, TTextPos>> Match() const;

private:
    // Reads into Chunk the chunk Index counted from From, forward or
    // backward, read on past its end by Overhang bytes.
    void ChunkAt(std::uint64_t Index, bool WithText, std::uint64_t Overhang,
                 TTextChunk& Chunk) const;
    bool SearchChunk(std::uint64_t Index);
    bool SearchBytes(std::uint64_t Index);
    bool SearchMatcher(std::uint64_t Index);
    bool SearchMatcherBytes(std::uint64_t Index);

    std::shared_ptr<const TLogDocument> fDocument;
    TFindRequest fRequest;
    std::uint64_t fChunkBytes;
    // A plain needle on the bytes of a single-byte code page.
    std::optional<TByteNeedle> fBytes;
    // The matcher on the bytes of a single-byte code page, when it has one.
    std::shared_ptr<const TByteMatcher> fByteMatcher;
    mutable std::mutex fMutex;
    std::vector<std::pair<std::uint64_t, std::pair<TTextPos, TTextPos>>> fMatches;
    TChunkPool fChunks;
    TChunkRunner fRunner;
};

} // namespace vortelle
