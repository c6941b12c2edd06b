#pragma once

// Decryption of a regular file straight from the system's file cache: the
// file is mapped into memory and each chunk is decrypted from the mapping into
// a buffer of its own, with no copy through read(). A CBC block needs only the
// ciphertext block before it, which the mapping holds, so the chunks are
// decrypted by the caller's thread and a helper (or more) at once, each taking the next
// chunk free, and handed on in order, each with the runs of repeated blocks
// in its ciphertext, which the same thread finds as it decrypts it.
// POSIX systems only.

#include "crypto/LogCipher.h"
#include "logcore/RepeatedBlocks.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace vortelle {

class TMappedDecryption {
public:
    // The span of one page table on x86-64 and most other processors (the
    // mapping's start is aligned to it): faulting pages in takes the lock of
    // their page table, so two threads decrypting chunks of their own never
    // wait for each other there, as they did with smaller chunks sharing a
    // table. Big enough that handing over costs little next to decrypting.
    static constexpr std::size_t kChunkSize = std::size_t{2} << 20;
    // Chunks decrypted ahead of the one handed on: one for each thread and
    // two ready to go.
    static constexpr std::size_t kSlots = 4;
    // The file is mapped this much at a time, which bounds the address space
    // a run takes; the pages of chunks handed on are dropped as it goes. A
    // window is one pass of both threads, so windows are few.
    static constexpr std::size_t kWindowSize = 512 * kChunkSize;

    // Takes chunk after chunk in order, on the caller's thread: its
    // ciphertext (in the mapping), its plain text, which may be written to,
    // and the runs of repeated blocks in its ciphertext, scanned from the
    // last block before the chunk on (so that Append joins the reports of
    // the chunks into the report of them all) by the thread that decrypted
    // it. May throw.
    using TConsume =
        std::function<void(std::span<const std::uint8_t> Cipher, std::span<std::uint8_t> Plain,
                           const TRepeatedBlocks& Runs)>;
    // Tells, after a chunk was consumed, whether the file still holds
    // Offset bytes. May throw.
    using TStillHolds = std::function<bool(std::uint64_t Offset)>;

    // Decrypts the first Size bytes (whole chunks) of the open file Fd, a log
    // of LogSize bytes, with Cipher, on Threads threads (at least 1: the
    // caller's and Threads - 1 helpers; 3 where the caller's thread spends
    // much of its time on the chunks it is handed), and hands
    // each chunk to Consume. Returns the bytes handed on: Size, or less when
    // the file became shorter meanwhile (a chunk whose bytes were cut away
    // is never handed on) or could not be mapped at all (0); the caller reads
    // the rest of the file as any other. An error of Consume or StillHolds
    // ends the run and is thrown. The plain text is wiped before it returns.
    static std::uint64_t Run(int Fd, std::uint64_t Size, std::uint64_t LogSize,
                             const TLogCipher& Cipher, unsigned Threads, const TConsume& Consume,
                             const TStillHolds& StillHolds);
};

namespace testing_seam {
// Off: the pages of a chunk are not faulted in before it is decrypted, so a
// page cut away meanwhile is met by the decryption itself (SIGBUS), as in the
// moment between the two. A test uses it to reach that path.
void SetMappedPrefault(bool On);
// The window the file is mapped in (a whole number of chunks; kWindowSize
// unless set), so that a test reaches several windows with a small file.
void SetMappedWindowSize(std::size_t Size);
} // namespace testing_seam

} // namespace vortelle
