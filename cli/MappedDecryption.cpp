#include "cli/MappedDecryption.h"

#include "crypto/SecureWipe.h"
#include "logcore/RepeatedBlocks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace vortelle {

namespace {

constexpr std::size_t kBlock = 16;
constexpr std::size_t kAlign = 64;

// A page of a mapped file that was cut away gives SIGBUS when it is touched.
// While a run reads its mapping, the handler puts a page of zeros in the lost
// page's place and notes the loss, and no chunk decrypted from then on is
// handed on. A SIGBUS elsewhere gets what it got before.
std::atomic<std::uintptr_t> gMapBegin{0};
std::atomic<std::uintptr_t> gMapEnd{0};
std::atomic<bool> gMapLost{false};
std::uintptr_t gPageSize = 4096;
std::atomic<bool> gPrefault{true};
std::atomic<std::size_t> gWindowSize{TMappedDecryption::kWindowSize};
struct sigaction gPreviousBus {};

void OnBus(int Signal, siginfo_t* Info, void*) {
    const auto at = reinterpret_cast<std::uintptr_t>(Info->si_addr);
    if (at >= gMapBegin.load() && at < gMapEnd.load()) {
        void* const page = reinterpret_cast<void*>(at & ~(gPageSize - 1));
        if (::mmap(page, gPageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED) {
            gMapLost.store(true);
            return;
        }
    }
    ::sigaction(Signal, &gPreviousBus, nullptr);
    ::raise(Signal);
}

// A window of the file mapped for a run, with the SIGBUS handler in place
// while it is.
class TMapping {
public:
    TMapping(int Fd, std::uint64_t Offset, std::size_t Size) : fSize(Size) {
        void* const map =
            ::mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Fd, static_cast<off_t>(Offset));
        if (map == MAP_FAILED) {
            return;
        }
        fData = static_cast<const std::uint8_t*>(map);
        // Read ahead of the faults, as read() would.
        ::madvise(map, Size, MADV_SEQUENTIAL);
        gPageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        gMapLost.store(false);
        gMapBegin.store(reinterpret_cast<std::uintptr_t>(fData));
        gMapEnd.store(reinterpret_cast<std::uintptr_t>(fData) + Size);
        struct sigaction action {};
        action.sa_sigaction = OnBus;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        if (::sigaction(SIGBUS, &action, &gPreviousBus) != 0) {
            Unmap();
        }
    }
    ~TMapping() {
        if (fData != nullptr) {
            ::sigaction(SIGBUS, &gPreviousBus, nullptr);
            Unmap();
        }
    }
    TMapping(const TMapping&) = delete;
    TMapping& operator=(const TMapping&) = delete;

    const std::uint8_t* Data() const noexcept { return fData; }

private:
    void Unmap() noexcept {
        gMapBegin.store(0);
        gMapEnd.store(0);
        ::munmap(const_cast<std::uint8_t*>(fData), fSize);
        fData = nullptr;
    }

    const std::uint8_t* fData = nullptr;
    std::size_t fSize;
};

struct TAlignedDelete {
    void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{kAlign}); }
};

// Helpers pay only while processors are free for them: on busy
// processors a helper is put off for whole time slices while it holds a
// chunk, and the caller's thread, with nothing else left to take, waits for
// it. So each stretch of chunks on every thread notes how long the caller's
// thread waited; after one where it waited for more than a quarter of the
// stretch, a stretch with the caller's thread alone is timed against it, and
// the faster way is kept for kSettledStretches stretches before the helpers
// are tried again (the load may have changed). The caller's thread alone is
// kept only when clearly faster. On free processors the caller's thread
// hardly waits, and no stretch is spent alone.
class TThreadChoice {
public:
    static constexpr std::uint64_t kStretchChunks = 8;
    static constexpr int kSettledStretches = 8;

    explicit TThreadChoice(unsigned Threads) : fMost(Threads) {}

    unsigned Most() const noexcept { return fMost; }
    unsigned Threads() const noexcept { return fPhase == TPhase::Both ? fMost : 1; }

    void Took(std::chrono::steady_clock::duration Time,
              std::chrono::steady_clock::duration Waited) {
        const double time = std::chrono::duration<double>(Time).count();
        switch (fPhase) {
        case TPhase::Both:
            if (fLeft > 0) {
                --fLeft;
            } else if (Waited * 4 > Time) {
                fBothTime = time;
                fPhase = TPhase::TryAlone;
            }
            break;
        case TPhase::TryAlone:
            fPhase = time * 1.0625 < fBothTime ? TPhase::Alone : TPhase::Both;
            fLeft = kSettledStretches;
            break;
        case TPhase::Alone:
            if (--fLeft == 0) {
                fPhase = TPhase::Both;
            }
            break;
        }
    }

private:
    // Both: every thread, and after a stretch where the caller's thread waited
    // much (once the kept stretches are over), TryAlone: one stretch alone.
    // Alone: the caller's thread alone for the kept stretches.
    enum class TPhase { Both, TryAlone, Alone };

