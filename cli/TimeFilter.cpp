#include "cli/TimeFilter.h"

#include "cli/PartThreads.h"
#include "logcore/LineBreaks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace vortelle {

namespace {

std::string_view AsText(const std::uint8_t* Data, std::size_t Size) noexcept {
    return {reinterpret_cast<const char*>(Data), Size};
}

std::int64_t FloorDays(std::int64_t Micros) noexcept {
    return Micros >= 0 ? Micros / kMicrosPerDay : -((-Micros + kMicrosPerDay - 1) / kMicrosPerDay);
}

// Whether a day is counted between Last and Next, two times of day in order.
bool DayBetween(std::int64_t Last, std::int64_t Next) noexcept {
    TDayCounter counter;
    counter.Next(TLogTime{Last, false});
    counter.Next(TLogTime{Next, false});
    return counter.Days() == 1;
}

} // namespace

std::string DateText(std::int64_t Days) {
    // H. Hinnant's civil_from_days.
    const std::int64_t z = Days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(year), month, day);
    return text;
}

TTimeFilter::TDays TTimeFilter::TDays::After(std::int64_t Days, bool Any,
                                             std::int64_t Last) noexcept {
    TDays days;
    days.Base = Days;
    if (Any) {
        // The counter walks on from the last time: the next one a day later
        // when it goes back over midnight.
        days.Counter.Next(TLogTime{Last, false});
        days.Last = Last;
        days.Any = true;
    }
    return days;
}

std::int64_t TTimeFilter::TDays::Next(TLogTime TimeOfDay) noexcept {
    Last = TimeOfDay.Micros;
    Any = true;
    return Counter.Next(TimeOfDay).Micros + Base * kMicrosPerDay;
}

TTimeFilter::TTimeFilter(const TTimeRange& Range, TNotice Notice, std::size_t LearnBytes,
                         unsigned Threads, std::size_t ShareBytes, std::size_t BlockBytes, int Year)
    : fRange(Range), fNotice(std::move(Notice)), fLearnBytes(std::max<std::size_t>(LearnBytes, 1)),
      fShareBytes(std::max<std::size_t>(ShareBytes, 1)), fBlockBytes(BlockBytes), fTimes(Year) {
    // Reserved once: a string that grew would leave its old buffer unwiped.
    fLearnt->reserve(fLearnBytes);
    if (Threads >= 2) {
        fThreads = std::make_unique<TPartThreads>(Threads, [this](std::size_t Part) {
            if (fCountingDays) {
                CountPartDays(Part);
            } else {
                WalkPart(Part);
            }
        });
    }
}

TTimeFilter::~TTimeFilter() {
    // The memo holds the starts of lines of the plain text.
    fThreads.reset();
    SecureWipeObject(fMemo);
}

void TTimeFilter::Resolve(std::int64_t FirstMicros) {
    fResolved = true;
    std::optional<TTimeQuery> since = fRange.Since;
    std::optional<TTimeQuery> until = fRange.Until;
    if (fTimes.UnsaidYear()) {
        fNotice("the log's times have no year; " + std::to_string(fTimes.Year()) + " is assumed");
    }
    if (fTimes.UnsaidDate()) {
        // The log's times are on day 0 and the days counted from it: a date
        // given is taken to be the log's first day.
        const TTimeQuery* const dated = since && since->HasDate   ? &*since
                                        : until && until->HasDate ? &*until
                                                                  : nullptr;
        if (dated != nullptr) {
            const std::int64_t day = FloorDays(dated->Value.Micros);
            for (std::optional<TTimeQuery>* bound : {&since, &until}) {
                if (*bound && (*bound)->HasDate) {
                    (*bound)->Value.Micros -= day * kMicrosPerDay;
                }
            }
            fNotice("the log's times have no date; its first day is taken to be " + DateText(day));
        } else {
            fNotice("the log's times have no date; a time of day is taken on the log's first "
                    "day, and a day is counted each time the times go back over midnight");
        }
    }
    const TLogTime first{FirstMicros, false};
    if (since && !since->HasDate) {
        since = OnLogDay(*since, first);
    }
    if (until && !until->HasDate) {
        until = OnLogDay(*until, first);
        // "--since 23:00 --until 01:00": up to one in the night after.
        if (since && until->LastMicros() < since->FirstMicros()) {
            until->Value.Micros += kMicrosPerDay;
        }
    }
    fFrom = since ? since->FirstMicros() : std::numeric_limits<std::int64_t>::min();
    fTo = until ? until->LastMicros() : std::numeric_limits<std::int64_t>::max();
}

