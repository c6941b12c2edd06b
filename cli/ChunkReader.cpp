/*
 * Hands out an input chunk by chunk, read either on the caller's thread or by a reader thread that
 * fills a ring of slots. A slot's Filled flag, guarded by fMutex, says whose it is: the reader's
 * while false, the caller's while true. Both sides walk the ring in the same order, so chunks keep
 * the input's order until an empty chunk or a stored exception ends the run.
 */
#include "cli/ChunkReader.h"

#include "crypto/SecureWipe.h"

#include <new>
#include <utility>

namespace vortelle {

void TChunkReader::TAlignedDelete::operator()(std::uint8_t* p) const {
    ::operator delete[](p, std::align_val_t{kHeadroom});
}

TChunkReader::TChunkReader(TReadFunction Read, bool ReadAhead, std::size_t ChunkSize)
    : fRead(std::move(Read)), fChunkSize(ChunkSize), fSlots(ReadAhead ? kReadAheadSlots : 1) {
    for (auto& slot : fSlots) {
        slot.Bytes.reset(new (std::align_val_t{kHeadroom}) std::uint8_t[kHeadroom + fChunkSize]);
    }
    if (ReadAhead) {
        fThread = std::thread([this] { ReadLoop(); });
    }
}

TChunkReader::~TChunkReader() {
    if (fThread.joinable()) {
        {
            // Set under the lock, so the reader cannot miss the wake-up between testing fStop and
            // going to sleep.
            const std::lock_guard lock(fMutex);
            fStop = true;
        }
        fChanged.notify_all();
        fThread.join();
    }
    // Only after the join, as the reader writes into its slot without holding the lock.
    for (auto& slot : fSlots) {
        SecureWipe(slot.Bytes.get(), kHeadroom + fChunkSize);
    }
}

std::span<std::uint8_t> TChunkReader::ChunkOf(TSlot& Slot, std::size_t Size) const noexcept {
    return {Slot.Bytes.get() + kHeadroom, Size};
}

std::span<std::uint8_t> TChunkReader::Next() {
    if (!fThread.joinable()) {
        const std::span<std::uint8_t> room = ChunkOf(fSlots[0], fChunkSize);
        return room.first(fRead(room));
    }
    std::unique_lock lock(fMutex);
    // The chunk handed out last is given back only now, which keeps its span valid between calls;
    // with four slots, fConsumer goes from 3 to 0.
    if (fHolding) {
        fSlots[fConsumer].Filled = false;
        fConsumer = (fConsumer + 1) % fSlots.size();
        fChanged.notify_all();
    }
    fChanged.wait(lock, [&] { return fSlots[fConsumer].Filled; });
    fHolding = true;
    TSlot& slot = fSlots[fConsumer];
    if (slot.Error) {
        std::rethrow_exception(slot.Error);
    }
    return ChunkOf(slot, slot.Size);
}

void TChunkReader::ReadLoop() {
    for (std::size_t index = 0;; index = (index + 1) % fSlots.size()) {
        TSlot& slot = fSlots[index];
        {
            std::unique_lock lock(fMutex);
            fChanged.wait(lock, [&] { return fStop || !slot.Filled; });
            if (fStop) {
                return;
            }
        }
        const std::span<std::uint8_t> room = ChunkOf(slot, fChunkSize);
        std::size_t size = 0;
        std::exception_ptr error;
        try {
            // Fill the chunk, so every chunk but the last is whole blocks.
            while (size < room.size()) {
                const std::size_t n = fRead(room.subspan(size));
                if (n == 0) {
                    break;
                }
                size += n;
            }
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(fMutex);
            slot.Size = size;
            slot.Error = error;
            slot.Filled = true;
        }
        fChanged.notify_all();
        // A short chunk does not end the loop: 2.5 chunks of input fill two slots whole, one by
        // half and then an empty one, which tells the caller of the end.
        if (size == 0 || error) {
            return;
        }
    }
}

} // namespace vortelle
