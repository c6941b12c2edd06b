/*
 * Turns the log's lines, added in order, into the rows to show. Without whole entries each line is
 * judged as it comes; with them, lines are held until the next head line or Finish closes the
 * entry. Either way a line goes to Kept or NotKept, and both pass rows to Show, the one place that
 * emits. Once the receiver refuses a row, fFull stops all further work.
 */
#include "logcore/FilterGroups.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vortelle {

namespace {

// An open entry's lines past this many give their room back when it closes:
// one long entry does not hold its memory for the rest of the log.
constexpr std::size_t kKeptEntryRoom = 4096;

} // namespace

TFilterGroups::TFilterGroups(TFilterOptions Options, TKeeps Keeps, TLineTest Also, TEmit Emit)
    : fOptions(Options), fKeeps(std::move(Keeps)), fAlso(std::move(Also)), fEmit(std::move(Emit)) {
    if (fOptions.ContextLines > TFilterOptions::kMaxContextLines) {
        throw std::invalid_argument("more lines of context than a filter shows");
    }
    fBefore.resize(fOptions.ContextLines);
    // Asked once here, so Keeps must give the same answer for no matches throughout.
    fKeepsNone = fKeeps(0);
}

void TFilterGroups::Add(std::uint64_t Start, std::uint64_t Number, std::uint64_t Matched,
                        bool Head) {
    if (fFull) {
        return;
    }
    if (!fOptions.WholeEntries) {
        const bool kept = (Matched == 0 ? fKeepsNone : fKeeps(Matched)) &&
                          (!fAlso || fAlso({Start, Number, EFilterRow::Match}));
        if (kept) {
            ++fKept;
            Kept(Start, Number, EFilterRow::Match, false);
        } else {
            NotKept(Start, Number, false);
        }
        return;
    }
    if (Head && !fEntry.empty()) {
        CloseEntry();
    }
    // Also true for the very first line, which opens an entry even when Head is false.
    if (fEntry.empty()) {
        fEntryNumber = Number;
        fEntryMatched = 0;
    }
    fEntryMatched |= Matched;
    const bool alone = Matched == 0 ? fKeepsNone : fKeeps(Matched);
    fEntry.push_back(Start | (alone ? kAloneBit : 0) | (Head ? kHeadBit : 0));
}

void TFilterGroups::Finish() {
    if (!fEntry.empty() && !fFull) {
        CloseEntry();
    }
}

void TFilterGroups::CloseEntry() {
    bool kept = fEntryMatched == 0 ? fKeepsNone : fKeeps(fEntryMatched);
    if (kept && fAlso) {
        kept = false;
        // One line that passes is enough for the entry. Its number is counted from the first
        // line's, so numbers must be consecutive.
        for (std::size_t i = 0; i < fEntry.size() && !kept; ++i) {
            kept = fAlso({fEntry[i] & kStartBits, fEntryNumber + i, EFilterRow::Match});
        }
    }
    if (kept) {
        ++fKept;
    }
    for (std::size_t i = 0; i < fEntry.size() && !fFull; ++i) {
        const std::uint64_t start = fEntry[i] & kStartBits;
        const bool head = (fEntry[i] & kHeadBit) != 0;
        if (kept) {
            Kept(start, fEntryNumber + i,
                 (fEntry[i] & kAloneBit) != 0 ? EFilterRow::Match : EFilterRow::Entry, head);
        } else {
            NotKept(start, fEntryNumber + i, head);
        }
    }
    fEntry.clear();
    if (fEntry.capacity() > kKeptEntryRoom) {
        std::vector<std::uint64_t>().swap(fEntry);
    }
}

void TFilterGroups::Kept(std::uint64_t Start, std::uint64_t Number, EFilterRow Kind, bool Head) {
    // The context before it: the lines held, oldest first, which run up to
    // the line before this one.
    const std::size_t ring = fBefore.size();
    for (std::size_t i = fBeforeCount; i > 0 && !fFull; --i) {
        // Adding ring first keeps the unsigned sum from going below zero. With a full ring of 3
        // and fBack 0, i = 3, 2, 1 reads slots 1, 2, 0, oldest to newest.
        const std::size_t at = (fBack + ring + 1 - i) % ring;
        Show(fBefore[at] & kStartBits, fBeforeLast + 1 - i, EFilterRow::Context,
             (fBefore[at] & kHeadBit) != 0);
    }
    fBeforeCount = 0;
    Show(Start, Number, Kind, Head);
    fAfter = fOptions.ContextLines;
}

void TFilterGroups::NotKept(std::uint64_t Start, std::uint64_t Number, bool Head) {
    // A line shown here skips the ring, so it is not shown again before the next kept one.
    if (fAfter > 0) {
        --fAfter;
        Show(Start, Number, EFilterRow::Context, Head);
        return;
    }
    const std::size_t ring = fBefore.size();
    if (ring == 0) {
        return;
    }
    fBack = fBeforeCount == 0 ? 0 : (fBack + 1) % ring;
    fBefore[fBack] = Start | (Head ? kHeadBit : 0);
    fBeforeLast = Number;
    fBeforeCount = std::min(fBeforeCount + 1, ring);
}

void TFilterGroups::Show(std::uint64_t Start, std::uint64_t Number, EFilterRow Kind, bool Head) {
    if (fFull) {
        return;
    }
    if (fOptions.ContextLines > 0 && fShownAny && Number > fLastShown + 1 &&
        !fEmit({Start, Number, EFilterRow::Separator})) {
        fFull = true;
        return;
    }
    if (!fEmit({Start, Number, Kind, Head})) {
        fFull = true;
        return;
    }
    fShownAny = true;
    fLastShown = Number;
    ++fLines;
}

} // namespace vortelle
