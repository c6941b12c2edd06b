#include "logcore/LogIndexer.h"

#include "logcore/EntryLevels.h"
#include "logcore/LineBreaks.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace vortelle {

namespace {

std::atomic<bool> gHeld{false};

} // namespace

void testing_seam::HoldIndexing(bool Hold) noexcept {
    gHeld.store(Hold);
}

TLogIndexer::TLogIndexer(std::shared_ptr<const TLogDocument> Document, std::uint64_t ChunkBytes,
                         bool Levels)
    : fDocument(std::move(Document)), fChunkBytes(CheckedChunkBytes(ChunkBytes)) {
    const std::uint64_t size = fDocument->Size();
    // An empty log, or one that ends with a line break, has a last, empty
    // paragraph that no chunk holds.
    if (size == 0 || fDocument->LastParagraphStart() == size) {
        fCount.store(1);
    }
    const std::uint64_t chunks = (size + fChunkBytes - 1) / fChunkBytes;
    fLines = std::make_shared<TLineIndex>(chunks, size);
    // Without levels nothing is recorded: the ranges never get past the start.
    fLevels = std::make_shared<TLevelRanges>(Levels ? chunks : 0, Levels ? size : 0);
    if (Levels) {
        try {
            fShape = LearnEntryShape(*fDocument);
        } catch (const EReadError&) {
            // A file that shrank since it was opened: the chunks' reads meet
            // it too and report it as the index's error.
        }
    }
    fBlocksDone.assign(static_cast<std::size_t>(chunks), false);
    fRunner.Start(chunks, [this, size, Levels](std::uint64_t Index) {
        while (gHeld.load(std::memory_order_relaxed) && !fRunner.Cancelled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const TChunkPool::TLease chunk = fChunks.Take();
        // Each chunk scans the whole cipher blocks that start in it, from
        // the block before them on, out of the bytes its read takes anyway.
        const std::uint64_t whole = size - size % kCipherBlockSize;
        const auto blockAt = [&](std::uint64_t Offset) {
            return std::min(whole,
                            (Offset + kCipherBlockSize - 1) / kCipherBlockSize * kCipherBlockSize);
        };
        const std::uint64_t first = blockAt(Index * fChunkBytes);
        const std::uint64_t from = first == 0 ? 0 : first - kCipherBlockSize;
        const std::uint64_t to = blockAt((Index + 1) * fChunkBytes);
        TRepeatedBlockScan scan(from);
        bool scanned = false;
        const TLogDocument::TCipherSeen seen = [&](std::uint64_t Offset,
                                                   std::span<const std::uint8_t> Cipher) {
            if (Offset <= from && Offset + Cipher.size() >= to) {
                scan.Feed(Cipher.subspan(static_cast<std::size_t>(from - Offset),
                                         static_cast<std::size_t>(to - from)));
                scanned = true;
            }
        };
        // With levels, a head line cut at the chunk's end is read on far
        // enough to judge it.
        fDocument->ReadChunk(Index * fChunkBytes, (Index + 1) * fChunkBytes, *chunk, false,
                             Levels ? kLevelBytes : 0, seen);
        if (!scanned && to > from) {
            std::vector<std::uint8_t> cipher(static_cast<std::size_t>(to - from));
            fDocument->File().ReadExactly(from, cipher);
            scan.Feed(cipher);
        }
        TakeBlocks(Index, scan.Finish());
        const TLogDocument::TChunkCounts counts = fDocument->CountChunk(*chunk);
        fCount.fetch_add(counts.Paragraphs);
        fLines->Record(Index, chunk->Start, chunk->End, counts.LineBreaks);
        if (Levels) {
            // The chunk's plain bytes reach past its end, so a head line cut
            // there is judged whole.
            const TPlainBytes& plain = chunk->Plain;
            const bool midLine =
                chunk->Start > plain.Base() && !IsBreakByte(plain.At(chunk->Start - 1));
            fLevels->Record(Index, chunk->End,
                            ScanChunkLevels(fShape, plain.Range(chunk->Start, plain.End()),
                                            chunk->Start, chunk->End, midLine));
        }
        return false;
    });
}

void TLogIndexer::TakeBlocks(std::uint64_t Index, const TRepeatedBlocks& Found) {
    const std::lock_guard lock(fBlocksMutex);
    fBlocksDone[static_cast<std::size_t>(Index)] = true;
    if (!Found.Empty()) {
        fBlocksWaiting.emplace(Index, Found);
    }
    bool changed = false;
    while (fBlocksTaken < fBlocksDone.size() &&
           fBlocksDone[static_cast<std::size_t>(fBlocksTaken)]) {
        if (const auto found = fBlocksWaiting.find(fBlocksTaken); found != fBlocksWaiting.end()) {
            fBlocks.Append(found->second);
            fBlocksWaiting.erase(found);
            changed = true;
        }
        ++fBlocksTaken;
    }
    if (changed) {
        fBlockChanges.fetch_add(1);
    }
}

TRepeatedBlocks TLogIndexer::RepeatedBlocks() const {
    const std::lock_guard lock(fBlocksMutex);
    return fBlocks;
}

TLogIndexer::~TLogIndexer() {
    fRunner.Cancel();
}

} // namespace vortelle
