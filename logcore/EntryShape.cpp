#include "logcore/EntryShape.h"

namespace vortelle {

namespace {

// Bytes of a line's start and classes of its shape looked at.
constexpr std::size_t kStartBytes = 24;
constexpr std::size_t kStartClasses = 8;

inline bool IsDigit(char C) noexcept {
    return C >= '0' && C <= '9';
}
inline bool IsLetter(char C) noexcept {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}
inline bool IsBlank(char C) noexcept {
    return C == ' ' || C == '\t';
}

std::string_view WithoutMark(std::string_view Line) noexcept {
    return Line.substr(0, 3) == "\xEF\xBB\xBF" ? Line.substr(3) : Line;
}

// The shape of a line's first field: each run of digits is '0', each run of
// letters 'a', any other byte itself, up to the first blank or '|', packed
// one class a byte. "2024-05-01" and "2023-12-31" are both "0-0-0"; a JSON
// object is "{" whatever its first key. 0 for a line that starts blank.
std::uint64_t StartOf(std::string_view Line) noexcept {
    std::uint64_t start = 0;
    std::size_t classes = 0;
    char last = 0;
    const std::size_t end = Line.size() < kStartBytes ? Line.size() : kStartBytes;
    for (std::size_t i = 0; i < end && classes < kStartClasses; ++i) {
        const char c = Line[i];
        if (IsBlank(c) || c == '|') {
            break;
        }
        const char cls = IsDigit(c) ? '0' : IsLetter(c) ? 'a' : c;
        if ((cls == '0' || cls == 'a') && cls == last) {
            continue;
        }
        start |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(cls)) << (8 * classes);
        ++classes;
        last = cls;
        if (c == '{') {
            break;
        }
    }
    return start;
}

// Whether a start may mark heads: one that begins with a word ("a:",
// "a.a.a:") is also the start of an exception's own line ("ValueError:",
// "java.lang.IllegalStateException:"), which continues an entry.
bool MarksHeads(std::uint64_t Start) noexcept {
    if (Start == 0) {
        return false;
    }
    if ((Start & 0xFF) != 'a') {
        return true;
    }
    for (std::uint64_t rest = Start; rest != 0; rest >>= 8) {
        if ((rest & 0xFF) == '=' || (rest & 0xFF) == '0') {
            return true;
        }
    }
    return false;
}

// Lines of stack traces that are never heads, whatever their start.
bool IsTraceLine(std::string_view Line) noexcept {
    if (Line.empty()) {
        return false;
    }
    const char c = Line.front();
    if (c != 'C' && c != '-' && c != '.' && c != 'T' && c != 'D') {
        return false;
    }
    return Line.starts_with("Caused by:") || Line.starts_with("--- End of ") ||
           Line.starts_with("...") || Line.starts_with("Traceback (most recent call last):") ||
           Line.starts_with("During handling of the above exception") ||
           Line.starts_with("The above exception was the direct cause");
}

} // namespace

void TEntryShape::Learn(std::span<const std::string_view> Samples) noexcept {
    for (const std::string_view sample : Samples) {
        Learn(sample);
    }
}

void TEntryShape::Learn(std::string_view Sample) noexcept {
    const std::string_view line = WithoutMark(Sample);
    if (line.empty() || IsBlank(line.front()) || IsTraceLine(line)) {
        return;
    }
    // The timestamps are learnt from the first kTimeSamples lines: a caller
    // that goes on learning while no head shows (a long banner, a log of
    // none) pays for no more.
    if (fLines < kTimeSamples) {
        ++fLines;
        fTimes.Learn(line);
        if (LeadsWithTime(line)) {
            ++fTimedLines;
        }
        fTimedHeads = fTimedLines >= 2 && std::uint64_t{fTimedLines} * 4 >= fLines;
    }
    const TLevelToken token = FindLevelToken(line);
    if (token.Level == ELevel::None) {
        // A line that starts with a number of its own (a timestamp, an
        // address, a pid: an access log's line beside an error log's) starts
        // an entry without a level, not the entry above it. Only lines with
        // a level tell that the log has heads at all.
        const TStart start = StartOf(line);
        if ((start & 0xFF) == '0' && !Knows(start) && fStartCount < kMaxStarts) {
            fStarts[fStartCount++] = start;
        }
        return;
    }
    fKnowsHeads = true;
    if (line.front() == '{') {
        TTimeForm own(2000);
        own.Learn(line);
        ++fJsonLines;
        fJsonTimedLines += own.FormCount() > 0 ? 1 : 0;
        fJsonHeads = fJsonTimedLines * 2 > fJsonLines;
    }
    // A line that starts with its level is a head by that level alone.
    if (token.Offset == 0) {
        return;
    }
    const TStart start = StartOf(line);
    if (MarksHeads(start) && !Knows(start) && fStartCount < kMaxStarts) {
        fStarts[fStartCount++] = start;
    }
}

