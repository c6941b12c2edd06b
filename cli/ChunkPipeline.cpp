#include "cli/ChunkPipeline.h"

#include "crypto/SecureWipe.h"
#include "logcore/ChunkRunner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace vortelle {

namespace {

// The chunks of a trial of both threads and of the caller's alone, and of the
// stretch that keeps to the faster, at first and at most: 32 MiB, 256 MiB and
// 2 GiB with the default chunk size, several milliseconds for a trial.
constexpr std::uint64_t kTrialChunks = 64;
constexpr std::uint64_t kSettledChunks = 512;
constexpr std::uint64_t kMostSettledChunks = 8 * kSettledChunks;

// Chunks read and waiting to be processed that wake a waiting thread.
constexpr std::uint64_t kWakeBatch = TChunkPipeline::kSlots / 2;

unsigned gProcessorsSeen = 0;

} // namespace

unsigned AvailableProcessors() {
    if (gProcessorsSeen != 0) {
        return gProcessorsSeen;
    }
    // The processors this process may run on, as the log core's workers
    // count them (its affinity mask, so taskset limits it).
    return static_cast<unsigned>(std::max(1, TChunkRunner::ProcessorCount()));
}

// One run of the Shared mode. Both threads loop over the same steps: read the
// next chunk into a free slot, else process the next chunk read, else wait
// for the other thread to finish a step. Reading comes first, as it is the
// slower step for a file the system has cached, so that the reading goes on
// without a break while the other thread processes; one step of each kind is
// under way at a time, so chunks are read and processed in order.
//
// A second thread only pays when a processor is free for it: when the
// processors are busy, the two threads wait for each other's turns and hand
// every chunk over between turns, and one thread alone goes faster. So the
// run times kTrialChunks chunks done by both threads against as many done by
// the caller's thread alone (the helper then waits), keeps to the faster for
// a stretch of chunks, and tries again, since the load may have changed. The
// first kSlots chunks, which start the helper and fill the slots, are not
// timed. Both threads are kept only when clearly faster: they cost more
// processor time for the same work. A choice made again doubles the stretch.
class TChunkPipeline::TSharedRun {
public:
    TSharedRun(TChunkPipeline& Pipeline, const TReadFunction& Read, const TProcessFunction& Process)
        : fPipeline(Pipeline), fRead(Read), fProcess(Process) {}

    void Run() {
        fPhaseStart = std::chrono::steady_clock::now();
        std::thread helper;
        try {
            helper = std::thread([this] { Work(true); });
        } catch (const std::system_error&) {
            // No thread to be had: the caller's does every step.
            fSolo = true;
            fPhaseEnd = UINT64_MAX;
            fPhase = TPhase::Settled;
        }
        Work(false);
        if (helper.joinable()) {
            helper.join();
        }
        if (fFailure) {
            std::rethrow_exception(fFailure);
        }
    }

private:
    struct TChunk {
        std::size_t Slot = 0;
        std::size_t Size = 0;
        std::exception_ptr Error;
    };
    enum class TPhase { Start, TryBoth, TryAlone, Settled };

    // Every slot, slot 0 on top.
    static std::array<std::size_t, kSlots> FreeSlots() noexcept {
        std::array<std::size_t, kSlots> slots{};
        for (std::size_t i = 0; i < kSlots; ++i) {
            slots[i] = kSlots - 1 - i;
        }
        return slots;
    }

    bool CanRead() const noexcept { return !fReading && !fEnded && fFreeCount != 0; }
    bool CanProcess() const noexcept { return !fProcessing && fDoneCount < fReadCount; }

    // The other thread, when it waits and may take steps, gets what is left
    // to do. Chunks to process wake it only kWakeBatch at a time (or the
    // last ones), unless Always, so that it is woken twice per round of the
    // slots and not for every chunk. The helper is not woken while the
    // caller's thread works alone.
    void WakeOther(bool Helper, bool Always) {
        if (fWaiting == 0 || (!Helper && fSolo)) {
            return;
        }
        const bool batch = fReadCount - fDoneCount >= kWakeBatch || fEnded;
        if (CanRead() || (CanProcess() && (Always || batch))) {
            fChanged.notify_one();
        }
    }

