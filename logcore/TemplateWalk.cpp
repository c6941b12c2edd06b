/*
 * Each line goes through Count, which drops it, counts it under a masked template, or parks it as
 * a head whose message is still to come; Resolve later finishes a parked head. Walk defers times:
 * Count notes where a row's first and last heads lie, and a closing pass over the touched rows
 * parses just those. Line and Flush have no such pass, so they set times at once. The parked head
 * outlives a call, so runs of one log must be given in file order, with Flush after the last.
 */
#include "logcore/TemplateWalk.h"

#include "logcore/MessageTemplate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vortelle {

namespace {

bool IsBlank(char C) noexcept {
    return C == ' ' || C == '\t';
}

} // namespace

// Exactly six leading bytes decide, case included: "info: " passes, "info:" is too short, and
// "error: x" fails because its fifth byte is 'r'.
bool TTemplateWalk::OpensConsoleEntry(std::string_view Line) noexcept {
    if (Line.size() < 6 || Line[4] != ':' || Line[5] != ' ') {
        return false;
    }
    const std::string_view word = Line.substr(0, 4);
    return word == "fail" || word == "warn" || word == "info" || word == "dbug" || word == "trce" ||
           word == "crit";
}

// The reference holds until the next call, which may grow fSpots. The first touch in a walk resets
// the spot, so offsets from an earlier walk are not read against new data, and lists the row for
// the closing pass.
TTemplateWalk::TSpot& TTemplateWalk::SpotOf(TTemplateTable::TRowId Row) {
    if (fSpots.size() <= Row) {
        fSpots.resize(Row + 1);
    }
    TSpot& spot = fSpots[Row];
    if (!spot.Touched) {
        spot = TSpot{};
        spot.Touched = true;
        fTouched.push_back(Row);
    }
    return spot;
}

TTemplateTable::TAdded TTemplateWalk::Add(std::string_view Template, ELevel Level,
                                          std::uint64_t Number, TTemplateTable& Table,
                                          const TTemplateTable* Closed) {
    return Closed != nullptr && !Closed->Knows(Template, Level)
               ? Table.AddOther(Level, Number)
               : Table.Add(Template, Level, Number);
}

void TTemplateWalk::Resolve(std::string_view Message, TTemplateTable& Table,
                            const TTemplateTable* Closed, bool Lazy) {
    fWaiting = false;
    std::size_t size = fWaitingSize;
    // A category that already fills the buffer gets no message. Otherwise a 12-byte category puts
    // the space at index 12 and the message from 13, cut at the buffer's end.
    if (!Message.empty() && size < kMessageLineBytes) {
        fWaitingText->at(size++) = ' ';
        const std::size_t taken = std::min(Message.size(), kMessageLineBytes - size);
        std::memcpy(fWaitingText->data() + size, Message.data(), taken);
        size += taken;
    }
    const std::size_t length =
        MaskMessage(std::string_view(fWaitingText->data(), size), *fTemplate);
    const TTemplateTable::TAdded added = Add(std::string_view(fTemplate->data(), length),
                                             fWaitingLevel, fWaitingLine, Table, Closed);
    if (added.First) {
        Table.SetFirstTime(added.Row, fWaitingTime);
    }
    Table.SetLastTime(added.Row, fWaitingTime);
    if (Lazy) {
        // Known already: the walk's end does not read it again.
        TSpot& spot = SpotOf(added.Row);
        // The head may come from an earlier Walk, where its offsets would mean nothing in the
        // current data, so its time is stored instead. First stays unset because the first time,
        // if due, was set above.
        spot.LastKnown = true;
        spot.LastTime = fWaitingTime;
    }
    fWaitingText.Wipe();
    fWaitingSize = 0;
}

void TTemplateWalk::Flush(TTemplateTable& Table, const TTemplateTable* Closed) {
    if (fWaiting) {
        Resolve({}, Table, Closed, false);
    }
    fTemplate.Wipe();
}

