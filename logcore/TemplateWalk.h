#pragma once

// Fills a template table from a log's lines: each head line at a chosen level
// or above counts its entry under its message's template, with the line's
// number and time. A walk may cover any run of whole lines (a chunk, a part
// of one); runs walked at once fill tables of their own, appended in file
// order.

#include "logcore/EntryShape.h"
#include "logcore/LevelMemo.h"
#include "logcore/LineCursor.h"
#include "logcore/LogTime.h"
#include "logcore/MessageTemplate.h"
#include "logcore/TemplateTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vortelle {

class TTemplateWalk {
public:
    // Shape and Form: what the log's head lines and timestamps look like,
    // learnt; both must outlive the walk. Least is not None.
    TTemplateWalk(const TEntryShape& Shape, const TTimeForm& Form, ELevel Least) noexcept
        : fShape(&Shape), fForm(&Form), fLeast(Least) {}

    // What a walk got through: its lines, and the offset it stopped at (To
    // when it walked all).
    struct TWalked {
        std::uint64_t Lines = 0;
        std::size_t End = 0;
    };

    // Counts into Table the entries whose head lines start in Data[From,
    // To), the first of them line number FirstLine; Readable >= To bytes may
    // be read (a CR at To - 1 pairs with an LF at To). A line that runs on
    // past To counts as it is. Closed: a full table that Table will be
    // appended to, or none; a template Closed does not know is counted in
    // Table's "other messages" row, as Closed would count it. The walk stops
    // after the line that made Table hold MostTemplates templates, so that a
    // caller can bound the memory of tables filled at once. Throws
    // std::bad_alloc.
    TWalked Walk(const std::uint8_t* Data, std::size_t From, std::size_t To, std::size_t Readable,
                 std::uint64_t FirstLine, TTemplateTable& Table,
                 std::size_t BlockBytes = TLineCursor::kDefaultBlockBytes,
                 const TTemplateTable* Closed = nullptr, std::size_t MostTemplates = SIZE_MAX);

    // Counts Line (without its break), line number Number, into Table.
    void Line(std::string_view Line, std::uint64_t Number, TTemplateTable& Table);

    // The .NET console logger writes its head ("fail: Category[12]") and its
    // message apart, on the indented line after it: such a head waits for
    // the next line, across Walk and Line calls. Flush counts a head still
    // waiting by its category alone (the log or a run of lines walked on
    // its own ended).
    void Flush(TTemplateTable& Table, const TTemplateTable* Closed = nullptr);
    // Whether a head waits for its message.
    bool Waiting() const noexcept { return fWaiting; }

    // Whether Line starts as the .NET console logger's head does ("fail: ",
    // "warn: ", ...): a caller that cuts lines into runs keeps the line after
    // it in the same run.
    static bool OpensConsoleEntry(std::string_view Line) noexcept;

private:
    // Where the first and the last head line of a row lie in the data
    // walked, or the last one's time when it is known already.
    struct TSpot {
        std::size_t FirstStart = 0;
        std::size_t FirstEnd = 0;
        std::size_t LastStart = 0;
        std::size_t LastEnd = 0;
        std::optional<TLogTime> LastTime;
        bool LastKnown = false;
        bool First = false;
        bool Touched = false;
    };

    // Counts the line Text, Data[Start, End) of the data walked when Lazy
    // (its times read at the end of the walk), else with its times at once.
    void Count(std::string_view Text, std::size_t Start, std::size_t End, std::uint64_t Number,
               TTemplateTable& Table, const TTemplateTable* Closed, bool Lazy);
    // Counts the entry of Template at Level, head line Number.
    TTemplateTable::TAdded Add(std::string_view Template, ELevel Level, std::uint64_t Number,
                               TTemplateTable& Table, const TTemplateTable* Closed);
    TSpot& SpotOf(TTemplateTable::TRowId Row);
    // Counts the waiting head with Message (none: its category alone).
    void Resolve(std::string_view Message, TTemplateTable& Table, const TTemplateTable* Closed,
                 bool Lazy);

    const TEntryShape* fShape;
    const TTimeForm* fForm;
    ELevel fLeast;
    TLevelMemo fMemo;
    // Heads' times are read in file order through it.
    TTimeMemo fTimeMemo;
    std::vector<TSpot> fSpots;
    std::vector<TTemplateTable::TRowId> fTouched;
    // Holds one template at a time: wiped when the walk ends.
    TWiped<std::array<char, kTemplateBytes>> fTemplate;
    // The head waiting for its message: its message so far (the category),
    // level, line number and time.
    TWiped<std::array<char, kMessageLineBytes>> fWaitingText;
    std::size_t fWaitingSize = 0;
    ELevel fWaitingLevel = ELevel::None;
    std::uint64_t fWaitingLine = 0;
    std::optional<TLogTime> fWaitingTime;
    bool fWaiting = false;
};

} // namespace vortelle