    // Called when the chunk that ends a phase has been processed.
    void NextPhase() {
        const auto now = std::chrono::steady_clock::now();
        const auto took = now - fPhaseStart;
        fPhaseStart = now;
        switch (fPhase) {
        case TPhase::Start:
            fPhase = TPhase::TryBoth;
            fPhaseEnd += kTrialChunks;
            break;
        case TPhase::TryBoth:
            fBothTook = took;
            fPhase = TPhase::TryAlone;
            fSolo = true;
            fPhaseEnd += kTrialChunks;
            break;
        case TPhase::TryAlone: {
            const bool solo = fBothTook + fBothTook / 16 >= took;
            fSettled = fSettled != 0 && solo == fChoseSolo
                           ? std::min(2 * fSettled, kMostSettledChunks)
                           : kSettledChunks;
            fChoseSolo = solo;
            fSolo = solo;
            fPhase = TPhase::Settled;
            fPhaseEnd += fSettled;
            break;
        }
        case TPhase::Settled:
            fPhase = TPhase::TryBoth;
            fSolo = false;
            fPhaseEnd += kTrialChunks;
            break;
        }
    }

    void Work(bool Helper) noexcept {
        std::unique_lock lock(fMutex);
        while (!fOver) {
            const bool allowed = !Helper || !fSolo;
            // Alone, the caller's thread processes each chunk right after
            // reading it, while it is in the cache, and reads the next into
            // the same slot.
            const bool processFirst = fSolo && CanProcess();
            if (allowed && CanRead() && !processFirst) {
                TChunk chunk;
                chunk.Slot = fFree[--fFreeCount];
                fReading = true;
                WakeOther(Helper, false);
                lock.unlock();
                try {
                    chunk.Size = fPipeline.ReadInto(chunk.Slot, fRead, true);
                } catch (...) {
                    chunk.Error = std::current_exception();
                }
                lock.lock();
                fReading = false;
                fEnded = chunk.Size == 0 || chunk.Error;
                fChunks[fReadCount % kSlots] = std::move(chunk);
                ++fReadCount;
                continue;
            }
            if (allowed && CanProcess()) {
                const TChunk& chunk = fChunks[fDoneCount % kSlots];
                if (chunk.Size == 0 || chunk.Error) {
                    // The end of the input, or the read error in its place.
                    fFailure = chunk.Error;
                    fOver = true;
                    break;
                }
                fProcessing = true;
                WakeOther(Helper, false);
                lock.unlock();
                std::exception_ptr error;
                try {
                    fProcess(fPipeline.Room(chunk.Slot).first(chunk.Size));
                } catch (...) {
                    error = std::current_exception();
                }
                lock.lock();
                fProcessing = false;
                fFree[fFreeCount++] = chunk.Slot;
                ++fDoneCount;
                if (error) {
                    fFailure = error;
                    fOver = true;
                } else if (fDoneCount == fPhaseEnd) {
                    NextPhase();
                }
                continue;
            }
            WakeOther(Helper, true);
            ++fWaiting;
            fChanged.wait(lock);
            --fWaiting;
        }
        fChanged.notify_all();
    }

    TChunkPipeline& fPipeline;
    const TReadFunction& fRead;
    const TProcessFunction& fProcess;