    const unsigned fMost;
    TPhase fPhase = TPhase::Both;
    double fBothTime = 0;
    int fLeft = 0;
};

// The run over one window of the file, mapped at Map, at Base in the log:
// the chunks are taken in order by whichever thread is free, at most kSlots
// ahead of the one handed on, and decrypted into the slots of Plain; the
// caller's thread hands them on in order and, while the next is not ready,
// decrypts further ones itself. Previous is the ciphertext block before Base.
// The pages of the chunks handed on are dropped from the mapping as the run
// goes (they stay in the file cache), so that the pages this process maps
// stay about those of the chunks in flight.
class TRun {
public:
    // Pages are dropped this many chunks at a time: dropping makes every
    // processor running the process forget the pages' addresses, which costs
    // more than the dropping itself.
    static constexpr std::uint64_t kDropChunks = 4;

    TRun(const std::uint8_t* Map, std::uint64_t Size, std::uint64_t Base,
         std::span<const std::uint8_t> Previous, std::uint64_t LogSize, const TLogCipher& Cipher,
         std::uint8_t* Plain, TThreadChoice& Choice)
        : fMap(Map), fChunks(Size / TMappedDecryption::kChunkSize), fBase(Base),
          fPrevious(Previous), fLogSize(LogSize), fCipher(Cipher), fPlain(Plain), fChoice(Choice),
          fHelping(Choice.Threads() >= 2) {}
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    std::uint64_t Go(const TMappedDecryption::TConsume& Consume,
                     const TMappedDecryption::TStillHolds& StillHolds) {
        std::vector<std::thread> helpers;
        for (unsigned i = 1; i < fChoice.Most() && fChunks >= 2; ++i) {
            try {
                helpers.emplace_back([this] { Help(); });
            } catch (const std::system_error&) {
                // No further thread to be had: the threads there are take
                // every chunk.
                break;
            }
        }
        std::exception_ptr failure;
        try {
            HandOn(Consume, StillHolds);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(fMutex);
            fOver = true;
        }
        fForHelper.notify_all();
        for (std::thread& helper : helpers) {
            helper.join();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        return fHanded * TMappedDecryption::kChunkSize;
    }

private:
    struct TSlot {
        bool Ready = false;
        bool Lost = false;
        std::exception_ptr Error;
        TRepeatedBlocks Runs{TRepeatedBlocks::kDefaultKept};
    };

    bool CanTake() const noexcept {
        return !fOver && fTaken < fChunks && fTaken < fHanded + TMappedDecryption::kSlots;
    }

    std::span<std::uint8_t> Plain(std::uint64_t Chunk) const noexcept {
        return {fPlain + (Chunk % TMappedDecryption::kSlots) * TMappedDecryption::kChunkSize,
                TMappedDecryption::kChunkSize};
    }
    std::span<const std::uint8_t> Cipher(std::uint64_t Chunk) const noexcept {
        return {fMap + Chunk * TMappedDecryption::kChunkSize, TMappedDecryption::kChunkSize};
    }

    // Decrypts Chunk into its slot; called with the lock released. The pages
    // are faulted in first in one call, which also reports pages cut away
    // without a signal.
    void Decrypt(std::uint64_t Chunk, TSlot& Slot) noexcept {
        try {
            const std::span<const std::uint8_t> cipher = Cipher(Chunk);
            if (gPrefault.load() &&
                ::madvise(const_cast<std::uint8_t*>(cipher.data()), cipher.size(),
                          MADV_POPULATE_READ) != 0 &&
                errno != EINVAL) {
                // EFAULT or EIO: pages beyond the file's end, or unreadable.
                Slot.Lost = true;
                return;
            }
            const std::uint64_t offset = fBase + Chunk * TMappedDecryption::kChunkSize;
            const std::span<const std::uint8_t> previous =
                Chunk == 0 ? fPrevious : std::span(cipher.data() - kBlock, kBlock);
            // The decryption tells whether a block of the chunk equals the
            // one before it (the last of the chunk before for the first): in
            // a log almost never so, and only then is the chunk scanned for
            // the runs, from the block before it on.
            if (fCipher.DecryptRange(offset, previous, cipher, Plain(Chunk), fLogSize)) {
                TRepeatedBlockScan scan(offset - previous.size());
                scan.Feed(previous);
                scan.Feed(cipher);
                Slot.Runs = scan.Finish();
            }
            Slot.Lost = gMapLost.load();
        } catch (...) {
            Slot.Error = std::current_exception();
        }
    }

    void Take(std::unique_lock<std::mutex>& Lock) {
        const std::uint64_t chunk = fTaken++;
        TSlot& slot = fSlots[chunk % TMappedDecryption::kSlots];
        Lock.unlock();
        Decrypt(chunk, slot);
        Lock.lock();
        slot.Ready = true;
    }

    void Help() {
        std::unique_lock lock(fMutex);
        while (!fOver) {
            if (fHelping && CanTake()) {
                Take(lock);
                fForCaller.notify_one();
                continue;
            }
            fForHelper.wait(lock);
        }
    }

    // Drops the pages of chunks First to Last (not included) from the
    // mapping. Called once the chunk Last was decrypted, which reads the
    // last block before it.
    void Drop(std::uint64_t First, std::uint64_t Last) const noexcept {
        ::madvise(const_cast<std::uint8_t*>(Cipher(First).data()),
                  (Last - First) * TMappedDecryption::kChunkSize, MADV_DONTNEED);
    }

    void HandOn(const TMappedDecryption::TConsume& Consume,
                const TMappedDecryption::TStillHolds& StillHolds) {
        std::unique_lock lock(fMutex);
        auto stretchStart = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration waited{};
        while (fHanded < fChunks) {
            TSlot& slot = fSlots[fHanded % TMappedDecryption::kSlots];
            if (slot.Ready) {
                const TSlot done = std::exchange(slot, TSlot{});
                lock.unlock();
                if (done.Error) {
                    std::rethrow_exception(done.Error);
                }
                const std::uint64_t end = fBase + (fHanded + 1) * TMappedDecryption::kChunkSize;
                // A chunk of a file that lost pages, or that now ends before
                // the chunk does, is not handed on: the caller's reading
                // finds the file's new end.
                if (done.Lost || gMapLost.load() || !StillHolds(end)) {
                    return;
                }
                Consume(Cipher(fHanded), Plain(fHanded), done.Runs);
                if (fHanded - fDropped > kDropChunks) {
                    Drop(fDropped, fHanded);
                    fDropped = fHanded;
                }
                lock.lock();
                ++fHanded;
                if (fHanded % TThreadChoice::kStretchChunks == 0) {
                    const auto now = std::chrono::steady_clock::now();
                    fChoice.Took(now - stretchStart, waited);
                    stretchStart = now;
                    waited = {};
                    fHelping = fChoice.Threads() >= 2;
                }
                if (fHelping) {
                    fForHelper.notify_one();
                }
                continue;
            }
            if (CanTake()) {
                Take(lock);
                continue;
            }
            const auto start = std::chrono::steady_clock::now();
            fForCaller.wait(lock);
            waited += std::chrono::steady_clock::now() - start;
        }
    }

    const std::uint8_t* const fMap;
    const std::uint64_t fChunks;
    const std::uint64_t fBase;
    const std::span<const std::uint8_t> fPrevious;
    const std::uint64_t fLogSize;
    const TLogCipher& fCipher;
    std::uint8_t* const fPlain;
    TThreadChoice& fChoice;

    std::mutex fMutex;
    // The helpers wait for a chunk to take, the caller's thread for one to
    // hand on or take.
    std::condition_variable fForHelper;
    std::condition_variable fForCaller;
    std::array<TSlot, TMappedDecryption::kSlots> fSlots;
    // Chunks taken for decryption and chunks handed on.
    std::uint64_t fTaken = 0;
    std::uint64_t fHanded = 0;
    // The chunks before this one were dropped from the mapping.
    std::uint64_t fDropped = 0;
    // Whether the helpers take chunks, as the thread choice has it.
    bool fHelping;
    bool fOver = false;
};

} // namespace

