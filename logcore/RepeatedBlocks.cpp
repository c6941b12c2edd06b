#include "logcore/RepeatedBlocks.h"

#include "crypto/CpuFeatures.h"
#include "logcore/RepeatedBlockKernels.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vortelle {

void TRepeatedBlocks::Add(const TRepeatedRun& Run) noexcept {
    if (fCount > 0 && Run.Offset < fLast.End()) {
        fLast.Length = std::max(fLast.End(), Run.End()) - fLast.Offset;
        if (fCount <= fLimit) {
            fKept[fKeptCount - 1] = fLast;
        }
        return;
    }
    ++fCount;
    fLast = Run;
    if (fKeptCount < fLimit) {
        fKept[fKeptCount++] = Run;
    }
}

void TRepeatedBlocks::Append(const TRepeatedBlocks& Later) noexcept {
    for (const TRepeatedRun& run : Later.Kept()) {
        Add(run);
    }
    // The runs Later did not keep come after every kept one, so none of
    // them continues a run of this report, and this report keeps no more.
    if (Later.fCount > Later.fKeptCount) {
        fCount += Later.fCount - Later.fKeptCount;
        fLast = Later.fLast;
    }
}

namespace {

// A block as two 64-bit words: two loads and one test compare blocks.
struct TWords {
    std::uint64_t Low = 0;
    std::uint64_t High = 0;
};

inline TWords Load(const std::uint8_t* Block) noexcept {
    TWords words;
    std::memcpy(&words.Low, Block, 8);
    std::memcpy(&words.High, Block + 8, 8);
    return words;
}

inline std::uint64_t Difference(TWords A, TWords B) noexcept {
    return (A.Low ^ B.Low) | (A.High ^ B.High);
}

inline bool Same(TWords A, TWords B) noexcept {
    return Difference(A, B) == 0;
}

ERepeatedBlock KindOf(TWords Block) noexcept {
    if ((Block.Low | Block.High) == 0) {
        return ERepeatedBlock::Zeros;
    }
    if ((Block.Low & Block.High) == ~std::uint64_t{0}) {
        return ERepeatedBlock::Ones;
    }
    return ERepeatedBlock::Other;
}

// An index, First (at least 1) or further on, such that no block from First
// to before it equals the block before it: past the blocks the kernel of the
// preferred tier passes over.
std::size_t SkipDistinct(const std::uint8_t* Blocks, std::size_t Count, std::size_t First) {
    const std::uint8_t* const from = Blocks + (First - 1) * kCipherBlockSize;
    const std::size_t count = Count - (First - 1);
    switch (PreferredScanTier()) {
    case TScanTier::Portable:
        break;
#if defined(__x86_64__) || defined(__i386__)
    case TScanTier::Avx512:
        return First - 1 + scan_kernels::SkipDistinctAvx512(from, count);
#else
    default:
        break;
#endif
    }
    return First;
}

} // namespace

TRepeatedBlockScan::TRepeatedBlockScan(std::uint64_t Offset, std::size_t Kept)
    : fNextBlock(Offset), fFound(Kept) {}

void TRepeatedBlockScan::Feed(std::span<const std::uint8_t> Cipher) noexcept {
    // An empty span may have no bytes behind it at all, not even for a copy
    // of none.
    if (Cipher.empty()) {
        return;
    }
    if (fPartialSize > 0) {
        const std::size_t take = std::min(kCipherBlockSize - fPartialSize, Cipher.size());
        std::memcpy(fPartial.data() + fPartialSize, Cipher.data(), take);
        fPartialSize += take;
        Cipher = Cipher.subspan(take);
        if (fPartialSize < kCipherBlockSize) {
            return;
        }
        fPartialSize = 0;
        FeedBlocks(fPartial.data(), 1);
    }
    const std::size_t blocks = Cipher.size() / kCipherBlockSize;
    FeedBlocks(Cipher.data(), blocks);
    fPartialSize = Cipher.size() - blocks * kCipherBlockSize;
    std::memcpy(fPartial.data(), Cipher.data() + blocks * kCipherBlockSize, fPartialSize);
}

void TRepeatedBlockScan::FeedBlocks(const std::uint8_t* Blocks, std::size_t Count) noexcept {
    if (Count == 0) {
        return;
    }
    const auto at = [Blocks](std::size_t Index) { return Load(Blocks + Index * kCipherBlockSize); };
    const std::uint64_t base = fNextBlock;
    // Block i is compared with the one before it: block i - 1 here, or for
    // block 0 the last one of the bytes fed before.
    const auto before = [&](std::size_t Index) {
        return Index == 0 ? Load(fPrevious.data()) : at(Index - 1);
    };
    std::size_t i = fHasPrevious ? 0 : 1;
    while (i < Count) {
        if (fRunBlocks == 0) {
            if (i == 0) {
                if (!Same(before(0), at(0))) {
                    ++i;
                    continue;
                }
            } else {
                // Ciphertext: many blocks at a time with the vector
                // kernel, then four at a time until one equals the block
                // before it.
                i = SkipDistinct(Blocks, Count, i);
                while (i + 4 <= Count) {
                    const TWords b0 = at(i - 1);
                    const TWords b1 = at(i);
                    const TWords b2 = at(i + 1);
                    const TWords b3 = at(i + 2);
                    const TWords b4 = at(i + 3);
                    // One test for the four, without a branch for each.
                    const auto differs = [](const TWords& A, const TWords& B) {
                        return static_cast<unsigned>(Difference(A, B) != 0);
                    };
                    if ((differs(b0, b1) & differs(b1, b2) & differs(b2, b3) & differs(b3, b4)) !=
                        0) {
                        i += 4;
                    } else {
                        break;
                    }
                }
                while (i < Count && !Same(at(i - 1), at(i))) {
                    ++i;
                }
                if (i == Count) {
                    break;
                }
            }
            fRunStart = base + (i * kCipherBlockSize) - kCipherBlockSize;
            fRunBlocks = 2;
            fRunBlock = KindOf(at(i));
            ++i;
            continue;
        }
        // In a run: every block equal to the one before it is the run's block.
        const TWords run = before(i);
        while (i + 4 <= Count && ((Difference(run, at(i)) | Difference(run, at(i + 1)) |
                                   Difference(run, at(i + 2)) | Difference(run, at(i + 3))) == 0)) {
            fRunBlocks += 4;
            i += 4;
        }
        while (i < Count && Same(run, at(i))) {
            ++fRunBlocks;
            ++i;
        }
        if (i < Count) {
            EndRun();
        }
    }
    std::memcpy(fPrevious.data(), Blocks + (Count - 1) * kCipherBlockSize, kCipherBlockSize);
    fHasPrevious = true;
    fNextBlock = base + Count * kCipherBlockSize;
}

