#include "cli/MappedDecryption.h"

#include "crypto/SecureWipe.h"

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

// The run over one window of the file, mapped at Map, at Base in the log:
// the chunks are taken in order by whichever thread is free, at most kSlots
// ahead of the one handed on, and decrypted into the slots of Plain; the
// caller's thread hands them on in order and, while the next is not ready,
// decrypts further ones itself. Previous is the ciphertext block before Base.
class TRun {
public:
    TRun(const std::uint8_t* Map, std::uint64_t Size, std::uint64_t Base,
         std::span<const std::uint8_t> Previous, std::uint64_t LogSize, const TLogCipher& Cipher,
         std::uint8_t* Plain)
        : fMap(Map), fChunks(Size / TMappedDecryption::kChunkSize), fBase(Base),
          fPrevious(Previous), fLogSize(LogSize), fCipher(Cipher), fPlain(Plain) {}
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    std::uint64_t Go(unsigned Threads, const TMappedDecryption::TConsume& Consume,
                     const TMappedDecryption::TStillHolds& StillHolds) {
        std::thread helper;
        if (Threads >= 2 && fChunks >= 2) {
            try {
                helper = std::thread([this] { Help(); });
            } catch (const std::system_error&) {
                // No thread to be had: the caller's decrypts every chunk.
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
        fChanged.notify_all();
        if (helper.joinable()) {
            helper.join();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        return fHanded * TMappedDecryption::kChunkSize;
    }

    // How long the caller's thread waited for chunks it could neither hand
    // on nor take.
    std::chrono::steady_clock::duration Waited() const noexcept { return fWaited; }

private:
    struct TSlot {
        bool Ready = false;
        bool Lost = false;
        std::exception_ptr Error;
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
            fCipher.DecryptRange(offset, previous, cipher, Plain(Chunk), fLogSize);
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
            if (CanTake()) {
                Take(lock);
                fChanged.notify_all();
                continue;
            }
            fChanged.wait(lock);
        }
    }

    void HandOn(const TMappedDecryption::TConsume& Consume,
                const TMappedDecryption::TStillHolds& StillHolds) {
        std::unique_lock lock(fMutex);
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
                Consume(Cipher(fHanded), Plain(fHanded));
                lock.lock();
                ++fHanded;
                fChanged.notify_all();
                continue;
            }
            if (CanTake()) {
                Take(lock);
                continue;
            }
            const auto start = std::chrono::steady_clock::now();
            fChanged.wait(lock);
            fWaited += std::chrono::steady_clock::now() - start;
        }
    }

    const std::uint8_t* const fMap;
    const std::uint64_t fChunks;
    const std::uint64_t fBase;
    const std::span<const std::uint8_t> fPrevious;
    const std::uint64_t fLogSize;
    const TLogCipher& fCipher;
    std::uint8_t* const fPlain;

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::array<TSlot, TMappedDecryption::kSlots> fSlots;
    // Chunks taken for decryption and chunks handed on.
    std::uint64_t fTaken = 0;
    std::uint64_t fHanded = 0;
    bool fOver = false;
    std::chrono::steady_clock::duration fWaited{};
};

// Two threads pay only while a processor is free for the second: on busy
// processors the helper is put off for whole time slices while it holds a
// chunk, and the caller's thread, with nothing else left to take, waits for
// it. So each window on two threads notes how long the caller's thread
// waited; after one where it waited for more than a quarter of the window
// (at a window's end it may wait out the helper's last chunk even on free
// processors, an eighth of the window or so), a window with the caller's thread
// alone is timed against it, and the faster way is kept for kSettledWindows
// windows before two threads are tried again (the load may have changed).
// The caller's thread alone is kept only when clearly faster. On free
// processors the caller's thread hardly waits, and no window is spent alone.
class TThreadChoice {
public:
    static constexpr int kSettledWindows = 8;

    explicit TThreadChoice(unsigned Threads) : fMost(Threads) {}

    unsigned Threads() const noexcept { return fMost >= 2 && fPhase == TPhase::Both ? 2 : 1; }

    void Took(std::chrono::steady_clock::duration Time, std::chrono::steady_clock::duration Waited,
              std::size_t Bytes) {
        const double perByte = std::chrono::duration<double>(Time).count() / double(Bytes);
        switch (fPhase) {
        case TPhase::Both:
            if (fLeft > 0) {
                --fLeft;
            } else if (Waited * 4 > Time) {
                fBothPerByte = perByte;
                fPhase = TPhase::TryAlone;
            }
            break;
        case TPhase::TryAlone:
            fPhase = perByte * 1.0625 < fBothPerByte ? TPhase::Alone : TPhase::Both;
            fLeft = kSettledWindows;
            break;
        case TPhase::Alone:
            if (--fLeft == 0) {
                fPhase = TPhase::Both;
            }
            break;
        }
    }

private:
    // Both: two threads, and after a window where the caller's thread waited
    // much (once the kept windows are over), TryAlone: one window alone.
    // Alone: the caller's thread alone for the kept windows.
    enum class TPhase { Both, TryAlone, Alone };

    const unsigned fMost;
    TPhase fPhase = TPhase::Both;
    double fBothPerByte = 0;
    int fLeft = 0;
};

} // namespace

std::uint64_t TMappedDecryption::Run(int Fd, std::uint64_t Size, std::uint64_t LogSize,
                                     const TLogCipher& Cipher, unsigned Threads,
                                     const TConsume& Consume, const TStillHolds& StillHolds) {
    if (Size < kChunkSize || Size % kChunkSize != 0 || Size > LogSize) {
        return 0;
    }
    constexpr std::uint64_t kWindow = kWindowSize;
    const std::unique_ptr<std::uint8_t[], TAlignedDelete> plain(
        new (std::align_val_t{kAlign}) std::uint8_t[kSlots * kChunkSize]);
    struct TWipeAtEnd {
        std::uint8_t* Plain;
        ~TWipeAtEnd() { SecureWipe(Plain, kSlots * kChunkSize); }
    } wipe{plain.get()};
    std::array<std::uint8_t, kBlock> previous{};
    TThreadChoice choice(Threads);
    for (std::uint64_t base = 0; base < Size; base += kWindow) {
        const auto size = static_cast<std::size_t>(std::min(kWindow, Size - base));
        const TMapping mapping(Fd, base, size);
        if (mapping.Data() == nullptr) {
            return base;
        }
        TRun run(mapping.Data(), size, base,
                 base == 0 ? std::span<const std::uint8_t>()
                           : std::span<const std::uint8_t>(previous),
                 LogSize, Cipher, plain.get());
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t handed = run.Go(choice.Threads(), Consume, StillHolds);
        if (handed < size) {
            return base + handed;
        }
        choice.Took(std::chrono::steady_clock::now() - start, run.Waited(), size);
        std::memcpy(previous.data(), mapping.Data() + size - kBlock, kBlock);
    }
    return Size;
}

namespace testing_seam {
void SetMappedPrefault(bool On) {
    gPrefault.store(On);
}
} // namespace testing_seam

} // namespace vortelle