bool TEntryShape::Knows(TStart Start) const noexcept {
    for (std::size_t i = 0; i < fStartCount; ++i) {
        if (fStarts[i] == Start) {
            return true;
        }
    }
    return false;
}

bool TEntryShape::LeadsWithTime(std::string_view Line) const noexcept {
    if (fTimes.FormCount() == 0 || Line.empty()) {
        return false;
    }
    // The first byte rules out most lines that are not heads (a trace's
    // "at", an exception's name) before a timestamp is read.
    switch (fTimes.Place()) {
    case ETimePlace::Start:
        if (fTimes.Form() == ETimeForm::Syslog ? !IsLetter(Line.front()) : !IsDigit(Line.front())) {
            return false;
        }
        break;
    case ETimePlace::AfterPri:
        if (Line.front() != '<') {
            return false;
        }
        break;
    case ETimePlace::AfterLetter:
        if (Line.size() < 2 || !IsLetter(Line.front()) || !IsDigit(Line[1])) {
            return false;
        }
        break;
    case ETimePlace::Bracket:
        if (Line.front() != '[') {
            return false;
        }
        break;
    case ETimePlace::Field:
    case ETimePlace::Offset:
        // Further in than a line's start: a JSON field, a time after a host
        // name.
        return false;
    }
    return fTimes.TimeOf(Line).has_value();
}

bool TEntryShape::StartsEntry(std::string_view Line) const noexcept {
    ELevel own = ELevel::None;
    return StartsEntry(Line, own);
}

template <class TLevelOf>
bool TEntryShape::Starts(std::string_view Line, ELevel& Own, TLevelOf&& LevelOf) const noexcept {
    if (!KnowsHeads()) {
        Own = LevelOf(Line);
        return true;
    }
    const std::string_view line = WithoutMark(Line);
    if (line.empty()) {
        return false;
    }
    if (IsBlank(line.front())) {
        // Indented: a head only with a timestamp of its own.
        std::size_t p = 1;
        while (p < line.size() && p < kLevelBytes && IsBlank(line[p])) {
            ++p;
        }
        const std::string_view rest = line.substr(p);
        // A timestamp's start is a digit's class: unless the log's heads are
        // told by a timestamp of another form, most indented lines (a stack
        // trace's frames, a message's rest) are told by their first byte
        // without their start's shape.
        if (!fTimedHeads && (rest.empty() || !IsDigit(rest[0]))) {
            return false;
        }
        const TStart start = StartOf(rest);
        if (((start & 0xFF) == '0' && Knows(start)) || (fTimedHeads && LeadsWithTime(rest))) {
            Own = LevelOf(Line);
            return true;
        }
        return false;
    }
    if (IsTraceLine(line)) {
        return false;
    }
    Own = LevelOf(Line);
    if (!fTimedHeads) {
        return Own != ELevel::None || Knows(StartOf(line));
    }
    // Heads start with the timestamp. A JSON object (or what follows a
    // quote) is one only where the samples' JSON objects with a level carry
    // a time of their own (JSON lines of the log beside its text lines), not
    // where they are payloads wrapped under a head, whatever level they hold. A level token
    // elsewhere counts ("ERROR:root:", "fail:", an Apache error log's "[Wed May 01 ...]
    // [core:error]"), as does a start of digits learnt (an access log's address beside).
    const char first = line.front();
    if (first == '{' || first == '"') {
        if (fJsonHeads && (Own != ELevel::None || Knows(StartOf(line)))) {
            return true;
        }
        Own = ELevel::None;
        return false;
    }
    return Own != ELevel::None || (IsDigit(first) && Knows(StartOf(line))) || LeadsWithTime(line);
}

bool TEntryShape::StartsEntry(std::string_view Line, ELevel& Own) const noexcept {
    return Starts(Line, Own, [](std::string_view Whole) { return LineLevel(Whole); });
}

bool TEntryShape::StartsEntry(std::string_view Line, ELevel& Own, TLevelMemo& Memo) const noexcept {
    return Starts(Line, Own, [&Memo](std::string_view Whole) { return Memo.Level(Whole); });
}

bool TEntryShape::StartsEntry(std::string_view Line, TLevelToken& Own,
                              TLevelMemo& Memo) const noexcept {
    TLevelToken token;
    ELevel own = ELevel::None;
    const bool starts = Starts(Line, own, [&](std::string_view Whole) {
        token = Memo.Find(Whole);
        return token.Level;
    });
    Own = starts ? token : TLevelToken{};
    return starts;
}

ELevel TLevelWalk::Next(std::string_view Line) noexcept {
    ELevel own = ELevel::None;
    fLastStarted = fShape->StartsEntry(Line, own, fMemo);
    if (fLastStarted) {
        fLevel = own;
        fSawHead = true;
        return own;
    }
    if (!fSawHead) {
        ++fLeadLines;
    }
    return fLevel;
}

ELevel LevelAtEnd(ELevel Before, const TLevelWalk& Chunk) noexcept {
    return Chunk.SawHead() ? Chunk.Level() : Before;
}

} // namespace vortelle