void TRepeatedBlockScan::EndRun() noexcept {
    fFound.Add({fRunStart, fRunBlocks * kCipherBlockSize, fRunBlock});
    fRunBlocks = 0;
}

const TRepeatedBlocks& TRepeatedBlockScan::Finish() noexcept {
    if (fRunBlocks > 0) {
        EndRun();
    }
    return fFound;
}

TRepeatedBlocks FindRepeatedBlocks(const TFile& File, std::size_t PieceSize) {
    if (PieceSize < kCipherBlockSize) {
        throw std::invalid_argument("FindRepeatedBlocks: piece size below one block");
    }
    TRepeatedBlockScan scan;
    std::vector<std::uint8_t> piece(PieceSize);
    const std::uint64_t size = File.Size();
    for (std::uint64_t offset = 0; offset < size;) {
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(PieceSize, size - offset));
        const std::span<std::uint8_t> bytes(piece.data(), length);
        File.ReadExactly(offset, bytes);
        scan.Feed(bytes);
        offset += length;
    }
    return scan.Finish();
}

std::string ReadableSize(std::uint64_t Bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (Bytes < 1024) {
        return std::to_string(Bytes) + (Bytes == 1 ? " byte" : " bytes");
    }
    std::size_t unit = 0;
    std::uint64_t scale = 1024;
    while (unit + 1 < std::size(kUnits) && Bytes / scale >= 1024) {
        scale *= 1024;
        ++unit;
    }
    const std::uint64_t whole = Bytes / scale;
    const std::uint64_t rest = Bytes % scale;
    if (rest == 0) {
        return std::to_string(whole) + " " + kUnits[unit];
    }
    if (Bytes < 10 * 1024) {
        return std::to_string(Bytes) + " bytes";
    }
    // One decimal, rounded down, without the product overflowing.
    const std::uint64_t tenth =
        scale <= UINT64_MAX / 10 ? rest * 10 / scale : rest / (scale / 10 + 1);
    return std::to_string(whole) + "." + std::to_string(tenth) + " " + kUnits[unit];
}

namespace {

const char* BytesOf(ERepeatedBlock Block) noexcept {
    switch (Block) {
    case ERepeatedBlock::Zeros:
        return "zero bytes";
    case ERepeatedBlock::Ones:
        return "0xFF bytes";
    case ERepeatedBlock::Other:
        break;
    }
    return "one 16-byte block repeated";
}

// True when no whole block of a log of LogSize bytes follows Run.
bool ReachesEnd(const TRepeatedRun& Run, std::uint64_t LogSize) noexcept {
    return Run.End() + kCipherBlockSize > LogSize;
}

// Where Run goes to, and what a run to the end of the file may mean.
std::string RunEnd(const TRepeatedRun& Run, std::uint64_t LogSize) {
    if (!ReachesEnd(Run, LogSize)) {
        return "to offset " + std::to_string(Run.End()) + ": not encrypted data";
    }
    // Zeros are what a crash leaves where a file was made longer but its
    // data never written; 0xFF bytes are erased flash never written.
    const char* const hint =
        Run.Block == ERepeatedBlock::Other ? "" : " (the file may have been cut short by a crash)";
    return std::string("to the end: not encrypted data") + hint;
}

} // namespace

std::string RepeatedRunText(const TRepeatedRun& Run, std::uint64_t LogSize) {
    return ReadableSize(Run.Length) + " of " + BytesOf(Run.Block) + " from offset " +
           std::to_string(Run.Offset) + " " + RunEnd(Run, LogSize);
}

std::string MoreRepeatedRunsText(std::uint64_t Count) {
    return std::to_string(Count) + (Count == 1 ? " more run" : " more runs") +
           " of repeated 16-byte blocks further on: not encrypted data";
}

std::string RepeatedBlocksNotice(const TRepeatedBlocks& Found, std::uint64_t LogSize) {
    const TRepeatedRun& first = Found.Kept().front();
    std::string notice = RepeatedRunText(first, LogSize);
    if (Found.Count() > 1) {
        const std::uint64_t more = Found.Count() - 1;
        notice += ", and " + std::to_string(more) + (more == 1 ? " more run" : " more runs") +
                  " further on";
        if (ReachesEnd(Found.Last(), LogSize)) {
            notice += ", the last " + ReadableSize(Found.Last().Length) + " of " +
                      BytesOf(Found.Last().Block) + " from offset " +
                      std::to_string(Found.Last().Offset) + " " + RunEnd(Found.Last(), LogSize);
        }
    }
    return notice;
}

} // namespace vortelle
