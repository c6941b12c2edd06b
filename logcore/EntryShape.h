#pragma once

// Entries of a log: a head line and the continuation lines after it (a
// stack trace's "at ..." lines, "Caused by:", "... 12 more", a Python
// traceback, the indented message under the .NET console logger's "fail:"
// line, indented lines with no timestamp of their own), which take the
// head's level. What a head line looks like is learnt from the log itself:
// a line that starts with the log's timestamp, or one with a level token
// where the log's lines carry theirs; a wrapped payload or an indented line
// without a timestamp of its own continues the entry above.

#include "logcore/LevelMemo.h"
#include "logcore/LineLevel.h"
#include "logcore/LogTime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vortelle {

class TEntryShape {
public:
    // The distinct starts of head lines kept: a log seldom has more than
    // two, a log that several services write into one file a few each.
    static constexpr std::size_t kMaxStarts = 16;
    // The unindented samples the form of the log's timestamps is learnt
    // from, and whether heads are told by them.
    static constexpr std::uint32_t kTimeSamples = 4096;

    // A shape that has learnt nothing: every line starts an entry.
    TEntryShape() = default;

    // Learns the shape of head lines from Samples (lines of the log without
    // their breaks: its first lines and a few further in, in any order):
    // a line with a level of its own is a head, and the start of the line
    // before its level token (its timestamp's digits and punctuation) marks
    // the other heads, as does the start of a line without a level that
    // begins with digits (an access log's address or timestamp). Where a
    // quarter of the unindented lines (two at least) start with a timestamp
    // of the log's form, every line that starts with one is a head, with a
    // level or without, and a JSON object continues its entry unless most
    // of the samples' JSON objects with a level carry a time of their own (a
    // payload wrapped under a text head, not a JSON line beside). May be
    // called again with more samples.
    void Learn(std::span<const std::string_view> Samples) noexcept;
    void Learn(std::string_view Sample) noexcept;

    // Whether any head line was learnt; without one, every line starts an
    // entry of its own.
    bool KnowsHeads() const noexcept { return fKnowsHeads || fTimedHeads; }
    // Whether heads are told by the log's timestamp at their start.
    bool TimedHeads() const noexcept { return fTimedHeads; }

    // Whether Line starts an entry. Thread-safe once learnt, allocates
    // nothing, reads no byte beyond the first kLevelBytes of Line.
    bool StartsEntry(std::string_view Line) const noexcept;
    // The same, and Own is LineLevel(Line) when it returns true (the head's
    // level, found on the way).
    bool StartsEntry(std::string_view Line, ELevel& Own) const noexcept;
    // The same, with the levels found through Memo (the same levels, found
    // sooner on lines that repeat a layout).
    bool StartsEntry(std::string_view Line, ELevel& Own, TLevelMemo& Memo) const noexcept;
    // The same, with the head's whole token in Own (its level and where it
    // stands; the default token when the line is no head).
    bool StartsEntry(std::string_view Line, TLevelToken& Own, TLevelMemo& Memo) const noexcept;

private:
    using TStart = std::uint64_t;

    bool Knows(TStart Start) const noexcept;
    // Whether Line (without a byte order mark) starts with a timestamp of
    // the learnt form.
    bool LeadsWithTime(std::string_view Line) const noexcept;
    template <class TLevelOf>
    bool Starts(std::string_view Line, ELevel& Own, TLevelOf&& LevelOf) const noexcept;

    std::array<TStart, kMaxStarts> fStarts{};
    std::size_t fStartCount = 0;
    bool fKnowsHeads = false;
    // The timestamps of the samples (the year is only needed to read a
    // 29 February: a leap year), the unindented samples and those of them
    // that start with a timestamp.
    TTimeForm fTimes{2000};
    std::uint32_t fLines = 0;
    std::uint32_t fTimedLines = 0;
    bool fTimedHeads = false;
    // The samples that are JSON objects with a level, and those of them with
    // a time of their own: JSON lines of the log, or payloads wrapped under
    // its heads.
    std::uint32_t fJsonLines = 0;
    std::uint32_t fJsonTimedLines = 0;
    bool fJsonHeads = false;
};

// Walks the lines of a log in order and gives each its effective level: a
// head's own, a continuation line its entry's. A walk may start in the middle
// of a log (a chunk of it): the continuation lines before its first head
// belong to the entry the previous chunk ends in, and take Before, the level
// that chunk ends with, when the caller knows it. A caller that walks chunks
// at once gives each None and joins them in order afterwards: the chunk's
// LeadLines() take the level the previous chunk ends with, and LevelAtEnd
// carries the level from one chunk to the next.
class TLevelWalk {
public:
    explicit TLevelWalk(const TEntryShape& Shape, ELevel Before = ELevel::None) noexcept
        : fShape(&Shape), fLevel(Before) {}

    // The effective level of Line, the next line in order.
    ELevel Next(std::string_view Line) noexcept;

    // Whether the last line given started an entry.
    bool LastStarted() const noexcept { return fLastStarted; }
    // Whether a head line was met.
    bool SawHead() const noexcept { return fSawHead; }
    // The lines given before the first head: the end of the entry the
    // previous chunk ends in.
    std::uint64_t LeadLines() const noexcept { return fLeadLines; }
    // The level of the entry the last line given belongs to (Before while
    // no head was met).
    ELevel Level() const noexcept { return fLevel; }

private:
    const TEntryShape* fShape;
    TLevelMemo fMemo;
    ELevel fLevel;
    std::uint64_t fLeadLines = 0;
    bool fSawHead = false;
    bool fLastStarted = false;
};

// The level of the entry open at the end of a chunk walked by Chunk, given
// Before, the level of the entry open at the end of the chunk before it: the
// chunk's own when it met a head, Before when all of it continues that entry.
ELevel LevelAtEnd(ELevel Before, const TLevelWalk& Chunk) noexcept;

} // namespace vortelle
