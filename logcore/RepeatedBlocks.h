#pragma once

// Runs of repeated cipher blocks in an encrypted log. CBC never gives the
// same ciphertext block twice in a row (that takes a 2^-128 chance), so two or
// more equal consecutive whole 16-byte blocks of a log are not encrypted data:
// zero bytes where a crash left a file longer than what was written to it,
// 0xFF bytes where erased flash was never written, or one block copied over
// and over. Their decrypted bytes are a 16-byte pattern repeated, which reads
// like text to the not-text judgement, so the ciphertext itself is judged.
//
// Blocks start at offsets that are multiples of 16; a final partial block is
// never part of a run. The texts vortelle-cat and both windows show are
// defined here.

#include "sysutil/File.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vortelle {

inline constexpr std::size_t kCipherBlockSize = 16;

enum class ERepeatedBlock {
    Zeros, // every byte 0x00
    Ones,  // every byte 0xFF
    Other, // any other 16 bytes
};

// Blocks [Offset, Offset + Length) of a log, all equal; Length is a multiple
// of 16, at least 32.
struct TRepeatedRun {
    std::uint64_t Offset = 0;
    std::uint64_t Length = 0;
    ERepeatedBlock Block = ERepeatedBlock::Zeros;
    std::uint64_t End() const noexcept { return Offset + Length; }
    friend bool operator==(const TRepeatedRun&, const TRepeatedRun&) = default;
};

// The runs of one log (or of one part of it), in order: the first few of
// them and the count of all, so that a hostile file cannot make the report
// grow without bound.
class TRepeatedBlocks {
public:
    static constexpr std::size_t kDefaultKept = 8;

    // Keeps the first Kept runs (at most kDefaultKept).
    explicit TRepeatedBlocks(std::size_t Kept = kDefaultKept) noexcept
        : fLimit(Kept < kDefaultKept ? Kept : kDefaultKept) {}

    // Adds Run, which starts at or after the start of every run added
    // before. A run that overlaps the last one added continues it: the same
    // blocks seen from both sides of a border between two scanned parts.
    void Add(const TRepeatedRun& Run) noexcept;
    // Adds every run of Later, a report of a later part (scanned from the
    // last block before that part on) with the same number of kept runs.
    void Append(const TRepeatedBlocks& Later) noexcept;

    bool Empty() const noexcept { return fCount == 0; }
    // The first runs, at most the number kept.
    std::span<const TRepeatedRun> Kept() const noexcept { return {fKept.data(), fKeptCount}; }
    // Every run, kept or not.
    std::uint64_t Count() const noexcept { return fCount; }
    // The last run; only when !Empty().
    const TRepeatedRun& Last() const noexcept { return fLast; }
    friend bool operator==(const TRepeatedBlocks&, const TRepeatedBlocks&) = default;

private:
    std::size_t fLimit;
    std::array<TRepeatedRun, kDefaultKept> fKept{};
    std::size_t fKeptCount = 0;
    std::uint64_t fCount = 0;
    TRepeatedRun fLast;
};

// Finds the runs in ciphertext fed in order, in pieces of any size, with
// constant memory.
class TRepeatedBlockScan {
public:
    // Offset is the log offset of the first byte to be fed, a multiple of 16.
    explicit TRepeatedBlockScan(std::uint64_t Offset = 0,
                                std::size_t Kept = TRepeatedBlocks::kDefaultKept);

    // The next bytes of the ciphertext, right after those fed before.
    void Feed(std::span<const std::uint8_t> Cipher) noexcept;
    // Ends a run still open at the last whole block fed and gives the runs
    // found. Feeding more after it goes on from there.
    const TRepeatedBlocks& Finish() noexcept;
    // The offset of the next byte to be fed.
    std::uint64_t Position() const noexcept { return fNextBlock + fPartialSize; }

private:
    void FeedBlocks(const std::uint8_t* Blocks, std::size_t Count) noexcept;
    void EndRun() noexcept;

    // The offset of the next whole block.
    std::uint64_t fNextBlock;
    // The last whole block fed (when fHasPrevious), and the bytes of an
    // unfinished one.
    std::array<std::uint8_t, kCipherBlockSize> fPrevious{};
    bool fHasPrevious = false;
    std::array<std::uint8_t, kCipherBlockSize> fPartial{};
    std::size_t fPartialSize = 0;
    // The run that goes on up to the last whole block fed: none when
    // fRunBlocks is 0.
    std::uint64_t fRunStart = 0;
    std::uint64_t fRunBlocks = 0;
    ERepeatedBlock fRunBlock = ERepeatedBlock::Zeros;
    TRepeatedBlocks fFound;
};

// The runs of the whole of File, read PieceSize (at least 16) bytes at a time.
// Throws the file's read errors and std::invalid_argument for a smaller
// PieceSize.
TRepeatedBlocks FindRepeatedBlocks(const TFile& File, std::size_t PieceSize = 256 * 1024);

// "512 KiB", "48 bytes", "1.5 MiB": exact below 10 KiB and for whole units,
// else one decimal, rounded down.
std::string ReadableSize(std::uint64_t Bytes);

// What Run means, in a log of LogSize bytes: "<size> of zero bytes from
// offset <X> to offset <Y>: not encrypted data", "... to the end: ..." when
// no whole block follows it, with "(the file may have been cut short by a
// crash)" for zero or 0xFF bytes there.
std::string RepeatedRunText(const TRepeatedRun& Run, std::uint64_t LogSize);
// The line after the kept runs when there are Count more: "<n> more runs of
// repeated 16-byte blocks further on: not encrypted data".
std::string MoreRepeatedRunsText(std::uint64_t Count);
// The viewer's notice for Found (not empty), one line: the first run's text,
// and how many more follow, with the last one's when it reaches the end.
std::string RepeatedBlocksNotice(const TRepeatedBlocks& Found, std::uint64_t LogSize);

} // namespace vortelle
