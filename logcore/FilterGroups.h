#pragma once

// The rows a filter shows when it keeps whole entries or shows lines of
// context: the log's lines, given one by one in order with the terms that
// match in each and whether each starts an entry, become the rows of the
// lines kept and of the lines around them, as `grep -C N` shows them:
// groups that overlap or touch join, and a separator row stands between two
// groups that do not.
//
// With whole entries, an entry (its head line and the continuation lines
// after it) is what is kept or not: the expression is evaluated once for the
// entry, with each term taken as matching when any line of the entry holds
// it. So NOT applies to the entry: `ERROR AND NOT timeout` keeps the entries
// with an ERROR whose lines (its stack trace included) hold no timeout. A
// kept entry is shown once, whole, however many of its lines match.

#include "logcore/FilterExpression.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vortelle {

// What the filter shows of the lines around what it keeps.
struct TFilterOptions {
    // The most lines of context before and after.
    static constexpr std::uint32_t kMaxContextLines = 99;

    // Entries are kept and shown whole (see above), not lines.
    bool WholeEntries = false;
    // The lines shown before and after each line (entry) kept, at most
    // kMaxContextLines.
    std::uint32_t ContextLines = 0;

    // Whether rows are more than the lines kept.
    bool Grouped() const noexcept { return WholeEntries || ContextLines > 0; }
    friend bool operator==(const TFilterOptions&, const TFilterOptions&) = default;
};

// What a row of a filter is.
enum class EFilterRow : std::uint8_t {
    // A line kept for what it holds (with whole entries: a line of a kept
    // entry that would be kept on its own too).
    Match,
    // A further line of an entry kept whole.
    Entry,
    // A line shown as context around a kept line or entry.
    Context,
    // Stands between two groups of rows that are not next to each other in
    // the log; its start and number are those of the row after it.
    Separator,
};

// A line the filter shows: the byte its text starts at, its number in the
// log (from 1, line breaks counted as the memo counts them), what its row
// is, and (with whole entries only) whether the line starts an entry.
struct TFilterLine {
    std::uint64_t Start = 0;
    std::uint64_t Number = 0;
    EFilterRow Kind = EFilterRow::Match;
    bool Head = false;
    friend bool operator==(const TFilterLine&, const TFilterLine&) = default;
};

class TFilterGroups {
public:
    // Whether a line (or an entry) whose terms with a match are Matched is
    // kept.
    using TKeeps = std::function<bool(std::uint64_t Matched)>;
    // Whether a line may be kept at all (the marked lines only); an entry is
    // kept when one of its lines may be.
    using TLineTest = std::function<bool(const TFilterLine&)>;
    // Takes the next row; false when it cannot (the results are full): no
    // more rows are given.
    using TEmit = std::function<bool(const TFilterLine&)>;

    // Options.ContextLines must be at most kMaxContextLines (throws
    // std::invalid_argument).
    TFilterGroups(TFilterOptions Options, TKeeps Keeps, TLineTest Also, TEmit Emit);

    // The next line of the log: its start and number (one more than the
    // line before), the terms with a match in it, and whether it starts an
    // entry (ignored without whole entries; the first line always does).
    void Add(std::uint64_t Start, std::uint64_t Number, std::uint64_t Matched, bool Head);
    // The log ended: the entry still open is judged.
    void Finish();

    // The lines (with whole entries: the entries) kept so far.
    std::uint64_t Kept() const noexcept { return fKept; }
    // The rows given that are lines (not separators).
    std::uint64_t Lines() const noexcept { return fLines; }
    // The memory the open entry's lines take while it is judged, in bytes.
    std::size_t OpenBytes() const noexcept { return fEntry.capacity() * sizeof(std::uint64_t); }
    // True once Emit refused a row.
    bool Full() const noexcept { return fFull; }

private:
    // The top bit of an open entry's start: the line alone would be kept;
    // the next one, of a start held: the line starts an entry.
    static constexpr std::uint64_t kAloneBit = std::uint64_t{1} << 63;
    static constexpr std::uint64_t kHeadBit = std::uint64_t{1} << 62;
    static constexpr std::uint64_t kStartBits = kHeadBit - 1;

    void CloseEntry();
    void Kept(std::uint64_t Start, std::uint64_t Number, EFilterRow Kind, bool Head);
    // A line not kept: context after the last one kept, or held as context
    // for the next one.
    void NotKept(std::uint64_t Start, std::uint64_t Number, bool Head);
    void Show(std::uint64_t Start, std::uint64_t Number, EFilterRow Kind, bool Head);

    TFilterOptions fOptions;
    TKeeps fKeeps;
    TLineTest fAlso;
    TEmit fEmit;
    // The lines not shown just before the next one, kept as starts (with
    // kHeadBit) for the context before a kept one: a ring of ContextLines,
    // the last at fBack.
    std::vector<std::uint64_t> fBefore;
    std::size_t fBeforeCount = 0;
    std::size_t fBack = 0;
    std::uint64_t fBeforeLast = 0; // the number of the last line in the ring
    // The lines of context after a kept one still to show.
    std::uint32_t fAfter = 0;
    // The open entry: its lines' starts (kAloneBit when the line alone would
    // be kept, kHeadBit on a head line), its first line's number and the
    // terms matched in it.
    std::vector<std::uint64_t> fEntry;
    std::uint64_t fEntryNumber = 0;
    std::uint64_t fEntryMatched = 0;
    // Whether a line with no match is kept.
    bool fKeepsNone = false;
    bool fShownAny = false;
    std::uint64_t fLastShown = 0;
    std::uint64_t fKept = 0;
    std::uint64_t fLines = 0;
    bool fFull = false;
};

} // namespace vortelle