std::optional<std::int64_t> TTimeFilter::HeadTime(std::string_view Line, TDays& Days,
                                                  TTimeMemo& Memo) const noexcept {
    const std::optional<TLogTime> time = fTimes.TimeOf(Line, Memo);
    if (!time) {
        return std::nullopt;
    }
    return fTimes.UnsaidDate() ? Days.Next(*time) : time->Micros;
}

bool TTimeFilter::LevelKept(ELevel Own) const noexcept {
    return !fRange.Least || (Own != ELevel::None && Own >= *fRange.Least);
}

bool TTimeFilter::InRange(ELevel Own, std::int64_t Micros) const noexcept {
    return LevelKept(Own) && Micros >= fFrom && Micros <= fTo;
}

bool TTimeFilter::Keeps(std::string_view Line) {
    // A log whose first bytes show no head or no timestamp (a long banner)
    // learns from the lines that follow until one shows; nothing is kept
    // before a time was met, so nothing written changes its mind.
    if (!fShape.KnowsHeads()) {
        fShape.Learn(Line);
    }
    if (fTimes.FormCount() == 0 && fTimeSamplesLeft > 0) {
        fTimes.Learn(Line);
        --fTimeSamplesLeft;
    }
    ELevel own = ELevel::None;
    if (!fShape.StartsEntry(Line, own, fMemo)) {
        return fEntryKept;
    }
    if (fResolved && !LevelKept(own) && !fTimes.UnsaidDate()) {
        fEntryKept = false;
        return false;
    }
    const std::optional<std::int64_t> time = HeadTime(Line, fDays, fTimeMemo);
    if (time && !fResolved) {
        Resolve(*time);
    }
    fEntryKept = time && InRange(own, *time);
    return fEntryKept;
}

void TTimeFilter::CountPartDays(std::size_t Index) noexcept {
    TPart part = fParts[Index];
    TDays days;
    TLevelMemo memo;
    TTimeMemo timeMemo;
    TLineCursor lines(fSharedData, part.Begin, part.End, part.End, fBlockBytes);
    TCursorLine line;
    while (lines.Next(line)) {
        const std::string_view text = AsText(fSharedData + line.Start, line.End - line.Start);
        ELevel own = ELevel::None;
        if (!fShape.StartsEntry(text, own, memo)) {
            continue;
        }
        if (const std::optional<TLogTime> time = fTimes.TimeOf(text, timeMemo)) {
            if (!days.Any) {
                part.First = time->Micros;
            }
            days.Next(*time);
        }
    }
    part.Timed = days.Any;
    part.Last = days.Last;
    part.OwnDays = days.Counter.Days();
    fParts[Index] = part;
    SecureWipeObject(memo);
}

void TTimeFilter::WalkPart(std::size_t Index) noexcept {
    // Walked in locals of this thread, and only the outcome is stored beside
    // the other parts'.
    std::uint8_t* const data = fSharedData;
    TPart part = fParts[Index];
    TLevelMemo memo;
    TTimeMemo timeMemo;
    std::size_t out = part.Begin;
    std::size_t leadEnd = part.Begin;
    bool sawHead = false;
    bool kept = false;
    const bool dated = !fTimes.UnsaidDate();
    TLineCursor lines(data, part.Begin, part.End, part.End, fBlockBytes);
    TCursorLine line;
    while (lines.Next(line)) {
        const std::size_t i = line.Start;
        const std::size_t to = line.Next;
        const std::string_view text = AsText(data + i, line.End - i);
        ELevel own = ELevel::None;
        if (fShape.StartsEntry(text, own, memo)) {
            sawHead = true;
            // A dated time is read only for an entry at the level asked
            // for; times of day are all read, to count the days.
            if (!dated || LevelKept(own)) {
                const std::optional<std::int64_t> time = HeadTime(text, part.Days, timeMemo);
                kept = time && InRange(own, *time);
            } else {
                kept = false;
            }
        }
        if (!sawHead) {
            out = to;
            leadEnd = to;
        } else if (kept) {
            if (out != i) {
                std::memmove(data + out, data + i, to - i);
            }
            out += to - i;
        }
    }
    part.LeadEnd = leadEnd;
    part.KeptEnd = out;
    part.SawHead = sawHead;
    part.Kept = kept;
    fParts[Index] = part;
    SecureWipeObject(memo);
}

