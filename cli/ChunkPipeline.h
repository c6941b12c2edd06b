#pragma once

// The chunks of one input of vortelle-cat, read and handed in order to the
// caller's processing (decrypting and writing), in a few buffers that are
// used again and again. For a file, the caller's thread and one helper may
// share the work: each takes whichever step is free, reading the next chunk
// or processing the next one read, so that reading and processing overlap
// while both threads run, and one thread still does both while the other
// waits for a processor.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vortelle {

class TChunkPipeline {
public:
    // Reads up to Buffer.size() bytes into Buffer and returns their count; 0
    // at the end of the input. May throw.
    using TReadFunction = std::function<std::size_t(std::span<std::uint8_t> Buffer)>;
    // Processes the next chunk. Its bytes and the kHeadroom bytes in front of
    // it may be written; they are not kept for the next chunk. May throw.
    using TProcessFunction = std::function<void(std::span<std::uint8_t> Chunk)>;

    enum class TMode {
        // Every chunk is one read, on the caller's thread: for a pipe, whose
        // reads may wait for ever and could not be called off.
        Direct,
        // Every chunk is filled (ChunkSize bytes but the last), read and
        // processed on the caller's thread.
        Inline,
        // Filled chunks, read and processed by the caller's thread and a
        // helper, at most kSlots chunks read ahead of the processing. Now and
        // then the two are timed against the caller's thread alone, and the
        // faster goes on: with the processors busy, a second thread only
        // adds hand-overs.
        Shared,
    };

    // Large enough that system calls and the hand-over between threads cost
    // little next to the copying and the decryption, small enough that the
    // chunks on their way stay in the processor's cache.
    static constexpr std::size_t kDefaultChunkSize = std::size_t{512} << 10;
    // Chunks start on a cache line; the headroom in front of each holds the
    // carried bytes of an unfinished cipher block.
    static constexpr std::size_t kHeadroom = 64;
    // The chunks Shared holds at once: read, being read or being processed.
    // Enough that the processing thread is woken for half of them at a time,
    // few enough that they stay in the cache.
    static constexpr std::size_t kSlots = 8;

    explicit TChunkPipeline(std::size_t ChunkSize = kDefaultChunkSize);
    // Wipes the buffers once more (every run leaves them wiped) and frees
    // them.
    ~TChunkPipeline();
    TChunkPipeline(const TChunkPipeline&) = delete;
    TChunkPipeline& operator=(const TChunkPipeline&) = delete;

    // The mode for an input: Direct when its reads may not end (a pipe);
    // Shared for a larger one than a chunk (or of unknown size) when at least
    // two processors are available to this process; Inline otherwise.
    TMode ModeFor(bool ReadsEnd, std::optional<std::uint64_t> Size) const;

    // Reads the input with Read and calls Process for each chunk of it, in
    // order, until its end; then returns. A read error is thrown in its
    // place, after every chunk before it was processed; the chunk it cut
    // short is not processed, since its bytes would be taken as if nothing
    // were missing. An error of Process is thrown with no further chunk
    // processed. Either way no read is in progress when Run returns or
    // throws, and the bytes of every chunk (plain text once processed) are
    // wiped. The buffers are kept for the next run.
    void Run(const TReadFunction& Read, const TProcessFunction& Process, TMode Mode);

private:
    struct TAlignedDelete {
        void operator()(std::uint8_t* p) const;
    };

    struct TSlot {
        std::unique_ptr<std::uint8_t[], TAlignedDelete> Bytes;
        // How far from the buffer's start bytes may have been written since
        // the last wipe.
        std::size_t Used = 0;
    };

    class TSharedRun;

    // The ChunkSize bytes a chunk of Slot is read into.
    std::span<std::uint8_t> Room(std::size_t Slot) const noexcept;
    // Reads into Slot's room, once or (Fill) until it is full or the input
    // ends, and returns the count of bytes. What Read writes is noted as used
    // at once, so that it is wiped also when a later read throws.
    std::size_t ReadInto(std::size_t Slot, const TReadFunction& Read, bool Fill);
    void Allocate(std::size_t Slots);
    void WipeUsed() noexcept;
    void RunOnCallerThread(const TReadFunction& Read, const TProcessFunction& Process, bool Fill);

    std::size_t fChunkSize;
    std::vector<TSlot> fSlots;
};

// The processors this process may run on: its affinity where the system
// tells it, otherwise all of them (or what testing_seam set).
unsigned AvailableProcessors();

namespace testing_seam {
// Makes TChunkPipeline::ModeFor see Count processors available; 0 sets the
// system's count again. A test uses it to run the one-thread path where two
// threads would be used.
void SetAvailableProcessors(unsigned Count);
} // namespace testing_seam

} // namespace vortelle