std::uint64_t TMappedDecryption::Run(int Fd, std::uint64_t Size, std::uint64_t LogSize,
                                     const TLogCipher& Cipher, unsigned Threads,
                                     const TConsume& Consume, const TStillHolds& StillHolds) {
    if (Size < kChunkSize || Size % kChunkSize != 0 || Size > LogSize) {
        return 0;
    }
    const std::uint64_t window = gWindowSize.load();
    const std::unique_ptr<std::uint8_t[], TAlignedDelete> plain(
        new (std::align_val_t{kAlign}) std::uint8_t[kSlots * kChunkSize]);
    struct TWipeAtEnd {
        std::uint8_t* Plain;
        ~TWipeAtEnd() { SecureWipe(Plain, kSlots * kChunkSize); }
    } wipe{plain.get()};
    std::array<std::uint8_t, kBlock> previous{};
    TThreadChoice choice(Threads);
    for (std::uint64_t base = 0; base < Size; base += window) {
        const auto size = static_cast<std::size_t>(std::min(window, Size - base));
        const TMapping mapping(Fd, base, size);
        if (mapping.Data() == nullptr) {
            return base;
        }
        TRun run(mapping.Data(), size, base,
                 base == 0 ? std::span<const std::uint8_t>()
                           : std::span<const std::uint8_t>(previous),
                 LogSize, Cipher, plain.get(), choice);
        const std::uint64_t handed = run.Go(Consume, StillHolds);
        if (handed < size) {
            return base + handed;
        }
        std::memcpy(previous.data(), mapping.Data() + size - kBlock, kBlock);
    }
    return Size;
}

namespace testing_seam {
void SetMappedPrefault(bool On) {
    gPrefault.store(On);
}
void SetMappedWindowSize(std::size_t Size) {
    gWindowSize.store(Size);
}
} // namespace testing_seam

} // namespace vortelle