void TTemplateWalk::Count(std::string_view Text, std::size_t Start, std::size_t End,
                          std::uint64_t Number, TTemplateTable& Table, const TTemplateTable* Closed,
                          bool Lazy) {
    const std::string_view head = Text.substr(0, std::min(Text.size(), kLevelBytes));
    TLevelToken token;
    const bool starts = fShape->StartsEntry(head, token, fMemo);
    if (fWaiting) {
        // An indented line that opens no entry is used up as the message; one of blanks alone
        // resolves to the category. An empty line, an unindented one or a new head falls through:
        // the parked head is counted first, then this line is judged on its own.
        if (!starts && !Text.empty() && IsBlank(Text[0])) {
            std::size_t from = 0;
            while (from < Text.size() && IsBlank(Text[from])) {
                ++from;
            }
            Resolve(Text.substr(from), Table, Closed, Lazy);
            return;
        }
        Resolve({}, Table, Closed, Lazy);
    }
    // Continuation lines, such as those of a stack trace, end here, so an entry counts once, by
    // its head.
    if (!starts || token.Level == ELevel::None || token.Level < fLeast) {
        return;
    }
    const std::string_view line = Text.substr(0, std::min(Text.size(), kMessageLineBytes));
    if (token.Offset == 0 && OpensConsoleEntry(line)) {
        const std::string_view category = MessageOf(line, token);
        fWaitingSize = std::min(category.size(), kMessageLineBytes);
        std::memcpy(fWaitingText->data(), category.data(), fWaitingSize);
        fWaitingLevel = token.Level;
        fWaitingLine = Number;
        // Read now even in a lazy walk, since the text may be gone when the next line arrives.
        fWaitingTime = fForm->TimeOf(Text, fTimeMemo);
        fWaiting = true;
        return;
    }
    const std::size_t size = MessageTemplate(Text, token, *fTemplate);
    const TTemplateTable::TAdded added =
        Add(std::string_view(fTemplate->data(), size), token.Level, Number, Table, Closed);
    if (!Lazy) {
        const std::optional<TLogTime> time = fForm->TimeOf(Text, fTimeMemo);
        if (added.First) {
            Table.SetFirstTime(added.Row, time);
        }
        Table.SetLastTime(added.Row, time);
        return;
    }
    TSpot& spot = SpotOf(added.Row);
    if (added.First) {
        spot.First = true;
        spot.FirstStart = Start;
        spot.FirstEnd = End;
    }
    // Undoes the mark a parked head of the same row may have left, so the closing pass reads this
    // later line.
    spot.LastKnown = false;
    spot.LastStart = Start;
    spot.LastEnd = End;
}

void TTemplateWalk::Line(std::string_view Line, std::uint64_t Number, TTemplateTable& Table) {
    Count(Line, 0, Line.size(), Number, Table, nullptr, false);
}

TTemplateWalk::TWalked TTemplateWalk::Walk(const std::uint8_t* Data, std::size_t From,
                                           std::size_t To, std::size_t Readable,
                                           std::uint64_t FirstLine, TTemplateTable& Table,
                                           std::size_t BlockBytes, const TTemplateTable* Closed,
                                           std::size_t MostTemplates) {
    const auto text = [Data](std::size_t Start, std::size_t End) {
        return std::string_view(reinterpret_cast<const char*>(Data) + Start, End - Start);
    };
    TLineCursor lines(Data, From, To, Readable, BlockBytes);
    TCursorLine line;
    std::uint64_t number = FirstLine;
    std::size_t end = To;
    fTouched.clear();
    // The times are read once a row's first and last head lines are known,
    // not for every entry.
    while (lines.Next(line)) {
        Count(text(line.Start, line.End), line.Start, line.End, number, Table, Closed, true);
        ++number;
        // A head waiting for its message is never left at a stop.
        if (Table.Templates() >= MostTemplates && !fWaiting) {
            // A line break may reach past To, so the offset is clamped and a caller resuming there
            // stays within its range.
            end = std::min(line.Next, To);
            break;
        }
    }
    for (const TTemplateTable::TRowId row : fTouched) {
        TSpot& spot = fSpots[row];
        if (spot.First) {
            Table.SetFirstTime(row, fForm->TimeOf(text(spot.FirstStart, spot.FirstEnd), fTimeMemo));
        }
        Table.SetLastTime(row, spot.LastKnown
                                   ? spot.LastTime
                                   : fForm->TimeOf(text(spot.LastStart, spot.LastEnd), fTimeMemo));
        // Clearing the mark makes the next walk start this row's spot afresh.
        spot.Touched = false;
    }
    // The waiting text is not wiped here, as a parked head may still need it in the next call.
    fTemplate.Wipe();
    return {number - FirstLine, end};
}

} // namespace vortelle
