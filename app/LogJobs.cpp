#include "app/LogJobs.h"

#include "app/LogText.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vortelle {

namespace {
constexpr int kWorkerNice = 10;

std::uint64_t CheckedChunkBytes(std::uint64_t ChunkBytes) {
    if (ChunkBytes == 0) {
        throw std::invalid_argument("chunk size 0");
    }
    return ChunkBytes;
}
} // namespace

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
    // Background work yields to the window: a lower priority for this thread
    // (Linux sets it per thread) keeps the event loop responsive on a busy
    // machine. Failing to lower it changes nothing else.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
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

TLogIndexer::TLogIndexer(std::shared_ptr<const TLogDocument> Document, std::uint64_t ChunkBytes)
    : fDocument(std::move(Document)), fChunkBytes(CheckedChunkBytes(ChunkBytes)) {
    const std::uint64_t size = fDocument->Size();
    // An empty log, or one that ends with a line break, has a last, empty
    // paragraph that no chunk holds.
    if (size == 0 || fDocument->LastParagraphStart() == size) {
        fCount.store(1);
    }
    fRunner.Start((size + fChunkBytes - 1) / fChunkBytes, [this](std::uint64_t Index) {
        const TTextChunk chunk =
            fDocument->ReadChunk(Index * fChunkBytes, (Index + 1) * fChunkBytes, false);
        fCount.fetch_add(fDocument->CountParagraphs(chunk));
        return false;
    });
}

TLogIndexer::~TLogIndexer() {
    fRunner.Cancel();
}

// ---- TLogSearch ---------------------------------------------------------------

TLogSearch::TLogSearch(std::shared_ptr<const TLogDocument> Document, TFindRequest Request,
                       std::uint64_t ChunkBytes)
    : fDocument(std::move(Document)), fRequest(std::move(Request)),
      fChunkBytes(CheckedChunkBytes(ChunkBytes)) {
    // In a single-byte code page the bytes are searched as they are: every
    // byte is one unit of the shown text, and no match holds a line break.
    const TCodePage& codePage = fDocument->CodePage();
    if (codePage.IsSingleByte()) {
        QString shown(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            shown[b] = QChar(codePage.ToUtf16({&byte, 1}).at(0));
        }
        shown[0] = QChar(kNulSymbol);
        const auto fold = [&](QChar Unit) {
            return fRequest.MatchCase ? Unit.unicode() : Unit.toCaseFolded().unicode();
        };
        TByteNeedle needle;
        for (const QChar unit : fRequest.Needle) {
            std::array<bool, 256> accept{};
            for (int b = 0; b < 256; ++b) {
                accept[static_cast<std::size_t>(b)] =
                    b != '\r' && b != '\n' && fold(shown[b]) == fold(unit);
            }
            needle.Accept.push_back(accept);
        }
        std::size_t fewest = 257;
        for (std::size_t j = 0; j < needle.Accept.size(); ++j) {
            const auto n = static_cast<std::size_t>(
                std::count(needle.Accept[j].begin(), needle.Accept[j].end(), true));
            if (n < fewest) {
                fewest = n;
                needle.Anchor = j;
            }
        }
        if (!needle.Accept.empty()) {
            for (int b = 0; b < 256; ++b) {
                if (needle.Accept[needle.Anchor][static_cast<std::size_t>(b)]) {
                    needle.AnchorBytes.push_back(static_cast<std::uint8_t>(b));
                }
            }
        }
        fBytes = std::move(needle);
    }
    std::uint64_t count = 0;
    if (!fRequest.Needle.isEmpty()) {
        const std::uint64_t span = fRequest.Backward ? fRequest.From.Paragraph
                                                     : fDocument->Size() - fRequest.From.Paragraph;
        count = std::max<std::uint64_t>(1, (span + fChunkBytes - 1) / fChunkBytes);
    }
    fRunner.Start(count, [this](std::uint64_t Index) { return SearchChunk(Index); });
}

TLogSearch::~TLogSearch() {
    fRunner.Cancel();
}