    std::mutex fMutex;
    std::condition_variable fChanged;
    // The chunk numbered N, while read and not yet processed, is
    // fChunks[N % kSlots].
    std::array<TChunk, kSlots> fChunks;
    // The slots no chunk is in, the one freed last on top: its bytes are the
    // likeliest to be in the cache still.
    std::array<std::size_t, kSlots> fFree = FreeSlots();
    std::size_t fFreeCount = kSlots;
    // Chunks read (the end or the error included) and chunks processed.
    std::uint64_t fReadCount = 0;
    std::uint64_t fDoneCount = 0;
    bool fReading = false;
    bool fProcessing = false;
    // The end or an error was read: nothing further is.
    bool fEnded = false;
    // The end or an error was reached: both threads stop.
    bool fOver = false;
    std::exception_ptr fFailure;
    int fWaiting = 0;
    // The helper waits: the caller's thread takes every step.
    bool fSolo = false;
    TPhase fPhase = TPhase::Start;
    // The count of chunks processed at which the phase ends, when it began,
    // and how long the last trial of both threads took.
    std::uint64_t fPhaseEnd = kSlots;
    std::chrono::steady_clock::time_point fPhaseStart;
    std::chrono::steady_clock::duration fBothTook{};
    // The last choice and the length of its stretch.
    bool fChoseSolo = false;
    std::uint64_t fSettled = 0;
};

void TChunkPipeline::TAlignedDelete::operator()(std::uint8_t* p) const {
    ::operator delete[](p, std::align_val_t{kHeadroom});
}

TChunkPipeline::TChunkPipeline(std::size_t ChunkSize) : fChunkSize(ChunkSize) {}

TChunkPipeline::~TChunkPipeline() {
    WipeUsed();
}

TChunkPipeline::TMode TChunkPipeline::ModeFor(bool ReadsEnd,
                                              std::optional<std::uint64_t> Size) const {
    if (!ReadsEnd) {
        return TMode::Direct;
    }
    if (AvailableProcessors() >= 2 && (!Size || *Size > fChunkSize)) {
        return TMode::Shared;
    }
    return TMode::Inline;
}

void TChunkPipeline::Run(const TReadFunction& Read, const TProcessFunction& Process, TMode Mode) {
    struct TWipeAtEnd {
        TChunkPipeline& Pipeline;
        ~TWipeAtEnd() { Pipeline.WipeUsed(); }
    } wipe{*this};
    Allocate(Mode == TMode::Shared ? kSlots : 1);
    if (Mode == TMode::Shared) {
        TSharedRun(*this, Read, Process).Run();
    } else {
        RunOnCallerThread(Read, Process, Mode == TMode::Inline);
    }
}

void TChunkPipeline::RunOnCallerThread(const TReadFunction& Read, const TProcessFunction& Process,
                                       bool Fill) {
    for (;;) {
        const std::size_t size = ReadInto(0, Read, Fill);
        if (size == 0) {
            return;
        }
        Process(Room(0).first(size));
    }
}

std::span<std::uint8_t> TChunkPipeline::Room(std::size_t Slot) const noexcept {
    return {fSlots[Slot].Bytes.get() + kHeadroom, fChunkSize};
}

std::size_t TChunkPipeline::ReadInto(std::size_t Slot, const TReadFunction& Read, bool Fill) {
    const std::span<std::uint8_t> room = Room(Slot);
    std::size_t& used = fSlots[Slot].Used;
    // The headroom is written by the processing.
    used = std::max(used, kHeadroom);
    std::size_t size = 0;
    do {
        const std::size_t n = Read(room.subspan(size));
        if (n == 0) {
            break;
        }
        size += n;
        used = std::max(used, kHeadroom + size);
    } while (Fill && size < room.size());
    return size;
}

void TChunkPipeline::Allocate(std::size_t Slots) {
    if (fSlots.size() < Slots) {
        fSlots.resize(Slots);
    }
    for (TSlot& slot : fSlots) {
        if (!slot.Bytes) {
            slot.Bytes.reset(new (std::align_val_t{kHeadroom})
                                 std::uint8_t[kHeadroom + fChunkSize]);
        }
    }
}

void TChunkPipeline::WipeUsed() noexcept {
    for (TSlot& slot : fSlots) {
        if (slot.Bytes) {
            SecureWipe(slot.Bytes.get(), slot.Used);
        }
        slot.Used = 0;
    }
}

namespace testing_seam {
void SetAvailableProcessors(unsigned Count) {
    gProcessorsSeen = Count;
}
} // namespace testing_seam

} // namespace vortelle
