#pragma once

// The chunks of one input of vortelle-cat, read ahead on a thread of their
// own while the caller decrypts and writes the chunk before.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace vortelle {

class TChunkReader {
public:
    // Reads up to Buffer.size() bytes into Buffer and returns their count; 0
    // at the end of the input. May throw.
    using TReadFunction = std::function<std::size_t(std::span<std::uint8_t> Buffer)>;

    // Large enough that system calls and the hand-over between threads cost
    // little next to the decryption, small enough to stay in the processor's
    // cache; the peak memory stays a few MiB for any input.
    static constexpr std::size_t kDefaultChunkSize = std::size_t{1} << 20;
    // Chunks start on a cache line; the headroom in front of each holds the
    // carried bytes of an unfinished cipher block.
    static constexpr std::size_t kHeadroom = 64;

    // With ReadAhead, a thread of its own fills up to four chunks ahead of
    // the caller, each full (ChunkSize bytes) but the last, so that reading
    // and decrypting overlap; for a regular file, whose reads end. Without,
    // every Next reads once, on the caller's thread: for a pipe, whose reads
    // may wait for ever and could not be called off.
    TChunkReader(TReadFunction Read, bool ReadAhead, std::size_t ChunkSize = kDefaultChunkSize);
    // Stops the reading thread, waiting for a read in progress, and wipes
    // every chunk: they held plain text.
    ~TChunkReader();
    TChunkReader(const TChunkReader&) = delete;
    TChunkReader& operator=(const TChunkReader&) = delete;

    // The next chunk, at most ChunkSize bytes, with kHeadroom writable bytes
    // in front of it; empty at the end of the input. It stays valid until
    // the next call. Throws what the read function threw, in its place
    // among the chunks. Not to be called again after the end or an error.
    std::span<std::uint8_t> Next();

private:
    static constexpr std::size_t kReadAheadSlots = 4;

    struct TAlignedDelete {
        void operator()(std::uint8_t* p) const;
    };

    struct TSlot {
        std::unique_ptr<std::uint8_t[], TAlignedDelete> Bytes;
        std::size_t Size = 0;
        bool Filled = false;
        std::exception_ptr Error;
    };

    std::span<std::uint8_t> ChunkOf(TSlot& Slot, std::size_t Size) const noexcept;
    void ReadLoop();

    TReadFunction fRead;
    std::size_t fChunkSize;
    std::vector<TSlot> fSlots;
    std::thread fThread;
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::size_t fConsumer = 0;
    bool fHolding = false;
    bool fStop = false;
};

} // namespace vortelle