std::int64_t TLogSearch::FindBytes(const TTextChunk& Chunk, std::uint64_t Low, std::uint64_t High,
                                   std::uint64_t Limit, bool Last) const {
    const TByteNeedle& needle = *fBytes;
    const std::uint64_t length = needle.Accept.size();
    if (needle.AnchorBytes.empty() || Limit < Low + length) {
        return -1;
    }
    const std::uint64_t startEnd = std::min(High, Limit - length + 1);
    if (startEnd <= Low) {
        return -1;
    }
    const std::uint8_t* const base = Chunk.Plain.Data() - Chunk.Plain.Base();
    const std::array<bool, 256>& anchorAccept = needle.Accept[needle.Anchor];
    // Candidates: where the anchor unit can stand.
    const std::uint64_t from = Low + needle.Anchor;
    const std::uint64_t to = startEnd + needle.Anchor;
    std::int64_t found = -1;
    const auto verify = [&](std::uint64_t At) {
        const std::uint64_t start = At - needle.Anchor;
        for (std::uint64_t j = 0; j < length; ++j) {
            if (!needle.Accept[j][base[start + j]]) {
                return false;
            }
        }
        found = static_cast<std::int64_t>(start);
        return true;
    };
    std::uint64_t i = from;
#if defined(__SSE2__)
    if (needle.AnchorBytes.size() <= 2) {
        const __m128i first = _mm_set1_epi8(static_cast<char>(needle.AnchorBytes.front()));
        const __m128i second = _mm_set1_epi8(static_cast<char>(needle.AnchorBytes.back()));
        for (; i + 16 <= to; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
            auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(v, first), _mm_cmpeq_epi8(v, second))));
            while (bits != 0) {
                const auto bit = static_cast<std::uint64_t>(std::countr_zero(bits));
                bits &= bits - 1;
                if (verify(i + bit) && !Last) {
                    return found;
                }
            }
        }
    }
#endif
    for (; i < to; ++i) {
        if (anchorAccept[base[i]] && verify(i) && !Last) {
            return found;
        }
    }
    return found;
}

TTextChunk TLogSearch::ChunkAt(std::uint64_t Index, bool WithText, std::uint64_t Overhang) const {
    const std::uint64_t paragraph = fRequest.From.Paragraph;
    if (!fRequest.Backward) {
        const std::uint64_t from = paragraph + Index * fChunkBytes;
        return fDocument->ReadChunk(from, from + fChunkBytes, WithText, Overhang);
    }
    // Backward the first chunk holds From's paragraph whole, however long it
    // is, and ends with it; each other one ends where the one after it starts.
    // No match may end past From, so the first one needs no overhang.
    const auto before = [paragraph](std::uint64_t Bytes) {
        return paragraph > Bytes ? paragraph - Bytes : 0;
    };
    if (Index == 0) {
        return fDocument->ReadChunk(before(fChunkBytes), fRequest.FromEnd, WithText);
    }
    return fDocument->ReadChunk(before((Index + 1) * fChunkBytes), before(Index * fChunkBytes),
                                WithText, Overhang);
}

bool TLogSearch::SearchBytes(std::uint64_t Index) {
    const std::uint64_t length = static_cast<std::uint64_t>(fRequest.Needle.size());
    // Single-byte: a place (paragraph, column) is the byte paragraph + column,
    // and a unit is a byte, so a match that starts in the chunk ends within
    // length - 1 bytes past it.
    const std::uint64_t fromByte =
        fRequest.From.Paragraph + static_cast<std::uint64_t>(fRequest.From.Column);
    const TTextChunk chunk = ChunkAt(Index, false, length - 1);
    const std::int64_t at =
        !fRequest.Backward
            ? FindBytes(chunk, Index == 0 ? fromByte : chunk.Start, chunk.End, chunk.TailEnd, false)
            : FindBytes(chunk, chunk.Start, chunk.End, Index == 0 ? fromByte : chunk.TailEnd, true);
    if (at < 0) {
        return false;
    }
    const auto start = static_cast<std::uint64_t>(at);
    const TTextPos first = fDocument->BytePosition(chunk, start);
    const TTextPos second = fDocument->BytePosition(chunk, start + length);
    const std::lock_guard lock(fMutex);
    fMatches.push_back({Index, {first, second}});
    return true;
}

bool TLogSearch::SearchChunk(std::uint64_t Index) {
    if (fBytes) {
        return SearchBytes(Index);
    }
    const Qt::CaseSensitivity cs = fRequest.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype length = fRequest.Needle.size();
    // The rest of a match that starts in the chunk is at most length - 1
    // units, each from at most 3 bytes (4 for a character of two units, one
    // of which may be all the match needs), and the decoder may need 3 bytes
    // more to know how the last of them ends.
    const TTextChunk chunk = ChunkAt(Index, true, 3 * static_cast<std::uint64_t>(length) + 4);
    const QStringView text(chunk.Text);
    qsizetype at = -1;
    if (!fRequest.Backward) {
        // The first chunk starts at From's paragraph.
        at = text.indexOf(fRequest.Needle, Index == 0 ? fRequest.From.Column : 0, cs);
        if (at >= chunk.EndIndex) {
            at = -1;
        }
    } else {
        // The first chunk ends with From's paragraph; in the others a match
        // starts before the end and may end in the tail.
        const qsizetype last = Index == 0 ? text.size() - fRequest.FromTail - length
                                          : std::min(chunk.EndIndex - 1, text.size() - length);
        if (last >= 0) {
            at = text.lastIndexOf(fRequest.Needle, last, cs);
        }
    }
    if (at < 0) {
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
