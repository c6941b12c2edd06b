/*
 * Scans a log in chunks on worker threads and hands each chunk's findings to shared recorders. The
 * constructor starts the runner, whose callback waits while the pass is held or paused, reads one
 * chunk, finds its levels, then its times, and records both under the chunk's index. Ranges, times
 * and pass must therefore agree on the chunk size.
 */
#include "logcore/LevelPass.h"

#include "logcore/EntryLevels.h"
#include "logcore/LineBreaks.h"

#include <chrono>
#include <thread>
#include <utility>

namespace vortelle {

namespace {

std::atomic<bool> gHeld{false};

} // namespace

std::uint64_t TLevelPass::ChunkCount(const TLogDocument& Document, std::uint64_t ChunkBytes) {
    const std::uint64_t bytes = CheckedChunkBytes(ChunkBytes);
    // Rounds up so that a shorter last chunk counts too: 2500 bytes in chunks of 1000 give 3499 /
    // 1000 = 3, and an empty log gives 0.
    return (Document.Size() + bytes - 1) / bytes;
}

void testing_seam::HoldLevelPass(bool Hold) noexcept {
    gHeld.store(Hold);
}

std::shared_ptr<TLevelRanges> TLevelPass::NewRanges(const TLogDocument& Document,
                                                    std::uint64_t ChunkBytes) {
    return std::make_shared<TLevelRanges>(ChunkCount(Document, ChunkBytes), Document.Size());
}

TLevelPass::TLevelPass(std::shared_ptr<const TLogDocument> Document, TEntryShape Shape,
                       std::shared_ptr<TLevelRanges> Ranges, std::uint64_t ChunkBytes,
                       std::shared_ptr<TTimeRecorder> Times)
    : fDocument(std::move(Document)), fShape(std::move(Shape)), fRanges(std::move(Ranges)),
      fTimes(std::move(Times)), fChunkBytes(CheckedChunkBytes(ChunkBytes)) {
    fRunner.Start(ChunkCount(*fDocument, fChunkBytes), [this](std::uint64_t Index) {
        // Cancelled is tested in the wait itself, as a paused pass would otherwise never let its
        // workers go.
        while ((gHeld.load(std::memory_order_relaxed) || fPaused.load(std::memory_order_relaxed)) &&
               !fRunner.Cancelled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fRunner.Cancelled()) {
            return false;
        }
        const TChunkPool::TLease chunk = fChunks.Take();
        // A head line cut at the chunk's end is read on far enough to judge
        // it whole; no text is made, only the plain bytes are scanned.
        fDocument->ReadChunk(Index * fChunkBytes, (Index + 1) * fChunkBytes, *chunk, false,
                             kLevelBytes);
        const TPlainBytes& plain = chunk->Plain;
        const bool midLine =
            chunk->Start > plain.Base() && !IsBreakByte(plain.At(chunk->Start - 1));
        const std::span<const std::uint8_t> bytes = plain.Range(chunk->Start, plain.End());
        TChunkLevels levels = ScanChunkLevels(fShape, bytes, chunk->Start, chunk->End, midLine);
        // The times are found with the help of levels.Ranges, so this comes before levels is moved
        // into Record.
        if (fTimes) {
            fTimes->Record(Index, ScanChunkTimes(fTimes->Form(), bytes, chunk->Start, chunk->End,
                                                 midLine, levels.Ranges));
        }
        fRanges->Record(Index, chunk->End, std::move(levels));
        return false;
    });
}

TLevelPass::~TLevelPass() {
    // fRunner is declared last and so destroyed first, while the chunk pool and the flags its
    // callback uses still exist.
    fRunner.Cancel();
}

} // namespace vortelle
