#pragma once

// vortelle-cat --level: the entries of a log at a level or above, each whole
// (its head line and the continuation lines after it), their bytes exactly
// as they come, line breaks included. Lines of entries with no level are
// left out. The plain text streams through in pieces of any size, in
// constant memory: the shape of head lines is learnt from the first bytes,
// and a line is decided from its first kLevelBytes bytes.

#include "crypto/SecureWipe.h"
#include "logcore/EntryShape.h"
#include "logcore/LineCursor.h"
#include "logcore/LineLevel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace vortelle {

class TPartThreads;

class TLevelFilter {
public:
    // Takes bytes to write, in order. May throw.
    using TWrite = std::function<void(std::span<const std::uint8_t> Bytes)>;

    // The bytes the shape of head lines is learnt from before any is written.
    static constexpr std::size_t kDefaultLearnBytes = std::size_t{64} << 10;

    // A piece of at least this many bytes is shared out among the threads.
    static constexpr std::size_t kDefaultShareBytes = std::size_t{256} << 10;

    // Keeps the entries at Least or above (Least is not None); head lines
    // are learnt from the first LearnBytes bytes of the log (at least 1),
    // and from the lines after them while none of those showed a head.
    // Once the heads are known, the lines of a piece of ShareBytes or more
    // are walked in parts on Threads threads (the caller's among them) and
    // the parts joined in order. BlockBytes: how far ahead line breaks are
    // marked at a time (TLineCursor).
    explicit TLevelFilter(ELevel Least, std::size_t LearnBytes = kDefaultLearnBytes,
                          unsigned Threads = 1, std::size_t ShareBytes = kDefaultShareBytes,
                          std::size_t BlockBytes = TLineCursor::kDefaultBlockBytes);
    // Ends the threads.
    ~TLevelFilter();
    TLevelFilter(const TLevelFilter&) = delete;
    TLevelFilter& operator=(const TLevelFilter&) = delete;

    // Takes the next bytes of the log and writes through Write the bytes of
    // the kept lines decided so far. Piece may be written to: the kept bytes
    // are moved to its front. An error of Write is thrown.
    void Feed(std::span<std::uint8_t> Piece, const TWrite& Write);
    // The log ended: writes what is left of the kept lines (a last line
    // without a break).
    void Finish(const TWrite& Write);

private:
    void LearnFrom(std::span<const std::uint8_t> Bytes) noexcept;
    void Scan(std::span<std::uint8_t> Bytes, const TWrite& Write);
    bool Keeps(std::string_view Line) noexcept;
    bool Keeps(ELevel Level) const noexcept { return Level != ELevel::None && Level >= fLeast; }
    // Walks the whole lines of Bytes[From, To) (To just after an LF) in
    // parts at once and writes what they keep; Bytes[From, To) may be
    // written to.
    void ScanShared(std::uint8_t* Data, std::size_t From, std::size_t To, const TWrite& Write);

    // Walks the part fParts[Index] of fSharedData.
    void WalkPart(std::size_t Index) noexcept;

    // One part of a piece walked on its own: its lines from Begin to End
    // (just after an LF). The lines before its first head stay where they
    // are, at [Begin, LeadEnd), since their entry's level is the previous
    // part's; the lines it keeps after them are moved down to
    // [LeadEnd, KeptEnd). Level is the level of the entry it ends in, when
    // it SawHead.
    struct alignas(64) TPart {
        std::size_t Begin = 0;
        std::size_t End = 0;
        std::size_t LeadEnd = 0;
        std::size_t KeptEnd = 0;
        bool SawHead = false;
        ELevel Level = ELevel::None;
    };
    static constexpr std::size_t kMaxParts = 64;

    ELevel fLeast;
    std::size_t fLearnBytes;
    std::size_t fShareBytes;
    std::size_t fBlockBytes;
    std::unique_ptr<TPartThreads> fThreads;
    // The piece being walked in parts, and its parts, each on a cache line
    // of its own.
    std::uint8_t* fSharedData = nullptr;
    std::array<TPart, kMaxParts> fParts{};
    bool fLearning = true;
    // The first bytes of the log, while the shape is learnt from them.
    TWiped<std::string> fLearnt;
    TEntryShape fShape;
    TLevelWalk fWalk;
    // The start of a line that began in an earlier piece and is not decided
    // yet.
    TWiped<std::array<std::uint8_t, kLevelBytes>> fHead;
    std::size_t fHeadSize = 0;
    bool fInLine = false;
    bool fDecided = false;
    bool fKeep = false;
    // The last line ended with a CR at the end of a piece: an LF that opens
    // the next piece belongs to its break.
    bool fAfterCR = false;
    bool fLastKept = false;
};

} // namespace vortelle
