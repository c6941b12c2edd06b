#pragma once

// Background work over a large log: counting its paragraphs (the index) and
// finding text. Each job runs on worker threads over chunks of the log, can
// be cancelled at any time, and is polled by the window, so no signal ever
// crosses threads.

#include "app/LogDocument.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vortelle {

// Runs Work(i) for the chunk indexes 0 .. Count-1 on a few threads, in
// ascending order of start. When Work returns true (found), chunks after the
// lowest such index are skipped; every chunk before it still runs.
class TChunkRunner {
public:
    using TWork = std::function<bool(std::uint64_t Index)>;

    TChunkRunner() = default;
    // Cancels and waits for the threads.
    ~TChunkRunner();
    TChunkRunner(const TChunkRunner&) = delete;
    TChunkRunner& operator=(const TChunkRunner&) = delete;

    void Start(std::uint64_t Count, TWork Work);
    // Stops taking chunks and waits until the threads have ended.
    void Cancel() noexcept;

    bool Finished() const noexcept { return fRunning.load() == 0; }
    bool Cancelled() const noexcept { return fCancel.load(); }
    // Chunks done out of Count, 0 to 1.
    double Progress() const noexcept;
    // The lowest chunk whose Work returned true.
    std::optional<std::uint64_t> Found() const noexcept;
    // The first error a chunk threw (EReadError when the file shrank).
    std::exception_ptr Error() const;

    // Worker threads used: two, or more on a larger machine.
    static int ThreadCount() noexcept;

private:
    void Run();

    TWork fWork;
    std::uint64_t fCount = 0;
    std::atomic<std::uint64_t> fNext{0};
    std::atomic<std::uint64_t> fDone{0};
    std::atomic<std::uint64_t> fFound{UINT64_MAX};
    std::atomic<bool> fCancel{false};
    std::atomic<int> fRunning{0};
    mutable std::mutex fErrorMutex;
    std::exception_ptr fError;
    std::vector<std::thread> fThreads;
};

// Counts the paragraphs of the whole log and reads every byte of it once, so
// a file that shrinks is noticed and a later find reads from the cache.
class TLogIndexer {
public:
    static constexpr std::uint64_t kChunkBytes = 4 << 20;

    // Starts counting, ChunkBytes (at least 1) of the log at a time.
    explicit TLogIndexer(std::shared_ptr<const TLogDocument> Document,
                         std::uint64_t ChunkBytes = kChunkBytes);
    ~TLogIndexer();

    bool Finished() const noexcept { return fRunner.Finished(); }
    double Progress() const noexcept { return fRunner.Progress(); }
    std::exception_ptr Error() const { return fRunner.Error(); }
    void Cancel() noexcept { fRunner.Cancel(); }
    // Paragraphs of the log, once Finished() without error.
    std::uint64_t ParagraphCount() const noexcept { return fCount.load(); }

private:
    std::shared_ptr<const TLogDocument> fDocument;
    std::uint64_t fChunkBytes;
    std::atomic<std::uint64_t> fCount{0};
    TChunkRunner fRunner;
};

// Where a search starts and what it looks for.
struct TFindRequest {
    QString Needle;
    bool MatchCase = false;
    bool Backward = false;
    // Forward: the first match at or after From. Backward: the last match
    // that ends at or before From; FromTail is the count of shown units of
    // From's paragraph (with its "\n") that come after From.Column, and
    // FromEnd the start of the paragraph after it (or the log's size).
    TTextPos From;
    qsizetype FromTail = 0;
    std::uint64_t FromEnd = 0;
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
    // The needle on the bytes of a single-byte code page: per needle unit, the
    // bytes shown as it (case-folded when the case does not matter); the
    // unit with the fewest such bytes is looked for first.
    struct TByteNeedle {
        std::vector<std::array<bool, 256>> Accept;
        std::size_t Anchor = 0;
        std::vector<std::uint8_t> AnchorBytes;
    };

    // The chunk Index counted from From, forward or backward, read on past
    // its end by Overhang bytes.
    TTextChunk ChunkAt(std::uint64_t Index, bool WithText, std::uint64_t Overhang) const;
    bool SearchChunk(std::uint64_t Index);
    bool SearchBytes(std::uint64_t Index);
    // The first match that starts in [Low, High) and ends at or before Limit,
    // or the last one when Last is set; -1 when none.
    std::int64_t FindBytes(const TTextChunk& Chunk, std::uint64_t Low, std::uint64_t High,
                           std::uint64_t Limit, bool Last) const;

    std::shared_ptr<const TLogDocument> fDocument;
    TFindRequest fRequest;
    std::uint64_t fChunkBytes;
    std::optional<TByteNeedle> fBytes;
    mutable std::mutex fMutex;
    std::vector<std::pair<std::uint64_t, std::pair<TTextPos, TTextPos>>> fMatches;
    TChunkRunner fRunner;
};

} // namespace vortelle