void TTimeFilter::ScanShared(std::uint8_t* Data, std::size_t From, std::size_t To,
                             const TWrite& Write) {
    const std::size_t count = std::min<std::size_t>(
        {fThreads->Count() * 4, std::max<std::size_t>((To - From) / (fShareBytes / 8 + 1), 1),
         kMaxParts});
    fSharedData = Data;
    // Each part ends just after an LF, so that no break is cut.
    std::size_t made = 0;
    std::size_t begin = From;
    for (std::size_t k = 1; k <= count && begin < To; ++k) {
        std::size_t end = To;
        if (k < count) {
            const std::size_t nominal = std::max(begin, From + (To - From) * k / count);
            const void* lf = std::memchr(Data + nominal, '\n', To - nominal);
            end = lf == nullptr
                      ? To
                      : static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - Data) + 1;
        }
        TPart part;
        part.Begin = begin;
        part.End = end;
        part.LeadEnd = begin;
        part.KeptEnd = begin;
        fParts[made++] = part;
        begin = end;
    }
    if (fTimes.UnsaidDate()) {
        // The days a part starts from are those of the parts before it, and
        // one more where its first time goes back over midnight from their
        // last: counted apart, joined in order, and then the parts walked.
        fCountingDays = true;
        fThreads->Run(made);
        fCountingDays = false;
        std::int64_t days = fDays.Days();
        bool any = fDays.Any;
        std::int64_t last = fDays.Last;
        for (std::size_t k = 0; k < made; ++k) {
            TPart& part = fParts[k];
            part.Days = TDays::After(days, any, last);
            if (part.Timed) {
                days += (any && DayBetween(last, part.First) ? 1 : 0) + part.OwnDays;
                any = true;
                last = part.Last;
            }
        }
        fDays = TDays::After(days, any, last);
    }
    fThreads->Run(made);
    // The lines that open a part belong to the entry the parts before it
    // end in.
    bool before = fEntryKept;
    for (std::size_t k = 0; k < made; ++k) {
        const TPart& part = fParts[k];
        const std::size_t from = before ? part.Begin : part.LeadEnd;
        if (part.KeptEnd > from) {
            Write(std::span<const std::uint8_t>(Data + from, part.KeptEnd - from));
        }
        if (part.SawHead) {
            before = part.Kept;
        }
    }
    fEntryKept = before;
    fLastKept = before;
}

void TTimeFilter::LearnFrom(std::span<const std::uint8_t> Bytes) noexcept {
    ForEachLineHead(Bytes, kLevelBytes, [this](const std::uint8_t* Head, std::size_t Length) {
        const std::string_view line = AsText(Head, Length);
        fShape.Learn(line);
        fTimes.Learn(line);
    });
}

void TTimeFilter::Feed(std::span<std::uint8_t> Piece, const TWrite& Write) {
    if (!fLearning) {
        Scan(Piece, Write);
        return;
    }
    if (fLearnt->empty() && Piece.size() >= fLearnBytes) {
        LearnFrom(Piece.first(fLearnBytes));
        fLearning = false;
        Scan(Piece, Write);
        return;
    }
    const std::size_t taken = std::min(Piece.size(), fLearnBytes - fLearnt->size());
    fLearnt->append(reinterpret_cast<const char*>(Piece.data()), taken);
    if (fLearnt->size() < fLearnBytes) {
        return;
    }
    std::span<std::uint8_t> learnt(reinterpret_cast<std::uint8_t*>(fLearnt->data()),
                                   fLearnt->size());
    LearnFrom(learnt);
    fLearning = false;
    Scan(learnt, Write);
    fLearnt.Wipe();
    Scan(Piece.subspan(taken), Write);
}

