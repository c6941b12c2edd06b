#include "app/LogJobs.h"

#include <algorithm>

namespace vortelle {

// ---- TChunkRunner -------------------------------------------------------------

TChunkRunner::~TChunkRunner() {
    Cancel();
}

int TChunkRunner::ThreadCount() noexcept {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
}

void TChunkRunner::Start(std::uint64_t Count, TWork Work) {
    fWork = std::move(Work);
    fCount = Count;
    const int threads = static_cast<int>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(ThreadCount()), std::max<std::uint64_t>(Count, 1)));
    fRunning.store(threads);
    for (int t = 0; t < threads; ++t) {
        fThreads.emplace_back([this] { Run(); });
    }
}

void TChunkRunner::Run() {
    for (;;) {
        const std::uint64_t index = fNext.fetch_add(1);
        if (fCancel.load() || index >= fCount || index > fFound.load()) {
            break;
        }
        try {
            if (fWork(index)) {
                std::uint64_t found = fFound.load();
                while (index < found && !fFound.compare_exchange_weak(found, index)) {
                }
            }
        } catch (...) {
            const std::lock_guard lock(fErrorMutex);
            if (!fError) {
                fError = std::current_exception();
            }
            fCancel.store(true);
        }
        fDone.fetch_add(1);
    }
    fRunning.fetch_sub(1);
}

void TChunkRunner::Cancel() noexcept {
    fCancel.store(true);
    for (std::thread& thread : fThreads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    fThreads.clear();
}

double TChunkRunner::Progress() const noexcept {
    return fCount == 0
               ? 1.0
               : static_cast<double>(std::min(fDone.load(), fCount)) / static_cast<double>(fCount);
}

std::optional<std::uint64_t> TChunkRunner::Found() const noexcept {
    const std::uint64_t found = fFound.load();
    return found == UINT64_MAX ? std::nullopt : std::optional(found);
}

std::exception_ptr TChunkRunner::Error() const {
    const std::lock_guard lock(fErrorMutex);
    return fError;
}

// ---- TLogIndexer --------------------------------------------------------------

TLogIndexer::TLogIndexer(std::shared_ptr<const TLogDocument> Document)
    : fDocument(std::move(Document)) {
    const std::uint64_t size = fDocument->Size();
    // An empty log, or one that ends with a line break, has a last, empty
    // paragraph that no chunk holds.
    if (size == 0 || fDocument->LastParagraphStart() == size) {
        fCount.store(1);
    }
    fRunner.Start((size + kChunkBytes - 1) / kChunkBytes, [this](std::uint64_t Index) {
        const TTextChunk chunk =
            fDocument->ReadChunk(Index * kChunkBytes, (Index + 1) * kChunkBytes, false);
        fCount.fetch_add(fDocument->CountParagraphs(chunk));
        return false;
    });
}

TLogIndexer::~TLogIndexer() {
    fRunner.Cancel();
}

// ---- TLogSearch ---------------------------------------------------------------

TLogSearch::TLogSearch(std::shared_ptr<const TLogDocument> Document, TFindRequest Request)
    : fDocument(std::move(Document)), fRequest(std::move(Request)) {
    std::uint64_t count = 0;
    if (!fRequest.Needle.isEmpty()) {
        const std::uint64_t span =
            fRequest.Backward ? fRequest.FromEnd : fDocument->Size() - fRequest.From.Paragraph;
        count = std::max<std::uint64_t>(1, (span + kChunkBytes - 1) / kChunkBytes);
    }
    fRunner.Start(count, [this](std::uint64_t Index) { return SearchChunk(Index); });
}

TLogSearch::~TLogSearch() {
    fRunner.Cancel();
}

bool TLogSearch::SearchChunk(std::uint64_t Index) {
    const Qt::CaseSensitivity cs = fRequest.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype length = fRequest.Needle.size();
    qsizetype at = -1;
    std::optional<TTextChunk> chunk;
    if (!fRequest.Backward) {
        const std::uint64_t from = fRequest.From.Paragraph + Index * kChunkBytes;
        chunk.emplace(fDocument->ReadChunk(from, from + kChunkBytes));
        // The first chunk starts at From's paragraph.
        at = QStringView(chunk->Text)
                 .indexOf(fRequest.Needle, Index == 0 ? fRequest.From.Column : 0, cs);
    } else {
        const std::uint64_t to =
            fRequest.FromEnd > Index * kChunkBytes ? fRequest.FromEnd - Index * kChunkBytes : 0;
        chunk.emplace(fDocument->ReadChunk(to > kChunkBytes ? to - kChunkBytes : 0, to));
        // The first chunk ends with From's paragraph.
        const qsizetype last = chunk->Text.size() - (Index == 0 ? fRequest.FromTail : 0) - length;
        if (last >= 0) {
            at = QStringView(chunk->Text).lastIndexOf(fRequest.Needle, last, cs);
        }
    }
    if (at < 0) {
        return false;
    }
    const TTextPos first = fDocument->ChunkPosition(*chunk, at);
    const TTextPos second = fDocument->ChunkPosition(*chunk, at + length);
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
