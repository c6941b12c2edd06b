#pragma once

// vortelle-cat --since/--until: the entries of a log whose head line's time
// lies in a range, each whole (its head line and the continuation lines
// after it), their bytes exactly as they come, line breaks included; with a
// least level as well, only the entries at that level or above. Entries
// without a time of their own (a head without a timestamp, and the lines
// before the log's first head) are left out. The plain text streams through
// in pieces of any size, in constant memory: the shape of head lines and the
// form of the timestamps are learnt from the first bytes, and a line is
// decided from its first kLevelBytes bytes.

#include "crypto/SecureWipe.h"
#include "logcore/EntryShape.h"
#include "logcore/LevelMemo.h"
#include "logcore/LineCursor.h"
#include "logcore/LineLevel.h"
#include "logcore/LogTime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vortelle {

class TPartThreads;

// What the filter keeps: entries from Since to Until (each inclusive at the
// precision given, either may be missing), at Least or above when given.
struct TTimeRange {
    std::optional<TTimeQuery> Since;
    std::optional<TTimeQuery> Until;
    std::optional<ELevel> Least;
};

class TTimeFilter {
public:
    // Takes bytes to write, in order. May throw.
    using TWrite = std::function<void(std::span<const std::uint8_t> Bytes)>;
    // Takes a notice for the user (what is assumed where the log's times
    // leave the date or the year unsaid), once per log. May throw.
    using TNotice = std::function<void(const std::string& Text)>;

    // The bytes the shape of head lines and the timestamps' form are learnt
    // from before any is written.
    static constexpr std::size_t kDefaultLearnBytes = std::size_t{64} << 10;
    // A piece of at least this many bytes is shared out among the threads.
    static constexpr std::size_t kDefaultShareBytes = std::size_t{256} << 10;
    // The lines after the first bytes that timestamps are looked for in,
    // while none showed one.
    static constexpr std::uint32_t kLateTimeSamples = 16384;

    // Keeps the entries of Range; heads and timestamps are learnt from the
    // first LearnBytes bytes of the log (at least 1), and the timestamps from
    // up to kLateTimeSamples lines after them while none showed one. Once a
    // time was met, the lines of a piece of ShareBytes or more are walked in
    // parts on Threads threads (the caller's among them) and the parts
    // joined in order.
    // BlockBytes: how far ahead line breaks are marked at a time
    // (TLineCursor). Year: the year of times that leave it unsaid.
    TTimeFilter(const TTimeRange& Range, TNotice Notice,
                std::size_t LearnBytes = kDefaultLearnBytes, unsigned Threads = 1,
                std::size_t ShareBytes = kDefaultShareBytes,
                std::size_t BlockBytes = TLineCursor::kDefaultBlockBytes,
                int Year = CurrentLocalYear());
    // Ends the threads and wipes what it keeps of the plain text.
    ~TTimeFilter();
    TTimeFilter(const TTimeFilter&) = delete;
    TTimeFilter& operator=(const TTimeFilter&) = delete;

    // Takes the next bytes of the log and writes through Write the bytes of
    // the kept lines decided so far. Piece may be written to: the kept bytes
    // are moved to its front. An error of Write or Notice is thrown.
    void Feed(std::span<std::uint8_t> Piece, const TWrite& Write);
    // The log ended: writes what is left of the kept lines (a last line
    // without a break).
    void Finish(const TWrite& Write);

    // Whether a head line with a timestamp of the log's form was met: when
    // none was, nothing was written.
    bool SawTime() const noexcept { return fResolved; }

private:
    // The days of a log whose times are times of day alone, counted in file
    // order from a known point: Base days, and the day counter walked on
    // from the last time before it.
    struct TDays {
        TDayCounter Counter = TDayCounter();
        std::int64_t Base = 0;
        std::int64_t Last = 0;
        bool Any = false;

        // The days counted from Days, the last time before being Last (when
        // Any).
        static TDays After(std::int64_t Days, bool Any, std::int64_t Last) noexcept;
        // TimeOfDay, the next head's time in order, on its day.
        std::int64_t Next(TLogTime TimeOfDay) noexcept;
        std::int64_t Days() const noexcept { return Base + Counter.Days(); }
    };

    void LearnFrom(std::span<const std::uint8_t> Bytes) noexcept;
    void Scan(std::span<std::uint8_t> Bytes, const TWrite& Write);
    bool Keeps(std::string_view Line);
    // The time of a head line on the log's scale, days counted through Days
    // for times of day (its timestamp read through Memo, the walk's); none
    // when it has no timestamp.
    std::optional<std::int64_t> HeadTime(std::string_view Line, TDays& Days,
                                         TTimeMemo& Memo) const noexcept;
    // Whether an entry of level Own is kept by the level asked for (any
    // when none was).
    bool LevelKept(ELevel Own) const noexcept;
    bool InRange(ELevel Own, std::int64_t Micros) const noexcept;
    // Puts the range on the log's scale once its first time is known.
    void Resolve(std::int64_t FirstMicros);
    void ScanShared(std::uint8_t* Data, std::size_t From, std::size_t To, const TWrite& Write);
    void WalkPart(std::size_t Index) noexcept;
    void CountPartDays(std::size_t Index) noexcept;

    // One part of a piece walked on its own: its lines from Begin to End
    // (just after an LF). The lines before its first head stay at
    // [Begin, LeadEnd), since whether they are kept is the previous part's
    // matter; the lines it keeps after them are moved down to
    // [LeadEnd, KeptEnd). Kept: whether the entry it ends in is kept, when it
    // SawHead. For times of day, the days are counted first: the part's
    // first and last time, the days it counts from its first, and the days
    // it starts from (Days), known once the parts before it are.
    struct alignas(64) TPart {
        std::size_t Begin = 0;
        std::size_t End = 0;
        std::size_t LeadEnd = 0;
        std::size_t KeptEnd = 0;
        bool SawHead = false;
        bool Kept = false;
        bool Timed = false;
        std::int64_t First = 0;
        std::int64_t Last = 0;
        std::int64_t OwnDays = 0;
        TDays Days;
    };
    static constexpr std::size_t kMaxParts = 64;

    TTimeRange fRange;
    TNotice fNotice;
    std::size_t fLearnBytes;
    std::size_t fShareBytes;
    std::size_t fBlockBytes;
    std::unique_ptr<TPartThreads> fThreads;
    std::uint8_t* fSharedData = nullptr;
    std::array<TPart, kMaxParts> fParts{};
    bool fCountingDays = false;
    bool fLearning = true;
    TWiped<std::string> fLearnt;
    TEntryShape fShape;
    TTimeForm fTimes;
    // The lines after the first bytes the timestamps are still learnt from
    // while none showed one: a log of none is read to its end at the speed
    // of one that has them.
    std::uint32_t fTimeSamplesLeft = kLateTimeSamples;
    TLevelMemo fMemo;
    TTimeMemo fTimeMemo;
    // The range on the log's scale, once its first time was met.
    bool fResolved = false;
    std::int64_t fFrom = 0;
    std::int64_t fTo = 0;
    TDays fDays;
    // Whether the entry the last line belongs to is kept (none before the
    // first head).
    bool fEntryKept = false;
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

// The civil date of Days after 1970-01-01, as "2026-12-14".
std::string DateText(std::int64_t Days);

} // namespace vortelle