void TTimeFilter::Finish(const TWrite& Write) {
    if (fLearning) {
        std::span<std::uint8_t> learnt(reinterpret_cast<std::uint8_t*>(fLearnt->data()),
                                       fLearnt->size());
        LearnFrom(learnt);
        fLearning = false;
        Scan(learnt, Write);
        fLearnt.Wipe();
    }
    if (fInLine && !fDecided && Keeps(AsText(fHead->data(), fHeadSize))) {
        Write(std::span<const std::uint8_t>(fHead->data(), fHeadSize));
    }
    fInLine = false;
    fHeadSize = 0;
    SecureWipeObject(*fHead);
}

void TTimeFilter::Scan(std::span<std::uint8_t> Bytes, const TWrite& Write) {
    std::uint8_t* const data = Bytes.data();
    const std::size_t n = Bytes.size();
    if (n == 0) {
        return;
    }
    // Kept bytes are moved down to data[flushed, out) and written at the end.
    std::size_t out = 0;
    std::size_t flushed = 0;
    const auto keep = [&](std::size_t From, std::size_t To) {
        if (out != From) {
            std::memmove(data + out, data + From, To - From);
        }
        out += To - From;
    };
    // The end of the break that starts at Break (< n).
    const auto breakEnd = [&](std::size_t Break) {
        if (data[Break] == '\r') {
            if (Break + 1 == n) {
                fAfterCR = true;
                return n;
            }
            return data[Break + 1] == '\n' ? Break + 2 : Break + 1;
        }
        return Break + 1;
    };

    std::size_t i = 0;
    if (fAfterCR) {
        fAfterCR = false;
        if (data[0] == '\n') {
            if (fLastKept) {
                keep(0, 1);
            }
            i = 1;
        }
    }
    if (fInLine) {
        const std::size_t end = FindBreakByte(data, i, n);
        if (!fDecided) {
            const std::size_t taken = std::min(end - i, kLevelBytes - fHeadSize);
            std::memcpy(fHead->data() + fHeadSize, data + i, taken);
            fHeadSize += taken;
            i += taken;
            if (fHeadSize == kLevelBytes || end < n) {
                fDecided = true;
                fKeep = Keeps(AsText(fHead->data(), fHeadSize));
                if (fKeep) {
                    Write(std::span<const std::uint8_t>(fHead->data(), fHeadSize));
                }
            }
        }
        if (fDecided) {
            const std::size_t to = end < n ? breakEnd(end) : n;
            if (fKeep) {
                keep(i, to);
            }
            i = to;
            if (end < n) {
                fLastKept = fKeep;
                fInLine = false;
                fDecided = false;
                fHeadSize = 0;
            }
        }
    }
    // Many whole lines, of a log whose heads are known: walked in parts at
    // once, written in order, and the rest goes on from the last LF.
    if (fThreads && fResolved && fShape.KnowsHeads() && n - i >= fShareBytes) {
        std::size_t last = n;
        while (last > i && data[last - 1] != '\n') {
            --last;
        }
        if (last - i >= fShareBytes) {
            if (out > 0) {
                Write(std::span<const std::uint8_t>(data, out));
            }
            ScanShared(data, i, last, Write);
            i = last;
            out = last;
            flushed = last;
        }
    }
    TLineCursor lines(data, i, n, n, fBlockBytes);
    TCursorLine line;
    while (lines.Next(line)) {
        i = line.Start;
        const std::size_t end = line.End;
        if (end == n) {
            // A line that goes on in the next piece: decided now when its
            // start is all that is looked at, else once more of it came.
            fInLine = true;
            if (n - i >= kLevelBytes) {
                fDecided = true;
                fKeep = Keeps(AsText(data + i, kLevelBytes));
                if (fKeep) {
                    keep(i, n);
                }
            } else {
                fDecided = false;
                fHeadSize = n - i;
                std::memcpy(fHead->data(), data + i, fHeadSize);
            }
            break;
        }
        const bool kept = Keeps(AsText(data + i, end - i));
        const std::size_t to = line.Next;
        // A CR that ends the piece may pair with an LF that starts the next.
        fAfterCR = end + 1 == n && data[end] == '\r';
        if (kept) {
            keep(i, to);
        }
        fLastKept = kept;
    }
    if (out > flushed) {
        Write(std::span<const std::uint8_t>(data + flushed, out - flushed));
    }
}

} // namespace vortelle
